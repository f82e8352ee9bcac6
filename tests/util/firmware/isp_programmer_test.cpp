// The parallel-port path against the simulated target: the bit transfer and instructions as
// the target frames them, the enable attempts with their extra clock pulses, programming with
// its pauses and bounded read-back, verification, and the two ports tried in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/portio/ppdev_port_io.h"
#include "recording_host.h"
#include "sim/isp/isp_target.h"
#include "test_support.h"
#include "util/firmware/firmware_image.h"
#include "util/firmware/isp_programmer.h"

namespace zev::firmware {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using sim::IspTarget;
using test::RecordingHost;

// A firmware as programmed: mostly code-like bytes, with erased bytes (skipped) and 0x7F
// bytes (waited for, not polled) among them.
Bytes firmware() {
    Bytes image(kZev1ImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 29 + i / 256);
    }
    std::fill_n(image.begin() + 6000, 400, 0xFF);
    return image;
}

const Bytes kErasedImage(kZev1ImageSize, 0xFF);

std::size_t instructionsWithCode(const IspTarget& target, std::uint8_t code) {
    return static_cast<std::size_t>(std::count_if(target.instructions().begin(),
                                                  target.instructions().end(),
                                                  [code](const auto& i) { return i[0] == code; }));
}

TEST(IspProgrammer, ProgramsAndVerifiesAnImage) {
    IspTarget target;
    RecordingHost host;
    const Bytes image = firmware();
    EXPECT_EQ(IspProgrammer(target, host).program(image), Outcome::Installed);

    EXPECT_EQ(target.flash(), image);
    EXPECT_EQ(target.resetPulses(), 1u);
    EXPECT_EQ(target.chipErases(), 1u);
    const auto written = static_cast<std::size_t>(
        std::count_if(image.begin(), image.end(), [](std::uint8_t b) { return b != kErasedByte; }));
    EXPECT_EQ(instructionsWithCode(target, 0x48) + instructionsWithCode(target, 0x40), written);
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Testando LPT1:", "Atualizando firmware...",
                                                       "Verificando atualização...",
                                                       "Atualização feita com sucesso !"}));
    std::vector pauses{20ms, 40ms};
    pauses.resize(2 + static_cast<std::size_t>(std::count(image.begin(), image.end(), 0x7F)), 11ms);
    EXPECT_EQ(host.pauses, pauses);
    EXPECT_TRUE(host.progressRanToFull());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(host.aborted());
    EXPECT_FALSE(host.withoutFirmware());
}

// An erased image writes nothing and verifies against the erased memory. Each failed enable
// adds one clock pulse to the 32 of every instruction; after 32 failures the port has no target.
TEST(IspProgrammer, EnableAttemptsAddOneClockPulseEach) {
    struct Case {
        unsigned answersOnAttempt;
        Outcome outcome;
    };
    for (const Case c : {Case{1, Outcome::Installed}, Case{3, Outcome::Installed},
                         Case{32, Outcome::Installed}, Case{33, Outcome::NoTarget}}) {
        SCOPED_TRACE(c.answersOnAttempt);
        IspTarget target({.answersOnAttempt = c.answersOnAttempt});
        RecordingHost host;
        EXPECT_EQ(IspProgrammer(target, host).program(kErasedImage), c.outcome);
        if (c.outcome == Outcome::NoTarget) {
            EXPECT_EQ(target.clockPulses(), 32u * 32 + 32);
            EXPECT_EQ(host.statuses, (std::vector<std::string>{"Testando LPT1:", "Testando LPT2:",
                                                               "Erro na conecção !!!"}));
            continue;
        }
        const unsigned instructions = c.answersOnAttempt + 2 + 8192;
        EXPECT_EQ(target.clockPulses(), 32 * instructions + c.answersOnAttempt - 1);
        EXPECT_EQ(instructionsWithCode(target, 0x48) + instructionsWithCode(target, 0x40), 0u);
        EXPECT_EQ(target.flash(), kErasedImage);
        EXPECT_EQ(host.statuses.back(), "Atualização feita com sucesso !");
    }
}

// Such flash stays busy for up to 4 ms after each write, and a write sent meanwhile is lost:
// every byte is waited for, the poll outlasting the write, and the 0x7F bytes get their pause.
TEST(IspProgrammer, WaitsForWritesThatTakeMilliseconds) {
    IspTarget target({.writeTime = 4ms});
    RecordingHost host;
    const Bytes code = firmware();
    Bytes image = kErasedImage;
    for (std::size_t i = 0; i < image.size(); i += 193) {
        image[i] = code[i];
    }
    image[1001] = 0x7F;  // the unpollable value, the next byte written right after its pause
    image[1002] = 0x7F;
    image[1003] = 0x15;
    const auto written = static_cast<std::size_t>(
        std::count_if(image.begin(), image.end(), [](std::uint8_t b) { return b != kErasedByte; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IspProgrammer(target, host).program(image), Outcome::Installed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, written * 4ms);
    EXPECT_EQ(target.flash(), image);
    EXPECT_EQ(target.lostWrites(), 0u);
    EXPECT_TRUE(host.messages.empty());
}

// The target seen through a port that holds the programmer up once, right after a given
// instruction, as a loaded machine or a slow driver may.
class StallingPort : public platform::PortIo {
  public:
    StallingPort(IspTarget& target, std::size_t afterInstructions, std::chrono::milliseconds stall)
        : m_target(target), m_afterInstructions(afterInstructions), m_stall(stall) {}
    void PortOut(std::uint16_t address, std::uint8_t value) override {
        m_target.PortOut(address, value);
        if (!m_stalled && m_target.instructions().size() == m_afterInstructions) {
            m_stalled = true;
            std::this_thread::sleep_for(m_stall);
        }
    }
    std::uint8_t PortIn(std::uint16_t address) override { return m_target.PortIn(address); }

  private:
    IspTarget& m_target;
    std::size_t m_afterInstructions;
    std::chrono::milliseconds m_stall;
    bool m_stalled = false;
};

// The poll's bound runs out while the programmer is held up just after a read that found the
// write still going on: the next read finds the byte written, and the update goes on.
TEST(IspProgrammer, HeldUpPollStillReadsTheFinishedWrite) {
    IspTarget target({.writeTime = 20ms});
    Bytes image = kErasedImage;
    image[0] = 0x42;
    // Enable, chip erase, enable, the write, then the 16th read of its poll.
    StallingPort port(target, 3 + 1 + kWritePollReads, kWritePollBound + 30ms);
    RecordingHost host;
    EXPECT_EQ(IspProgrammer(port, host).program(image), Outcome::Installed);
    EXPECT_EQ(target.flash(), image);
    EXPECT_TRUE(host.messages.empty());
}

TEST(IspProgrammer, FindsTheTargetOnLpt2) {
    IspTarget target({.base = platform::kLpt2Base});
    RecordingHost host;
    EXPECT_EQ(IspProgrammer(target, host).program(firmware()), Outcome::Installed);
    EXPECT_EQ(target.flash(), firmware());
    EXPECT_EQ(std::vector(host.statuses.begin(), host.statuses.begin() + 2),
              (std::vector<std::string>{"Testando LPT1:", "Testando LPT2:"}));
}

// A cell that flips after it read back right is caught by the verify; a write that never
// ends is caught by the bounded read-back. Both stop the update and raise the abort flag, and
// leave the receiver without firmware.
TEST(IspProgrammer, FailuresStopTheUpdateWithItsMessage) {
    struct Case {
        const char* name;
        sim::IspTargetOptions options;
        const char* lastStatus;
    };
    for (const Case& c :
         {Case{"disturbed cell", {.disturbedByte = 300}, "Verificando atualização..."},
          Case{"endless write", {.neverFinishWrites = true}, "Atualizando firmware..."}}) {
        SCOPED_TRACE(c.name);
        IspTarget target(c.options);
        RecordingHost host;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(IspProgrammer(target, host).program(firmware()), Outcome::UpdateFailed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(host.messages, std::vector<std::string>{"Erro na atualização !!!"});
        EXPECT_EQ(host.statuses.back(), c.lastStatus);
        EXPECT_TRUE(host.aborted());
        EXPECT_TRUE(host.withoutFirmware());
    }
}

TEST(IspProgrammer, SairStopsProgrammingAfterTheCurrentWord) {
    IspTarget target;
    RecordingHost host;
    int words = 0;
    host.onEvents = [&] {
        if (++words == 10) {
            host.raiseAbort();
        }
    };
    EXPECT_EQ(IspProgrammer(target, host).program(firmware()), Outcome::Aborted);
    EXPECT_EQ(instructionsWithCode(target, 0x48), 10u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.withoutFirmware());
}

// Each port says why it could not be reached, not only the last one tried.
TEST(IspProgrammer, UnreachableParallelPortsMeanNoTargetEachWithItsReason) {
    const auto notADevice = zev::test::scratchDir() / "parport0";
    zev::test::writeText(notADevice, "");
    platform::PpdevPortIo ports({{platform::kLpt1Base, notADevice.string()},
                                 {platform::kLpt2Base, "/nonexistent/parport1"}});
    RecordingHost host;
    EXPECT_EQ(IspProgrammer(ports, host).program(firmware()), Outcome::NoTarget);
    EXPECT_EQ(host.statuses.back(), "Erro na conecção !!!");
    EXPECT_EQ(ports.errorText(), notADevice.string() + ": " + std::strerror(ENOTTY) +
                                     "; /nonexistent/parport1: " + std::strerror(ENOENT));
}

}  // namespace
}  // namespace zev::firmware
