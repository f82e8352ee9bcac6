#include "sim/isp/isp_target.h"

#include <utility>

namespace zev::sim {

namespace {

using namespace isp;

// Status lines other than MISO as an idle printer port shows them, so that a reader that
// does not mask bit 6 goes wrong.
constexpr std::uint8_t kIdleStatusLines = 0x38;

constexpr std::uint8_t kEnableFirst = kProgrammingEnable[0];
constexpr std::uint8_t kEnableSecond = kProgrammingEnable[1];
constexpr std::uint8_t kEraseSecond = kChipErase[1];
constexpr std::size_t kLastByte = kAnswerByte;

bool rose(std::uint8_t before, std::uint8_t after, std::uint8_t line) {
    return (before & line) == 0 && (after & line) != 0;
}
bool fell(std::uint8_t before, std::uint8_t after, std::uint8_t line) {
    return rose(after, before, line);
}

// Flash index (image order) of the byte an instruction addresses.
std::size_t cellOf(const Instruction& instruction, bool high) {
    const unsigned word = ((unsigned{instruction[1]} << 8) | instruction[2]) % kWords;
    return 2 * std::size_t{word} + (high ? 0 : 1);
}

}  // namespace

IspTarget::IspTarget(IspTargetOptions options) : m_options(options), m_flash(kFlashSize) {
    for (std::size_t i = 0; i < m_flash.size(); ++i) {
        m_flash[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
}

void IspTarget::PortOut(std::uint16_t address, std::uint8_t value) {
    if (address != m_options.base + platform::kDataRegister) {
        return;
    }
    const std::uint8_t before = std::exchange(m_data, value);
    if (fell(before, value, kResetLine)) {
        ++m_resetPulses;
        resetInterface();
    }
    if (rose(before, value, kClockLine)) {
        clockRising((value & kMosiLine) != 0);
    } else if (fell(before, value, kClockLine)) {
        clockFalling();
    }
}

std::uint8_t IspTarget::PortIn(std::uint16_t address) {
    if (address == m_options.base + platform::kDataRegister) {
        return m_data;
    }
    if (address != m_options.base + platform::kStatusRegister) {
        return platform::kNoPortValue;
    }
    const bool miso = ((m_shiftOut << m_bitIndex) & 0x80) != 0;
    return static_cast<std::uint8_t>(kIdleStatusLines | (miso ? kMisoLine : 0));
}

void IspTarget::resetInterface() {
    m_enabled = false;
    m_pulsesToMiss = m_options.answersOnAttempt > 0 ? m_options.answersOnAttempt - 1 : 0;
    m_byteIndex = 0;
    m_bitIndex = 0;
    m_shiftIn = 0;
    m_shiftOut = 0;
}

void IspTarget::clockRising(bool mosi) {
    ++m_clockPulses;
    m_pulseMissed = m_pulsesToMiss > 0;
    if (m_pulseMissed) {
        --m_pulsesToMiss;
        return;
    }
    m_shiftIn = static_cast<std::uint8_t>((m_shiftIn << 1) | (mosi ? 1 : 0));
}

void IspTarget::clockFalling() {
    if (m_pulseMissed) {
        return;
    }
    if (++m_bitIndex < 8) {
        return;
    }
    m_bitIndex = 0;
    m_frame[m_byteIndex] = m_shiftIn;
    if (m_byteIndex == kLastByte) {
        m_byteIndex = 0;
        m_shiftOut = 0;
        execute(m_frame);
        return;
    }
    ++m_byteIndex;
    m_shiftOut = nextAnswer();
}

// Out of programming mode only a framed programming enable is answered (its second byte
// echoed during the third), so a target out of step answers nothing. In programming mode the
// byte taken in last is echoed, except that a read answers with the cell's content.
std::uint8_t IspTarget::nextAnswer() {
    const std::uint8_t echo = m_frame[m_byteIndex - 1];
    if (!m_enabled) {
        const bool enabling =
            m_byteIndex == 2 && m_frame[0] == kEnableFirst && echo == kEnableSecond;
        return enabling ? echo : 0;
    }
    const std::uint8_t code = m_frame[0];
    if (m_byteIndex != kLastByte || (code != kReadHigh && code != kReadLow)) {
        return echo;
    }
    return readCell(cellOf(m_frame, code == kReadHigh));
}

void IspTarget::execute(const Instruction& instruction) {
    m_instructions.push_back(instruction);
    if (instruction[0] == kEnableFirst && instruction[1] == kEnableSecond) {
        m_enabled = true;
        return;
    }
    if (!m_enabled) {
        return;
    }
    if (instruction[0] == kEnableFirst && instruction[1] == kEraseSecond) {
        ++m_chipErases;
        m_flash.assign(kFlashSize, 0xFF);
        m_busyCell.reset();
    } else if (instruction[0] == kWriteHigh || instruction[0] == kWriteLow) {
        writeCell(cellOf(instruction, instruction[0] == kWriteHigh), instruction[3]);
    }
}

bool IspTarget::writing() const {
    return m_busyCell.has_value() &&
           (m_options.neverFinishWrites || std::chrono::steady_clock::now() < m_writeEnd);
}

std::uint8_t IspTarget::readCell(std::size_t index) const {
    return m_busyCell == index && writing() ? kBusyValue : m_flash[index];
}

// Programming only clears bits: a cell that was not erased keeps the ones the value lacks.
void IspTarget::writeCell(std::size_t index, std::uint8_t value) {
    if (writing()) {
        ++m_lostWrites;
        return;
    }
    if (m_disturbArmed && m_options.disturbedByte && *m_options.disturbedByte != index) {
        m_flash[*m_options.disturbedByte] ^= 0x01;
        m_disturbArmed = false;
    }
    m_flash[index] &= value;
    m_busyCell = index;
    m_writeEnd = std::chrono::steady_clock::now() + m_options.writeTime;
    if (m_options.disturbedByte == index) {
        m_disturbArmed = true;
    }
}

}  // namespace zev::sim
