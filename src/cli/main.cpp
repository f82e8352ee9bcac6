// zev: inspection and batch conversion of receiver logs, receiver parameters, firmware
// updates and the converter's files, from the command line.
#include <CLI/CLI.hpp>

#include "cli/command.h"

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
    CLI11_PARSE(app, argc, argv);
    return status;
}
