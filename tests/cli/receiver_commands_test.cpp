// zev list, download and erase as a user runs them, against the simulated receiver: the listing
// lines, byte-exact downloads, existing files, Ctrl-C leaving no file behind, the erase, the
// closing K, and the download rate on a line paced at 115 200 baud.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <regex>

#include "format/link_protocol.h"
#include "sim/receiver/running_receiver.h"
#include "synthesized_logs.h"
#include "test_support.h"

namespace zev::cli {
namespace {

namespace fs = std::filesystem;

struct ZevRun {
    int status;
    std::string out;
};

class ReceiverCommandsTest : public ::testing::Test {
  protected:
    ReceiverCommandsTest() { test::ensureQtApplication(); }

    void start(const std::vector<std::vector<std::uint8_t>>& files,
               sim::ReceiverOptions options = test::unpacedReceiver()) {
        receiver = std::make_unique<test::RunningReceiver>(options, files);
    }

    // `zev ARGUMENTS --port DEVICE`, optionally ended by Ctrl-C after `interruptAfter` seconds.
    ZevRun zev(const std::string& arguments, int interruptAfter = 0) {
        const fs::path out = dir / "out.txt";
        const std::string command = fmt::format(
            "{}'{}' {} --port '{}' >'{}' 2>&1",
            interruptAfter > 0 ? fmt::format("timeout -s INT {} ", interruptAfter) : "",
            (test::binDir() / "zev").string(), arguments, (*receiver)->devicePath(), out.string());
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::readText(out)};
    }

    std::string downloads() const { return (dir / "downloads").string(); }

    fs::path dir = test::scratchDir();
    std::unique_ptr<test::RunningReceiver> receiver;
};

TEST_F(ReceiverCommandsTest, ListDownloadAndErase) {
    const auto& logs = test::synthesizedLogs();
    start(logs.files);
    fs::create_directories(downloads());

    const ZevRun listed = zev("list");
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find("ZEV-1-260314-A        1 Kb\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Total: 2108 Kb  Usada: 155 Kb  Disponível: 1952 Kb"),
              std::string::npos)
        << listed.out;

    const ZevRun downloaded =
        zev("download --ploten --dir '" + downloads() + "' ZEV-1-260314 ZEV-1-260314-B");
    ASSERT_EQ(downloaded.status, 0) << downloaded.out;
    EXPECT_EQ(test::readBytes(dir / "downloads" / "ZEV-1-260314.ZEV"),
              test::paddedToBlocks(logs.files[0]));
    EXPECT_EQ(test::readBytes(dir / "downloads" / "ZEV-1-260314-B.ZEV"),
              test::paddedToBlocks(logs.files[2]));
    EXPECT_FALSE(fs::exists(dir / "downloads" / "ZEV-1-260314-A.ZEV"));
    // The whole log converts to a project beside it.
    for (const char* extension : {".GPS", ".OBS", ".ORB", ".POS", ".TAG"}) {
        EXPECT_TRUE(fs::exists(dir / "downloads" / (std::string("ZEV-1-260314-B") + extension)))
            << extension << "\n"
            << downloaded.out;
    }

    struct Case {
        const char* flags;
        int status;
    };
    for (const auto& c :
         {Case{"", 1}, Case{"--skip-existing", 0}, Case{"--overwrite", 0}, Case{"NOSUCH", 2}}) {
        EXPECT_EQ(
            zev(fmt::format("download --dir '{}' ZEV-1-260314 {}", downloads(), c.flags)).status,
            c.status)
            << c.flags;
    }

    EXPECT_EQ(zev("erase --yes").status, 0);
    EXPECT_NE(zev("list").out.find("Nenhum arquivo na memória !"), std::string::npos);
    receiver->stop();
    const auto frames = (*receiver)->frameLog();
    EXPECT_EQ(frames.back(), "K 0");
}

TEST_F(ReceiverCommandsTest, CtrlCLeavesNoFileBehind) {
    start({test::synthesizedLogs().files.back()}, {});  // paced: about 16 s for the file
    fs::create_directories(downloads());
    const ZevRun interrupted = zev("download --all --dir '" + downloads() + "'", 3);
    EXPECT_NE(interrupted.status, 0);
    EXPECT_TRUE(fs::is_empty(downloads())) << interrupted.out;
    receiver->stop();
    EXPECT_EQ((*receiver)->frameLog().back(), "K 0");
}

// A downloaded file that does not convert is told, the other files go on, and the exit status
// says that not everything asked for was done.
TEST_F(ReceiverCommandsTest, FailedConversionIsToldAndEndsWithAFailureStatus) {
    start({test::patternFile(3000, 9), test::synthesizedLogs().files.back()});
    fs::create_directories(downloads());
    const ZevRun run = zev("download --all --ploten --dir '" + downloads() + "'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("Ploten conversion failed: failed (-1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2 file(s), "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", 1 conversion(s) failed"), std::string::npos) << run.out;
}

// The rate of a download on a paced line against the protocol's own limit: per block the
// receiver sends the echo, 528 bytes and the checksum at 10 bits a byte, and the utility sends
// its frame and acknowledgement, each byte followed by 1 ms, then waits 3 ms.
TEST_F(ReceiverCommandsTest, DownloadRateIsWithinFivePercentOfTheLineLimit) {
    start({test::synthesizedLogs().files.back()}, {});
    fs::create_directories(downloads());
    const ZevRun run = zev("download --all --dir '" + downloads() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    std::smatch rate;
    ASSERT_TRUE(std::regex_search(run.out, rate, std::regex(R"(([0-9.]+) kB/s)"))) << run.out;
    constexpr double kBlockSeconds =
        (link::kEchoSize + link::kBlockSize + link::kChecksumSize) * 10.0 / 115200.0 +
        (link::kFrameSize + 1) * 0.001 + 0.003;
    constexpr double kLimit = link::kBlockDataSize / kBlockSeconds / 1000.0;  // kB/s
    RecordProperty("kB_per_s", rate[1].str());
    EXPECT_GE(std::stod(rate[1].str()), 0.95 * kLimit) << run.out;
}

}  // namespace
}  // namespace zev::cli
