// zevsim: receiver log synthesizer and simulated receiver, for tests, demos and benchmarks.
#include <CLI/CLI.hpp>

#include "sim/command.h"

int main(int argc, char** argv) {
    CLI::App app{
        "ZEV receiver simulator: synthesizes receiver logs and plays the receiver on a "
        "pseudo-terminal"};
    app.require_subcommand(1);
    int status = 0;
    zev::sim::addLogCommand(app, status);
#ifdef ZEV_SIM_RECEIVER
    zev::sim::addReceiverCommand(app, status);
#endif
    CLI11_PARSE(app, argc, argv);
    return status;
}
