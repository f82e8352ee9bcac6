// The serial loader of the "ZEV-A" as both ends see it. Switched on, the receiver announces
// its loader with "ZEV-A"; the utility answers "x" and the loader "X". Each command is a
// lower-case letter with its arguments; the loader answers with the upper-case letter (a read
// sends the data byte first). Addresses are byte addresses, high byte first; a program word
// goes out high byte first and reads back low byte first (the memory is little-endian).
//
//   utility:  a hi lo    e    w hi lo    p    r         q
//   loader:   A          E    W          P    byte R    Q
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zev::loader {

inline constexpr std::string_view kAnnouncement = "ZEV-A";

enum class Command : std::uint8_t {
    Attention = 'x',  // sent once the announcement has been seen
    Address = 'a',    // address high byte, address low byte: sets the byte address
    Erase = 'e',      // erases the page at the address
    WriteWord = 'w',  // high byte, low byte: into the page buffer at the address, which moves on
    Program = 'p',    // writes the page buffer into the page at the address
    Read = 'r',       // the byte at the address, which moves on
    Quit = 'q',       // ends the loader
};

inline constexpr std::uint8_t letterByte(Command command) {
    return static_cast<std::uint8_t>(command);
}
inline constexpr std::uint8_t replyTo(Command command) {
    return static_cast<std::uint8_t>(letterByte(command) - 'a' + 'A');
}

// Program memory the loader writes: 120 pages of 64 words.
inline constexpr std::size_t kPageSize = 128;
inline constexpr std::size_t kPages = 120;
inline constexpr std::size_t kMemorySize = kPages * kPageSize;
inline constexpr std::uint8_t kErasedByte = 0xFF;

}  // namespace zev::loader
