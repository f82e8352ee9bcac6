// Downloading listed files: every block of a file requested in order until it arrives intact,
// its 527 bytes of content appended to NAME.ZEV in the download folder, with the progress
// figures the window and the command line show. A file is written under a temporary name and
// takes its final name only when complete, so an interrupted download leaves no partial file
// under the final name. A block whose owner byte names another file is left out, and its file
// is kept but reported as damaged and not converted: the receiver's memory may be the only
// copy, and the file's own blocks are still the user's data.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/download/listing.h"
#include "util/link/link.h"
#include "util/link/session.h"

namespace zev::util {

inline constexpr std::string_view kMissingDirectoryMessage =
    "Diretório para descarga inexistente !";
inline constexpr std::string_view kDownloadedStatus = "Arquivo(s) descarregado(s).";

// Figures after a block was requested.
struct BlockProgress {
    std::uint32_t fileBlocksDone = 0;  // blocks of this file up to the current one
    std::uint32_t fileBlocks = 0;
    std::uint32_t requested = 0;  // blocks requested in this download
    std::uint32_t total = 0;      // blocks to receive in this download
    int filePercent = 0;          // the upper bar; unmoved for a file of one block
    int totalPercent = 0;         // the lower bar
    // Shown from the 60th block on, every 10 blocks.
    std::optional<std::chrono::seconds> remaining;
};

class DownloadObserver {
  public:
    virtual ~DownloadObserver() = default;
    // Whether a file that exists at `path` may be replaced; false skips the file.
    virtual bool replaceExisting(const std::filesystem::path& path) = 0;
    virtual void fileStarted(const ListedFile& /*file*/) {}
    virtual void blockRequested(const BlockProgress& /*progress*/) {}
    virtual void retransmitted(std::uint32_t /*count*/) {}
    // An intact file is complete at `path`; conversions run here. An exception stops the
    // download. Not called for a damaged file (see DownloadSummary::damaged).
    virtual void fileDownloaded(const std::filesystem::path& /*path*/) {}
    virtual void fileEnded() {}
};

// A file written without the blocks that belonged to another file.
struct DamagedFile {
    std::filesystem::path path;
    std::uint32_t foreignBlocks = 0;
    std::uint32_t blocks = 0;  // the file's blocks in the allocation table
};

struct DownloadSummary {
    std::vector<std::filesystem::path> written;  // damaged files included
    std::vector<DamagedFile> damaged;
    std::vector<std::filesystem::path> skipped;
    std::uint32_t blocks = 0;
    std::uint32_t retransmitted = 0;
    std::chrono::steady_clock::duration elapsed{};
    bool aborted = false;
};

// "%.4dKb/%.4dKb" of the blocks of a file done and in all.
std::string fileProgressText(const BlockProgress& progress);
// Hours, minutes and seconds, "hh:mm:ss".
std::string durationText(std::chrono::seconds duration);
// What the user is told of a damaged file.
std::string damagedFileMessage(const DamagedFile& file);
// NAME.ZEV in `directory`.
std::filesystem::path downloadPath(const std::filesystem::path& directory, const ListedFile& file);

// Downloads `files` in order into `directory` over a connected session. Throws std::runtime_error
// naming the file and the system's reason when a file cannot be written (the partial file
// removed); an observer's exception passes.
DownloadSummary downloadFiles(link::Session& session, const std::vector<ListedFile>& files,
                              const std::filesystem::path& directory, DownloadObserver& observer);

}  // namespace zev::util
