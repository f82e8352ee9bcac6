// A pseudo-terminal in raw mode: the simulated receiver holds the master side, the utility
// opens the slave device like any serial port.
#pragma once

#include <string>

namespace zev::sim {

class PseudoTerminal {
  public:
    // Throws std::system_error when the system has no pseudo-terminal to give.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int masterFd() const { return m_master; }
    // The device the utility opens, e.g. /dev/pts/3.
    const std::string& devicePath() const { return m_devicePath; }

  private:
    int m_master = -1;
    // Kept open so that the master does not see a hang-up while the utility has the port
    // closed between two connections.
    int m_slave = -1;
    std::string m_devicePath;
};

}  // namespace zev::sim
