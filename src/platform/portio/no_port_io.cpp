// Systems without a driver for direct port access: every port is absent, so the programmer
// finds no target and reports it.
#include "platform/portio/port_io.h"

namespace zev::platform {

namespace {

class NoPortIo : public PortIo {
  public:
    void PortOut(std::uint16_t /*address*/, std::uint8_t /*value*/) override {}
    std::uint8_t PortIn(std::uint16_t /*address*/) override { return kNoPortValue; }
    std::string errorText() const override {
        return "no direct parallel-port access on this system";
    }
};

}  // namespace

std::unique_ptr<PortIo> makeSystemPortIo() {
    return std::make_unique<NoPortIo>();
}

}  // namespace zev::platform
