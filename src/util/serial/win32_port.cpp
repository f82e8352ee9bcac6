// The system port on the Win32 communications API, for the programs built without Qt. The
// device driver's receive queue is the port's queue: reads take what it holds without waiting
// (the read timeouts say "return at once"), and a write waits at most the write timeout for its
// byte to leave, so that RTS/CTS can hold it back without hanging the link.
#include <windows.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/path_text.h"
#include "util/serial/device_name.h"

namespace zev::serial {

namespace {

// Longest time one byte may take to leave (RTS/CTS can hold it back).
constexpr DWORD kWriteTimeoutMs = 1000;
// How often waitForInput looks at the driver's queue: well under one 100 ms link tick.
constexpr auto kInputPollInterval = std::chrono::milliseconds(1);

// "COM3" and "Com3" open as \\.\COM3, which also reaches ports past COM9; a name that already
// is a device path stays as it is.
std::wstring devicePath(const std::string& device) {
    const std::wstring name = platform::pathFromText(device).wstring();
    return name.starts_with(L"\\\\") ? name : L"\\\\.\\" + name;
}

std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
        message.pop_back();
    }
    if (message.empty()) {
        return "erro " + std::to_string(error);
    }
    return std::filesystem::path(message).string();
}

void applyFlowControl(DCB& dcb, FlowControl flow) {
    const bool handshake = flow == FlowControl::RtsCts;
    dcb.fOutxCtsFlow = handshake ? TRUE : FALSE;
    dcb.fRtsControl = handshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
}

class Win32Port final : public SerialPort {
  public:
    ~Win32Port() override { close(); }

    bool open(const PortSettings& settings) override {
        close();
        HANDLE handle =
            CreateFileW(devicePath(settings.device).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            m_errorText = settings.device + ": " + systemMessage(GetLastError());
            return false;
        }
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        if (!GetCommState(handle, &dcb)) {
            m_errorText = settings.device + ": " + systemMessage(GetLastError());
            CloseHandle(handle);
            return false;
        }
        dcb.BaudRate = settings.baudRate;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        applyFlowControl(dcb, settings.flowControl);
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;  // with both totals 0: return at once
        timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
        if (!SetCommState(handle, &dcb) || !SetCommTimeouts(handle, &timeouts)) {
            m_errorText = settings.device + ": " + systemMessage(GetLastError());
            CloseHandle(handle);
            return false;
        }
        m_handle = handle;
        m_flow = settings.flowControl;
        m_errorText.clear();
        m_pending = {};
        purge();
        return true;
    }

    void close() override {
        if (m_handle != INVALID_HANDLE_VALUE) {
            CloseHandle(m_handle);
            m_handle = INVALID_HANDLE_VALUE;
        }
        m_pending = {};
    }

    bool isOpen() const override { return m_handle != INVALID_HANDLE_VALUE; }

    std::string errorText() const override { return m_errorText; }

    bool writeByte(std::uint8_t byte) override {
        DWORD written = 0;
        if (!isOpen() || !WriteFile(m_handle, &byte, 1, &written, nullptr) || written != 1) {
            // The byte did not leave: drop it, so a retry cannot send it twice.
            if (isOpen()) {
                PurgeComm(m_handle, PURGE_TXABORT | PURGE_TXCLEAR);
            }
            return false;
        }
        return true;
    }

    std::optional<std::uint8_t> readByte() override {
        if (m_pending.next == m_pending.end && !fetch()) {
            return std::nullopt;
        }
        return m_pending.bytes[m_pending.next++];
    }

    void waitForInput(std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_pending.next == m_pending.end && !fetch() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kInputPollInterval);
        }
    }

    // Every write waits until the driver took its byte, so there is nothing to abandon on the
    // way out; clearing the driver's output as well could drop bytes already sent.
    void purge() override {
        m_pending = {};
        if (isOpen()) {
            PurgeComm(m_handle, PURGE_RXABORT | PURGE_RXCLEAR);
        }
    }

    // A driver that refuses the handshake (Wine on a pseudo-terminal) keeps the connection.
    void setFlowControl(FlowControl flow) override {
        m_flow = flow;
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        if (isOpen() && GetCommState(m_handle, &dcb)) {
            applyFlowControl(dcb, flow);
            SetCommState(m_handle, &dcb);
        }
    }

    FlowControl flowControl() const override { return m_flow; }

  private:
    // Takes what the driver has received without waiting; false when nothing was waiting.
    bool fetch() {
        DWORD received = 0;
        if (!isOpen() ||
            !ReadFile(m_handle, m_pending.bytes.data(), static_cast<DWORD>(m_pending.bytes.size()),
                      &received, nullptr)) {
            return false;
        }
        m_pending.next = 0;
        m_pending.end = received;
        return received > 0;
    }

    // Bytes taken from the driver and not yet read, in order.
    struct Pending {
        std::array<std::uint8_t, 4096> bytes{};
        std::size_t next = 0;
        std::size_t end = 0;
    };

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    FlowControl m_flow = FlowControl::None;
    std::string m_errorText;
    Pending m_pending;
};

}  // namespace

// COM1 to COM255 that the system lists as serial ports.
std::vector<std::string> detectedDevices() {
    std::vector<std::string> devices;
    std::array<wchar_t, 512> target{};
    for (int number = 1; number <= 255; ++number) {
        const std::wstring name = L"COM" + std::to_wstring(number);
        if (QueryDosDeviceW(name.c_str(), target.data(), static_cast<DWORD>(target.size())) != 0) {
            devices.push_back("COM" + std::to_string(number));
        }
    }
    return devices;
}

std::unique_ptr<SerialPort> makeSystemPort() {
    return std::make_unique<Win32Port>();
}

}  // namespace zev::serial
