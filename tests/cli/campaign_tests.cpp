// A campaign converted on several threads writes what one log after the other writes and says it
// in the same order; a broken log in the middle fails alone.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command.h"
#include "command_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Synthesized once per process: the first log the longest, so that later logs finish before it;
// a broken log in the middle; the first log again at the end (it shares its outputs with the
// first, so the two must not run at the same time).
const std::vector<std::string>& campaignLogs() {
    static const std::vector<std::string> logs = [] {
        const fs::path dir = zev::test::processDir() / "campaign";
        fs::create_directories(dir);
        const struct {
            const char* name;
            const char* duration;
            int seed;
        } made[] = {{"LONG", "600", 1}, {"SHORT", "60", 2}, {"SITE", "120", 3}};
        for (const auto& log : made) {
            const std::string command = fmt::format(
                "{} log --duration {} --seed {} --scenario site {} >/dev/null",
                zev::test::shellQuoted(zev::test::binDir() / "zevsim"), log.duration, log.seed,
                zev::test::shellQuoted(dir / (std::string(log.name) + ".ZEV")));
            if (std::system(command.c_str()) != 0) {
                throw std::runtime_error("failed: " + command);
            }
        }
        zev::test::writeBytes(dir / "BROKEN.ZEV", std::vector<std::uint8_t>(4096, 0));
        return std::vector<std::string>{(dir / "LONG.ZEV").string(), (dir / "SHORT.ZEV").string(),
                                        (dir / "BROKEN.ZEV").string(), (dir / "SITE.ZEV").string(),
                                        (dir / "LONG.ZEV").string()};
    }();
    return logs;
}

// A file's bytes without what holds the time of the conversion: the RINEX "PGM / RUN BY / DATE"
// line and the project's "CONVERSION_DATE=yyyy/mm/dd hh:mm:ss".
std::string withoutConversionDate(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = zev::test::readBytes(file);
    std::string text(bytes.begin(), bytes.end());
    if (const auto label = text.find("PGM / RUN BY / DATE"); label != std::string::npos) {
        const auto start = text.rfind('\n', label) + 1;  // npos + 1: the first line
        text.erase(start, text.find('\n', label) - start);
    }
    const std::string key = "CONVERSION_DATE=";
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        text.replace(at + key.size(), 19, 19, '#');
    }
    return text;
}

// The logs named at the start of the output's lines ("LOG -> ..."), in their order.
std::vector<std::string> logsReported(const std::string& out) {
    std::vector<std::string> logs;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        logs.push_back(line.substr(0, line.find(" -> ")));
    }
    return logs;
}

struct Command {
    const char* name;
    void (*add)(CLI::App&, int&);
    bool failureOnStdout;  // else on stderr
};

void PrintTo(const Command& command, std::ostream* out) {
    *out << command.name;
}

class Campaign : public testing::TestWithParam<Command> {};

TEST_P(Campaign, OnFourThreadsAsOneLogAfterTheOther) {
    const Command& command = GetParam();
    const fs::path dir = zev::test::scratchDir();
    const fs::path out = dir / "out";
    const auto run = [&](const char* jobs) {
        std::vector<std::string> args = campaignLogs();
        args.insert(args.end(), {"--out-dir", out.string(), "-j", jobs});
        return zev::cli::test::runCommand(command.add, command.name, args);
    };
    // Both runs write to the same folder, so that their messages name the same files.
    const zev::cli::test::CommandRun serial = run("1");
    fs::rename(out, dir / "serial");
    const zev::cli::test::CommandRun parallel = run("4");

    EXPECT_EQ(serial.status, 1);
    EXPECT_EQ(parallel.status, 1);
    EXPECT_EQ(parallel.out, serial.out);
    EXPECT_EQ(parallel.err, serial.err);
    std::vector<std::string> reported = campaignLogs();
    if (!command.failureOnStdout) {
        reported.erase(reported.begin() + 2);
        EXPECT_NE(parallel.err.find("BROKEN.ZEV"), std::string::npos) << parallel.err;
    }
    EXPECT_EQ(logsReported(parallel.out), reported) << parallel.out;

    std::map<std::string, int> filesPerLog;
    for (const fs::directory_entry& file : fs::directory_iterator(dir / "serial")) {
        const fs::path name = file.path().filename();
        ++filesPerLog[name.stem().string()];
        ASSERT_TRUE(fs::exists(out / name)) << name;
        if (name.extension() == ".TAG") {
            // Each feature gets a random identifier: only the size is the same.
            EXPECT_EQ(fs::file_size(out / name), file.file_size()) << name;
        } else {
            EXPECT_TRUE(withoutConversionDate(out / name) == withoutConversionDate(file.path()))
                << name;
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()),
              std::distance(fs::directory_iterator(dir / "serial"), fs::directory_iterator()));
    EXPECT_GT(filesPerLog["LONG"], 0);
    EXPECT_GT(filesPerLog["SHORT"], 0);
    EXPECT_GT(filesPerLog["SITE"], 0);
    EXPECT_EQ(filesPerLog.count("BROKEN"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Commands, Campaign,
                         testing::Values(Command{"rinex", zev::cli::addRinexCommand, false},
                                         Command{"ploten", zev::cli::addPlotenCommand, true}),
                         [](const testing::TestParamInfo<Command>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
