// In-system programming of the "ZEV-1" microcontroller through the programming cable on a
// parallel port: bit-by-bit transfers on the data and status registers, the serial
// programming instructions (enable, chip erase, program memory write and read), programming
// with a bounded read-back poll, and verification.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "format/isp_protocol.h"
#include "platform/portio/port_io.h"
#include "util/firmware/update.h"

namespace zev::firmware {

inline constexpr std::string_view kTestingLpt1Status = "Testando LPT1:";
inline constexpr std::string_view kTestingLpt2Status = "Testando LPT2:";
inline constexpr std::string_view kNoTargetStatus = "Erro na conecção !!!";

// How long, and in how many reads at least, a written byte may take to read back before the
// write counts as failed; the target needs a few milliseconds.
inline constexpr std::chrono::milliseconds kWritePollBound{50};
inline constexpr int kWritePollReads = 16;

class IspProgrammer {
  public:
    IspProgrammer(platform::PortIo& port, UpdateHost& host);

    // Tries LPT1, then LPT2. `image` holds kZev1ImageSize bytes as programmed.
    Outcome program(std::span<const std::uint8_t> image);

  private:
    enum class Attempt { NotFound, Ended };
    using Instruction = isp::Instruction;

    Attempt attempt(std::uint16_t base, std::span<const std::uint8_t> image, Outcome& outcome);
    void writeData(std::uint8_t value);
    bool transferBit(bool bit);
    std::uint8_t transferByte(std::uint8_t byte);
    // The bytes received while the instruction's four bytes went out.
    Instruction send(const Instruction& instruction);
    std::uint8_t readProgramByte(std::uint16_t word, bool high);
    // Writes one byte and waits until it reads back; false when it never does.
    bool writeProgramByte(std::uint16_t word, bool high, std::uint8_t value);
    Outcome programAndVerify(std::span<const std::uint8_t> image);
    // Takes the image's bytes in programming order (per word the high byte, then the low
    // one); false from the step is a failed update. Progress runs from `firstPercent` over
    // half the bar; events go through after each word and the abort flag stops it.
    using ByteStep = std::function<bool(std::uint16_t word, bool high, std::uint8_t value)>;
    Outcome forEachByte(std::span<const std::uint8_t> image, int firstPercent,
                        const ByteStep& step);

    platform::PortIo& m_port;
    UpdateHost& m_host;
    std::uint16_t m_base = platform::kLpt1Base;
};

}  // namespace zev::firmware
