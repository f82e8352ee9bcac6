// The serial port as the receiver link and the firmware loader use it: open, close, one byte
// in and out, purge, and flow control switched while open. Everything runs on the caller's
// thread: received bytes wait in the port's buffer until the caller reads or waits for them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zev::serial {

enum class FlowControl { None, RtsCts };

// Line settings of one connection; data bits, parity and stop bits are always 8, none, 1, and
// the DTR and RTS lines are held inactive.
struct PortSettings {
    std::string device{};  // resolved device name (see device_name.h)
    std::uint32_t baudRate = 115200;
    FlowControl flowControl = FlowControl::None;
};

class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // Opens the device; on failure returns false and errorText() says why.
    virtual bool open(const PortSettings& settings) = 0;
    // Stops reception and releases the device; harmless when already closed.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Why the last open failed: the device, the system's reason and, for a permission the user
    // lacks, what to do. Empty once an open succeeded.
    virtual std::string errorText() const = 0;

    // True only when exactly one byte was handed to the device within the write timeout.
    virtual bool writeByte(std::uint8_t byte) = 0;
    // A waiting received byte, or nothing at once when none is waiting.
    virtual std::optional<std::uint8_t> readByte() = 0;
    // Blocks until a received byte is waiting or `timeout` has passed, so that pollers sleep
    // instead of spinning.
    virtual void waitForInput(std::chrono::milliseconds timeout) = 0;
    // Abandons pending transfers and empties both the transmit and the receive queue.
    virtual void purge() = 0;

    // Takes effect at once on an open port. A device that refuses the setting (a
    // pseudo-terminal has no modem lines) keeps the connection: the choice is still recorded.
    virtual void setFlowControl(FlowControl flow) = 0;
    virtual FlowControl flowControl() const = 0;
};

}  // namespace zev::serial
