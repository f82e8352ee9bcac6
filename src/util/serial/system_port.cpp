// The system port on QSerialPort. QSerialPort keeps its own receive buffer, filled by the
// event loop's notifier when the caller pumps events and by an explicit non-blocking fetch
// otherwise, so the port works in the windows, in the command-line tool and in tests alike.
#include <QSerialPort>
#include <QSerialPortInfo>

#include <thread>

#include "util/serial/device_name.h"

#ifdef Q_OS_LINUX
#include <unistd.h>

#include <cerrno>
#endif

namespace zev::serial {

namespace {

// Longest time one byte may take to leave (RTS/CTS can hold it back).
constexpr int kWriteTimeoutMs = 1000;

// Why `port` would not open `device`, with what the user can do about a refused permission.
std::string openFailureText(const std::string& device, const QSerialPort& port) {
    std::string text = device + ": " + port.errorString().toStdString();
#ifdef Q_OS_LINUX
    // Qt reports a device locked by another program as a permission error too; only a device
    // the user may not open needs the group. Serial devices belong to dialout on Debian.
    if (port.error() == QSerialPort::PermissionError &&
        ::access(device.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        text +=
            " (sem permissão: o usuário precisa pertencer ao grupo dialout; "
            "sudo usermod -aG dialout $USER e entrar de novo na sessão)";
    }
#endif
    return text;
}

QSerialPort::FlowControl toQt(FlowControl flow) {
    return flow == FlowControl::RtsCts ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl;
}

class SystemPort final : public SerialPort {
  public:
    bool open(const PortSettings& settings) override {
        close();
        m_port.setPortName(QString::fromStdString(settings.device));
        m_port.setBaudRate(static_cast<qint32>(settings.baudRate));
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(toQt(settings.flowControl));
        m_flow = settings.flowControl;
        if (!m_port.open(QIODevice::ReadWrite)) {
            m_errorText = openFailureText(settings.device, m_port);
            return false;
        }
        m_errorText.clear();
        // Modem lines held inactive; a pseudo-terminal has none and refuses, which is harmless.
        if (m_flow == FlowControl::None) {
            releaseRequestToSend();
        }
        m_port.setDataTerminalReady(false);
        m_port.clearError();
        return true;
    }

    void close() override {
        if (m_port.isOpen()) {
            m_port.close();
        }
    }

    bool isOpen() const override { return m_port.isOpen(); }

    std::string errorText() const override { return m_errorText; }

    bool writeByte(std::uint8_t byte) override {
        const char c = static_cast<char>(byte);
        if (!m_port.isOpen() || m_port.write(&c, 1) != 1) {
            return false;
        }
        if (!m_port.waitForBytesWritten(kWriteTimeoutMs)) {
            // The byte did not leave: drop it, so a retry cannot send it twice.
            m_port.clear(QSerialPort::Output);
            m_port.clearError();
            return false;
        }
        return true;
    }

    std::optional<std::uint8_t> readByte() override {
        if (!m_port.isOpen()) {
            return std::nullopt;
        }
        if (m_port.bytesAvailable() == 0) {
            fetch(0);
        }
        char c = 0;
        if (!m_port.getChar(&c)) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(c);
    }

    void waitForInput(std::chrono::milliseconds timeout) override {
        if (m_port.bytesAvailable() > 0) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (m_port.isOpen()) {
            fetch(static_cast<int>(timeout.count()));
        }
        // A closed or failed device answers at once; wait anyway, so that pollers never spin.
        if (m_port.bytesAvailable() == 0) {
            std::this_thread::sleep_until(deadline);
        }
    }

    // The transmit queue is always empty here: every write waits until the device took the
    // byte (and drops it when it did not). Flushing the device's output as well would, on a
    // pseudo-terminal, throw away bytes already sent that the other end has not read yet,
    // such as the acknowledgement of the previous frame.
    void purge() override {
        if (m_port.isOpen()) {
            m_port.clear(QSerialPort::Input);
            m_port.clearError();
        }
    }

    void setFlowControl(FlowControl flow) override {
        m_flow = flow;
        if (!m_port.setFlowControl(toQt(flow))) {
            m_port.clearError();
        }
        // Back to no handshake, RTS is ours to hold inactive again; with RTS/CTS the driver
        // drives it.
        if (flow == FlowControl::None && m_port.isOpen()) {
            releaseRequestToSend();
        }
    }

    FlowControl flowControl() const override { return m_flow; }

  private:
    // RTS inactive; a pseudo-terminal has no modem lines and refuses, which is harmless.
    void releaseRequestToSend() {
        if (!m_port.setRequestToSend(false)) {
            m_port.clearError();
        }
    }

    // Moves what the device has received into the buffer, waiting up to `timeoutMs`.
    void fetch(int timeoutMs) {
        if (!m_port.waitForReadyRead(timeoutMs)) {
            m_port.clearError();  // a timeout is not a port failure
        }
    }

    QSerialPort m_port;
    FlowControl m_flow = FlowControl::None;
    std::string m_errorText;
};

}  // namespace

std::vector<std::string> detectedDevices() {
    std::vector<std::string> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        devices.push_back(info.systemLocation().toStdString());
    }
    return devices;
}

std::unique_ptr<SerialPort> makeSystemPort() {
    return std::make_unique<SystemPort>();
}

}  // namespace zev::serial
