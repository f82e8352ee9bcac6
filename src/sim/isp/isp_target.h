// A simulated "ZEV-1" microcontroller on the programming cable, seen through the parallel
// port's registers: its serial programming interface is clocked by the data-register writes
// (reset on bit 4, MOSI on bit 5, SCK on bit 6) and answers on status bit 6 (MISO). It knows
// programming enable, chip erase, and program memory writes and reads. A write keeps the
// memory busy for a time measured by the clock, as flash does: the cell reads the busy value
// meanwhile and a write arriving then is lost. The target can be told to fall into step only
// after some attempts, to let a programmed cell flip, or never to finish a write.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/isp_protocol.h"
#include "platform/portio/port_io.h"

namespace zev::sim {

struct IspTargetOptions {
    std::uint16_t base = platform::kLpt1Base;  // the port the cable is on
    // The programming enable is answered on this attempt: after each reset pulse the target
    // misses the first (answersOnAttempt - 1) clock pulses, and each extra pulse of the
    // programmer brings it one bit closer to step.
    unsigned answersOnAttempt = 1;
    // How long the memory stays busy after each program memory write; such flash takes 0.2
    // to 4 ms.
    std::chrono::microseconds writeTime{50};
    bool neverFinishWrites = false;
    // A flash byte (image order) one bit of which flips when the next cell is written.
    std::optional<std::size_t> disturbedByte{};
};

class IspTarget : public platform::PortIo {
  public:
    static constexpr std::size_t kFlashSize = 8192;  // 4096 program words
    // What a read of a cell gives while its write is going on.
    static constexpr std::uint8_t kBusyValue = 0x7F;

    explicit IspTarget(IspTargetOptions options = {});

    void PortOut(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t PortIn(std::uint16_t address) override;

    // The program memory in image order: per word the high byte, then the low byte. It starts
    // with an older firmware in it.
    const std::vector<std::uint8_t>& flash() const { return m_flash; }
    // Every instruction the target took in, as it framed them.
    const std::vector<isp::Instruction>& instructions() const { return m_instructions; }
    unsigned clockPulses() const { return m_clockPulses; }
    unsigned resetPulses() const { return m_resetPulses; }
    unsigned chipErases() const { return m_chipErases; }
    // Program memory writes that came while an earlier one was still going on.
    unsigned lostWrites() const { return m_lostWrites; }

  private:
    void resetInterface();
    void clockRising(bool mosi);
    void clockFalling();
    // The byte shifted out during the next byte of the instruction being framed.
    std::uint8_t nextAnswer();
    void execute(const isp::Instruction& instruction);
    bool writing() const;
    std::uint8_t readCell(std::size_t index) const;
    void writeCell(std::size_t index, std::uint8_t value);

    IspTargetOptions m_options;
    std::vector<std::uint8_t> m_flash;
    std::uint8_t m_data = 0;  // last value written to the data register

    bool m_enabled = false;
    unsigned m_pulsesToMiss = 0;
    bool m_pulseMissed = false;
    isp::Instruction m_frame{};
    std::size_t m_byteIndex = 0;
    unsigned m_bitIndex = 0;
    std::uint8_t m_shiftIn = 0;
    std::uint8_t m_shiftOut = 0;

    std::optional<std::size_t> m_busyCell;
    std::chrono::steady_clock::time_point m_writeEnd{};
    bool m_disturbArmed = false;

    std::vector<isp::Instruction> m_instructions;
    unsigned m_clockPulses = 0;
    unsigned m_resetPulses = 0;
    unsigned m_chipErases = 0;
    unsigned m_lostWrites = 0;
};

}  // namespace zev::sim
