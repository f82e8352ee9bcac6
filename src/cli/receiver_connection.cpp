/*
 * Picks the serial device for a receiver command and wraps one link session on it for the life of
 * a ReceiverConnection. Ctrl-C only bumps a process-wide counter, and a callback given to the
 * session reads it and raises the link's abort. Members are built in declaration order, so the
 * interrupt guard counts before begin() runs, and the destructor ends the session before the port
 * goes.
 */
#include "cli/receiver_connection.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#ifdef ZEV_QT_SERIAL_PORT
#include <QCoreApplication>
#endif
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>

#include "format/text.h"
#include "platform/user_settings.h"
#include "util/serial/device_name.h"

namespace zev::cli {

namespace {

// Atomic so the signal handler can bump it while the session reads it.
std::atomic<int> g_interrupts{0};

extern "C" void countInterrupt(int /*signal*/) {
    ++g_interrupts;
}

// The utility's store and the keys of its "Configuração da serial".
constexpr std::string_view kUtilityStore = "Norvath";
constexpr std::string_view kSerialPortKey = "Porta Serial";
constexpr std::string_view kDeviceKey = "Dispositivo";

// The device the utility's download and parameters windows would open, when a port is saved.
std::optional<std::string> savedDevice() {
    std::optional<std::string> port;
    if (const auto index = platform::readUserText(kUtilityStore, kSerialPortKey)) {
        // from_chars leaves the 0 in place when the text does not start with digits.
        int number = 0;  // what the utility takes for an unreadable index
        std::from_chars(index->data(), index->data() + index->size(), number);
        port = serial::portNameForIndex(number);
    }
    std::string device = serial::resolveDeviceName(
        port.value_or(""), platform::readUserText(kUtilityStore, kDeviceKey).value_or(""));
    // When no device resolves, this counts as nothing saved, so chooseDevice falls back to the
    // detected devices.
    if (device.empty()) {
        return std::nullopt;
    }
    return device;
}

}  // namespace

std::string receiverDevice(const std::string& given) {
    return chooseDevice(given, savedDevice(), serial::detectedDevices());
}

std::string chooseDevice(const std::string& given, const std::optional<std::string>& saved,
                         const std::vector<std::string>& detected) {
    // A --port of only whitespace counts as not given.
    if (!text::trimmed(given, text::kWhiteSpace).empty()) {
        return given;
    }
    if (saved) {
        return *saved;
    }
    // A detected device is taken only when it is the only one; two or more end in the error that
    // names them.
    if (detected.size() == 1) {
        return detected.front();
    }
    const std::string found =
        detected.empty() ? std::string("no serial device was found")
                         : fmt::format("serial devices found: {}", fmt::join(detected, ", "));
    throw CLI::ValidationError(fmt::format(
        "which serial port? None is saved by util's \"Configuração da serial\" and {}; pass "
        "--port DEVICE",
        found));
}

void ensureQtApplication() {
#ifdef ZEV_QT_SERIAL_PORT
    if (QCoreApplication::instance() == nullptr) {
        // Static, since QCoreApplication keeps argc and argv for its whole life; the application
        // is made once per process.
        static int argc = 1;
        static char name[] = "zev";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
#endif
}

InterruptGuard::InterruptGuard() : m_previous(std::signal(SIGINT, countInterrupt)) {
    // Presses made before this guard do not count.
    g_interrupts = 0;
}

InterruptGuard::~InterruptGuard() {
    std::signal(SIGINT, m_previous);
}

int InterruptGuard::count() {
    return g_interrupts;
}

void ConsoleReporter::showError(std::string_view message) {
    std::string line(message);
    // Both carriage returns and newlines become spaces, so each message is one line.
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    fmt::print(stderr, "zev {}: {}\n", m_command, line);
}

ReceiverConnection::ReceiverConnection(const std::string& device, std::string command)
    : m_port((ensureQtApplication(), serial::makeSystemPort())),
      m_reporter(std::move(command)),
      m_session(
          *m_port, link::clockTicks(),
          [this] {
              // The session calls this; once Ctrl-C has been pressed, it raises the link's abort.
              if (interrupted()) {
                  m_session.link().raiseAbort();
              }
          },
          m_reporter) {
    m_session.begin(serial::resolveDeviceName(device));
}

ReceiverConnection::~ReceiverConnection() {
    m_session.end();
}

}  // namespace zev::cli
