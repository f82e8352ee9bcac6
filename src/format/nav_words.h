// Broadcast ephemeris as carried by log block 22: words 3..10 of subframes 1, 2 and 3 of the
// GPS navigation message (IS-GPS-200, 20.3.3.3 and 20.3.3.4), without parity.
// One table of fields serves both directions: the RINEX writer decodes, the synthesizer encodes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zev::nav {

inline constexpr std::size_t kWordCount = 24;
inline constexpr std::size_t kGroupBytes = 3;  // one word's 24 data bits, most significant first

// Words 3..10 of subframes 1, 2, 3: each a 30-bit word, data bits 1..24 in bits 29..6,
// parity bits 0.
using Words = std::array<std::uint32_t, kWordCount>;

// Broadcast ephemeris in RINEX 2 units: s, s/s, s/s^2, m, rad, rad/s, m^0.5; whole numbers as int.
struct Ephemeris {
    int week10 = 0;
    int uraIndex = 0;
    int health = 0;
    int iodc = 0;
    int iode = 0;
    double tgd = 0, toc = 0, af0 = 0, af1 = 0, af2 = 0;
    double crs = 0, deltaN = 0, m0 = 0, cuc = 0, e = 0, cus = 0, sqrtA = 0, toe = 0;
    double cic = 0, omega0 = 0, cis = 0, i0 = 0, crc = 0, omega = 0, omegaDot = 0, idot = 0;
};

// Rebuilds the words from the block's 72 group bytes (3 per word, MSB first):
// W = b0 << 22 | b1 << 14 | b2 << 6. Bytes past the 72nd are ignored; fewer throw le::RangeError.
Words wordsFromGroups(std::span<const std::uint8_t> groups);
std::array<std::uint8_t, kGroupBytes * kWordCount> groupsFromWords(const Words& words);

// Each parameter from its own bits only. week10 is the raw 10-bit broadcast week; IODE is the
// subframe 3 copy. Angles are semicircles times pi at full precision (gps::kPi).
Ephemeris decode(const Words& words);

// Rounds each parameter to its field's scale factor and packs it. IODE is written to both
// subframes 2 and 3. Throws std::out_of_range naming the parameter when a value (after rounding)
// does not fit its field or is not finite.
Words encode(const Ephemeris& eph);

}  // namespace zev::nav
