// zev dump: the suite's data files and project files in readable form.
#include <fmt/core.h>

#include "cli/command.h"
#include "cli/data_dump.h"

namespace zev::cli {

void addDumpCommand(CLI::App& app, int& status) {
    struct Options {
        std::vector<std::string> files;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    auto* cmd = app.add_subcommand(
        "dump",
        "Show what data files (.POS, .OBS, .ORB), tag files (.TAG) and project files (.GPS) hold");
    cmd->add_option("files", options->files, "Data or project files")->required();
    cmd->add_flag("--json", options->json, "Print one JSON array for scripts");
    cmd->callback([options, &status] {
        nlohmann::ordered_json all = nlohmann::ordered_json::array();
        for (const auto& path : options->files) {
            try {
                nlohmann::ordered_json document = dumpFile(path);
                if (options->json) {
                    all.push_back(std::move(document));
                } else {
                    fmt::print("{}\n", indentedText(document));
                }
            } catch (const std::exception& e) {
                fmt::print(stderr, "zev dump: {}: {}\n", path, e.what());
                status = 1;
            }
        }
        if (options->json) {
            fmt::print("{}\n", all.dump(2));
        }
    });
}

}  // namespace zev::cli
