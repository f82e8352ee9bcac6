// zev list, download and erase as a user runs them, against the simulated receiver: the listing
// lines, byte-exact downloads, existing files, Ctrl-C leaving no file behind, the erase, the
// closing K, the download rate on a line paced at 115 200 baud, and failures that say what
// happened (a port that will not open, an erase not done, a damaged file).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <system_error>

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
        return run(
            fmt::format("{}'{}' {} --port '{}'",
                        interruptAfter > 0 ? fmt::format("timeout -s INT {} ", interruptAfter) : "",
                        (test::binDir() / "zev").string(), arguments, (*receiver)->devicePath()));
    }

    // A shell command line, its output and errors together.
    ZevRun run(const std::string& commandLine) {
        const fs::path out = dir / "out.txt";
        const int raw =
            std::system(fmt::format("{} >'{}' 2>&1", commandLine, out.string()).c_str());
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

TEST_F(ReceiverCommandsTest, PortThatWillNotOpenSaysWhy) {
    const std::string zev = (test::binDir() / "zev").string();
    const std::string missing = "/nonexistent/ttyZEV";
    const std::string notFound =
        std::make_error_code(std::errc::no_such_file_or_directory).message();
    for (const std::string command : {"list", "erase --yes", "params show"}) {
        const ZevRun result = run(fmt::format("'{}' {} --port {}", zev, command, missing));
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_NE(result.out.find("Erro abrindo porta serial !"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(missing + ": " + notFound), std::string::npos) << result.out;
    }
    // A device the user may not open: the group that opens serial devices is named.
    const fs::path locked = dir / "ttyLOCKED";
    test::writeBytes(locked, {});
    fs::permissions(locked, fs::perms::none);
    const std::string asOtherUser =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const ZevRun refused =
        run(fmt::format("{}'{}' list --port '{}'", asOtherUser, zev, locked.string()));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("grupo dialout"), std::string::npos) << refused.out;
}

// Without --port the commands open the port that the utility's serial dialog saved.
TEST_F(ReceiverCommandsTest, SavedPortIsTheDefault) {
    start(test::synthesizedLogs().files);
    const fs::path settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Norvath.conf";
    const std::string zev = (test::binDir() / "zev").string();
    test::writeText(settings,
                    fmt::format("[General]\nDispositivo={}\n", (*receiver)->devicePath()));
    const ZevRun listed = run(fmt::format("'{}' list", zev));
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("ZEV-1-260314-A"), std::string::npos) << listed.out;

    // "Porta Serial" 2 is Com3, the third on-board port.
    test::writeText(settings, "[General]\nPorta Serial=2\n");
    const ZevRun onBoard = run(fmt::format("'{}' list", zev));
    fs::remove(settings);
    EXPECT_NE(onBoard.out.find("/dev/ttyS2"), std::string::npos) << onBoard.out;
}

// What the tools say about themselves, and the status of a wrong command line.
TEST_F(ReceiverCommandsTest, HelpVersionAndUsageErrors) {
    struct Case {
        const char* commandLine;
        int status;
        std::string said;
    };
    const std::string version = ZEV_PROJECT_VERSION;
    const Case cases[] = {
        {"zev --version", 0, "zev " + version + "\nbuild: "},
        {"zevsim --version", 0, "zevsim " + version + "\nbuild: "},
        {"zev --help", 0, "Usage: zev [OPTIONS] SUBCOMMAND"},
        {"zev --help", 0, "Exit status: 0 success; 1 a file"},
        {"zev download --help", 0, "zev download --all --ploten --rinex"},
        {"zev rinex --help", 0, "zev rinex --base-station --lat"},
        {"zev params set --help", 0, "Example:"},
        {"zev", 2, "A subcommand is required"},
        {"zev info", 2, "logs is required"},
        {"zev rinex --no-such-option A.ZEV", 2, "--no-such-option"},
        {"zev params", 2, "A subcommand is required"},
        {"zevsim log", 2, "output is required"},
    };
    for (const Case& c : cases) {
        const ZevRun result = run((test::binDir() / c.commandLine).string());
        EXPECT_EQ(result.status, c.status) << c.commandLine << "\n" << result.out;
        EXPECT_NE(result.out.find(c.said), std::string::npos) << c.commandLine << "\n"
                                                              << result.out;
    }
}

TEST_F(ReceiverCommandsTest, EraseNotDoneAndDamagedFileFailTheCommand) {
    start(test::synthesizedLogs().files);
    // Files 0, 1 and 2 lie from block 128 on in 1, 2 and 300 blocks.
    (*receiver)->setFaults({.silentErase = true, .wrongOwnerBlock = 132});
    const ZevRun erase = zev("erase --yes");
    EXPECT_EQ(erase.status, 1);
    EXPECT_NE(erase.out.find("A memória não foi apagada: o receptor ainda guarda 3 arquivo(s)."),
              std::string::npos)
        << erase.out;

    fs::create_directories(downloads());
    const ZevRun download = zev("download --all --dir '" + downloads() + "'");
    EXPECT_EQ(download.status, 1);
    const fs::path damaged = dir / "downloads" / "ZEV-1-260314-B.ZEV";
    EXPECT_NE(download.out.find("Arquivo " + damaged.string() + " danificado"), std::string::npos)
        << download.out;
    EXPECT_EQ(fs::file_size(damaged), 299 * link::kBlockDataSize);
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
