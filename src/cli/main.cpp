// zev: inspection and batch conversion of receiver logs, receiver parameters, firmware
// updates and the converter's files, from the command line.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#ifdef ZEV_WITH_QT
#include <QtGlobal>
#endif

#include "cli/command.h"
#include "cli/tool.h"

int main(int argc, char** argv) {
    CLI::App app{
        "ZEV receiver logs: inspection, conversion to RINEX 2 and to Ploten projects, download; "
        "receiver parameters; firmware update; the converter's data and project files"};
    // The list starts from the shared libraries. Qt is added only in builds with ZEV_WITH_QT.
    // nlohmann_json's version is then built from its compile-time macros as "major.minor.patch",
    // and describeTool receives the whole list.
    std::vector<zev::cli::LibraryVersion> libraries = zev::cli::commonLibraries();
#ifdef ZEV_WITH_QT
    libraries.push_back({"Qt", qVersion()});
#endif
    libraries.push_back({"nlohmann_json", std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
                                              std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
                                              std::to_string(NLOHMANN_JSON_VERSION_PATCH)});
    zev::cli::describeTool(app, "zev", libraries);
    // Exactly one subcommand must be given, so `zev` alone or with two commands is refused by
    // CLI11 before any command's callback runs.
    app.require_subcommand(1);
    // Every command's registration holds this by reference; the chosen command's callback stores
    // its exit code here, and runTool receives it along with the arguments.
    int status = 0;
    zev::cli::addInfoCommand(app, status);
    zev::cli::addRinexCommand(app, status);
    zev::cli::addPlotenCommand(app, status);
    zev::cli::addQcCommand(app, status);
#ifdef ZEV_WITH_GDAL
    // The export command exists only in builds with ZEV_WITH_GDAL; elsewhere `zev export` is an
    // unknown subcommand.
    zev::cli::addExportCommand(app, status);
#endif
    zev::cli::addDumpCommand(app, status);
    zev::cli::addListCommand(app, status);
    zev::cli::addDownloadCommand(app, status);
    zev::cli::addEraseCommand(app, status);
    zev::cli::addParamsCommand(app, status);
    zev::cli::addFirmwareCommand(app, status);
    return zev::cli::runTool(app, argc, argv, status);
}
