/*
 * Converts between the 24 packed navigation words of block 22 and an Ephemeris, driven by the
 * single table kFields, which gives each parameter's bit positions, signedness, scale and
 * destination member. decode reads each field's raw bits, sign-extends them and applies the scale.
 * encode rounds each value to its field's units, checks its range and packs it. wordsFromGroups
 * and groupsFromWords move between the block's 3-byte groups and 30-bit words whose parity bits
 * stay zero.
 */
#include "format/nav_words.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "format/gps.h"
#include "format/le.h"

namespace zev::nav {
namespace {

// 2^n for the scale factors of IS-GPS-200 Tables 20-I and 20-III.
constexpr double pow2(int n) {
    // Repeated doubling or halving is exact for powers of two and keeps the function usable at
    // compile time, so the constant table below can call it.
    double value = 1.0;
    for (; n > 0; --n) {
        value *= 2.0;
    }
    for (; n < 0; ++n) {
        value /= 2.0;
    }
    return value;
}

// A run of bits inside one word: `width` bits whose most significant is bit `msb` (29..6).
struct Part {
    // Index 0..23 into Words, counted from word 3 of subframe 1.
    std::size_t word = 0;
    int msb = 0;
    int width = 0;
};

// One parameter: up to two parts, most significant first, with its signedness and scale.
// Exactly one of `real` and `whole` names the parameter in Ephemeris.
struct Field {
    const char* name;
    Part high;
    Part low{};  // width 0 when the field lies in one word
    bool isSigned = false;
    double scale = 1.0;
    double Ephemeris::*real = nullptr;
    int Ephemeris::*whole = nullptr;
    // Both IODE entries name Ephemeris::iode, so encode writes the same value into word 8 and word
    // 23, while decode skips this entry and takes word 23.
    bool decoded = true;  // false for a copy written only to keep the subframes consistent
};

// IS-GPS-200 Tables 20-I and 20-III; words counted from word 3 of subframe 1.
// clang-format off
constexpr Field kFields[] = {
    {.name = "week", .high = {0, 29, 10}, .whole = &Ephemeris::week10},
    {.name = "URA index", .high = {0, 17, 4}, .whole = &Ephemeris::uraIndex},
    {.name = "health", .high = {0, 13, 6}, .whole = &Ephemeris::health},
    {.name = "IODC", .high = {0, 7, 2}, .low = {5, 29, 8}, .whole = &Ephemeris::iodc},
    {.name = "TGD", .high = {4, 13, 8}, .isSigned = true, .scale = pow2(-31), .real = &Ephemeris::tgd},
    {.name = "toc", .high = {5, 21, 16}, .scale = 16.0, .real = &Ephemeris::toc},
    {.name = "af2", .high = {6, 29, 8}, .isSigned = true, .scale = pow2(-55), .real = &Ephemeris::af2},
    {.name = "af1", .high = {6, 21, 16}, .isSigned = true, .scale = pow2(-43), .real = &Ephemeris::af1},
    {.name = "af0", .high = {7, 29, 22}, .isSigned = true, .scale = pow2(-31), .real = &Ephemeris::af0},
    {.name = "IODE", .high = {8, 29, 8}, .whole = &Ephemeris::iode, .decoded = false},
    {.name = "Crs", .high = {8, 21, 16}, .isSigned = true, .scale = pow2(-5), .real = &Ephemeris::crs},
    {.name = "delta n", .high = {9, 29, 16}, .isSigned = true, .scale = gps::kPi * pow2(-43), .real = &Ephemeris::deltaN},
    {.name = "M0", .high = {9, 13, 8}, .low = {10, 29, 24}, .isSigned = true, .scale = gps::kPi * pow2(-31), .real = &Ephemeris::m0},
    {.name = "Cuc", .high = {11, 29, 16}, .isSigned = true, .scale = pow2(-29), .real = &Ephemeris::cuc},
    {.name = "e", .high = {11, 13, 8}, .low = {12, 29, 24}, .scale = pow2(-33), .real = &Ephemeris::e},
    {.name = "Cus", .high = {13, 29, 16}, .isSigned = true, .scale = pow2(-29), .real = &Ephemeris::cus},
    {.name = "sqrtA", .high = {13, 13, 8}, .low = {14, 29, 24}, .scale = pow2(-19), .real = &Ephemeris::sqrtA},
    {.name = "toe", .high = {15, 29, 16}, .scale = 16.0, .real = &Ephemeris::toe},
    {.name = "Cic", .high = {16, 29, 16}, .isSigned = true, .scale = pow2(-29), .real = &Ephemeris::cic},
    {.name = "Omega0", .high = {16, 13, 8}, .low = {17, 29, 24}, .isSigned = true, .scale = gps::kPi * pow2(-31), .real = &Ephemeris::omega0},
    {.name = "Cis", .high = {18, 29, 16}, .isSigned = true, .scale = pow2(-29), .real = &Ephemeris::cis},
    {.name = "i0", .high = {18, 13, 8}, .low = {19, 29, 24}, .isSigned = true, .scale = gps::kPi * pow2(-31), .real = &Ephemeris::i0},
    {.name = "Crc", .high = {20, 29, 16}, .isSigned = true, .scale = pow2(-5), .real = &Ephemeris::crc},
    {.name = "omega", .high = {20, 13, 8}, .low = {21, 29, 24}, .isSigned = true, .scale = gps::kPi * pow2(-31), .real = &Ephemeris::omega},
    {.name = "Omega dot", .high = {22, 29, 24}, .isSigned = true, .scale = gps::kPi * pow2(-43), .real = &Ephemeris::omegaDot},
    {.name = "IODE", .high = {23, 29, 8}, .whole = &Ephemeris::iode},
    {.name = "IDOT", .high = {23, 21, 14}, .isSigned = true, .scale = gps::kPi * pow2(-43), .real = &Ephemeris::idot},
};
// clang-format on

constexpr std::uint32_t mask(int width) {
    // Parts are at most 24 bits wide, so the shift never reaches 32; width 0 gives an empty mask.
    return (std::uint32_t{1} << width) - 1;
}

std::uint32_t readPart(const Words& words, const Part& part) {
    // The shift drops the bits below the part. For week {0, 29, 10}, the shift is 20 and the mask
    // is 0x3FF, giving bits 29..20 of word 0.
    return (words[part.word] >> (part.msb - part.width + 1)) & mask(part.width);
}

void writePart(Words& words, const Part& part, std::uint32_t bits) {
    const int shift = part.msb - part.width + 1;
    // Clears the part's bits before OR-ing in the new ones, so other fields in the word are kept;
    // bits of `bits` above the width are discarded.
    words[part.word] =
        (words[part.word] & ~(mask(part.width) << shift)) | ((bits & mask(part.width)) << shift);
}

int widthOf(const Field& field) {
    return field.high.width + field.low.width;
}

std::int64_t readRaw(const Words& words, const Field& field) {
    std::uint64_t bits = readPart(words, field.high);
    if (field.low.width > 0) {
        // The high part supplies the upper bits. For IODC, bits 7..6 of word 0 are followed by
        // bits 29..22 of word 5, forming a 10-bit value.
        bits = (bits << field.low.width) | readPart(words, field.low);
    }
    const int width = widthOf(field);
    if (field.isSigned && (bits >> (width - 1)) != 0) {
        // Two's-complement sign extension over the combined width: an 8-bit TGD raw of 0xFF
        // becomes 255 - 256 = -1.
        return static_cast<std::int64_t>(bits) - (std::int64_t{1} << width);
    }
    return static_cast<std::int64_t>(bits);
}

void writeRaw(Words& words, const Field& field, std::int64_t raw) {
    const int width = widthOf(field);
    // Allowed raw range by width and sign: a signed 8-bit field takes -128..127, an unsigned
    // 10-bit field 0..1023. Whole-number members reach here unrounded, so an int outside its field
    // also throws.
    const std::int64_t lowest = field.isSigned ? -(std::int64_t{1} << (width - 1)) : 0;
    const std::int64_t highest =
        field.isSigned ? (std::int64_t{1} << (width - 1)) - 1 : (std::int64_t{1} << width) - 1;
    if (raw < lowest || raw > highest) {
        throw std::out_of_range(std::string("ephemeris parameter ") + field.name +
                                " does not fit its " + std::to_string(width) + "-bit field");
    }
    // A negative raw becomes its two's-complement bit pattern, and writePart's mask keeps only the
    // low bits each part needs.
    const auto bits = static_cast<std::uint64_t>(raw);
    if (field.low.width > 0) {
        writePart(words, field.low, static_cast<std::uint32_t>(bits));
    }
    writePart(words, field.high, static_cast<std::uint32_t>(bits >> field.low.width));
}

std::int64_t quantise(const Field& field, double value) {
    // Example: toc = 7200 s with scale 16 gives 450 units.
    const double units = value / field.scale;
    // Anything beyond 2^40 units is out of every field's range; check before converting.
    if (!std::isfinite(units) || std::fabs(units) > pow2(40)) {
        throw std::out_of_range(std::string("ephemeris parameter ") + field.name +
                                " is not representable");
    }
    // llround rounds halves away from zero; writeRaw then decides whether the rounded value fits.
    return std::llround(units);
}

}  // namespace

Words wordsFromGroups(std::span<const std::uint8_t> groups) {
    // Zero-initialised, so the parity bits 5..0 of every word stay zero.
    Words words{};
    for (std::size_t k = 0; k < kWordCount; ++k) {
        const std::size_t at = kGroupBytes * k;
        // Bytes b0, b1 and b2 land in bits 29..22, 21..14 and 13..6. le::u8 checks each read, so a
        // span shorter than 72 bytes fails before a word is built.
        words[k] = std::uint32_t{le::u8(groups, at)} << 22 |
                   std::uint32_t{le::u8(groups, at + 1)} << 14 |
                   std::uint32_t{le::u8(groups, at + 2)} << 6;
    }
    return words;
}

std::array<std::uint8_t, kGroupBytes * kWordCount> groupsFromWords(const Words& words) {
    std::array<std::uint8_t, kGroupBytes * kWordCount> groups{};
    for (std::size_t k = 0; k < kWordCount; ++k) {
        // Narrowing to uint8_t keeps the eight bits below each shift and drops the parity bits
        // 5..0.
        groups[kGroupBytes * k] = static_cast<std::uint8_t>(words[k] >> 22);
        groups[kGroupBytes * k + 1] = static_cast<std::uint8_t>(words[k] >> 14);
        groups[kGroupBytes * k + 2] = static_cast<std::uint8_t>(words[k] >> 6);
    }
    return groups;
}

Ephemeris decode(const Words& words) {
    Ephemeris eph;
    for (const Field& field : kFields) {
        if (!field.decoded) {
            continue;
        }
        const std::int64_t raw = readRaw(words, field);
        if (field.whole != nullptr) {
            // Stored as raw whole numbers: week10 stays the 10-bit broadcast week, not a full
            // week.
            eph.*field.whole = static_cast<int>(raw);
        } else {
            // Scaled values for angles come out in radians because their scales include gps::kPi.
            eph.*field.real = static_cast<double>(raw) * field.scale;
        }
    }
    return eph;
}

Words encode(const Ephemeris& eph) {
    // Starts from zero so that bits no table entry covers, such as words 1 to 3, are written as
    // zero.
    Words words{};
    for (const Field& field : kFields) {
        const std::int64_t raw =
            field.whole != nullptr ? eph.*field.whole : quantise(field, eph.*field.real);
        writeRaw(words, field, raw);
    }
    return words;
}

}  // namespace zev::nav
