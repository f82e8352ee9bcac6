// A simulated receiver serving on its own thread for the life of the object, and the Qt
// application object that the system serial port wants in the test programs.
#pragma once

#include <QCoreApplication>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "sim/receiver/receiver.h"

namespace zev::test {

inline void ensureQtApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
}

// Receiver options for protocol tests: no pacing, so transfers run at pseudo-terminal speed.
inline sim::ReceiverOptions unpacedReceiver(sim::ReceiverOptions options = {}) {
    options.baudRate = 0;
    return options;
}

// `count` bytes of a recognisable pattern, as the content of a log file.
inline std::vector<std::uint8_t> patternFile(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

class RunningReceiver {
  public:
    explicit RunningReceiver(const sim::ReceiverOptions& options,
                             const std::vector<std::vector<std::uint8_t>>& files = {})
        : m_receiver(options) {
        for (const auto& file : files) {
            m_receiver.loadFile(file);
        }
        m_thread = std::thread([this] { m_receiver.serve(m_stop); });
    }
    ~RunningReceiver() { stop(); }
    RunningReceiver(const RunningReceiver&) = delete;
    RunningReceiver& operator=(const RunningReceiver&) = delete;

    // Ends serving; the memory and record may then be inspected.
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    sim::SimulatedReceiver* operator->() { return &m_receiver; }
    sim::SimulatedReceiver& operator*() { return m_receiver; }

  private:
    sim::SimulatedReceiver m_receiver;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace zev::test
