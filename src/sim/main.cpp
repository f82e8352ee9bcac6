// zevsim: receiver log synthesizer and simulated receiver, for tests, demos and benchmarks.
#include <CLI/CLI.hpp>

#include "cli/tool.h"
#include "sim/command.h"

int main(int argc, char** argv) {
    CLI::App app{
        "ZEV receiver simulator: synthesizes receiver logs and plays the receiver on a "
        "pseudo-terminal"};
    zev::cli::describeTool(app, "zevsim", zev::cli::commonLibraries());
    app.require_subcommand(1);
    int status = 0;
    zev::sim::addLogCommand(app, status);
#ifdef ZEV_SIM_RECEIVER
    zev::sim::addReceiverCommand(app, status);
#endif
    return zev::cli::runTool(app, argc, argv, status);
}
