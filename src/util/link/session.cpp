/*
 * Builds the Session's Link on the port, tick source, event pump and reporter it is given.
 */
#include "util/link/session.h"

namespace zev::link {

Session::Session(serial::SerialPort& port, TickSource ticks, EventPump pumpEvents,
                 LinkReporter& reporter)
    : m_reporter(reporter), m_link(port, std::move(ticks), std::move(pumpEvents), reporter) {}

}  // namespace zev::link
