// zev dump: the suite's data files and project files in readable form.
#include <fmt/core.h>

#include "cli/command.h"
#include "cli/data_dump.h"

namespace zev::cli {

namespace {

// Filled by the options of addDumpCommand and shared with its callback, so the values outlive the
// setup call.
struct DumpArguments {
    std::vector<std::string> files;
    bool json = false;
};

// The exit status: 1 when a file cannot be read.
int runDump(const DumpArguments& arguments) {
    int status = 0;
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    // A file that throws sets the status to 1, but the loop goes on and the remaining files are
    // still shown.
    for (const auto& path : arguments.files) {
        try {
            if (arguments.json) {
                // JSON output gathers every readable file into one array, printed after the loop.
                // Failed files are left out, so the array can hold fewer entries than files given.
                all.push_back(dumpFile(path, TagFileForm::Tree));
            } else {
                // Text output prints each file as soon as it is read, with tag files shown as
                // their printer's listing.
                fmt::print("{}\n", indentedText(dumpFile(path, TagFileForm::Listing)));
            }
        } catch (const std::exception& e) {
            fmt::print(stderr, "zev dump: {}: {}\n", path, e.what());
            status = 1;
        }
    }
    if (arguments.json) {
        fmt::print("{}\n", all.dump(2));
    }
    return status;
}

}  // namespace

void addDumpCommand(CLI::App& app, int& status) {
    auto arguments = std::make_shared<DumpArguments>();
    auto* cmd = app.add_subcommand(
        "dump",
        "Show what data files (.POS, .OBS, .ORB), tag files (.TAG) and project files (.GPS) hold");
    cmd->add_option("files", arguments->files, "Data or project files")->required();
    cmd->add_flag("--json", arguments->json, "Print one JSON array for scripts");
    cmd->callback([arguments, &status] { status = runDump(*arguments); });
}

}  // namespace zev::cli
