// The binary container of the suite's data files (the position file ".POS" is this library's
// one user): a 776-byte header area followed by fixed-size records, all little-endian.
//
//   offset  size  part
//     0     128   file header: description, 0x1A, "KARDOVE", file type, version, year, flags
//   128     250   datum block
//   378     142   session block (written with its defaults; other programs give it meaning)
//   520     256   data header: record count at 34, extent minimum at 42, maximum at 123
//   776     n x record size
//
// docs/data-files.md gives every field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "format/le.h"
#include "platform/file_at.h"
#include "suite/files/gps_point.h"

namespace zev::suite {

inline constexpr std::size_t kFileHeaderSize = 128;
inline constexpr std::size_t kDatumBlockSize = 250;
inline constexpr std::size_t kSessionBlockSize = 142;
inline constexpr std::size_t kDataHeaderSize = 256;
inline constexpr std::size_t kFileHeaderAt = 0;
inline constexpr std::size_t kDatumBlockAt = kFileHeaderAt + kFileHeaderSize;      // 128
inline constexpr std::size_t kSessionBlockAt = kDatumBlockAt + kDatumBlockSize;    // 378
inline constexpr std::size_t kDataHeaderAt = kSessionBlockAt + kSessionBlockSize;  // 520
inline constexpr std::size_t kHeaderAreaSize = kDataHeaderAt + kDataHeaderSize;    // 776

inline constexpr std::uint8_t kLastFileType = 43;
inline constexpr std::uint8_t kPositionsFileType = 10;

// The description of a file type (1 to 43); empty for any other number.
std::string_view FileTypeName(std::uint8_t fileType);

struct FileHeader {
    static constexpr std::uint8_t kVersionMajor = 2;
    static constexpr std::uint8_t kOutputVersionMinor = 1;
    static constexpr std::uint16_t kEarliestYear = 2002;

    std::uint8_t fileType = 0;
    std::uint8_t versionMajor = kVersionMajor;
    std::uint8_t versionMinor = 0;
    std::uint16_t year = kEarliestYear;
    std::uint8_t flags = 0;

    // A header for a new file of `fileType`, created in `currentYear`.
    static FileHeader ForNewFile(std::uint8_t fileType, bool outputFile, int currentYear);

    // The year of creation when it is not later than `currentYear`.
    std::optional<std::uint16_t> creationYear(int currentYear) const;
    // The two 2-bit fields of the flags byte (1 or 2 each when set).
    std::uint8_t firstFlagField() const { return flags & 0x03u; }
    std::uint8_t secondFlagField() const { return (flags >> 2) & 0x03u; }

    void write(le::MutableBytes out) const;
    // The header in `in` when it is valid: 0x1A at 60, the signature, a file type of at most
    // 43 and, when one is expected, that type.
    static std::optional<FileHeader> read(le::Bytes in, std::optional<std::uint8_t> expectedType);
};

struct DatumBlock {
    std::uint16_t number = 0;
    std::string name = "NAD83";
    double semiMajorAxis = 6378137.0;    // [m]
    double semiMinorAxis = 6356752.314;  // [m]
    std::array<double, 3> translations{};
    std::array<double, 3> rotations{};
    double scale = 1.0;

    void write(le::MutableBytes out) const;
    static DatumBlock read(le::Bytes in);
};

struct DataHeader {
    std::uint32_t recordCount = 0;
    GpsExtent extent;

    // Writes the count and the extent into a data header image, leaving its other bytes.
    void write(le::MutableBytes out) const;
    static DataHeader read(le::Bytes in);
};

// Every block of a header area as read from a file.
struct HeaderArea {
    FileHeader file;
    DatumBlock datum;
    std::array<std::uint8_t, kSessionBlockSize> session{};
    std::array<std::uint8_t, kDataHeaderSize> dataHeaderImage{};
    DataHeader data;
};

// The session block as this library writes it.
std::array<std::uint8_t, kSessionBlockSize> DefaultSessionBlock();

// Parses the 776-byte header area; nullopt when it is short or its file header is invalid.
std::optional<HeaderArea> ReadHeaderArea(le::Bytes in, std::optional<std::uint8_t> expectedType);

// A data file stream that knows its file header.
class TGerantFichierGps : public std::fstream {
  public:
    const FileHeader& fileHeader() const { return m_fileHeader; }

  protected:
    FileHeader m_fileHeader;
};

// A data file with its datum block, session block, data header and records. Opened with an
// output mode (without in) it is created new, replacing an existing file, with every header
// block written and the write position at the first record. Opened with in, the header area
// of the existing file is read and checked; an invalid or short one leaves the stream failed.
class TGerantFichierOut : public TGerantFichierGps {
  public:
    TGerantFichierOut(const std::filesystem::path& path, std::uint8_t fileType,
                      std::ios::openmode mode);

    const DatumBlock& datum() const { return m_area.datum; }
    const DataHeader& dataHeader() const { return m_area.data; }

    const HeaderArea& headerArea() const { return m_area; }
    // The data header as the next RewriteDataHeader writes it, for the fields of a file type's
    // own beyond the record count and the extent.
    le::MutableBytes DataHeaderImage() { return m_area.dataHeaderImage; }

    // Writes `record` at the write position.
    bool AppendRecord(le::Bytes record);
    // AppendRecord, counted in the data header (written by the next RewriteDataHeader).
    bool AppendCountedRecord(le::Bytes record);
    // Writes what the stream holds to the file, then the data header in place; the stream's
    // position stays where it was (at the end, where records are appended).
    bool RewriteDataHeader();
    // Widens the extent by `point`, appends it, counts it and rewrites the data header, so the
    // file is consistent after every point.
    bool AppendPoint(const GpsPoint& point);
    // Reads the next GpsPoint record; nullopt at the end or on a failed stream.
    std::optional<GpsPoint> ReadPoint();

  private:
    void create(const std::filesystem::path& path, std::uint8_t fileType, std::ios::openmode mode);
    void openExisting(const std::filesystem::path& path, std::uint8_t fileType,
                      std::ios::openmode mode);

    std::filesystem::path m_path;
    HeaderArea m_area;
    // Opened at the first header rewrite.
    std::unique_ptr<platform::FileAt> m_headerFile;
};

}  // namespace zev::suite
