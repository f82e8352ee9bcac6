// What the receiver commands share: the Qt application that the system serial port needs,
// Ctrl-C counted instead of ending the process, the link's messages on the terminal, and one
// connection to the receiver for the life of an object, ended with K as the windows end theirs.
#pragma once

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/link/link.h"
#include "util/link/session.h"
#include "util/serial/serial_port.h"

namespace zev::cli {

// The system serial port runs on Qt's event machinery: one application object per process.
void ensureQtApplication();

// The serial device a receiver command opens: `given` (--port) when it is not blank, else the
// port the utility's "Configuração da serial" saved, else the only serial device present.
// Throws CLI::ValidationError (a usage error) naming the devices found when none of these
// decides.
std::string receiverDevice(const std::string& given);

// The same rule on what is saved (nothing when the utility saved no port) and what the system
// reports.
std::string chooseDevice(const std::string& given, const std::optional<std::string>& saved,
                         const std::vector<std::string>& detected);

// What the --port option says of that rule, for every receiver command's help.
inline constexpr const char* kPortHelp =
    "Serial device of the receiver: Com1 to Com4 or a device path such as /dev/ttyUSB0 "
    "(default: the port saved by util's \"Configuração da serial\", else the only serial "
    "device present)";

// Counts Ctrl-C for the life of the object; the previous handler comes back after it.
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // Ctrl-C presses since the guard was made.
    static int count();

  private:
    using Handler = void (*)(int);
    Handler m_previous;
};

// The link's messages on stderr, one line each, after the command's name ("zev list: ...").
class ConsoleReporter final : public link::LinkReporter {
  public:
    explicit ConsoleReporter(std::string command) : m_command(std::move(command)) {}
    void showError(std::string_view message) override;

  private:
    std::string m_command;
};

// The system port on `device` and a receiver session on it. Ctrl-C ends the connection as the
// window's "Sair" does; the connection ends with K when the object goes.
class ReceiverConnection {
  public:
    ReceiverConnection(const std::string& device, std::string command);
    ~ReceiverConnection();
    ReceiverConnection(const ReceiverConnection&) = delete;
    ReceiverConnection& operator=(const ReceiverConnection&) = delete;

    link::Session& session() { return m_session; }
    link::Link& link() { return m_session.link(); }
    bool interrupted() const { return InterruptGuard::count() > 0; }
    // Why the port would not open; empty when it opened.
    std::string portError() const { return m_port->errorText(); }

  private:
    std::unique_ptr<serial::SerialPort> m_port;
    ConsoleReporter m_reporter;
    InterruptGuard m_interrupts;
    link::Session m_session;
};

}  // namespace zev::cli
