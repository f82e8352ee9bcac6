#include "cli/receiver_connection.h"

#include <fmt/core.h>

#ifdef ZEV_QT_SERIAL_PORT
#include <QCoreApplication>
#endif
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "util/serial/device_name.h"

namespace zev::cli {

namespace {

std::atomic<int> g_interrupts{0};

extern "C" void countInterrupt(int /*signal*/) {
    ++g_interrupts;
}

}  // namespace

void ensureQtApplication() {
#ifdef ZEV_QT_SERIAL_PORT
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "zev";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
#endif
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
