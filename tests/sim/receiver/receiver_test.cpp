// The simulated receiver: how it lays files out in its memory, its parameter file, its output
// pacing, and the zevsim program as a user starts it, in link and in loader mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "format/le.h"
#include "sim/receiver/running_receiver.h"
#include "test_support.h"
#include "util/firmware/serial_loader.h"
#include "util/link/session.h"
#include "util/serial/device_name.h"

// The process environment, passed to posix_spawn so the simulator inherits it.
extern char** environ;

namespace zev::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::patternFile;

// Collects link errors instead of showing them, so a test can check that none occurred.
class SilentReporter : public link::LinkReporter {
  public:
    void showError(std::string_view message) override { errors.emplace_back(message); }
    std::vector<std::string> errors;
};

// A block is 528 bytes: a file-number byte followed by 527 data bytes. Here the files occupy
// consecutive blocks from 128, each file starting in a fresh block.
TEST(SimulatedReceiver, FilesFillContiguousBlocksWithTheirNumberAndPadding) {
    SimulatedReceiver receiver({.memorySize = 256});
    const Bytes first = patternFile(1000, 1);
    const Bytes second = patternFile(527, 2);
    receiver.loadFile(first);
    receiver.loadFile(second);

    const Bytes block128 = receiver.block(128);
    EXPECT_EQ(block128[0], 0);
    // The 1000-byte first file fills block 128 with 527 bytes and leaves 473 for block 129.
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 527, block128.begin() + 1));
    const Bytes block129 = receiver.block(129);
    EXPECT_EQ(block129[0], 0);
    EXPECT_TRUE(std::equal(first.begin() + 527, first.end(), block129.begin() + 1));
    // The remaining 54 bytes of block 129 (528 - 1 - 473) are 0xFF padding, not the start of the
    // next file.
    EXPECT_TRUE(std::all_of(block129.begin() + 1 + (1000 - 527), block129.end(),
                            [](std::uint8_t b) { return b == 0xFF; }));
    const Bytes block130 = receiver.block(130);
    // The second file starts its own block and carries number 1 as the second file loaded.
    EXPECT_EQ(block130[0], 1);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), block130.begin() + 1));
    // Unused blocks read as all 0xFF, and so do blocks past the 256-block memory.
    EXPECT_EQ(receiver.block(131), Bytes(528, 0xFF));
    EXPECT_EQ(receiver.block(60000), Bytes(528, 0xFF));  // beyond the memory
}

TEST(SimulatedReceiver, RefusesWhatTheMemoryCannotHold) {
    // A memory of 130 blocks leaves blocks 128 and 129, 1054 bytes, for files. Three times 527 is
    // too much, twice 527 fits exactly, and then one more byte does not.
    SimulatedReceiver small({.memorySize = 130});
    EXPECT_THROW(small.loadFile(patternFile(3 * 527, 0)), std::runtime_error);
    small.loadFile(patternFile(2 * 527, 0));
    EXPECT_THROW(small.loadFile(patternFile(1, 0)), std::runtime_error);

    // At 100 blocks no block is left for files, so even a single byte is refused.
    SimulatedReceiver noStorage({.memorySize = 100});
    EXPECT_THROW(noStorage.loadFile(patternFile(1, 0)), std::runtime_error);
}

TEST(SimulatedReceiver, ParameterFileIsReadAndMustHoldOneRecord) {
    const auto dir = test::scratchDir();
    ParameterRecord stored = plausibleParameterRecord();
    // A mark at offset 100 makes the stored record differ from the delivered one, so the test
    // shows the file was actually read.
    stored[100] = 0x77;
    test::writeBytes(dir / "good.par", Bytes(stored.begin(), stored.end()));
    EXPECT_EQ(SimulatedReceiver({.parameterFile = dir / "good.par"}).parameters(), stored);
    // A missing file starts from the delivered record (and is created on the first commit).
    EXPECT_EQ(SimulatedReceiver({.parameterFile = dir / "new.par"}).parameters(),
              plausibleParameterRecord());

    // A 527-byte file makes the constructor throw.
    test::writeBytes(dir / "short.par", Bytes(527, 0));
    EXPECT_THROW(SimulatedReceiver({.parameterFile = dir / "short.par"}), std::runtime_error);
}

TEST(SimulatedReceiver, DeliveredRecordCarriesItsRtcmOffCommand) {
    const ParameterRecord record = plausibleParameterRecord();
    EXPECT_EQ(record[200], 39);
    EXPECT_EQ(std::string(record.begin() + 205, record.begin() + 213), "UGPS-R00");
    EXPECT_EQ(std::string(record.begin() + 32, record.begin() + 40), "PONTO   ");
    EXPECT_EQ(record[189], 0);  // RTCM generation off, as the command says
}

// Every field holds a value the parameters window accepts, so that reading the record and
// writing it back unchanged is possible.
TEST(SimulatedReceiver, DeliveredRecordFieldsAreWithinTheirRanges) {
    const ParameterRecord record = plausibleParameterRecord();
    // The recording interval byte at offset 17 must be one of these values.
    const std::vector<int> intervals{1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60};
    EXPECT_NE(std::find(intervals.begin(), intervals.end(), record[17]), intervals.end());
    struct Field {
        const char* name;
        unsigned value;
        unsigned low;
        unsigned high;
    };
    for (const Field& f : {
             // le::u16 reads a little-endian 16-bit value at the given offset; single-byte fields
             // are read directly.
             Field{"antenna height", le::u16(record, 26), 0, 9999},
             Field{"height measurement", record[28], 0, 2},
             Field{"recording type", record[29], 1, 3},
             Field{"recording mode", record[30], 0, 1},
             Field{"alarm", record[154], 0, 2},
             Field{"correction speed", record[160], 0, 3},
             Field{"correction rate", record[161], 1, 99},
             Field{"base station", le::u16(record, 162), 0, 1023},
             Field{"averaging minutes", static_cast<unsigned>(le::f64(record, 188)), 0, 999},
             Field{"base automatic", record[190], 0, 1},
         }) {
        SCOPED_TRACE(f.name);
        EXPECT_GE(f.value, f.low);
        EXPECT_LE(f.value, f.high);
    }
    // The averaging time survives, to within rounding, the two flags stored inside it.
    EXPECT_NEAR(le::f64(record, 188), 15.0, 1e-6);
}

// The line time of the 530 bytes of a block and its checksum is about 46 ms at 115 200 baud.
TEST(SimulatedReceiver, PacedOutputTakesTheLineTime) {
    test::ensureQtApplication();
    // A 256-block simulated receiver with pacing on, reached through the system serial port.
    test::RunningReceiver receiver({.memorySize = 256});
    SilentReporter reporter;
    auto port = serial::makeSystemPort();
    link::Link link(*port, link::clockTicks(), {}, reporter);
    link.beginConnection(receiver->devicePath());
    // The status exchange opens the connection before the clock starts, so only the block transfer
    // is timed.
    ASSERT_TRUE(link.RequestStatus());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(link.ReadBlock(200).has_value());
    // With a start and a stop bit per byte, 530 bytes are 5300 bits on the line, which take 46 ms
    // at 115200 baud.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(46));
    link.endConnection(false);
}

// Runs bin/zevsim with `arguments`; its standard output comes through `output`.
pid_t spawnSimulator(const std::vector<std::string>& arguments, FILE*& output) {
    // A pipe carries the child's standard output back to this process.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the write end replaces standard output and the read end is closed, so the child
    // holds no reader of its own pipe.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string program = (test::binDir() / "zevsim").string();
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // When spawning fails the pid is set to -1, which callers treat as no process.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The read end is wrapped in a stdio stream for line reads; the caller owns and closes it.
    output = ::fdopen(pipeEnds[0], "r");
    return pid;
}

// zevsim as a user starts it, for the life of the object: the device it printed first.
class SpawnedSimulator {
  public:
    explicit SpawnedSimulator(const std::vector<std::string>& arguments)
        : m_pid(spawnSimulator(arguments, m_output)) {
        // The simulator prints its device path as its first line. fgets blocks until that line
        // arrives, so the test does not go on before it.
        char line[256] = {};
        if (m_pid > 0 && std::fgets(line, sizeof line, m_output) != nullptr) {
            m_device = line;
            // Drops the trailing newline. If no line came, the device stays empty, which callers
            // check.
            m_device.erase(m_device.find_last_not_of('\n') + 1);
        }
    }
    // Stopping on destruction keeps a failed assertion from leaving the simulator running.
    ~SpawnedSimulator() { stop(); }
    // Copying is deleted, since two copies would signal and wait for the same process and close
    // the same stream twice.
    SpawnedSimulator(const SpawnedSimulator&) = delete;
    SpawnedSimulator& operator=(const SpawnedSimulator&) = delete;

    const std::string& device() const { return m_device; }

    // Interrupts it; true when it then ended normally.
    bool stop() {
        // This also guards a second call: after the first stop the pid is -1, so the destructor
        // does nothing more.
        if (m_pid <= 0) {
            return false;
        }
        ::kill(m_pid, SIGTERM);
        int status = 0;
        const bool waited = ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        std::fclose(m_output);
        return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

  private:
    // Declared before m_pid, so its nullptr initializer runs before spawnSimulator assigns the
    // stream through the reference. In the other order, the initializer would overwrite the
    // stream.
    FILE* m_output = nullptr;
    pid_t m_pid;
    std::string m_device;
};

TEST(ZevsimReceiver, PrintsItsDeviceAndServesTheLoadedFiles) {
    const auto dir = test::scratchDir();
    // 3 x 527 + 5 bytes fill three blocks and put 5 bytes in a fourth, so the file takes blocks
    // 128 to 131.
    const Bytes content = patternFile(3 * 527 + 5, 4);
    test::writeBytes(dir / "PONTO.ZEV", content);
    SpawnedSimulator simulator({"receiver", (dir / "PONTO.ZEV").string(), "--memory-blocks", "512",
                                "--firmware-version", "135", "--no-pacing", "--log",
                                (dir / "frames.log").string()});
    EXPECT_EQ(simulator.device().rfind("/dev/", 0), 0u) << simulator.device();

    test::ensureQtApplication();
    SilentReporter reporter;
    auto port = serial::makeSystemPort();
    link::Session session(*port, link::clockTicks(), {}, reporter);
    link::Link& link = session.link();
    session.begin(simulator.device());
    // The firmware version and memory size reported over the link must echo the command-line
    // options.
    ASSERT_TRUE(session.connect());
    EXPECT_EQ(link.firmwareVersion(), 135);
    EXPECT_EQ(link.memorySize(), 512);
    const auto allocation = link.ReadAllocationTable();
    ASSERT_TRUE(allocation);
    EXPECT_EQ(allocation->fileCount, 1u);
    EXPECT_EQ(allocation->blockCount[0], 4);
    const auto block = link.ReadBlock(131);
    ASSERT_TRUE(block);
    // Block 131 holds the file's last 5 bytes after its file-number byte.
    EXPECT_TRUE(std::equal(content.begin() + 3 * 527, content.end(), block->begin() + 1));
    session.end();
    EXPECT_TRUE(reporter.errors.empty());

    EXPECT_TRUE(simulator.stop());
    // The frame log is read after stop, once the simulator has ended.
    EXPECT_EQ(test::readText(dir / "frames.log"), "J 0\nG 0\nJ 0\nG 0\nE 0\nC 131\nK 0\n");
}

// Collects update messages instead of showing them; a successful update must raise none.
class QuietHost : public firmware::UpdateHost {
  public:
    void showMessage(std::string_view message) override { messages.emplace_back(message); }
    std::vector<std::string> messages;
};

// The loader mode: a whole update, with the memory saved in the image files' order.
TEST(ZevsimReceiver, LoaderModeTakesAnUpdateAndSavesTheFlash) {
    const auto dir = test::scratchDir();
    SpawnedSimulator simulator({"receiver", "--loader", "--no-pacing", "--noisy-announcements", "1",
                                "--flash", (dir / "flash.bin").string(), "--log",
                                (dir / "frames.log").string()});
    ASSERT_FALSE(simulator.device().empty());

    test::ensureQtApplication();
    // The image fills the loader's whole memory: a varying byte pattern over its first 3000 bytes,
    // then 0xFF.
    Bytes image(loader::kMemorySize, 0xFF);
    for (std::size_t i = 0; i < 3000; ++i) {
        image[i] = static_cast<std::uint8_t>(i * 5 + 1);
    }
    QuietHost host;
    auto port = serial::makeSystemPort();
    EXPECT_EQ(firmware::SerialLoaderClient(*port, host).program(image, simulator.device()),
              firmware::Outcome::Installed);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(simulator.stop());
    // The flash file saved at exit must equal the image byte for byte.
    EXPECT_EQ(test::readBytes(dir / "flash.bin"), image);
    const std::string log = test::readText(dir / "frames.log");
    // With one noisy announcement requested, the log starts with that announcement.
    EXPECT_EQ(log.rfind("announcement 1\n", 0), 0u) << log;
    EXPECT_NE(log.find("attention\nquit\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace zev::sim
