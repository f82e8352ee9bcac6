// zev ploten: converts receiver logs into post-processing projects, one log after the other,
// through the same conversion as the library's exported entry, with a progress bar on the
// terminal instead of the window.
#include <fmt/format.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/progress_bar.h"
#include "zevconv/driver/conversion.h"

namespace zev::cli {

namespace {

namespace fs = std::filesystem;
namespace conv = zev::conv;

// The converter's progress drawn on the terminal.
class TerminalWait : public conv::VWaitAbstract {
  public:
    explicit TerminalWait(std::string name) : m_bar(std::move(name)) {}

  private:
    void showTitle(std::string_view) override {}
    void showProgress(int percent) override { m_bar.show(percent); }

    ProgressBar m_bar;
};

}  // namespace

void addPlotenCommand(CLI::App& app, int& status) {
    struct Settings {
        std::vector<std::string> logs;
        std::string outputDir;
    };
    auto settings = std::make_shared<Settings>();
    auto* cmd = app.add_subcommand(
        "ploten",
        "Convert receiver logs into post-processing projects (.GPS with its .OBS, "
        ".ORB, .POS and .TAG files)");
    cmd->add_option("LOG", settings->logs, "Receiver log files (.ZEV)")->required();
    cmd->add_option("--out-dir", settings->outputDir, "Output folder (default: beside each log)");

    cmd->callback([settings, &status] {
        if (!settings->outputDir.empty()) {
            std::error_code ignored;
            fs::create_directories(settings->outputDir, ignored);
        }
        conv::ConversionEnvironment environment;
        const bool terminal = isatty(fileno(stderr)) != 0;
        for (const std::string& log : settings->logs) {
            environment.createProgress =
                [terminal](std::string_view name) -> std::unique_ptr<conv::VWaitAbstract> {
                if (terminal) {
                    return std::make_unique<TerminalWait>(std::string(name));
                }
                return std::make_unique<conv::VWaitSilent>();
            };
            const fs::path output = settings->outputDir.empty()
                                        ? fs::path(log)
                                        : fs::path(settings->outputDir) / fs::path(log).filename();
            const conv::Result result =
                conv::ConvertLog(log.c_str(), output.string().c_str(), environment);
            std::vector<std::string> written;
            for (const fs::path& file : conv::OutputFiles(output)) {
                std::error_code error;
                if (fs::exists(file, error)) {
                    written.push_back(file.filename().string());
                }
            }
            fmt::print("{} -> {}: {}\n", log,
                       written.empty() ? std::string("nothing written")
                                       : fmt::format("{} in {}", fmt::join(written, " "),
                                                     output.parent_path().empty()
                                                         ? std::string(".")
                                                         : output.parent_path().string()),
                       conv::DescribeConversionResult(result));
            if (result < 0) {
                status = 1;
            }
        }
    });
}

}  // namespace zev::cli
