/*
 * Opens a pseudo-terminal pair in the usual POSIX order: master, grant and unlock, the slave's
 * name, then the slave. It then puts the slave in raw mode and makes the master non-blocking. Each
 * failing step throws std::system_error with errno, after closing whatever descriptors were
 * already open.
 */
#include "sim/receiver/pseudo_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace zev::sim {

namespace {

[[noreturn]] void fail(const char* what) {
    // errno must still hold the value of the call that failed, so fail() is called right after
    // that call.
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) {
        fail("posix_openpt");
    }
    try {
        if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            fail("grantpt/unlockpt");
        }
        const char* name = ptsname(m_master);
        if (name == nullptr) {
            fail("ptsname");
        }
        m_devicePath = name;
        m_slave = ::open(name, O_RDWR | O_NOCTTY);
        if (m_slave < 0) {
            fail("open pseudo-terminal slave");
        }
        termios settings{};
        if (tcgetattr(m_slave, &settings) != 0) {
            fail("tcgetattr");
        }
        // Raw mode turns off echo, line editing and byte translation, so binary frames pass
        // unchanged.
        cfmakeraw(&settings);
        if (tcsetattr(m_slave, TCSANOW, &settings) != 0) {
            fail("tcsetattr");
        }
        const int flags = fcntl(m_master, F_GETFL);
        // Non-blocking, so the receiver's read and write loops come back and can look at their
        // stop flag instead of hanging.
        if (flags < 0 || fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
            fail("fcntl O_NONBLOCK");
        }
    } catch (...) {
        if (m_slave >= 0) {
            ::close(m_slave);
        }
        ::close(m_master);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    ::close(m_slave);
    ::close(m_master);
}

}  // namespace zev::sim
