// One connection to the receiver as a window or a command holds it: the link opened by the
// status exchange, operations repeated until they are done or the connection is aborted, and
// K at the end. The listing, the download, the erase, the windows and the command-line tool
// all run their exchanges through one Session.
#pragma once

#include <functional>
#include <string>
#include <type_traits>

#include "util/link/link.h"

namespace zev::link {

// How often an operation is tried.
struct Retries {
    unsigned attempts = 0;                    // 0: until done or aborted
    std::function<void()> onFailedAttempt{};  // before each repeat
};

class Session {
  public:
    Session(serial::SerialPort& port, TickSource ticks, EventPump pumpEvents,
            LinkReporter& reporter);

    Link& link() { return m_link; }
    const Link& link() const { return m_link; }
    LinkReporter& reporter() { return m_reporter; }
    bool aborted() const { return m_link.aborted(); }

    // A window was shown or a command started: the next connection goes to `device`.
    void begin(std::string device) { m_link.beginConnection(std::move(device)); }
    // The status exchange, repeated until the connection may proceed; false once aborted.
    bool connect() {
        return untilDone([this] { return m_link.RequestStatus(); });
    }
    // Runs `operation` (returning bool or std::optional) until it succeeds, the connection is
    // aborted or `retries` run out; its last result, false or nothing once aborted.
    template <typename Operation>
    std::invoke_result_t<Operation&> untilDone(Operation operation, const Retries& retries = {});
    // Ends the connection with K: sent through the command frame while the receiver answers,
    // through the bounded hang-up after an abort; then the port is closed.
    void end() { m_link.endConnection(true); }

  private:
    LinkReporter& m_reporter;
    Link m_link;
};

template <typename Operation>
std::invoke_result_t<Operation&> Session::untilDone(Operation operation, const Retries& retries) {
    for (unsigned attempt = 1;; ++attempt) {
        if (m_link.aborted()) {
            return {};
        }
        auto result = operation();
        if (result || m_link.aborted() || attempt == retries.attempts) {
            return result;
        }
        if (retries.onFailedAttempt) {
            retries.onFailedAttempt();
        }
    }
}

}  // namespace zev::link
