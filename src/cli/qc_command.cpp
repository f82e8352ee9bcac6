// zev qc: the quality check of receiver logs (or RINEX 2.11 files) before they leave the field:
// a text summary per file, every figure as JSON, and a self-contained HTML page with plots.
// Several files are checked on every core (cli/campaign.h). The exit status tells whether every
// report was made, not the verdicts: those are in the reports.
#include <fmt/core.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/campaign.h"
#include "cli/command.h"
#include "cli/tool.h"
#include "platform/path_text.h"
#include "qc/quality_check.h"
#include "qc/report_json.h"
#include "qc/report_text.h"

namespace zev::cli {

namespace {

namespace fs = std::filesystem;

// Filled by the options in addQcCommand and read by runQc; the thresholds go unchanged to every
// checkFile call.
struct QcArguments {
    std::vector<std::string> files;
    std::string html;
    bool json = false;
    qc::Thresholds thresholds;
    int jobs = 0;  // addJobsOption gives the default
};

// Where each file's page goes: `html` itself for one file, FILE.html inside it for several;
// files of one name from different folders (or one file given twice) get FILE-2.html,
// FILE-3.html and on in their order, so no two reports share a page.
std::vector<fs::path> htmlPaths(const QcArguments& arguments) {
    const fs::path html = platform::pathFromText(arguments.html);
    // With one file the --html text names the page itself, not a folder.
    if (arguments.files.size() == 1) {
        return {html};
    }
    std::vector<fs::path> pages;
    std::set<fs::path> taken;
    for (const std::string& file : arguments.files) {
        // The name keeps its extension, so OBRA01.ZEV gets OBRA01.ZEV.html.
        const std::string name = platform::pathFromText(file).filename().string();
        fs::path page = html / (name + ".html");
        // insert fails while the path is taken: a/OBRA01.ZEV then b/OBRA01.ZEV give
        // OBRA01.ZEV.html and OBRA01.ZEV-2.html, and a third such file tries -2, then -3.
        for (int n = 2; !taken.insert(page).second; ++n) {
            page = html / fmt::format("{}-{}.html", name, n);
        }
        pages.push_back(page);
    }
    return pages;
}

int runQc(const QcArguments& arguments) {
    // The folder is made only when pages go inside it; an error from making it is ignored here.
    if (!arguments.html.empty() && arguments.files.size() > 1) {
        std::error_code ignored;
        fs::create_directories(platform::pathFromText(arguments.html), ignored);
    }
    std::vector<CampaignLog> logs;
    for (const std::string& file : arguments.files) {
        logs.push_back({file, platform::pathFromText(file)});
    }
    // The pages are worked out before any worker starts, so workers only read them by index.
    const std::vector<fs::path> pages =
        arguments.html.empty() ? std::vector<fs::path>{} : htmlPaths(arguments);
    // One slot per log keeps the JSON array in command-line order, whatever order the workers
    // finish in; a log that fails leaves its slot null.
    std::vector<nlohmann::json> json(logs.size());
    std::mutex jsonLock;
    const bool checked =
        runCampaign(logs, arguments.jobs, "zev qc",
                    [&](const CampaignLog& log, LogReport& report, LogProgress& progress) {
                        const fs::path path = platform::pathFromText(log.path);
                        qc::Report result;
                        try {
                            // A file that cannot be checked is reported on its own error output
                            // and marked failed, and nothing else is printed or written for it.
                            result = qc::checkFile(path, arguments.thresholds);
                        } catch (const qc::QualityCheckError& e) {
                            report.err("zev qc: {}\n", e.what());
                            report.fail();
                            return;
                        }
                        // checkFile reports no progress, so the log's share of the bar goes to 100
                        // only once it returns.
                        progress.percentDone(100);
                        // The log's position in logs is taken from its address, which relies on
                        // runCampaign passing the elements of that vector itself.
                        const auto index = static_cast<std::size_t>(&log - logs.data());
                        if (arguments.json) {
                            nlohmann::json j = qc::jsonReport(result);
                            j["file"] = log.path;
                            // Workers write their slots under this lock.
                            const std::lock_guard lock(jsonLock);
                            json[index] = std::move(j);
                        } else {
                            // Without --json the text summary is printed, headed by the path as
                            // given.
                            report.out("{}\n{}", log.path, qc::textReport(result));
                        }
                        if (!arguments.html.empty()) {
                            const fs::path& page = pages[index];
                            try {
                                qc::writeHtmlFile(result, path.filename().string(), page);
                            } catch (const qc::QualityCheckError& e) {
                                // A page that cannot be written fails the log, even though its
                                // summary was already printed.
                                report.err("zev qc: {}\n", e.what());
                                report.fail();
                                return;
                            }
                            // In JSON mode stdout holds only the array, so the page's path is not
                            // printed.
                            if (!arguments.json) {
                                report.out("report: {}\n", page.string());
                            }
                        }
                    });
    if (arguments.json) {
        nlohmann::json all = nlohmann::json::array();
        for (nlohmann::json& j : json) {
            // Null slots are logs that failed; they are left out rather than printed as null.
            if (!j.is_null()) {
                all.push_back(std::move(j));
            }
        }
        // Streamed: a day of epochs makes tens of megabytes of text.
        std::cout << all << '\n';
    }
    // The status says whether every log was checked and its page written, not whether it passed.
    return checked ? kExitSuccess : kExitFailed;
}

}  // namespace

void addQcCommand(CLI::App& app, int& status) {
    // Shared so the arguments outlive this function and stay alive in the callback, which runs
    // after parsing.
    auto arguments = std::make_shared<QcArguments>();
    qc::Thresholds& th = arguments->thresholds;
    auto* cmd = app.add_subcommand(
        "qc",
        "Quality check of receiver logs (or RINEX 2.11 observation files with their navigation "
        "file): session, satellites, DOP, code minus carrier, cycle slips, receiver clock jumps, "
        "ephemerides, fixes, and a verdict");
    cmd->add_option("LOG", arguments->files, "Receiver logs (.ZEV) or RINEX 2.11 files (.yyO)")
        ->required();
    cmd->add_option(
        "--html", arguments->html,
        "Also write a self-contained HTML report with plots (for several files: a "
        "folder holding FILE.html for each FILE, FILE-2.html for a second file of that name)");
    cmd->add_flag("--json", arguments->json, "Print every figure as one JSON array for programs");
    cmd->add_option("--mask", th.maskDeg, "Elevation mask [deg] for the satellites and DOP")
        ->check(CLI::Range(0.0, 90.0))
        ->capture_default_str();
    cmd->add_option("--min-duration", th.minDuration, "Shortest session for processing [s]")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_option("--max-gap", th.maxGap, "Longest gap allowed [s]")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_option("--max-pdop", th.maxPdop, "Highest PDOP allowed")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    cmd->add_option("--min-sats", th.minSatellites, "Fewest satellites above the mask allowed")
        ->check(CLI::Range(1, 32))
        ->capture_default_str();
    addJobsOption(*cmd, arguments->jobs);
    cmd->footer(
        "A report is made whatever its verdict: the exit status is 0 when every file was read, "
        "1 when one could not be read or is no receiver log.\n"
        "Examples:\n"
        "  zev qc OBRA01.ZEV                          the summary on the terminal\n"
        "  zev qc --html OBRA01.html OBRA01.ZEV       and the report with plots\n"
        "  zev qc --json --mask 15 CAMPO/*.ZEV        every figure for a program\n"
        "  zev qc OBRA0140.26O                        a RINEX file, OBRA0140.26N beside it");
    // The callback runs only when qc is the chosen subcommand, and it sets status by reference.
    cmd->callback([arguments, &status] { status = runQc(*arguments); });
}

}  // namespace zev::cli
