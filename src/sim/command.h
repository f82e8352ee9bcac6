// Subcommands of zevsim. Each command adds itself to the application;
// its callback leaves the process exit status in `status`.
#pragma once

#include <CLI/CLI.hpp>

namespace zev::sim {

// `zevsim log`: synthesizes a receiver log file (src/sim/synth).
void addLogCommand(CLI::App& app, int& status);

// `zevsim receiver`: the simulated receiver on a pseudo-terminal (src/sim/receiver).
void addReceiverCommand(CLI::App& app, int& status);

}  // namespace zev::sim
