// The "ZEV-A" serial loader as the simulated receiver plays it: the announcement (optionally
// garbled by line noise), the session opened by the attention byte, the page commands on a
// 15 360-byte program memory, and faults on request: a wrong reply to one command, or a cell
// that programs with one bit flipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "format/loader_protocol.h"

namespace zev::sim {

struct LoaderOptions {
    // Written whenever the utility quits the loader: the memory in the image files' order
    // (per program word the high byte, then the low byte).
    std::filesystem::path flashFile{};
    // So many announcements from the start carry a noise byte between their characters.
    unsigned noisyAnnouncements = 0;
    // The command with this number (the attention byte is 1) gets a wrong reply; 0 for none.
    unsigned wrongReplyAt = 0;
    // A memory byte (byte address) that programs with its lowest bit flipped.
    std::optional<std::size_t> corruptedByte{};
};

class SimulatedLoader {
  public:
    explicit SimulatedLoader(LoaderOptions options);

    // The bytes of the next announcement.
    std::vector<std::uint8_t> announcement();
    // Takes one received byte; returns the loader's reply, if any.
    std::vector<std::uint8_t> receive(std::uint8_t byte);

    // Between the attention byte and quit (or end()).
    bool inSession() const { return m_inSession; }
    // The receiver was switched off: back to announcing, a half-received command dropped.
    void end();
    // True once after each quit.
    bool takeQuit() { return std::exchange(m_quit, false); }

    // The program memory by byte address, and in the image files' order.
    const std::vector<std::uint8_t>& memory() const { return m_memory; }
    std::vector<std::uint8_t> imageOrder() const;
    // Writes imageOrder() to the flash file, if one is set; throws std::runtime_error when
    // it cannot.
    void saveFlash() const;

  private:
    std::vector<std::uint8_t> execute();
    std::size_t argumentCount(std::uint8_t letter) const;
    bool pageInMemory() const { return m_address < m_memory.size(); }

    LoaderOptions m_options;
    std::vector<std::uint8_t> m_memory;
    std::vector<std::uint8_t> m_pageBuffer;
    std::size_t m_address = 0;
    std::vector<std::uint8_t> m_command;  // letter and the arguments so far
    unsigned m_announcements = 0;
    unsigned m_commands = 0;
    bool m_inSession = false;
    bool m_quit = false;
};

}  // namespace zev::sim
