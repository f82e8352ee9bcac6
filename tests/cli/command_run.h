// Runs one subcommand of the command-line tool in-process, with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

namespace zev::cli::test {

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// `add` registers the subcommand `name`; `args` follow its name on the command line.
inline CommandRun runCommand(void (*add)(CLI::App&, int&), const std::string& name,
                             std::vector<std::string> args) {
    CLI::App app;
    int status = 0;
    add(app, status);
    args.insert(args.begin(), name);
    std::reverse(args.begin(), args.end());  // CLI11 takes the arguments in reverse order
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    app.parse(args);
    return {status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

}  // namespace zev::cli::test
