// The system port over a pseudo-terminal: the test holds the master side and plays the device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "sim/receiver/pseudo_terminal.h"
#include "sim/receiver/running_receiver.h"
#include "util/serial/device_name.h"

namespace zev::serial {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Each test owns a fresh pseudo-terminal. The port opens its device side, and the test reads and
// writes the master descriptor.
class SystemPortTest : public ::testing::Test {
  protected:
    SystemPortTest() {
        // The constructor body runs after the members are built, so makeSystemPort has already run
        // by now and only open follows this call.
        test::ensureQtApplication();
        EXPECT_TRUE(port->open({.device = terminal.devicePath()})) << port->errorText();
    }

    // What the port sent, as the device received it.
    Bytes deviceReceived(std::size_t count) {
        // Collects bytes from the master until count arrive or a poll waits a full second with
        // nothing. It may therefore return fewer bytes, which the comparisons then show.
        Bytes bytes;
        while (bytes.size() < count) {
            pollfd input{.fd = terminal.masterFd(), .events = POLLIN, .revents = 0};
            if (::poll(&input, 1, 1000) <= 0) {
                break;
            }
            std::uint8_t buffer[256];
            const ssize_t n = ::read(terminal.masterFd(), buffer, sizeof buffer);
            if (n > 0) {
                bytes.insert(bytes.end(), buffer, buffer + n);
            }
        }
        return bytes;
    }

    void deviceSends(const Bytes& bytes) {
        // Writes the whole buffer in one call. Any short write fails the test.
        ASSERT_EQ(::write(terminal.masterFd(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Waits until `count` bytes the device sent wait in the terminal's input queue, seen
    // through a second descriptor of the port's device (which reads nothing from it).
    bool waitUntilQueuedAtThePort(int count) {
        // Opened non-blocking and with O_NOCTTY, so it neither waits nor becomes a controlling
        // terminal. FIONREAD counts the queued bytes without taking them. The loop ends when count
        // is reached, after two seconds, or when ioctl fails.
        const int observer =
            ::open(terminal.devicePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (observer < 0) {
            return false;
        }
        int queued = 0;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (::ioctl(observer, FIONREAD, &queued) == 0 && queued < count &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ::close(observer);
        return queued >= count;
    }

    // Reads what is waiting, waiting for input between bytes, until `count` or a quiet spell.
    Bytes readAll(std::size_t count) {
        // Stops at count or after two seconds in all, waiting up to 5 ms for input between empty
        // reads.
        Bytes bytes;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (const auto byte = port->readByte()) {
                bytes.push_back(*byte);
            } else {
                port->waitForInput(5ms);
            }
        }
        return bytes;
    }

    // Declared before the port, so the terminal is built first and destroyed after it.
    sim::PseudoTerminal terminal;
    std::unique_ptr<SerialPort> port = makeSystemPort();
};

TEST_F(SystemPortTest, BytesGoBothWaysInOrderWithoutLossOrRepeat) {
    ASSERT_TRUE(port->isOpen());
    // Includes 0x11 and 0x13, the software flow-control values. Their arrival shows the port
    // passes them as data.
    const Bytes sent{0xFF, 0x43, 0x2C, 0x01, 0x00, 0xFA, 0x11, 0x13};  // incl. XON/XOFF values
    for (const std::uint8_t byte : sent) {
        EXPECT_TRUE(port->writeByte(byte));
    }
    EXPECT_EQ(deviceReceived(sent.size()), sent);

    Bytes block(530);
    for (std::size_t i = 0; i < block.size(); ++i) {
        // A repeating pattern: for example, i = 20 gives 260, which becomes 4. The 530 bytes are
        // more than the 256-byte read buffer used on the master side.
        block[i] = static_cast<std::uint8_t>(i * 13);
    }
    deviceSends(block);
    EXPECT_EQ(readAll(block.size()), block);
    // Nothing more follows, so no byte was delivered twice.
    EXPECT_EQ(port->readByte(), std::nullopt);
}

TEST_F(SystemPortTest, WaitForInputReturnsWhenAByteArrives) {
    // The byte arrives after 50 ms. Returning in under one second shows waitForInput woke on input
    // rather than running out its three seconds.
    std::thread device([this] {
        std::this_thread::sleep_for(50ms);
        deviceSends({0x42});
    });
    const auto started = std::chrono::steady_clock::now();
    port->waitForInput(3s);
    const auto waited = std::chrono::steady_clock::now() - started;
    device.join();
    EXPECT_LT(waited, 1s);
    EXPECT_EQ(port->readByte(), 0x42);
}

TEST_F(SystemPortTest, PurgeEmptiesTheReceiveQueue) {
    deviceSends({1, 2, 3});
    // Waits until the bytes have really reached the port. Otherwise purge could run before they
    // arrive, and the empty read would prove nothing.
    ASSERT_TRUE(waitUntilQueuedAtThePort(3));
    port->purge();
    EXPECT_EQ(port->readByte(), std::nullopt);
    // After purge the port still receives new input.
    deviceSends({4});
    EXPECT_EQ(readAll(1), Bytes{4});
}

TEST_F(SystemPortTest, FlowControlSwitchesWhileOpenEvenOnAPseudoTerminal) {
    // RTS/CTS is accepted on a pseudo-terminal. The port stays open and writes still get through.
    port->setFlowControl(FlowControl::RtsCts);
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(port->flowControl(), FlowControl::RtsCts);
    EXPECT_TRUE(port->writeByte(0x4A));
    EXPECT_EQ(deviceReceived(1), Bytes{0x4A});
    port->setFlowControl(FlowControl::None);
    EXPECT_EQ(port->flowControl(), FlowControl::None);
}

TEST_F(SystemPortTest, CloseIsHarmlessTwiceAndTheDeviceReopens) {
    port->close();
    EXPECT_FALSE(port->isOpen());
    port->close();
    EXPECT_FALSE(port->writeByte(1));
    EXPECT_EQ(port->readByte(), std::nullopt);
    // A poller on a closed port still waits rather than spinning.
    const auto started = std::chrono::steady_clock::now();
    // On a closed port the wait still lasts its full 50 ms instead of returning at once.
    port->waitForInput(50ms);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
    // The same device opens again after close.
    ASSERT_TRUE(port->open({.device = terminal.devicePath()})) << port->errorText();
    EXPECT_TRUE(port->writeByte(7));
    EXPECT_EQ(deviceReceived(1), Bytes{7});
}

TEST(SystemPort, MissingDeviceFailsToOpenWithItsName) {
    test::ensureQtApplication();
    auto port = makeSystemPort();
    EXPECT_FALSE(port->open({.device = "/nonexistent/ttyZEV"}));
    EXPECT_FALSE(port->isOpen());
    // The error text names the device path.
    EXPECT_NE(port->errorText().find("/nonexistent/ttyZEV"), std::string::npos);
}

}  // namespace
}  // namespace zev::serial
