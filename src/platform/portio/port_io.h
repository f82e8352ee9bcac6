// Raw access to the PC parallel port's registers for the in-system programming cable: the two
// operations of the outside port library, `PortOut` and `PortIn`, behind an interface so that
// the programmer runs unchanged on the system's port and on a simulated target.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zev::platform {

// Register bases of the two parallel ports the programmer tries, and their names.
inline constexpr std::uint16_t kLpt1Base = 0x378;
inline constexpr std::uint16_t kLpt2Base = 0x278;
// Offsets of the registers from a port's base.
inline constexpr std::uint16_t kDataRegister = 0;
inline constexpr std::uint16_t kStatusRegister = 1;
// What an address reads where no port answers (an open bus).
inline constexpr std::uint8_t kNoPortValue = 0xFF;

class PortIo {
  public:
    virtual ~PortIo() = default;

    // Writes `value` to the I/O port `address`; ignored where no port is.
    virtual void PortOut(std::uint16_t address, std::uint8_t value) = 0;
    // The byte read from the I/O port `address`; kNoPortValue where no port is.
    virtual std::uint8_t PortIn(std::uint16_t address) = 0;
    // Why the ports that were asked for could not be reached, each with its own reason;
    // empty when every one could.
    virtual std::string errorText() const { return {}; }
};

// The system's parallel ports: on Windows through the outside library io.dll; on Linux
// through ppdev (/dev/parport0 for the base 0x378, /dev/parport1 for 0x278), each claimed at
// its first access and released with the object. Elsewhere, or when the library or device
// is missing, no port answers and errorText() says why.
std::unique_ptr<PortIo> makeSystemPortIo();

}  // namespace zev::platform
