#include "cli/receiver_connection.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "format/text.h"
#include "util/serial/device_name.h"
#include "util/shell/settings.h"

namespace zev::cli {

namespace {

std::atomic<int> g_interrupts{0};

extern "C" void countInterrupt(int /*signal*/) {
    ++g_interrupts;
}

// The device the utility's download and parameters windows would open, when a port is saved.
std::optional<std::string> savedDevice() {
    const util::UtilSettings settings;
    const std::optional<std::string> port =
        settings.hasSerialPort() ? serial::portNameForIndex(settings.serialPort()) : std::nullopt;
    std::string device =
        serial::resolveDeviceName(port.value_or(""), settings.device().toStdString());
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
    if (!text::trimmed(given, text::kWhiteSpace).empty()) {
        return given;
    }
    if (saved) {
        return *saved;
    }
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
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "zev";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
}

InterruptGuard::InterruptGuard() : m_previous(std::signal(SIGINT, countInterrupt)) {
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
