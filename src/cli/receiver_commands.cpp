// zev list, zev download and zev erase: the receiver's memory from the command line, through
// the same link, listing, naming and download code as the download window. Each command ends
// the connection with K, as the window's "Sair" does; Ctrl-C ends it the same way.
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/progress_bar.h"
#include "cli/receiver_connection.h"
#include "cli/rinex_defaults.h"
#include "cli/tool.h"
#include "platform/path_text.h"
#include "rinex/conversion.h"
#include "util/download/download.h"
#include "util/download/erase.h"
#include "util/download/listing.h"
#include "util/link/link.h"
#include "zevconv/driver/conversion.h"

namespace zev::cli {

namespace {

// The exit status of a failed command. A port that would not open also gets its own reason
// printed, under the link's general message.
int failureStatus(const ReceiverConnection& connection) {
    // portError is empty when the port opened, so a link failure on an open port prints nothing
    // extra here.
    if (const std::string reason = connection.portError(); !reason.empty()) {
        fmt::print(stderr, "zev: {}\n", reason);
    }
    // Any Ctrl-C since the connection was made turns a failure into the interrupted status.
    return connection.interrupted() ? kExitInterrupted : kExitFailed;
}

void printListing(const util::Listing& listing) {
    // An empty memory still prints the memory totals below.
    if (listing.files.empty()) {
        fmt::print("{}\n", util::kNoFilesLine);
    }
    for (const util::ListedFile& file : listing.files) {
        fmt::print("{}\n", util::listLine(file));
    }
    fmt::print("Total: {} Kb  Usada: {} Kb  Disponível: {} Kb\n", listing.memory.total,
               listing.memory.used, listing.memory.available);
    if (listing.corruptedCount > 0) {
        std::string message = util::corruptedFilesMessage(listing.corruptedCount);
        // Carriage returns become spaces so the message prints as one line.
        std::replace(message.begin(), message.end(), '\r', ' ');
        fmt::print(stderr, "{}\n", message);
    }
}

// The listing of the receiver's files; nothing when the connection failed.
std::optional<util::Listing> listFiles(ReceiverConnection& connection) {
    // Static: one namer serves every listing in the process, so any state it keeps carries from
    // call to call.
    static util::FileNamer namer;
    // readListing gives nothing when the connection failed; callers then take the status from
    // failureStatus.
    return util::readListing(connection.session(), namer);
}

// Chosen from --overwrite and --skip-existing, which exclude each other; Refuse when neither is
// given.
enum class Existing { Refuse, Overwrite, Skip };

// The download's progress on the terminal and its conversions after each file.
class TerminalDownload : public util::DownloadObserver {
  public:
    TerminalDownload(Existing existing, bool ploten, bool rinex)
        : m_existing(existing), m_ploten(ploten), m_rinex(rinex) {
        // The bar is drawn only when stderr is a terminal, so redirected output gets no
        // carriage-return redraws; otherwise no progress is shown.
        if (isatty(fileno(stderr)) != 0) {
            m_bar.emplace("");
        }
    }

    bool replaceExisting(const std::filesystem::path& path) override {
        // Refuse throws, which ends the whole download; the command's catch prints the message and
        // sets kExitFailed.
        if (m_existing == Existing::Refuse) {
            throw std::runtime_error(
                fmt::format("{} exists: pass --overwrite or --skip-existing", path.string()));
        }
        // Skip prints a line and keeps the file; only Overwrite replaces it.
        if (m_existing == Existing::Skip) {
            fmt::print("{}: exists, skipped\n", path.string());
        }
        return m_existing == Existing::Overwrite;
    }
    void fileStarted(const util::ListedFile& file) override { m_name = file.name; }
    void blockRequested(const util::BlockProgress& progress) override {
        if (progress.remaining) {
            m_remaining = util::durationText(*progress.remaining);
        }
        if (m_bar) {
            // setLabel resets the bar's percent, so each block redraws the line with fresh figures
            // even when the percentage has not moved.
            m_bar->setLabel(fmt::format("{}/{} Kb  retransmitido {} Kb  restante {}  {}",
                                        link::kilobytes(progress.requested),
                                        link::kilobytes(progress.total),
                                        link::kilobytes(m_retransmitted), m_remaining, m_name));
            m_bar->show(progress.totalPercent);
        }
    }
    // The count is stored, not added, so the label shows the latest figure the download reported.
    void retransmitted(std::uint32_t count) override { m_retransmitted = count; }
    void fileDownloaded(const std::filesystem::path& path) override {
        if (m_bar) {
            // The bar is wiped before the path is printed, so the path gets a clean line; the next
            // block draws the bar again.
            m_bar->clear();
        }
        fmt::print("{}\n", path.string());
        if (m_ploten) {
            // The library's conversion, run in-process without its window.
            conv::ConversionEnvironment environment;
            // Every progress the conversion asks for is a silent one, in place of a window.
            environment.createProgress = [](std::string_view) {
                return std::unique_ptr<conv::VWaitAbstract>(std::make_unique<conv::VWaitSilent>());
            };
            const std::string text = path.string();
            // The log's path is passed as both arguments; a negative result is a failure, which is
            // described and counted.
            if (const conv::Result result =
                    conv::ConvertLog(text.c_str(), text.c_str(), environment);
                result < 0) {
                fmt::print(stderr, "zev download: {}: Ploten conversion failed: {}\n", text,
                           conv::DescribeConversionResult(result));
                // A failed conversion is counted rather than thrown, so the download goes on with
                // the next file.
                ++m_failedConversions;
            }
        }
        if (m_rinex) {
            rinex::Progress silent;
            // As the download window's conversion: raw observations only.
            rinex::Options options = utilityRinexOptions();
            options.rawOnly = true;
            // Stamped per file, so each file gets the time it was converted.
            options.conversionTime = rinex::localNow();
            try {
                const rinex::Summary summary = rinex::convert(path, options, silent);
                fmt::print("{} -> {}, {}\n", path.string(), summary.paths.observation.string(),
                           summary.paths.navigation.filename().string());
            } catch (const rinex::ConversionError& e) {
                // As in the window, a file that does not convert leaves the others to go on.
                fmt::print(stderr, "zev download: {}: RINEX conversion failed: {}\n", path.string(),
                           e.what());
                // Counted with the other conversion's failures; the summary line reports the
                // total, and the status becomes 1.
                ++m_failedConversions;
            }
        }
    }
    unsigned failedConversions() const { return m_failedConversions; }

  private:
    Existing m_existing;
    bool m_ploten;
    bool m_rinex;
    std::optional<ProgressBar> m_bar;  // on a terminal only
    std::string m_name;
    // Shown until the download gives an estimate of the time left.
    std::string m_remaining = "??:??";
    std::uint32_t m_retransmitted = 0;
    unsigned m_failedConversions = 0;
};

}  // namespace

void addListCommand(CLI::App& app, int& status) {
    // Shared so the --port text lives on in the callback after this function returns.
    auto device = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand("list", "List the files in the receiver's memory");
    cmd->add_option("--port", *device, kPortHelp);
    cmd->callback([device, &status] {
        // The connection begins its session when it is made and ends it when the callback returns,
        // on every path.
        ReceiverConnection connection(receiverDevice(*device), "list");
        const auto listing = listFiles(connection);
        if (!listing) {
            status = failureStatus(connection);
            return;
        }
        printListing(*listing);
    });
}

void addDownloadCommand(CLI::App& app, int& status) {
    // Settings lives in a shared pointer so the options' targets outlive this function for the
    // callback.
    struct Settings {
        std::string device;
        std::string directory = ".";
        bool all = false;
        std::vector<std::string> names;
        bool ploten = false;
        bool rinex = false;
        bool overwrite = false;
        bool skipExisting = false;
    };
    auto settings = std::make_shared<Settings>();
    auto* cmd = app.add_subcommand(
        "download", "Download files from the receiver's memory as NAME.ZEV, names as listed");
    cmd->add_option("--port", settings->device, kPortHelp);
    cmd->add_option("--dir", settings->directory, "Existing folder to download into")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    auto* all = cmd->add_flag("--all", settings->all, "Every file in the memory");
    auto* names = cmd->add_option("NAME", settings->names, "Files to download, as listed");
    all->excludes(names);
    cmd->add_flag("--ploten", settings->ploten, "Convert each file to a Ploten project");
    cmd->add_flag("--rinex", settings->rinex, "Convert each file to RINEX 2 (raw observations)");
    auto* overwrite = cmd->add_flag("--overwrite", settings->overwrite, "Replace existing files");
    auto* skip = cmd->add_flag("--skip-existing", settings->skipExisting, "Keep existing files");
    overwrite->excludes(skip);
    cmd->footer(
        "Examples:\n"
        "  zev download --all                       every file into the current folder\n"
        "  zev download --dir obra OBRA01 OBRA02    two files as listed by zev list\n"
        "  zev download --all --ploten --rinex --skip-existing --port /dev/ttyUSB0\n"
        "                                           new files only, each converted to a Ploten\n"
        "                                           project and to RINEX 2");

    cmd->callback([settings, &status] {
        // With neither --all nor a name this is a usage error, raised before the receiver is
        // touched.
        if (!settings->all && settings->names.empty()) {
            fmt::print(stderr, "zev download: name the files to download, or pass --all\n");
            status = kExitUsage;
            return;
        }
        ReceiverConnection connection(receiverDevice(settings->device), "download");
        const auto listing = listFiles(connection);
        if (!listing) {
            status = failureStatus(connection);
            return;
        }
        std::vector<util::ListedFile> chosen;
        // A set, so a name given twice is downloaded once.
        const std::set<std::string> wanted(settings->names.begin(), settings->names.end());
        std::set<std::string> found;
        for (const util::ListedFile& file : listing->files) {
            // Files are downloaded in the receiver's order, not the order the names were given.
            if (settings->all || wanted.contains(file.name)) {
                chosen.push_back(file);
                found.insert(file.name);
            }
        }
        // Any name missing from the memory stops the command before a single file is downloaded.
        for (const std::string& name : wanted) {
            if (!found.contains(name)) {
                fmt::print(stderr, "zev download: no file {} in the receiver's memory\n", name);
                status = kExitUsage;
                return;
            }
        }
        // The two flags exclude each other, so at most one of them is set.
        const Existing existing = settings->overwrite      ? Existing::Overwrite
                                  : settings->skipExisting ? Existing::Skip
                                                           : Existing::Refuse;
        try {
            util::DownloadSummary summary;
            unsigned failedConversions = 0;
            {
                TerminalDownload observer(existing, settings->ploten, settings->rinex);
                summary =
                    util::downloadFiles(connection.session(), chosen,
                                        platform::pathFromText(settings->directory), observer);
                failedConversions = observer.failedConversions();
            }
            // Rate: blocks times kBlockDataSize bytes, divided by 1000 and by the seconds;
            // 1,000,000 bytes in 8 s prints 125.0 kB/s, and zero elapsed time prints 0.0.
            const double seconds = std::chrono::duration<double>(summary.elapsed).count();
            const double bytes = static_cast<double>(summary.blocks) * link::kBlockDataSize;
            fmt::print("{} file(s), {} Kb in {}, {:.1f} kB/s, {} Kb retransmitted{}{}\n",
                       summary.written.size(), link::kilobytes(summary.blocks),
                       util::durationText(
                           std::chrono::duration_cast<std::chrono::seconds>(summary.elapsed)),
                       seconds > 0 ? bytes / 1000.0 / seconds : 0.0,
                       link::kilobytes(summary.retransmitted),
                       failedConversions > 0
                           ? fmt::format(", {} conversion(s) failed", failedConversions)
                           : "",
                       summary.aborted ? ", interrupted" : "");
            // Each damaged file is named and fails the command; the summary line has already been
            // printed.
            for (const util::DamagedFile& damaged : summary.damaged) {
                fmt::print(stderr, "zev download: {}\n", util::damagedFileMessage(damaged));
                status = kExitFailed;
            }
            // An aborted download takes its status from the connection, which is kExitInterrupted
            // after Ctrl-C, in place of any damaged-file status.
            if (summary.aborted) {
                status = failureStatus(connection);
            } else if (failedConversions > 0) {
                status = kExitFailed;
            }
        } catch (const std::exception& e) {
            fmt::print(stderr, "zev download: {}\n", e.what());
            status = kExitFailed;
        }
    });
}

void addEraseCommand(CLI::App& app, int& status) {
    struct Settings {
        std::string device;
        bool yes = false;
    };
    auto settings = std::make_shared<Settings>();
    auto* cmd = app.add_subcommand("erase", "Erase every file in the receiver's memory");
    cmd->add_option("--port", settings->device, kPortHelp);
    // --yes is required, so the parser refuses the command without it and nothing is erased.
    cmd->add_flag("--yes", settings->yes, "Confirm that every file is to be lost")->required();
    cmd->callback([settings, &status] {
        ReceiverConnection connection(receiverDevice(settings->device), "erase");
        // No listing is read before erasing, so the session is connected here.
        if (!connection.session().connect()) {
            status = failureStatus(connection);
            return;
        }
        // Nothing means the link failed; a number is the count of files the memory still holds
        // after the erase.
        const std::optional<unsigned> filesLeft = util::eraseMemory(connection.session());
        if (!filesLeft) {
            status = failureStatus(connection);
            return;
        }
        // Files left over fail the command even though the link worked.
        if (*filesLeft > 0) {
            fmt::print(stderr, "zev erase: {}\n", util::notErasedMessage(*filesLeft));
            status = kExitFailed;
            return;
        }
        fmt::print("{}\n", util::kErasedStatus);
    });
}

}  // namespace zev::cli
