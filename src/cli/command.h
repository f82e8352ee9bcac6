// Subcommands of the command-line tools. Each command adds itself to the application;
// its callback leaves the process exit status in `status`.
#pragma once

#include <CLI/CLI.hpp>

namespace zev::cli {

void addInfoCommand(CLI::App& app, int& status);
void addRinexCommand(CLI::App& app, int& status);
void addQcCommand(CLI::App& app, int& status);
void addParamsCommand(CLI::App& app, int& status);
void addFirmwareCommand(CLI::App& app, int& status);
void addPlotenCommand(CLI::App& app, int& status);
void addDumpCommand(CLI::App& app, int& status);
void addListCommand(CLI::App& app, int& status);
void addDownloadCommand(CLI::App& app, int& status);
void addEraseCommand(CLI::App& app, int& status);
#ifdef ZEV_WITH_GDAL
void addExportCommand(CLI::App& app, int& status);
#endif

}  // namespace zev::cli
