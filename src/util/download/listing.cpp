/*
 * Builds the listing of the receiver's files. readListing connects, reads the allocation table,
 * and reports the memory figures through tableRead. For each file number that owns blocks, it
 * reads that file's first block. readFirstBlock decodes the identification header and looks for a
 * position record to use as a time stamp. FileNamer turns that into a unique, case-insensitive,
 * file-system-safe name with an optional -YYMMDD date and a corruption prefix. The namer's name
 * counts and listed names last one listing, but its last good date carries over between listings.
 */
#include "util/download/listing.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "format/gps.h"
#include "format/le.h"
#include "format/log_format.h"
#include "rawlog/blocks.h"

namespace zev::util {

namespace {

// A memory block starts with its owner byte, so the file's header record (the identification
// block) starts one byte further.
constexpr std::size_t kFileStart = link::kBlockOwner + 1;
// Where a time record's type byte lies when it follows the header record directly.
constexpr std::size_t kUsualTimeRecord =
    kFileStart + log::identification::kBlockSize + log::kOffsetId;

// A position record's time of week and week serve as the file's start time.
constexpr std::uint8_t kTimeRecordType = log::idByte(log::BlockId::Position);
// From a record's type byte: its time and week fields.
constexpr std::size_t kSecondsFromType = log::position::kTimeOfWeek - log::kOffsetId;
// The field offsets are counted from the type byte rather than the record start, because the
// search returns the type byte's position.
constexpr std::size_t kWeekFromType = log::position::kWeek - log::kOffsetId;

// Returns nothing unless the week field lies wholly inside the block.
std::optional<TimeRecord> timeRecordAt(const link::Block& block, std::size_t typeAt) {
    if (typeAt + kWeekFromType + sizeof(std::uint16_t) > block.size()) {
        return std::nullopt;  // its data would run past the block
    }
    return TimeRecord{le::u16(block, typeAt + kWeekFromType),
                      le::f64(block, typeAt + kSecondsFromType)};
}

// The first block's 8-bit texts are taken as Latin-1.
std::string latin1ToUtf8(std::string_view field) {
    // Stops at the first NUL byte. Each byte of 0x80 or above becomes two UTF-8 bytes; for
    // example, 0xE9 becomes 0xC3 0xA9.
    std::string text;
    for (const char c : field) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == 0) {
            break;
        }
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// Only ASCII letters change, so UTF-8 bytes pass through. Used for comparisons that ignore case.
std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

// Nothing for the first file of a name; then -A to -Z, then -AA, -AB, and so on.
std::string sameNameSuffix(unsigned earlier) {
    constexpr unsigned kLetters = 26;
    if (earlier == 0) {
        return {};
    }
    // 1 gives -A and 26 gives -Z. 27 gives pair 0, "-AA"; 52 gives "-AZ"; 53 gives "-BA".
    if (earlier <= kLetters) {
        return fmt::format("-{}", static_cast<char>('A' + earlier - 1));
    }
    const unsigned pair = earlier - kLetters - 1;
    return fmt::format("-{}{}", static_cast<char>('A' + pair / kLetters),
                       static_cast<char>('A' + pair % kLetters));
}

// Characters a Windows file name cannot hold, besides control characters; "/" and "\" would
// make the name a path.
constexpr std::string_view kUnsafeCharacters = "<>:\"/\\|?*";
constexpr char kReplacement = '_';
// Reserved device names, matched against the name's stem in upper case.
constexpr std::array<std::string_view, 22> kDeviceNames{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool isUnsafe(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes below 32 and DEL (127) also count as unsafe.
    return byte < 32 || byte == 127 || kUnsafeCharacters.find(c) != std::string_view::npos;
}

}  // namespace

// For example, "con.txt" has the stem "CON", so it becomes "con_.txt". ".." becomes "__", and an
// empty name becomes "_".
std::string safeFileName(std::string_view name) {
    std::string safe(name);
    std::replace_if(safe.begin(), safe.end(), isUnsafe, kReplacement);
    if (safe.empty()) {
        return std::string(1, kReplacement);
    }
    // A leading dot hides the file on Linux; Windows drops trailing dots and spaces.
    for (auto it = safe.begin(); it != safe.end() && *it == '.'; ++it) {
        *it = kReplacement;
    }
    for (auto it = safe.rbegin(); it != safe.rend() && (*it == '.' || *it == ' '); ++it) {
        *it = kReplacement;
    }
    // find gives npos when there is no dot; min then puts the stem end at the string's end.
    const std::size_t stemEnd = std::min(safe.find('.'), safe.size());
    if (std::find(kDeviceNames.begin(), kDeviceNames.end(), upperCase(safe.substr(0, stemEnd))) !=
        kDeviceNames.end()) {
        safe.insert(stemEnd, 1, kReplacement);
    }
    return safe;
}

std::optional<TimeRecord> findTimeRecord(const link::Block& block) {
    // The search is given the offset the type byte has when the time record directly follows the
    // header.
    const std::optional<std::size_t> at =
        rawlog::MemoryBlockSearch::findRecord(block, kTimeRecordType, kUsualTimeRecord);
    return at ? timeRecordAt(block, *at) : std::nullopt;
}

// Rejects times outside years 1 to 9999 and non-finite values before civilFromDays. The year is
// returned minus 2000, so 2023 gives 23 and earlier years go negative.
std::optional<ListingDate> dateOf(const TimeRecord& record) {
    // The calendar's range: years 1 to 9999.
    constexpr auto kFirstDay =
        static_cast<double>(gps::daysFromCivil(1, 1, 1) - gps::kGpsEpochUnixDays);
    constexpr auto kLastDay =
        static_cast<double>(gps::daysFromCivil(9999, 12, 31) - gps::kGpsEpochUnixDays);
    // Counts days since the GPS epoch; for example, week 2000 at 0 s is day 14000.
    const double days = 7.0 * record.week + record.seconds / gps::kSecondsPerDay;
    if (!std::isfinite(days) || days < kFirstDay || days >= kLastDay + 1) {
        return std::nullopt;
    }
    const gps::Date date =
        gps::civilFromDays(gps::kGpsEpochUnixDays + static_cast<std::int64_t>(std::floor(days)));
    return ListingDate{date.year - 2000, date.month, date.day};
}

FirstBlockInfo readFirstBlock(const link::Block& block) {
    const rawlog::Identification header = *rawlog::decodeIdentification(
        std::span(block).subspan(kFileStart, log::identification::kBlockSize));
    FirstBlockInfo info;
    // Only bytes above 32 and below 128 are kept, so spaces, control bytes and 8-bit bytes drop
    // out of the name.
    for (const char c : header.fileId) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte > 32 && byte < 128) {
            info.name += c;
        }
    }
    info.project = latin1ToUtf8(header.project);
    info.operatorName = latin1ToUtf8(header.operatorName);
    info.dated = header.dateInNames;
    info.timeRecord = findTimeRecord(block);
    return info;
}

// m_lastGoodDate is not reset, so a bad time in the first file of a listing takes a date from the
// previous listing.
void FileNamer::beginListing() {
    m_timesNamed.clear();
    m_listedNames.clear();
}

std::pair<std::string, bool> FileNamer::name(const FirstBlockInfo& info) {
    ListingDate date;
    bool corrupted = false;
    // An undecodable time borrows the last good date and marks the file corrupted.
    if (info.timeRecord) {
        if (const auto decoded = dateOf(*info.timeRecord)) {
            date = *decoded;
            m_lastGoodDate = date;
        } else {
            date = m_lastGoodDate;
            corrupted = true;
        }
    }
    std::string name = info.name;
    if (info.dated) {
        // The uint16 cast turns a negative year (before 2000) into a large value, so only years 0
        // to 99 with a nonzero month and day pass. For example, 23/5/7 appends "-230507".
        corrupted = corrupted || static_cast<std::uint16_t>(date.year) > 99 || date.month == 0 ||
                    date.day == 0;
        name += fmt::sprintf("-%.2d%.2d%.2d", date.year, date.month, date.day);
    }
    const std::string prefix = corrupted ? std::string(kCorruptedPrefix) : std::string();
    // Each try either takes a name or meets one of the at most 254 others, so the suffixes
    // stay far below -ZZ.
    unsigned& timesNamed = m_timesNamed[upperCase(name)];
    std::string listed;
    do {
        listed = safeFileName(prefix + name + sameNameSuffix(timesNamed++));
    } while (!m_listedNames.insert(upperCase(listed)).second);
    return {listed, corrupted};
}

MemoryFigures memoryFigures(std::uint16_t memorySize, unsigned usedBlocks) {
    const auto total = static_cast<std::uint32_t>(memorySize);
    // Free space is clamped at 0 when the table reports more used blocks than the memory size.
    return {link::kilobytes(total), link::kilobytes(usedBlocks),
            link::kilobytes(total > usedBlocks ? total - usedBlocks : 0)};
}

std::string listLine(const ListedFile& file) {
    // The name is left-aligned in 18 columns, then the size right-aligned in 4.
    return fmt::format("{:<18} {:>4} Kb", file.name, link::kilobytes(file.blockCount));
}

std::string corruptedFilesMessage(unsigned count) {
    if (count == 0) {
        return {};
    }
    if (count == 1) {
        return fmt::format(
            "Foi encontrado {} arquivo corrompido,\rseu nome esta diferenciado "
            "pelo prefixo \"_\".",
            count);
    }
    return fmt::format(
        "Foram encontrados {} arquivos corrompidos,\rseus nomes estão "
        "diferenciados pelo prefixo \"_\".",
        count);
}

// tableRead runs after the table is read and before any first block, so the memory figures can be
// shown early.
std::optional<Listing> readListing(
    link::Session& session, FileNamer& namer,
    const std::function<void(const Listing&, unsigned fileCount)>& tableRead) {
    link::Link& link = session.link();
    if (!session.connect()) {
        return std::nullopt;
    }
    const auto allocation = session.untilDone([&] { return link.ReadAllocationTable(); });
    if (!allocation) {
        return std::nullopt;
    }
    Listing listing;
    listing.memory = memoryFigures(link.memorySize(), allocation->usedBlocks);
    if (tableRead) {
        tableRead(listing, allocation->fileCount);
    }

    link::LinkReporter& reporter = session.reporter();
    reporter.showStatus(kProcessingDirectoryStatus);
    namer.beginListing();
    // Only file numbers that own blocks are listed, in ascending number.
    for (unsigned number = 0; number < link::kFileNumbers; ++number) {
        if (allocation->blockCount[number] == 0) {
            continue;
        }
        // This is the share of files already named; for example, 3 of 12 shows 25.
        reporter.showProgress(static_cast<int>(listing.files.size() * 100 / allocation->fileCount));
        const std::uint16_t firstBlock = allocation->firstBlock[number];
        const auto block = session.untilDone([&] { return link.ReadBlock(firstBlock); });
        // The connection ended, so no partial listing is returned.
        if (!block) {
            return std::nullopt;
        }
        const FirstBlockInfo info = readFirstBlock(*block);
        auto [name, corrupted] = namer.name(info);
        listing.corruptedCount += corrupted ? 1 : 0;
        listing.files.push_back({number, firstBlock, allocation->blockCount[number],
                                 std::move(name), info.project, info.operatorName, corrupted});
    }
    // Resets the bar and the status after the last file.
    reporter.showProgress(0);
    reporter.showStatus(link::kWaitingStatus);
    return listing;
}

}  // namespace zev::util
