/*
 * Maps parallel-port register addresses to Linux ppdev devices. deviceFor opens and claims a
 * device at the first access to its data or status register. A failure is recorded once and never
 * retried. PortOut and PortIn then issue the matching ioctl, and the destructor releases and
 * closes every claimed device.
 */
#include "platform/portio/ppdev_port_io.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zev::platform {

PpdevPortIo::PpdevPortIo(std::map<std::uint16_t, std::string> devices) {
    // Moves each path into a Device keyed by its base; nothing is opened here.
    for (auto& [base, path] : devices) {
        m_devices[base].path = std::move(path);
    }
}

PpdevPortIo::~PpdevPortIo() {
    for (auto& [base, device] : m_devices) {
        if (device.fd >= 0) {
            ::ioctl(device.fd, PPRELEASE);
            ::close(device.fd);
        }
    }
}

PpdevPortIo::Device* PpdevPortIo::deviceFor(std::uint16_t address, std::uint16_t& offset) {
    for (auto& [base, device] : m_devices) {
        // Only base + 0 and base + 1 belong to a device; any other address, even another register
        // of a known port, finds none.
        if (address != base + kDataRegister && address != base + kStatusRegister) {
            continue;
        }
        offset = static_cast<std::uint16_t>(address - base);
        if (device.fd < 0 && !device.failed) {
            device.fd = ::open(device.path.c_str(), O_RDWR | O_CLOEXEC);
            // A device that opens but cannot be claimed is closed again. errno is saved around
            // close so the message reports the claim failure, not close's result.
            if (device.fd >= 0 && ::ioctl(device.fd, PPCLAIM) != 0) {
                const int error = errno;
                ::close(device.fd);
                device.fd = -1;
                errno = error;
            }
            if (device.fd < 0) {
                device.failed = true;
                // Logged once per device, since failed stops every later attempt.
                m_errors.push_back(device.path + ": " + std::strerror(errno));
                return nullptr;
            }
        }
        return device.fd >= 0 ? &device : nullptr;
    }
    return nullptr;
}

std::string PpdevPortIo::errorText() const {
    std::string text;
    for (const std::string& error : m_errors) {
        // Joins the failures with "; " between them, so a single failure has no separator.
        text += (text.empty() ? "" : "; ") + error;
    }
    return text;
}

void PpdevPortIo::PortOut(std::uint16_t address, std::uint8_t value) {
    std::uint16_t offset = 0;
    Device* device = deviceFor(address, offset);
    // Only the data register is written by the cable; the status register is read-only.
    if (device != nullptr && offset == kDataRegister) {
        unsigned char data = value;
        ::ioctl(device->fd, PPWDATA, &data);
    }
}

std::uint8_t PpdevPortIo::PortIn(std::uint16_t address) {
    std::uint16_t offset = 0;
    Device* device = deviceFor(address, offset);
    if (device == nullptr) {
        return kNoPortValue;
    }
    unsigned char value = kNoPortValue;
    ::ioctl(device->fd, offset == kStatusRegister ? PPRSTATUS : PPRDATA, &value);
    return value;
}

std::unique_ptr<PortIo> makeSystemPortIo() {
    return std::make_unique<PpdevPortIo>();
}

}  // namespace zev::platform
