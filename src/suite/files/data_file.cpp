/*
 * Lays out and parses the header area at the start of the suite's data files. The area is a file
 * header (description, end-of-text byte, signature, type, version, year, flags), then a datum
 * block, a session block, and a data header holding the record count and the extent of the points.
 * TGerantFichierOut is a file stream that either creates a file with a fresh header area or opens
 * an existing one and validates it, then appends records at the end. After each counted point, the
 * in-memory data header is encoded and written back through a second handle, so the count and
 * extent on disk follow the records.
 */
#include "suite/files/data_file.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace zev::suite {
namespace {

// File header.
constexpr std::size_t kDescriptionAt = 0;
// The type's name fills the first 60 bytes; read recognises a file by the 0x1A byte at 60 and the
// seven-byte signature at 61.
constexpr std::size_t kDescriptionSize = 60;
constexpr std::size_t kEndOfTextAt = 60;
constexpr std::uint8_t kEndOfText = 0x1A;
constexpr std::size_t kSignatureAt = 61;
constexpr std::string_view kSignature = "KARDOVE";
constexpr std::size_t kFileTypeAt = 68;
constexpr std::size_t kVersionMajorAt = 69;
constexpr std::size_t kVersionMinorAt = 70;
// The u16 year occupies 71 and 72; write leaves 73 and 74 zero.
constexpr std::size_t kYearAt = 71;
constexpr std::size_t kFlagsAt = 75;

// Datum block.
constexpr std::size_t kDatumNumberAt = 0;
// A 16-byte name at 2, then f64 values: axes at 18 and 26, three translations from 34, three
// rotations from 58 and the scale at 82.
constexpr std::size_t kDatumNameAt = 2;
constexpr std::size_t kDatumNameSize = 16;
constexpr std::size_t kSemiMajorAt = 18;
constexpr std::size_t kSemiMinorAt = 26;
constexpr std::size_t kTranslationsAt = 34;
constexpr std::size_t kRotationsAt = 58;
constexpr std::size_t kScaleAt = 82;

// Session block: the one field that is not zero by default.
constexpr std::size_t kSessionDefaultOneAt = 110;

// Data header.
constexpr std::size_t kRecordCountAt = 34;
// Both extent bounds are stored as GpsPoint images.
constexpr std::size_t kExtentMinimumAt = 42;
constexpr std::size_t kExtentMaximumAt = 123;

// Indexed by file type minus one, so type 1 is the first name.
constexpr std::array<std::string_view, kLastFileType> kFileTypeNames = {
    "GPS Data Files",
    "Definition des tuiles d'une carte vectorielle",
    "Raster Tiles",
    "Feature Catalog",
    "Feature Dictionary",
    "GPS Observations",
    "GPS Orbits",
    "Differential Corrections",
    "Residuals",
    "Positions",
    "GPS Almanac",
    "GPS Features",
    "Batch Post-Processing",
    "Navigation Data File",
    "Resources Compiler",
    "Time Zones",
    "Ellips Data File",
    "Datums Data File",
    "Projection Types Data File",
    "Projections Data File",
    "Auxiliary Data File",
    "Ploten Planner Project File",
    "Ploten Baseline Processor Project File",
    "Ploten Baseline Precise Clock",
    "Ploten Baseline Precise Orbit",
    "Ploten Baseline Ephemeris Index",
    "Ploten Baseline Precise Clock Index",
    "Ploten Baseline Precise Orbit Index",
    "Ploten Trajectory",
    "Local Grid Coordinate List",
    "Geoid Undulation Grid",
    "Tagging Tool Configuration",
    "Tagging Tool Help",
    "Splitted Navigation Data File (Waypoints)",
    "Splitted Navigation Data File (Routes)",
    "Base Station List",
    "Index File",
    "GPZ Merged Data",
    "Layer Raster Info",
    "Layer Shape File Info",
    "Layer Tag Info (.DAT)",
    "Layer Data Info (.DAT)",
    "Quenor Shapefile index",
};

// The calendar year of the system clock, taken in UTC.
int currentYear() {
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return static_cast<int>(std::chrono::year_month_day(today).year());
}

// Only a mode with out and without in creates a file; in|out opens the existing file and reads its
// header.
bool isOutputMode(std::ios::openmode mode) {
    return (mode & std::ios::out) && !(mode & std::ios::in);
}

}  // namespace

// Type 0 and types past the table give an empty view, which write then uses as the description.
std::string_view FileTypeName(std::uint8_t fileType) {
    if (fileType == 0 || fileType > kLastFileType) {
        return {};
    }
    return kFileTypeNames[fileType - 1];
}

// Input files get minor version 0 and output files kOutputVersionMinor. The year is clamped
// between kEarliestYear and 65535 so it fits the u16 field.
FileHeader FileHeader::ForNewFile(std::uint8_t fileType, bool outputFile, int currentYear) {
    FileHeader header;
    header.fileType = fileType;
    header.versionMinor = outputFile ? kOutputVersionMinor : 0;
    header.year = static_cast<std::uint16_t>(std::clamp<int>(currentYear, kEarliestYear, 0xFFFF));
    return header;
}

// A year later than the given current year is reported as unknown rather than returned.
std::optional<std::uint16_t> FileHeader::creationYear(int currentYear) const {
    if (year > currentYear) {
        return std::nullopt;
    }
    return year;
}

// Zeroes the whole header first, so bytes no field covers are zero.
void FileHeader::write(le::MutableBytes out) const {
    le::require(out.size(), 0, kFileHeaderSize);
    std::fill_n(out.begin(), kFileHeaderSize, std::uint8_t{0});
    le::putText(out, kDescriptionAt, kDescriptionSize, FileTypeName(fileType));
    le::putU8(out, kEndOfTextAt, kEndOfText);
    le::putText(out, kSignatureAt, kSignature.size(), kSignature);
    le::putU8(out, kFileTypeAt, fileType);
    le::putU8(out, kVersionMajorAt, versionMajor);
    le::putU8(out, kVersionMinorAt, versionMinor);
    le::putU16(out, kYearAt, year);
    le::putU8(out, kFlagsAt, flags);
}

// Rejects short input, a missing 0x1A byte or signature, a type past kLastFileType and, when a
// type is expected, any other type. Type 0 passes when none is expected.
std::optional<FileHeader> FileHeader::read(le::Bytes in, std::optional<std::uint8_t> expectedType) {
    if (in.size() < kFileHeaderSize || le::u8(in, kEndOfTextAt) != kEndOfText ||
        le::rawText(in, kSignatureAt, kSignature.size()) != kSignature) {
        return std::nullopt;
    }
    FileHeader header;
    header.fileType = le::u8(in, kFileTypeAt);
    if (header.fileType > kLastFileType || (expectedType && header.fileType != *expectedType)) {
        return std::nullopt;
    }
    header.versionMajor = le::u8(in, kVersionMajorAt);
    header.versionMinor = le::u8(in, kVersionMinorAt);
    header.year = le::u16(in, kYearAt);
    header.flags = le::u8(in, kFlagsAt);
    return header;
}

void DatumBlock::write(le::MutableBytes out) const {
    le::require(out.size(), 0, kDatumBlockSize);
    std::fill_n(out.begin(), kDatumBlockSize, std::uint8_t{0});
    le::putU16(out, kDatumNumberAt, number);
    // Keep the terminator inside the field.
    le::putText(out, kDatumNameAt, kDatumNameSize - 1, name);
    le::putF64(out, kSemiMajorAt, semiMajorAxis);
    le::putF64(out, kSemiMinorAt, semiMinorAxis);
    // Translations and rotations are three consecutive f64 values each.
    for (std::size_t i = 0; i < 3; ++i) {
        le::putF64(out, kTranslationsAt + 8 * i, translations[i]);
        le::putF64(out, kRotationsAt + 8 * i, rotations[i]);
    }
    le::putF64(out, kScaleAt, scale);
}

DatumBlock DatumBlock::read(le::Bytes in) {
    DatumBlock datum;
    datum.number = le::u16(in, kDatumNumberAt);
    const std::string_view name = le::rawText(in, kDatumNameAt, kDatumNameSize);
    // The name ends at the first NUL, or after all 16 bytes when there is none.
    datum.name = std::string(name.substr(0, name.find('\0')));
    datum.semiMajorAxis = le::f64(in, kSemiMajorAt);
    datum.semiMinorAxis = le::f64(in, kSemiMinorAt);
    for (std::size_t i = 0; i < 3; ++i) {
        datum.translations[i] = le::f64(in, kTranslationsAt + 8 * i);
        datum.rotations[i] = le::f64(in, kRotationsAt + 8 * i);
    }
    datum.scale = le::f64(in, kScaleAt);
    return datum;
}

// All zero but a u16 of 1 at offset 110.
std::array<std::uint8_t, kSessionBlockSize> DefaultSessionBlock() {
    std::array<std::uint8_t, kSessionBlockSize> block{};
    le::putU16(block, kSessionDefaultOneAt, 1);
    return block;
}

// Writes only its own fields, so the image's other bytes keep what they held, e.g. the values read
// from an existing file.
void DataHeader::write(le::MutableBytes out) const {
    le::putU32(out, kRecordCountAt, recordCount);
    extent.minimum.write(out, kExtentMinimumAt);
    extent.maximum.write(out, kExtentMaximumAt);
}

DataHeader DataHeader::read(le::Bytes in) {
    DataHeader header;
    header.recordCount = le::u32(in, kRecordCountAt);
    header.extent.minimum = GpsPoint::read(in, kExtentMinimumAt);
    header.extent.maximum = GpsPoint::read(in, kExtentMaximumAt);
    // The extent counts as started only when records exist, so an empty file's stored bounds are
    // not taken as real.
    header.extent.started = header.recordCount > 0;
    return header;
}

// Needs the whole area and a valid file header; the datum, session and data header are then taken
// as stored. The data header's raw image is kept so later rewrites preserve bytes this code does
// not interpret.
std::optional<HeaderArea> ReadHeaderArea(le::Bytes in, std::optional<std::uint8_t> expectedType) {
    if (in.size() < kHeaderAreaSize) {
        return std::nullopt;
    }
    const auto file = FileHeader::read(in.subspan(kFileHeaderAt, kFileHeaderSize), expectedType);
    if (!file) {
        return std::nullopt;
    }
    HeaderArea area;
    area.file = *file;
    area.datum = DatumBlock::read(in.subspan(kDatumBlockAt, kDatumBlockSize));
    std::copy_n(in.begin() + kSessionBlockAt, kSessionBlockSize, area.session.begin());
    std::copy_n(in.begin() + kDataHeaderAt, kDataHeaderSize, area.dataHeaderImage.begin());
    area.data = DataHeader::read(area.dataHeaderImage);
    return area;
}

// Write-only modes create the file, others open an existing one. Either path can leave the stream
// closed or failed, which callers must check.
TGerantFichierOut::TGerantFichierOut(const std::filesystem::path& path, std::uint8_t fileType,
                                     std::ios::openmode mode)
    : m_path(path) {
    if (isOutputMode(mode)) {
        create(path, fileType, mode);
    } else {
        openExisting(path, fileType, mode);
    }
}

void TGerantFichierOut::create(const std::filesystem::path& path, std::uint8_t fileType,
                               std::ios::openmode mode) {
    // trunc drops any previous content, so the header area lands at offset 0.
    open(path, mode | std::ios::binary | std::ios::trunc);
    if (!is_open()) {
        return;
    }
    // The new area has a default datum, the default session block and an empty data header. It is
    // assembled at its offsets in one buffer and written in one call.
    m_fileHeader = FileHeader::ForNewFile(fileType, true, currentYear());
    m_area.file = m_fileHeader;
    m_area.session = DefaultSessionBlock();
    std::vector<std::uint8_t> area(kHeaderAreaSize, 0);
    const le::MutableBytes bytes(area);
    m_fileHeader.write(bytes.subspan(kFileHeaderAt, kFileHeaderSize));
    m_area.datum.write(bytes.subspan(kDatumBlockAt, kDatumBlockSize));
    std::copy(m_area.session.begin(), m_area.session.end(), area.begin() + kSessionBlockAt);
    m_area.data.write(m_area.dataHeaderImage);
    std::copy(m_area.dataHeaderImage.begin(), m_area.dataHeaderImage.end(),
              area.begin() + kDataHeaderAt);
    write(reinterpret_cast<const char*>(area.data()), static_cast<std::streamsize>(area.size()));
}

void TGerantFichierOut::openExisting(const std::filesystem::path& path, std::uint8_t fileType,
                                     std::ios::openmode mode) {
    open(path, mode | std::ios::binary);
    if (!is_open()) {
        return;
    }
    std::vector<std::uint8_t> area(kHeaderAreaSize, 0);
    // A short read or an invalid header sets failbit, so the stream reports failure even though it
    // is open.
    read(reinterpret_cast<char*>(area.data()), static_cast<std::streamsize>(area.size()));
    const auto parsed = gcount() == static_cast<std::streamsize>(area.size())
                            ? ReadHeaderArea(area, fileType)
                            : std::nullopt;
    if (!parsed) {
        setstate(std::ios::failbit);
        return;
    }
    m_area = *parsed;
    m_fileHeader = parsed->file;
}

// Writes at the current stream position; returns false once the stream is in any error state.
bool TGerantFichierOut::AppendRecord(le::Bytes record) {
    write(reinterpret_cast<const char*>(record.data()),
          static_cast<std::streamsize>(record.size()));
    return good();
}

// The current count and extent are encoded into the kept image before it is flushed to disk.
bool TGerantFichierOut::RewriteDataHeader() {
    m_area.data.write(m_area.dataHeaderImage);
    // The records reach the file before the header that counts them. The header goes through a
    // second handle at its offset: the stream stays at the end, where records are appended, and
    // a rewrite costs two system calls instead of four (two seeks and two writes).
    if (!flush()) {
        return false;
    }
    // The second handle is opened on the first rewrite and reused for later ones.
    if (!m_headerFile) {
        m_headerFile = std::make_unique<platform::FileAt>(m_path);
    }
    return m_headerFile->writeAt(kDataHeaderAt, m_area.dataHeaderImage);
}

// The count is raised only after a successful write; a failed write leaves it unchanged.
bool TGerantFichierOut::AppendCountedRecord(le::Bytes record) {
    if (!AppendRecord(record)) {
        return false;
    }
    ++m_area.data.recordCount;
    return true;
}

// Each point raises the count, widens the extent and rewrites the header immediately, so every
// appended point costs a header write.
bool TGerantFichierOut::AppendPoint(const GpsPoint& point) {
    if (!AppendCountedRecord(point.bytes())) {
        return false;
    }
    m_area.data.extent.include(point);
    return RewriteDataHeader();
}

// Reads one point at the current position; a short read, as at end of file, gives nullopt and
// leaves the stream failed.
std::optional<GpsPoint> TGerantFichierOut::ReadPoint() {
    std::array<std::uint8_t, kGpsPointSize> record{};
    read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(record.size()));
    if (gcount() != static_cast<std::streamsize>(record.size())) {
        return std::nullopt;
    }
    return GpsPoint::read(record, 0);
}

}  // namespace zev::suite
