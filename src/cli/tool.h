// What the command-line tools zev and zevsim share: the program's own name in help and
// messages, --version, one set of exit statuses documented in the help, and the parse that
// gives every usage error the same status.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zev::cli {

// Exit statuses of every subcommand.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;         // a file, a conversion or the receiver failed
inline constexpr int kExitUsage = 2;          // the command line is wrong: nothing was done
inline constexpr int kExitInterrupted = 130;  // Ctrl-C, as a shell counts SIGINT

struct LibraryVersion {
    std::string name;
    std::string version;
};

// "zev 1.61.0.5" on the first line (what man-page generators read), then the build type and
// the libraries the program was built with.
std::string versionText(std::string_view program, const std::vector<LibraryVersion>& libraries);

// The versions of the libraries every tool is built with (fmt, CLI11).
std::vector<LibraryVersion> commonLibraries();

// Names the tool `program` in its help whatever path started it, adds --version and puts the
// exit statuses under the help.
void describeTool(CLI::App& app, std::string_view program,
                  const std::vector<LibraryVersion>& libraries);

// Parses the command line and runs the chosen subcommand. Returns the exit status: the one the
// subcommand left in `status`, 0 after --help or --version, kExitUsage after a usage error.
int runTool(CLI::App& app, int argc, char** argv, const int& status);

}  // namespace zev::cli
