// In-system programming of the "ZEV-1" microcontroller over the parallel-port cable, as both
// ends see it: the cable's lines on the port's registers and the serial programming
// instructions. Every instruction is four bytes, sent most significant bit first; the target
// shifts its answer out on MISO while the bytes go in.
//
//   programming enable   AC 53 00 00    the target echoes 53 during the third byte
//   chip erase           AC 80 00 00
//   write program byte   48|40 word-hi word-lo data     (48: high byte, 40: low byte)
//   read program byte    28|20 word-hi word-lo 00       the data during the fourth byte
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zev::isp {

// Data-register lines driven by the cable, and the status line the target answers on.
inline constexpr std::uint8_t kResetLine = 0x10;
inline constexpr std::uint8_t kMosiLine = 0x20;
inline constexpr std::uint8_t kClockLine = 0x40;
inline constexpr std::uint8_t kMisoLine = 0x40;

using Instruction = std::array<std::uint8_t, 4>;

inline constexpr Instruction kProgrammingEnable{0xAC, 0x53, 0x00, 0x00};
inline constexpr Instruction kChipErase{0xAC, 0x80, 0x00, 0x00};
inline constexpr std::size_t kEnableEchoByte = 2;  // where the enable's second byte comes back
inline constexpr std::size_t kAnswerByte = 3;      // where a read's data comes back

inline constexpr std::uint8_t kWriteHigh = 0x48;
inline constexpr std::uint8_t kWriteLow = 0x40;
inline constexpr std::uint8_t kReadHigh = 0x28;
inline constexpr std::uint8_t kReadLow = 0x20;

// Program memory: 4096 words, addressed by word.
inline constexpr unsigned kWords = 4096;

}  // namespace zev::isp
