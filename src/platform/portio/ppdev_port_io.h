// The parallel ports of a Linux system through the ppdev driver.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/portio/port_io.h"

namespace zev::platform {

class PpdevPortIo : public PortIo {
  public:
    // `devices` maps a register base to the ppdev device that drives it.
    explicit PpdevPortIo(std::map<std::uint16_t, std::string> devices = {
                             {kLpt1Base, "/dev/parport0"}, {kLpt2Base, "/dev/parport1"}});
    ~PpdevPortIo() override;
    PpdevPortIo(const PpdevPortIo&) = delete;
    PpdevPortIo& operator=(const PpdevPortIo&) = delete;

    void PortOut(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t PortIn(std::uint16_t address) override;
    std::string errorText() const override;

  private:
    struct Device {
        std::string path;
        int fd = -1;          // open and claimed
        bool failed = false;  // opening or claiming failed: not tried again
    };
    // The claimed device whose register `address` is, with the register's offset; nullptr
    // when no device answers there.
    Device* deviceFor(std::uint16_t address, std::uint16_t& offset);

    std::map<std::uint16_t, Device> m_devices;
    std::vector<std::string> m_errors;  // one per device that failed, in the order tried
};

}  // namespace zev::platform
