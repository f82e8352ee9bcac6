// The link against the simulated receiver over a real pseudo-terminal, through the system
// serial port: frames byte for byte, retries, the status exchange and its flow-control
// switching, transfers with their checksums, and the once-per-connection failure report.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "sim/receiver/running_receiver.h"
#include "test_support.h"
#include "util/link/link.h"
#include "util/link/session.h"
#include "util/serial/device_name.h"

namespace zev::link {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<std::string>;
using test::RunningReceiver;
using test::unpacedReceiver;

// Keeps every error and status message in arrival order so tests can compare whole sequences or
// check only the last one. For progress it keeps both the highest and the latest value, because a
// transfer can reach 100 and then be reset to 0 before the test looks.
class RecordingReporter : public LinkReporter {
  public:
    void showError(std::string_view message) override { errors.emplace_back(message); }
    void showStatus(std::string_view text) override { statuses.emplace_back(text); }
    void showProgress(int percent) override {
        maxProgress = std::max(maxProgress, percent);
        lastProgress = percent;
    }
    std::vector<std::string> errors;
    std::vector<std::string> statuses;
    int maxProgress = 0;
    // Starts at -1 so a link that never reported progress is distinguishable from one that
    // reported 0.
    int lastProgress = -1;
};

// The system port, with every flow-control switch recorded (a pseudo-terminal has no modem
// lines, so the receiver cannot observe the switch) and the bytes sent counted.
class RecordingPort : public serial::SerialPort {
  public:
    bool open(const serial::PortSettings& settings) override { return m_port->open(settings); }
    void close() override { m_port->close(); }
    bool isOpen() const override { return m_port->isOpen(); }
    std::string errorText() const override { return m_port->errorText(); }
    // Only bytes the port accepted are counted; the hang-up test uses this count to decide when to
    // raise its abort part-way through a frame.
    bool writeByte(std::uint8_t byte) override {
        const bool written = m_port->writeByte(byte);
        bytesSent += written ? 1 : 0;
        return written;
    }
    std::optional<std::uint8_t> readByte() override { return m_port->readByte(); }
    void waitForInput(std::chrono::milliseconds timeout) override { m_port->waitForInput(timeout); }
    void purge() override { m_port->purge(); }
    // Each call is recorded, including one that sets the mode already in force, so tests compare
    // the exact list of switches requested.
    void setFlowControl(serial::FlowControl flow) override {
        switches.push_back(flow);
        m_port->setFlowControl(flow);
    }
    // Answers from the port's own state rather than from the recorded list, so the test sees the
    // mode actually left in effect.
    serial::FlowControl flowControl() const override { return m_port->flowControl(); }

    std::vector<serial::FlowControl> switches;
    std::size_t bytesSent = 0;

  private:
    // Every override above delegates to this port; the fixture keeps one for all cases of a test,
    // which is why looping tests clear `switches` themselves.
    std::unique_ptr<serial::SerialPort> m_port = serial::makeSystemPort();
};

class LinkTest : public ::testing::Test {
  protected:
    LinkTest() { test::ensureQtApplication(); }
    // Ends any connection a test left open before the members are destroyed. It passes false, as
    // the tests do for a connection that was not interrupted by the user.
    ~LinkTest() override { link.endConnection(false); }

    // Starts the receiver and points the link at it.
    RunningReceiver& start(sim::ReceiverOptions options = {},
                           const std::vector<Bytes>& files = {}) {
        // Assigning a new receiver destroys the previous one, so looping tests can call start once
        // per case.
        receiver = std::make_unique<RunningReceiver>(unpacedReceiver(options), files);
        // An open failure is not returned here; as the nonexistent-port test shows, it surfaces
        // when the first RequestStatus fails with kOpenFailedMessage.
        link.beginConnection((*receiver)->devicePath());
        return *receiver;
    }

    // The window's loop around the status exchange; counts the exchanges.
    int connect() {
        // The first attempt counts as one exchange, and the loop stops on success or abort. Three
        // not-ready replies give 4; six failures end in an abort at 6.
        int exchanges = 1;
        while (!link.RequestStatus() && !link.aborted()) {
            ++exchanges;
        }
        return exchanges;
    }

    RecordingReporter reporter;
    RecordingPort port;
    // Read by the link's poll callback at every call, so a test can set or clear it between
    // operations without rebuilding the link.
    std::function<void()> onEvents;  // what the user does while the link polls
    // `reporter` and `port` are declared above `link`, so they already exist when the link is
    // built with references to them.
    Link link{port, clockTicks(),
              [this] {
                  if (onEvents) {
                      onEvents();
                  }
              },
              reporter};
    // Declared after `link`, so it is destroyed first, before the destructor's endConnection call
    // runs.
    std::unique_ptr<RunningReceiver> receiver;
};

TEST_F(LinkTest, ConnectionOpeningSendsJThenGAndReadsTheStatus) {
    auto& sim = start({.memorySize = 2048, .firmwareVersion = 210});
    ASSERT_EQ(connect(), 1);
    // Each frame is five bytes: 0xFF, the command letter, two argument bytes and 0xFA. The opening
    // sends J and then G, both with a zero argument.
    EXPECT_EQ(sim->receivedBytes(), (Bytes{0xFF, 0x4A, 0x00, 0x00, 0xFA,  //
                                           0xFF, 0x47, 0x00, 0x00, 0xFA}));
    EXPECT_EQ(link.firmwareVersion(), 210);
    EXPECT_EQ(link.memorySize(), 2048);
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(LinkTest, BlockReadSendsItsFrameAndKeepsTheBlock) {
    auto& sim = start({}, {test::patternFile(200 * kBlockDataSize, 3)});
    ASSERT_EQ(connect(), 1);
    // Drops the connection's J and G from the transcript, so only the block read's own frame is
    // compared.
    sim->clearTranscript();
    const std::optional<Block> block = link.ReadBlock(300);
    ASSERT_TRUE(block);
    // Block 300 is 0x012C and travels low byte first, so the argument bytes are 0x2C, 0x01.
    EXPECT_EQ(sim->receivedBytes(), (Bytes{0xFF, 0x43, 0x2C, 0x01, 0xFA}));
    // The receiver is stopped before its stored block is read back for comparison.
    sim.stop();
    EXPECT_EQ(Bytes(block->begin(), block->end()), sim->block(300));
}

TEST_F(LinkTest, FlowControlSwitchesToRtsCtsOnlyBelowVersion200) {
    struct Case {
        std::uint8_t version;
        int exchanges;
        std::vector<serial::FlowControl> switches;
    };
    // Versions 150 and 199 need a second exchange and one switch to RtsCts. Version 200 succeeds
    // on the first exchange, with no switch and None left in effect.
    for (const Case& c : {Case{150, 2, {serial::FlowControl::RtsCts}},
                          Case{199, 2, {serial::FlowControl::RtsCts}}, Case{200, 1, {}}}) {
        SCOPED_TRACE(int{c.version});
        port.switches.clear();
        start({.firmwareVersion = c.version});
        EXPECT_EQ(connect(), c.exchanges);
        EXPECT_FALSE(link.aborted());
        EXPECT_EQ(port.switches, c.switches);
        EXPECT_EQ(port.flowControl(),
                  c.switches.empty() ? serial::FlowControl::None : serial::FlowControl::RtsCts);
        // Ends each case's connection so the next start begins from a fresh one on the same port.
        link.endConnection(false);
    }
}

TEST_F(LinkTest, FailedStatusExchangesTryRtsCtsAtTheThirdAndGiveUpAtTheSixth) {
    const Frames exchange{"J 0", "G 0"};
    const auto repeat = [&](int times) {
        Frames frames;
        for (int i = 0; i < times; ++i) {
            frames.insert(frames.end(), exchange.begin(), exchange.end());
        }
        return frames;
    };
    {
        SCOPED_TRACE("three failures, then ready");
        // The first three J/G exchanges fail, then a K is sent alongside the single switch to
        // RtsCts. The fourth exchange succeeds, so connect returns 4.
        auto& sim = start({.faults = {.notReadyReplies = 3}});
        EXPECT_EQ(connect(), 4);
        Frames expected = repeat(3);
        expected.push_back("K 0");
        const Frames last = repeat(1);
        expected.insert(expected.end(), last.begin(), last.end());
        EXPECT_EQ(sim->frameLog(), expected);
        EXPECT_EQ(port.switches, std::vector{serial::FlowControl::RtsCts});
        EXPECT_TRUE(reporter.errors.empty());
        link.endConnection(false);
    }
    {
        SCOPED_TRACE("six failures");
        port.switches.clear();
        // After the first three failures a K is sent, and after three more a second K. The link is
        // then aborted with one failure report, and connect returns 6.
        auto& sim = start({.faults = {.notReadyReplies = 6}});
        EXPECT_EQ(connect(), 6);
        EXPECT_TRUE(link.aborted());
        Frames expected = repeat(3);
        expected.push_back("K 0");
        const Frames more = repeat(3);
        expected.insert(expected.end(), more.begin(), more.end());
        expected.push_back("K 0");
        EXPECT_EQ(sim->frameLog(), expected);
        EXPECT_EQ(reporter.errors, std::vector<std::string>{std::string(kLinkFailureMessage)});
    }
}

TEST_F(LinkTest, WrongEchoIsRejectedAndTheSameFrameSentAgain) {
    auto& sim = start();
    // Exactly one frame is echoed wrong. The link answers with four 0xFF in place of the
    // terminator, then resends the same J in full. The whole connection takes at least 500 ms.
    sim->setFaults({.wrongEchoRate = 1, .limit = 1});
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(connect(), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_EQ(sim->receivedBytes(), (Bytes{0xFF, 0x4A, 0x00, 0x00,        // echoed wrong
                                           0xFF, 0xFF, 0xFF, 0xFF,        // rejected
                                           0xFF, 0x4A, 0x00, 0x00, 0xFA,  //
                                           0xFF, 0x47, 0x00, 0x00, 0xFA}));
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(LinkTest, MissingOrLateEchoIsRetriedAfterTheReadTimeout) {
    struct Case {
        const char* name;
        sim::FaultOptions faults;
        std::string firstFrame;
    };
    // A receiver that ignores the first frame and one that echoes it 400 ms late both cost one
    // repeat of the same J. Neither is reported as an error.
    for (const Case& c :
         {Case{"silent receiver", {.silenceRate = 1, .limit = 1}, "J 0 ignored"},
          Case{"late echo",
               {.delayRate = 1, .delay = std::chrono::milliseconds(400), .limit = 1},
               "J 0 not acknowledged"}}) {
        SCOPED_TRACE(c.name);
        auto& sim = start();
        sim->setFaults(c.faults);
        ASSERT_EQ(connect(), 1);
        EXPECT_EQ(sim->frameLog(), (Frames{c.firstFrame, "J 0", "G 0"}));
        EXPECT_TRUE(reporter.errors.empty());
        link.endConnection(false);
    }
}

TEST_F(LinkTest, SixteenWrongEchoesReportTheFailureOnceAndSendNothingMore) {
    auto& sim = start();
    // With no limit set, every frame is echoed wrong. RequestStatus gives up after 16 attempts and
    // reports the failure once.
    sim->setFaults({.wrongEchoRate = 1});
    EXPECT_FALSE(link.RequestStatus());
    EXPECT_TRUE(link.aborted());
    EXPECT_EQ(sim->frameLog(), Frames(16, "J 0 wrong echo, not acknowledged"));
    EXPECT_EQ(reporter.errors, std::vector<std::string>{std::string(kLinkFailureMessage)});
    // Later exchanges of the same connection neither send nor report.
    EXPECT_FALSE(link.RequestStatus());
    EXPECT_FALSE(link.ReadBlock(128));
    EXPECT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(sim->frameLog().size(), 16u);
}

TEST_F(LinkTest, PortThatCannotOpenIsReportedWithItsOwnMessage) {
    // The link reports the open failure with kOpenFailedMessage instead of the general
    // link-failure message.
    link.beginConnection("/nonexistent/ttyZEV");
    EXPECT_FALSE(link.RequestStatus());
    EXPECT_TRUE(link.aborted());
    EXPECT_EQ(reporter.errors, std::vector<std::string>{std::string(kOpenFailedMessage)});
}

TEST_F(LinkTest, ByteReadGivesUpOnTheThirdTick) {
    start();
    ASSERT_EQ(connect(), 1);
    const auto started = std::chrono::steady_clock::now();
    // Nothing is pending on the line, so ReadByte must give up; the 200–400 ms window below bounds
    // when it does.
    EXPECT_EQ(link.ReadByte(), std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::milliseconds(400));
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(LinkTest, AllocationTableListsFilesAndChecksTheSum) {
    struct Case {
        const char* name;
        std::uint16_t memorySize;
        std::vector<Bytes> files;
        unsigned fileCount;
        unsigned usedBlocks;
    };
    // Memory sizes are in blocks. The three files take 3, 1 and 2 blocks: exactly three blocks of
    // data; 10 bytes; and one block plus one byte, which spills into a second block. That makes 6
    // used.
    const Case cases[] = {
        {"no storage", 128, {}, 0, 0},
        {"all free", 4096, {}, 0, 0},
        {"three files",
         1024,
         {test::patternFile(3 * kBlockDataSize, 1), test::patternFile(10, 2),
          test::patternFile(kBlockDataSize + 1, 3)},
         3,
         6},
    };
    FileAllocation files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({.memorySize = c.memorySize}, c.files);
        ASSERT_EQ(connect(), 1);
        const std::optional<FileAllocation> read = link.ReadAllocationTable();
        ASSERT_TRUE(read);
        files = *read;
        EXPECT_EQ(files.fileCount, c.fileCount);
        EXPECT_EQ(files.usedBlocks, c.usedBlocks);
        // Free space converts to kilobytes at 527 bytes per block and rounds down. For example,
        // 4096 free blocks give 4096 × 527 / 1024 = 2108.
        EXPECT_EQ(kilobytes(c.memorySize - files.usedBlocks),
                  (c.memorySize - c.usedBlocks) * 527u / 1024u);
        link.endConnection(false);
    }
    // `files` holds the last case, the three files, laid out one after another from block 128:
    // 128–130, 131, then 132–133. Entry 3 stays empty.
    EXPECT_EQ(files.firstBlock[0], 128);
    EXPECT_EQ(files.blockCount[0], 3);
    EXPECT_EQ(files.firstBlock[1], 131);
    EXPECT_EQ(files.blockCount[1], 1);
    EXPECT_EQ(files.firstBlock[2], 132);
    EXPECT_EQ(files.blockCount[2], 2);
    EXPECT_EQ(files.blockCount[3], 0);
    // After reading the directory the status stays on kReadingDirectoryStatus and progress is back
    // at 0.
    EXPECT_EQ(reporter.statuses.back(), kReadingDirectoryStatus);
    EXPECT_EQ(reporter.lastProgress, 0);
}

TEST_F(LinkTest, DamagedTransfersFailAndTheRepeatSendsTheSameFrame) {
    struct Case {
        const char* name;
        sim::FaultOptions faults;
    };
    for (const Case& c : {Case{"flipped byte", {.flipRate = 1, .limit = 1}},
                          Case{"dropped byte", {.dropRate = 1, .limit = 1}}}) {
        SCOPED_TRACE(c.name);
        auto& sim = start({.memorySize = 512}, {test::patternFile(20 * kBlockDataSize, 9)});
        ASSERT_EQ(connect(), 1);
        // Faults are armed after connecting and limited to one, so only the next reply is damaged.
        sim->setFaults(c.faults);
        sim->clearTranscript();
        // The first read fails on the damaged reply; the repeat sends the identical frame for
        // block 130 (0x82, 0x00) and succeeds.
        EXPECT_FALSE(link.ReadBlock(130));
        EXPECT_TRUE(link.ReadBlock(130).has_value());
        EXPECT_EQ(sim->receivedBytes(), (Bytes{0xFF, 0x43, 0x82, 0x00, 0xFA,  //
                                               0xFF, 0x43, 0x82, 0x00, 0xFA}));
        sim->setFaults(c.faults);
        EXPECT_FALSE(link.ReadAllocationTable());
        const std::optional<FileAllocation> table = link.ReadAllocationTable();
        ASSERT_TRUE(table);
        // The 20-block file occupies 20 blocks, so the table read on the second try is complete.
        EXPECT_EQ(table->usedBlocks, 20u);
        // A damaged record is not handed out.
        sim->setFaults(c.faults);
        // A damaged parameter record yields nullopt rather than partly wrong bytes; the repeat
        // returns the plausible record.
        EXPECT_EQ(link.ReadParameters(), std::nullopt);
        EXPECT_EQ(link.ReadParameters(), sim::plausibleParameterRecord());
        EXPECT_TRUE(reporter.errors.empty());
        link.endConnection(false);
    }
}

TEST_F(LinkTest, ParameterRecordWrittenIsReadBackAndSaved) {
    const auto file = test::scratchDir() / "receiver.par";
    auto& sim = start({.parameterFile = file});
    ASSERT_EQ(connect(), 1);
    const std::optional<ParameterRecord> read = link.ReadParameters();
    EXPECT_EQ(read, sim::plausibleParameterRecord());
    // Reading the record drives progress all the way to 100.
    EXPECT_EQ(reporter.maxProgress, 100);

    ASSERT_TRUE(read);
    ParameterRecord written = *read;
    // Offset 17 is the interval byte, and 527 is the last byte of the record, so both ends of the
    // transfer are exercised.
    written[17] = 10;
    written[527] = 0x5A;
    sim->clearTranscript();
    ASSERT_TRUE(link.WriteParameters(written));
    // A successful write is the three frames F, D and L; afterwards status returns to
    // kWaitingStatus and progress to 0.
    EXPECT_EQ(sim->frameLog(), (Frames{"F 0", "D 0", "L 0"}));
    EXPECT_EQ(reporter.statuses.back(), kWaitingStatus);
    EXPECT_EQ(reporter.lastProgress, 0);

    EXPECT_EQ(link.ReadParameters(), written);
    // The receiver saves the committed record to its parameter file byte for byte.
    EXPECT_EQ(test::readBytes(file), Bytes(written.begin(), written.end()));
}

TEST_F(LinkTest, ParameterWriteWithAWrongChecksumSendsNoCommit) {
    auto& sim = start();
    ASSERT_EQ(connect(), 1);
    ParameterRecord record = sim::plausibleParameterRecord();
    // Changes the project text so the record differs from what the receiver holds.
    record[40] = 'X';
    sim->clearTranscript();
    sim->setFaults({.flipRate = 1, .limit = 1});
    EXPECT_FALSE(link.WriteParameters(record));
    // The flipped byte spoils D's checksum, so the write stops before L and the receiver keeps its
    // old parameters.
    EXPECT_EQ(sim->frameLog(), (Frames{"F 0", "D 0"}));
    EXPECT_TRUE(reporter.errors.empty());
    sim.stop();
    EXPECT_EQ(sim->parameters(), sim::plausibleParameterRecord());
}

TEST_F(LinkTest, ExitDuringATransferSendsKAndEndsWithoutTheErrorMessage) {
    constexpr std::uint16_t kBlocks = 40;
    auto& sim = start({.memorySize = 512}, {test::patternFile(kBlocks * kBlockDataSize, 5)});
    ASSERT_EQ(connect(), 1);
    int passes = 0;
    onEvents = [&] {
        if (++passes == 1500) {
            link.raiseAbort();  // the window's "Sair"
        }
    };
    std::uint16_t blocksRead = 0;
    for (std::uint16_t block = kFirstStorageBlock; block < kFirstStorageBlock + kBlocks; ++block) {
        // A failed read of a block is repeated until it succeeds or the abort raised from the
        // event callback arrives.
        while (!link.ReadBlock(block) && !link.aborted()) {
        }
        if (link.aborted()) {
            break;
        }
        ++blocksRead;
    }
    // The window ends the connection once the interrupted transfer has returned.
    link.endConnection(true);
    EXPECT_TRUE(link.aborted());
    EXPECT_GT(blocksRead, 0);
    EXPECT_LT(blocksRead, kBlocks);
    sim.stop();
    EXPECT_EQ(sim->frameLog().back(), "K 0");
    EXPECT_TRUE(reporter.errors.empty());
}

// The way out of a window after an abort: a frame or a block cut short on a line paced at
// 115 200 baud, or a receiver gone silent, still ends with one K (acknowledged when the
// receiver answers), the port closed well within a second and no failure report.
TEST_F(LinkTest, HangUpAfterAnAbortSendsKOnceAndClosesThePortInTime) {
    struct Case {
        const char* what;
        bool readBlock;
        // Counted from the end of the connection, so 2 cuts the C frame after 0xFF and the letter,
        // and 5 lets the whole frame out.
        std::size_t abortAfterBytesSent;  // of the block read's frame and acknowledgement
        int thenPasses;                   // of the event pump
        bool silent;
        const char* lastFrame;
    };
    for (const Case& c : {Case{"frame cut after its letter", true, 2, 0, false, "K 0"},
                          Case{"block cut short", true, 5, 100, false, "K 0"},
                          Case{"silent receiver", false, 0, 0, true, "K 0 ignored"}}) {
        SCOPED_TRACE(c.what);
        // Unlike start, this receiver is not built with unpacedReceiver, so the line is paced and
        // a frame can be caught part-way.
        receiver = std::make_unique<RunningReceiver>(
            sim::ReceiverOptions{.memorySize = 512},
            std::vector<Bytes>{test::patternFile(4 * kBlockDataSize, 3)});
        link.beginConnection((*receiver)->devicePath());
        ASSERT_EQ(connect(), 1);
        if (c.silent) {
            (*receiver)->setFaults({.silenceRate = 1});
        }
        const std::size_t sentBefore = port.bytesSent;
        int passes = 0;
        onEvents = [&] {
            // `passes` only advances once enough bytes have gone out. With thenPasses 100, the
            // abort comes on the 101st event pass after the fifth byte.
            if (port.bytesSent - sentBefore >= c.abortAfterBytesSent && passes++ == c.thenPasses) {
                link.raiseAbort();
            }
        };
        if (c.readBlock) {
            EXPECT_FALSE(link.ReadBlock(kFirstStorageBlock));
        }
        // The silent case reads nothing, so its abort is raised here; for the other cases a second
        // raise has no further effect visible to the test.
        link.raiseAbort();
        onEvents = {};
        const auto started = std::chrono::steady_clock::now();
        link.hangUp();
        // hangUp must send its K and close the port in under 700 ms, even when the receiver never
        // answers.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
        EXPECT_FALSE(port.isOpen());
        EXPECT_TRUE(reporter.errors.empty());
        receiver->stop();
        // A silent receiver logs the final K as ignored; an answering one logs a plain K.
        EXPECT_EQ((*receiver)->frameLog().back(), c.lastFrame);
    }
}

TEST_F(LinkTest, EraseFreesEveryStorageBlockAndTakesTwoBytesForEach) {
    auto& sim = start({.memorySize = 256}, {test::patternFile(5000, 1), test::patternFile(100, 2)});
    ASSERT_EQ(connect(), 1);
    const auto started = std::chrono::steady_clock::now();
    link.EraseMemory();
    // Waiting for a byte more than the receiver sends costs a read timeout (200 ms or more
    // each); a byte fewer is left waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
    // Checks the port directly after the erase. A byte still waiting here would mean EraseMemory
    // read fewer bytes than the receiver sent.
    port.waitForInput(std::chrono::milliseconds(50));
    EXPECT_EQ(port.readByte(), std::nullopt);
    EXPECT_FALSE(link.aborted());
    // The erase's progress may end at 99 rather than 100.
    EXPECT_GE(reporter.maxProgress, 99);
    const std::optional<FileAllocation> table = link.ReadAllocationTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->fileCount, 0u);
    sim.stop();
    // After the erase, the first storage block holds kFreeBlock in every byte.
    EXPECT_EQ(sim->block(128), Bytes(kBlockSize, kFreeBlock));
}

// The repeat every caller of a transfer shares: until the operation succeeds, the connection
// is aborted or the attempts run out, with the failed attempts counted before each repeat.
TEST_F(LinkTest, SessionRepeatsUntilDoneAbortedOrOutOfAttempts) {
    struct Case {
        const char* what;
        int failuresBeforeSuccess;
        unsigned attempts;
        int abortAtCall;  // 0: never
        int calls;
        int repeats;
        bool done;
    };
    // Attempts of 0 means no limit. With 3 attempts and 5 failures there are 3 calls but 2
    // repeats, because onFailedAttempt runs only before a repeat. An abort at call 4 stops after
    // that call.
    for (const Case& c : {Case{"done at once", 0, 0, 0, 1, 0, true},
                          Case{"done after failures", 3, 0, 0, 4, 3, true},
                          Case{"out of attempts", 5, 3, 0, 3, 2, false},
                          Case{"aborted while failing", 100, 0, 4, 4, 3, false}}) {
        SCOPED_TRACE(c.what);
        // The session is never begun here; untilDone is exercised on its own, with an empty event
        // callback.
        Session session{port, clockTicks(), {}, reporter};
        int calls = 0;
        int repeats = 0;
        const std::optional<int> result = session.untilDone(
            [&]() -> std::optional<int> {
                if (++calls == c.abortAtCall) {
                    session.link().raiseAbort();
                }
                return calls > c.failuresBeforeSuccess ? std::optional(calls) : std::nullopt;
            },
            {.attempts = c.attempts, .onFailedAttempt = [&] { ++repeats; }});
        EXPECT_EQ(result.has_value(), c.done);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(repeats, c.repeats);
        // Once aborted, nothing more is tried.
        EXPECT_EQ(session.untilDone([&] { return ++calls > 0; }), !session.aborted());
    }
}

// A session ends with K whether the receiver still answers or the connection was aborted in
// the middle of a transfer; the port is closed after it and no failure is reported.
TEST_F(LinkTest, SessionEndsWithKAlsoAfterAnAbort) {
    for (const bool abortFirst : {false, true}) {
        SCOPED_TRACE(abortFirst ? "aborted" : "answering");
        receiver = std::make_unique<RunningReceiver>(
            unpacedReceiver({.memorySize = 512}),
            std::vector<Bytes>{test::patternFile(4 * kBlockDataSize, 3)});
        // Reuses the fixture's port and reporter, so `port.isOpen()` below observes the session's
        // port.
        Session session{port, clockTicks(), {}, reporter};
        session.begin((*receiver)->devicePath());
        ASSERT_TRUE(session.connect());
        if (abortFirst) {
            session.link().raiseAbort();
        }
        // end sends K and closes the port both when the receiver still answers and when the
        // connection was aborted first.
        session.end();
        EXPECT_FALSE(port.isOpen());
        receiver->stop();
        EXPECT_EQ((*receiver)->frameLog().back(), "K 0");
    }
    EXPECT_TRUE(reporter.errors.empty());
}

}  // namespace
}  // namespace zev::link
