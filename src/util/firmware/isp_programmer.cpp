/*
 * Installs a "ZEV-1" image over a parallel-port in-system programming cable by driving the port's
 * data lines bit by bit. program tries LPT1, then LPT2. attempt resets the target and sends
 * programming enable up to 32 times, shifting the bit alignment after each miss. Once the target
 * echoes, it erases the chip, marks the receiver as without firmware, enables again, then programs
 * and verifies. Writing skips erased bytes and polls each written byte; verification reads every
 * byte back. Progress runs 0–50 while writing and 50–100 while verifying. m_base, set by attempt,
 * selects the port for every transfer.
 */
#include "util/firmware/isp_programmer.h"

#include "util/firmware/firmware_image.h"

namespace zev::firmware {

namespace {

using namespace std::chrono_literals;

using namespace isp;

// The enable is accepted when the target echoes its second byte during the third.
constexpr std::uint8_t kEnableEcho = kProgrammingEnable[1];

// Each failed enable adds one clock pulse, so up to this many alignments are tried before a port
// counts as empty.
constexpr int kEnableAttempts = 32;
constexpr auto kAfterReset = 20ms;
constexpr auto kAfterChipErase = 40ms;
// Read-back cannot tell this value from a write still going on: it gets a fixed wait.
constexpr std::uint8_t kUnpollableValue = 0x7F;
constexpr auto kUnpollableWait = 11ms;

// Two bytes per word, so the index 2 * word + 1 never leaves the image.
static_assert(kZev1ImageSize == 2 * kWords);
constexpr int kHalfProgress = 50;

}  // namespace

IspProgrammer::IspProgrammer(platform::PortIo& port, UpdateHost& host)
    : m_port(port), m_host(host) {}

Outcome IspProgrammer::program(std::span<const std::uint8_t> image) {
    // A target that answered on a port makes that attempt's outcome final; the second port is
    // tried only when the first found nothing.
    Outcome outcome = Outcome::NoTarget;
    m_host.showStatus(kTestingLpt1Status);
    if (attempt(platform::kLpt1Base, image, outcome) == Attempt::NotFound) {
        m_host.showStatus(kTestingLpt2Status);
        if (attempt(platform::kLpt2Base, image, outcome) == Attempt::NotFound) {
            m_host.beep();
            m_host.showStatus(kNoTargetStatus);
            return Outcome::NoTarget;
        }
    }
    m_host.beep();
    return outcome;
}

IspProgrammer::Attempt IspProgrammer::attempt(std::uint16_t base,
                                              std::span<const std::uint8_t> image,
                                              Outcome& outcome) {
    m_base = base;
    // A pulse on the reset line, then a wait before the first enable.
    writeData(0);
    writeData(kResetLine);
    writeData(0);
    m_host.pause(kAfterReset);
    for (int i = 0; i < kEnableAttempts && !m_host.aborted(); ++i) {
        if (send(kProgrammingEnable)[kEnableEchoByte] == kEnableEcho) {
            send(kChipErase);
            // Set right after the erase, because the chip is now empty; it is cleared only after a
            // verification that passes.
            m_host.setWithoutFirmware(true);
            m_host.pause(kAfterChipErase);
            send(kProgrammingEnable);
            outcome = programAndVerify(image);
            return Attempt::Ended;
        }
        // One extra clock pulse shifts the target's bit alignment by one.
        writeData(kClockLine);
        writeData(0);
    }
    // A loop ended by the abort reports Aborted rather than NotFound, so LPT2 is not tried.
    if (m_host.aborted()) {
        outcome = Outcome::Aborted;
        return Attempt::Ended;
    }
    return Attempt::NotFound;
}

void IspProgrammer::writeData(std::uint8_t value) {
    m_port.PortOut(static_cast<std::uint16_t>(m_base + platform::kDataRegister), value);
}

bool IspProgrammer::transferBit(bool bit) {
    // MOSI is set before the clock rises, and MISO is sampled while the clock is high.
    const std::uint8_t data = bit ? kMosiLine : 0;
    writeData(data);
    writeData(data | kClockLine);
    const std::uint8_t status =
        m_port.PortIn(static_cast<std::uint16_t>(m_base + platform::kStatusRegister));
    writeData(0);
    return (status & kMisoLine) != 0;
}

std::uint8_t IspProgrammer::transferByte(std::uint8_t byte) {
    std::uint8_t received = 0;
    // Most significant bit first; bit 7 of 0xAC goes out first, and the answer's bits come in
    // during the same pulses.
    for (int bit = 7; bit >= 0; --bit) {
        received = static_cast<std::uint8_t>(received << 1 | (transferBit((byte >> bit & 1) != 0)));
    }
    return received;
}

IspProgrammer::Instruction IspProgrammer::send(const Instruction& instruction) {
    Instruction received{};
    // Each received byte is what the target shifted out while the matching byte was being sent.
    for (std::size_t i = 0; i < instruction.size(); ++i) {
        received[i] = transferByte(instruction[i]);
    }
    return received;
}

std::uint8_t IspProgrammer::readProgramByte(std::uint16_t word, bool high) {
    return send({high ? kReadHigh : kReadLow, static_cast<std::uint8_t>(word >> 8),
                 static_cast<std::uint8_t>(word), 0x00})[kAnswerByte];
}

bool IspProgrammer::writeProgramByte(std::uint16_t word, bool high, std::uint8_t value) {
    send({high ? kWriteHigh : kWriteLow, static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word), value});
    if (value == kUnpollableValue) {
        m_host.pause(kUnpollableWait);
        return true;
    }
    // Given up only after a read that began once both the time and a number of reads had run
    // out. The clock is read before each read, not after it: a thread held up between a read
    // taken while the write was going on and a look at the clock would otherwise give up
    // without ever reading the finished byte.
    const auto deadline = std::chrono::steady_clock::now() + kWritePollBound;
    // Whether a read is the last is decided before it starts: more than kWritePollReads reads made
    // and the deadline passed. A mismatch on that read returns false.
    for (int reads = 1;; ++reads) {
        const bool last = reads > kWritePollReads && std::chrono::steady_clock::now() >= deadline;
        if (readProgramByte(word, high) == value) {
            return true;
        }
        if (last) {
            return false;
        }
    }
}

Outcome IspProgrammer::programAndVerify(std::span<const std::uint8_t> image) {
    m_host.showStatus(kProgrammingStatus);
    m_host.setProgress(0);
    const Outcome programmed = forEachByte(image, 0, [this](auto word, bool high, auto value) {
        // kErasedByte is already there after the chip erase, so it is not written.
        return value == kErasedByte || writeProgramByte(word, high, value);
    });
    // A write failure or an abort ends the run before verification.
    if (programmed != Outcome::Installed) {
        return programmed;
    }
    m_host.showStatus(kVerifyingStatus);
    const Outcome verified = forEachByte(
        image, kHalfProgress,
        [this](auto word, bool high, auto value) { return readProgramByte(word, high) == value; });
    if (verified == Outcome::Installed) {
        m_host.setWithoutFirmware(false);
        m_host.beep();
        m_host.showStatus(kSuccessStatus);
    }
    return verified;
}

Outcome IspProgrammer::forEachByte(std::span<const std::uint8_t> image, int firstPercent,
                                   const ByteStep& step) {
    for (std::uint16_t word = 0; word < kWords; ++word) {
        for (const bool high : {true, false}) {
            // The high byte of word w is at offset 2w and the low byte at 2w + 1.
            if (!step(word, high, image[2 * word + (high ? 0 : 1)])) {
                return reportUpdateFailure(m_host);
            }
        }
        // kWords is 4096, so after word 2047 of the writing pass the bar shows 0 + 50 * 2048 /
        // 4096 = 25.
        m_host.setProgress(firstPercent + kHalfProgress * (word + 1) / kWords);
        // Events are pumped once per word, so an abort is seen within one word.
        m_host.pumpEvents();
        if (m_host.aborted()) {
            return Outcome::Aborted;
        }
    }
    return Outcome::Installed;
}

}  // namespace zev::firmware
