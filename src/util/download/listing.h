// The listing of the receiver's memory: which files it holds, the name each is shown and
// downloaded under (its name, the date of its first time record, a suffix that keeps the names
// of one listing apart, "_" when its first block is corrupted, made safe as a file name), and
// the list lines. Plain C++ on the receiver session, shared by the download window and
// `zev list/download`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/link/link.h"
#include "util/link/session.h"

namespace zev::util {

inline constexpr std::string_view kNoFilesLine = "Nenhum arquivo na memória !";
inline constexpr std::string_view kProcessingDirectoryStatus = "Processando diretório...";
inline constexpr std::string_view kCorruptedPrefix = "_";

// A first block's date, the year reduced by 2000; 0, 0, 0 before any date was decoded.
struct ListingDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// A time record's GPS time.
struct TimeRecord {
    std::uint16_t week;
    double seconds;
};

// What the first block of a file tells about it. Texts in UTF-8.
struct FirstBlockInfo {
    std::string name;  // the kept characters of the name field
    std::string project;
    std::string operatorName;
    bool dated = false;  // the date flag: the date joins the name and is checked
    std::optional<TimeRecord> timeRecord;
};

FirstBlockInfo readFirstBlock(const link::Block& block);

// The first time record of the block, when its data lie wholly inside the block.
std::optional<TimeRecord> findTimeRecord(const link::Block& block);
// The calendar date of a time record; nothing when it lies outside the calendar.
std::optional<ListingDate> dateOf(const TimeRecord& record);

// The name comes from the receiver and may hold anything: the result is a single file name
// that Linux and Windows both accept. Characters that a path or a Windows name cannot hold
// become "_", as do dots and spaces at either end; an empty name becomes "_"; a Windows device
// name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, before the first dot, in any case) gets a "_".
std::string safeFileName(std::string_view name);

// Builds the listed names in file order. Survives a whole run of the program: a first block
// whose date cannot be decoded takes the last good date.
class FileNamer {
  public:
    // Starts a new listing (the suffix counters start again).
    void beginListing();
    // The listed name of the next file, and whether it was marked corrupted. The name is safe
    // as a file name and differs from every other name of the listing, letter case aside (so
    // no file of one download replaces another, on any system): a name already given gets the
    // next of -A to -Z, -AA, -AB, ... counted per name over the whole listing.
    std::pair<std::string, bool> name(const FirstBlockInfo& info);

  private:
    ListingDate m_lastGoodDate;
    std::map<std::string, unsigned> m_timesNamed;  // by the name in upper case
    std::set<std::string> m_listedNames;           // in upper case
};

struct ListedFile {
    unsigned number = 0;
    std::uint16_t firstBlock = 0;
    std::uint16_t blockCount = 0;
    std::string name{};
    std::string project{};
    std::string operatorName{};
    bool corrupted = false;
};

// Memory figures in kilobytes, as shown beside "Total:", "Usada:" and "Disponível:".
struct MemoryFigures {
    std::uint32_t total = 0;
    std::uint32_t used = 0;
    std::uint32_t available = 0;
};
MemoryFigures memoryFigures(std::uint16_t memorySize, unsigned usedBlocks);

struct Listing {
    MemoryFigures memory;
    std::vector<ListedFile> files;
    unsigned corruptedCount = 0;
};

// "%-18s %4.d Kb" of the name and the file's kilobytes (a size of 0 printed as 0).
std::string listLine(const ListedFile& file);
// The message after a listing with corrupted files; empty when none is.
std::string corruptedFilesMessage(unsigned count);

// Opens the connection (status exchange), reads the allocation table and the first block of
// every file. `tableRead` sees the memory figures and the number of files as soon as the table
// arrived. Nothing when the connection was aborted.
std::optional<Listing> readListing(
    link::Session& session, FileNamer& namer,
    const std::function<void(const Listing&, unsigned fileCount)>& tableRead = {});

}  // namespace zev::util
