// Subcommands of zevsim. Each command adds itself to the application;
// its callback leaves the process exit status in `status`.
#pragma once

#include <CLI/CLI.hpp>

namespace zev::sim {

}  // namespace zev::sim
