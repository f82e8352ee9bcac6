/*
 * Downloads listed files block by block into NAME.ZEV in a folder. downloadFiles sums the blocks
 * to fetch and creates one DownloadRun, which holds the progress figures, the summary and the
 * start time shared across all files. Each file is first asked about if it already exists, then
 * received into NAME.ZEV.part, whose PartialFile guard deletes it on any early exit. It is renamed
 * to the final name only after the last block is written and flushed. File-system failures become
 * std::runtime_error naming the file and a reason taken from errno or a std::error_code.
 */
#include "util/download/download.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <system_error>

namespace zev::util {

namespace {

// Together with kEstimateEvery, estimates appear when requested is 60, 70, 80 and so on: a
// multiple of 10 above 50.
constexpr std::uint32_t kNoEstimateUpTo = 50;  // blocks requested before estimates begin
constexpr std::uint32_t kEstimateEvery = 10;   // blocks between estimates
constexpr std::string_view kPartialSuffix = ".part";

using Clock = std::chrono::steady_clock;

// Carries progress counts and the summary across every file of one download, so totalPercent and
// the time estimate span the whole download.
class DownloadRun {
  public:
    DownloadRun(link::Session& session, DownloadObserver& observer, std::uint32_t total)
        : m_session(session), m_observer(observer), m_start(Clock::now()) {
        // total divides in requestOne. It is zero only when every file has zero blocks, and then
        // requestOne is never called.
        m_progress.total = total;
    }

    // Writes the file to `partial` (errors name `path`, its final name). The number of blocks
    // left out for belonging to another file; nothing when the link was aborted.
    std::optional<std::uint32_t> receive(const ListedFile& file,
                                         const std::filesystem::path& partial,
                                         const std::filesystem::path& path);
    DownloadSummary& summary() { return m_summary; }
    Clock::time_point start() const { return m_start; }

  private:
    void requestOne(const ListedFile& file, std::uint32_t index);

    link::Session& m_session;
    DownloadObserver& m_observer;
    Clock::time_point m_start;
    BlockProgress m_progress;
    DownloadSummary m_summary;
};

// The reasons a user can act on in their words; any other in the system's.
std::string reasonText(std::error_code error) {
    // error == errc compares by error condition, so a system-specific code equivalent to one of
    // these also matches. Both permission codes give the same text. For example, a full disk gives
    // "disco cheio (" plus the system's message and ")".
    static constexpr std::array<std::pair<std::errc, std::string_view>, 4> kReasons{{
        {std::errc::no_space_on_device, "disco cheio"},
        {std::errc::permission_denied, "sem permissão de gravação"},
        {std::errc::operation_not_permitted, "sem permissão de gravação"},
        {std::errc::read_only_file_system, "disco somente para leitura"},
    }};
    for (const auto& [condition, text] : kReasons) {
        if (error == condition) {
            return fmt::format("{} ({})", text, error.message());
        }
    }
    return error.message();
}

// The error of the last failed file operation, from errno (which callers clear before it).
std::error_code lastFileError() {
    // When errno is still 0 the code is empty, and throwWriteError then names only the file.
    return {errno, std::generic_category()};
}

[[noreturn]] void throwWriteError(const std::filesystem::path& path, std::error_code error) {
    std::string message = fmt::format("Erro de gravação no arquivo {}", path.string());
    if (error) {
        message += ": " + reasonText(error);
    }
    throw std::runtime_error(message);
}

void DownloadRun::requestOne(const ListedFile& file, std::uint32_t index) {
    BlockProgress& p = m_progress;
    // This count is 1-based, so index 0 shows one block done.
    p.fileBlocksDone = index + 1;
    p.fileBlocks = file.blockCount;
    ++p.requested;
    // The product is taken in 64 bits so requested × 100 cannot wrap for large downloads.
    p.totalPercent = static_cast<int>(std::uint64_t{p.requested} * 100 / p.total);
    // Spreads indices 0 to blockCount−1 over 0 to 100. For example, with 5 blocks, index 2 gives
    // 50 and index 4 gives 100. A one-block file would divide by zero, so filePercent is left as
    // it was.
    if (file.blockCount > 1) {
        p.filePercent = static_cast<int>(index * 100 / (file.blockCount - 1u));
    }
    // Cleared on every block so an estimate is shown only on the blocks that compute one.
    p.remaining.reset();
    if (p.requested % kEstimateEvery == 0 && p.requested > kNoEstimateUpTo) {
        // Uses the average time per block since the run began. For example, 60 blocks in 120 s is
        // 2 s per block; with a total of 300, that gives (300−60)×2 = 480 s remaining.
        const auto perBlock = (Clock::now() - m_start) / p.requested;
        p.remaining =
            std::chrono::duration_cast<std::chrono::seconds>(perBlock * (p.total - p.requested));
    }
    m_observer.blockRequested(p);
}

std::optional<std::uint32_t> DownloadRun::receive(const ListedFile& file,
                                                  const std::filesystem::path& partial,
                                                  const std::filesystem::path& path) {
    // Cleared so lastFileError reports only a failure from the open just below.
    errno = 0;
    // trunc overwrites any .part file left from an earlier run.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) {
        throwWriteError(path, lastFileError());
    }
    std::uint32_t foreignBlocks = 0;
    for (std::uint32_t index = 0; index < file.blockCount; ++index) {
        requestOne(file, index);
        // Blocks are addressed by a 16-bit number on the link.
        const auto blockNumber = static_cast<std::uint16_t>(file.firstBlock + index);
        // untilDone repeats the read. Each failed attempt raises the summary's retransmitted count
        // and passes the new total to the observer.
        const auto block = m_session.untilDone(
            [&] { return m_session.link().ReadBlock(blockNumber); },
            {.onFailedAttempt = [&] { m_observer.retransmitted(++m_summary.retransmitted); }});
        // The link ended or was aborted. The caller's PartialFile deletes what was written so far.
        if (!block) {
            return std::nullopt;
        }
        // Counts every block received, including those dropped below for another owner.
        ++m_summary.blocks;
        if ((*block)[link::kBlockOwner] != file.number) {
            ++foreignBlocks;
            continue;
        }
        errno = 0;
        // Skips the owner byte at offset 0 and writes only the block's data bytes.
        out.write(reinterpret_cast<const char*>(block->data() + 1),
                  static_cast<std::streamsize>(link::kBlockDataSize));
        if (!out) {
            throwWriteError(path, lastFileError());
        }
    }
    // A full disk often shows only when the last buffered bytes go out.
    errno = 0;
    // A write error left in the stream buffer shows up here, after close.
    out.close();
    if (!out) {
        throwWriteError(path, lastFileError());
    }
    return foreignBlocks;
}

// Removes the temporary file unless it was renamed.
class PartialFile {
  public:
    explicit PartialFile(std::filesystem::path path) : m_path(std::move(path)) {}
    // Runs on success too. After the rename nothing is at m_path, so the remove finds nothing and
    // its error is ignored.
    ~PartialFile() {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    // Copying is disabled so exactly one guard deletes the file.
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

}  // namespace

// %.4d pads to at least four digits, so 12 of 100 Kb shows as "0012Kb/0100Kb".
std::string fileProgressText(const BlockProgress& progress) {
    return fmt::sprintf("%.4dKb/%.4dKb", link::kilobytes(progress.fileBlocksDone),
                        link::kilobytes(progress.fileBlocks));
}

std::string durationText(std::chrono::seconds duration) {
    const auto total = duration.count();
    // For example, 3725 s gives "01:02:05". Hours are not wrapped at 24.
    return fmt::format("{:02}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
}

std::string damagedFileMessage(const DamagedFile& file) {
    return fmt::format(
        "Arquivo {} danificado: blocos de outro arquivo deixados de fora: {} de {}. O arquivo "
        "não foi convertido; os dados continuam no receptor.",
        file.path.string(), file.foreignBlocks, file.blocks);
}

std::filesystem::path downloadPath(const std::filesystem::path& directory, const ListedFile& file) {
    const std::string name = file.name + ".ZEV";
    // Built from a std::u8string so the name's bytes are read as UTF-8, whatever the system's
    // narrow encoding.
    return directory / std::u8string(name.begin(), name.end());
}

DownloadSummary downloadFiles(link::Session& session, const std::vector<ListedFile>& files,
                              const std::filesystem::path& directory, DownloadObserver& observer) {
    const std::uint32_t total = std::accumulate(
        files.begin(), files.end(), std::uint32_t{0},
        [](std::uint32_t sum, const ListedFile& file) { return sum + file.blockCount; });
    DownloadRun run(session, observer, total);
    DownloadSummary& summary = run.summary();
    for (const ListedFile& file : files) {
        // Checked before each file. An abort during a file is instead seen when receive returns
        // nothing.
        if (session.aborted()) {
            break;
        }
        observer.fileStarted(file);
        const std::filesystem::path path = downloadPath(directory, file);
        std::error_code error;
        // The error_code overload of exists does not throw, and an error counts as no file. The
        // observer is asked only about a file that is there.
        if (std::filesystem::exists(path, error) && !observer.replaceExisting(path)) {
            summary.skipped.push_back(path);
            observer.fileEnded();
            continue;
        }
        std::optional<std::uint32_t> foreignBlocks;
        {
            // The inner scope makes the guard delete the .part file on a break or throw before the
            // file is recorded.
            PartialFile partial(std::filesystem::path(path).concat(kPartialSuffix));
            foreignBlocks = run.receive(file, partial.path(), path);
            if (!foreignBlocks) {
                break;
            }
            // std::filesystem::rename replaces an existing file at the final path, which the user
            // agreed to above.
            std::filesystem::rename(partial.path(), path, error);
            if (error) {
                throwWriteError(path, error);
            }
        }
        summary.written.push_back(path);
        // A damaged file stays in written, but fileDownloaded is not called, so no conversion runs
        // on it.
        if (*foreignBlocks > 0) {
            summary.damaged.push_back({path, *foreignBlocks, file.blockCount});
        } else {
            observer.fileDownloaded(path);
        }
        observer.fileEnded();
    }
    summary.aborted = session.aborted();
    summary.elapsed = Clock::now() - run.start();
    return summary;
}

}  // namespace zev::util
