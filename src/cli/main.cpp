// zev: inspection and batch conversion of receiver logs, receiver parameters, firmware
// updates and the converter's files, from the command line.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/path_text.h"

int main(int argc, char** argv) {
    CLI::App app{
        "ZEV receiver logs: inspection, conversion to RINEX 2 and download; receiver parameters; "
        "firmware update; the converter's data and project files"};
    app.require_subcommand(1);
    int status = 0;
    zev::cli::addInfoCommand(app, status);
    zev::cli::addRinexCommand(app, status);
    zev::cli::addParamsCommand(app, status);
    zev::cli::addFirmwareCommand(app, status);
    zev::cli::addPlotenCommand(app, status);
    zev::cli::addDumpCommand(app, status);
    zev::cli::addListCommand(app, status);
    zev::cli::addDownloadCommand(app, status);
    zev::cli::addEraseCommand(app, status);
    const std::vector<std::string> arguments = zev::platform::commandLineArguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    CLI11_PARSE(app, static_cast<int>(pointers.size()), pointers.data());
    return status;
}
