// zev ploten: converts receiver logs into post-processing projects on every core
// (cli/campaign.h), through the same conversion as the library's exported entry, with the
// campaign's progress bar on the terminal instead of the window.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/campaign.h"
#include "cli/command.h"
#include "cli/tool.h"
#include "platform/path_text.h"
#include "rawlog/log_file.h"
#include "suite/files/project_paths.h"
#include "zevconv/driver/conversion.h"

namespace zev::cli {

namespace {

namespace fs = std::filesystem;
namespace conv = zev::conv;

// The converter's progress as its log's share of the campaign's bar.
class CampaignWait : public conv::VWaitAbstract {
  public:
    explicit CampaignWait(LogProgress& progress) : m_progress(progress) {}

  private:
    void showTitle(std::string_view) override {}
    void showProgress(int percent) override { m_progress.percentDone(percent); }

    LogProgress& m_progress;
};

// Where a log's project goes: beside the log, or in the output folder under the log's name.
fs::path outputFor(const std::string& log, const std::string& outputDir) {
    const fs::path logPath = platform::pathFromText(log);
    return outputDir.empty() ? logPath : platform::pathFromText(outputDir) / logPath.filename();
}

// The files of a log's project without their extensions.
fs::path projectStem(const fs::path& output) {
    return absoluteNormal(suite::projectPathsFor(output).stem);
}

// The modification times of a project's files as they are, none for a missing one.
using FileTimes = std::vector<std::optional<fs::file_time_type>>;
FileTimes fileTimes(const std::vector<fs::path>& files) {
    FileTimes times;
    for (const fs::path& file : files) {
        std::error_code error;
        const fs::file_time_type time = fs::last_write_time(file, error);
        times.push_back(error ? std::nullopt : std::optional(time));
    }
    return times;
}

// The names of the files a conversion made or rewrote, from the times before and after it:
// older files of the same stem that it left alone are not its own.
std::vector<std::string> writtenFiles(const std::vector<fs::path>& files, const FileTimes& before,
                                      const FileTimes& after) {
    std::vector<std::string> written;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (after[k] && after[k] != before[k]) {
            written.push_back(files[k].filename().string());
        }
    }
    return written;
}

// Converts one log into `output`'s project and reports the files it wrote. Runs beside other
// logs' conversions, each with an environment of its own.
void convertLog(const std::string& log, const fs::path& output, LogReport& report,
                LogProgress& progress) {
    if (const auto reason = rawlog::notALogFile(log)) {
        report.err("zev ploten: {}: {} {}\n", log, log, *reason);
        report.fail();
        return;
    }
    conv::ConversionEnvironment environment;
    environment.createProgress = [&progress](std::string_view) {
        return std::make_unique<CampaignWait>(progress);
    };
    const std::vector<fs::path> files = suite::projectPathsFor(output).files();
    const FileTimes before = fileTimes(files);
    const conv::Result result = conv::ConvertLog(log.c_str(), output.string().c_str(), environment);
    const std::vector<std::string> written = writtenFiles(files, before, fileTimes(files));
    report.out("{} -> {}: {}\n", log,
               written.empty()
                   ? std::string("nothing written")
                   : fmt::format("{} in {}", fmt::join(written, " "),
                                 output.parent_path().empty() ? std::string(".")
                                                              : output.parent_path().string()),
               conv::DescribeConversionResult(result));
    if (result < 0) {
        report.fail();
    }
}

struct PlotenArguments {
    std::vector<std::string> logs;
    std::string outputDir;
    int jobs = 0;  // addJobsOption gives the default
};

// The exit status: 2 when logs clash and nothing was converted, 1 when a log failed.
int runPloten(const PlotenArguments& arguments) {
    // Two logs of one name (whatever their extensions or folders) would overwrite each other's
    // project: none is converted.
    const auto projectFiles = [&arguments](const std::string& log) {
        fs::path files = projectStem(outputFor(log, arguments.outputDir));
        files += ".*";
        return files;
    };
    if (refusedForClashes("zev ploten", clashingLogs(arguments.logs, projectFiles))) {
        return kExitUsage;
    }
    if (!arguments.outputDir.empty()) {
        std::error_code ignored;
        fs::create_directories(platform::pathFromText(arguments.outputDir), ignored);
    }
    // The same log given twice shares its project: those conversions run one after the other.
    std::vector<CampaignLog> logs;
    for (const std::string& log : arguments.logs) {
        const fs::path output = outputFor(log, arguments.outputDir);
        logs.push_back({log, projectStem(output)});
    }
    const bool converted = runCampaign(
        logs, arguments.jobs, "zev ploten",
        [&arguments](const CampaignLog& log, LogReport& report, LogProgress& progress) {
            convertLog(log.path, outputFor(log.path, arguments.outputDir), report, progress);
        });
    return converted ? kExitSuccess : kExitFailed;
}

}  // namespace

void addPlotenCommand(CLI::App& app, int& status) {
    auto arguments = std::make_shared<PlotenArguments>();
    auto* cmd = app.add_subcommand(
        "ploten",
        "Convert receiver logs into post-processing projects (.GPS with its .OBS, "
        ".ORB, .POS and .TAG files)");
    cmd->add_option("LOG", arguments->logs, "Receiver log files (.ZEV)")->required();
    cmd->add_option("--out-dir", arguments->outputDir, "Output folder (default: beside each log)");
    addJobsOption(*cmd, arguments->jobs);
    cmd->footer(
        "Examples:\n"
        "  zev ploten OBRA01.ZEV                 OBRA01.GPS and its files beside the log\n"
        "  zev ploten --out-dir projetos *.ZEV   every log, projects into projetos/\n"
        "  zev ploten -j 1 CAMPO/*.ZEV           one log at a time instead of one per core");
    cmd->callback([arguments, &status] { status = runPloten(*arguments); });
}

}  // namespace zev::cli
