/*
 * Checks the ephemeris codec. encode packs an Ephemeris into Words, decode unpacks them, and
 * groupsFromWords/wordsFromGroups convert words to a byte buffer and back. The tests cover round
 * trips and rounding to each field's grid. They check which word and bits each parameter occupies,
 * including fields split over two words and the IODE kept twice. They check sign extension and the
 * rejection of values that do not fit their field.
 */
#include "format/nav_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "format/gps.h"

namespace zev::nav {
namespace {

// A plausible broadcast ephemeris, every value on its field's grid so the round trip is exact.
Ephemeris realisticEphemeris() {
    // Each value is an integer times its field's scale, a power of two and times pi for angles,
    // e.g. tgd = -11·2^-31. Decoding therefore returns the same double.
    return {
        .week10 = 361,  // full week 2409, March 2026
        .uraIndex = 2,
        .health = 0,
        .iodc = 0x2A7,
        .iode = 0xA7,
        .tgd = -11 * std::ldexp(1.0, -31),
        .toc = 208800,
        .af0 = -123456 * std::ldexp(1.0, -31),
        .af1 = -87 * std::ldexp(1.0, -43),
        .af2 = 0,
        .crs = -53.4375,
        .deltaN = 1234 * gps::kPi * std::ldexp(1.0, -43),
        .m0 = -1234567890 * gps::kPi * std::ldexp(1.0, -31),
        .cuc = -2841 * std::ldexp(1.0, -29),
        .e = 98765432 * std::ldexp(1.0, -33),
        .cus = 4321 * std::ldexp(1.0, -29),
        .sqrtA = 2702033510 * std::ldexp(1.0, -19),
        .toe = 208800,
        .cic = 77 * std::ldexp(1.0, -29),
        .omega0 = 2000000000 * gps::kPi * std::ldexp(1.0, -31),
        .cis = -99 * std::ldexp(1.0, -29),
        .i0 = 660000000 * gps::kPi * std::ldexp(1.0, -31),
        .crc = 245.5,
        .omega = -1500000000 * gps::kPi * std::ldexp(1.0, -31),
        .omegaDot = -8400 * gps::kPi * std::ldexp(1.0, -43),
        .idot = -300 * gps::kPi * std::ldexp(1.0, -43),
    };
}

// Integers are compared exactly and reals within EXPECT_DOUBLE_EQ's few ULPs. A new real member of
// Ephemeris goes unchecked unless added to this list.
void expectSame(const Ephemeris& a, const Ephemeris& b) {
    EXPECT_EQ(a.week10, b.week10);
    EXPECT_EQ(a.uraIndex, b.uraIndex);
    EXPECT_EQ(a.health, b.health);
    EXPECT_EQ(a.iodc, b.iodc);
    EXPECT_EQ(a.iode, b.iode);
    for (auto member : {&Ephemeris::tgd, &Ephemeris::toc, &Ephemeris::af0,    &Ephemeris::af1,
                        &Ephemeris::af2, &Ephemeris::crs, &Ephemeris::deltaN, &Ephemeris::m0,
                        &Ephemeris::cuc, &Ephemeris::e,   &Ephemeris::cus,    &Ephemeris::sqrtA,
                        &Ephemeris::toe, &Ephemeris::cic, &Ephemeris::omega0, &Ephemeris::cis,
                        &Ephemeris::i0,  &Ephemeris::crc, &Ephemeris::omega,  &Ephemeris::omegaDot,
                        &Ephemeris::idot}) {
        EXPECT_DOUBLE_EQ(a.*member, b.*member);
    }
}

TEST(NavWords, RoundTripThroughWordsAndGroups) {
    const Ephemeris eph = realisticEphemeris();
    const Words words = encode(eph);
    for (const std::uint32_t w : words) {
        // 0xC000003F is bits 31–30 and 5–0.
        EXPECT_EQ(w & 0xC000003Fu, 0u) << "only data bits 29..6 may be set";
    }
    const auto groups = groupsFromWords(words);
    // The byte-group form must reproduce every word bit for bit.
    EXPECT_EQ(wordsFromGroups(groups), words);
    expectSame(decode(words), eph);
}

TEST(NavWords, EncodeRoundsToTheFieldGrid) {
    Ephemeris eph = realisticEphemeris();
    // These values fall between grid steps.
    eph.sqrtA = 5153.6;
    eph.e = 0.0123;
    eph.af0 = 1.234567e-4;
    const Ephemeris back = decode(encode(eph));
    // The tolerances are half a step: sqrtA's scale is 2^-19, e's 2^-33 and af0's 2^-31. So encode
    // must round to nearest, not truncate.
    EXPECT_NEAR(back.sqrtA, 5153.6, std::ldexp(1.0, -20));
    EXPECT_NEAR(back.e, 0.0123, std::ldexp(1.0, -34));
    EXPECT_NEAR(back.af0, 1.234567e-4, std::ldexp(1.0, -32));
    EXPECT_EQ(back.sqrtA, decode(encode(back)).sqrtA) << "a quantised value encodes to itself";
}

TEST(NavWords, IodeIsWrittenToBothSubframesAndDecodedFromSubframeThree) {
    const Words words = encode(realisticEphemeris());
    // IODE sits in bits 29..22 of both word 8 and word 23.
    EXPECT_EQ((words[8] >> 22) & 0xFF, 0xA7u);
    EXPECT_EQ((words[23] >> 22) & 0xFF, 0xA7u);
    Words changed = words;
    changed[8] ^= 0xFFu << 22;
    // Flipping word 8's copy leaves the result unchanged, so decode reads word 23.
    EXPECT_EQ(decode(changed).iode, 0xA7);
    changed[23] ^= 0xFFu << 22;
    // 0xA7 ^ 0xFF = 0x58.
    EXPECT_EQ(decode(changed).iode, 0x58);
}

TEST(NavWords, NegativeDeltaNFromTheTopBit) {
    Words words{};
    // The field is two's complement: 0x8000 decodes as -32768 steps and 0xFFFF as -1 step.
    words[9] = 0x8000u << 14;  // W9 bits 29..14 = 0x8000, the most negative 16-bit value
    EXPECT_DOUBLE_EQ(decode(words).deltaN, -32768 * gps::kPi * std::ldexp(1.0, -43));
    words[9] = 0xFFFFu << 14;
    EXPECT_DOUBLE_EQ(decode(words).deltaN, -gps::kPi * std::ldexp(1.0, -43));
}

// Setting one field's bits changes that parameter and no other: a wrong word index or bit
// range in the table shows up as a second parameter moving.
TEST(NavWords, EachParameterDependsOnlyOnItsOwnBits) {
    // Exactly one of real and whole is non-null, and it picks which member the case checks.
    struct Case {
        const char* name;
        std::size_t word;
        std::uint32_t bits;  // all ones over the field's range in that word
        double Ephemeris::*real;
        int Ephemeris::*whole;
    };
    // A split field has two cases, one per word, so each part is checked on its own.
    const Case cases[] = {
        {"week", 0, 0x3FFu << 20, nullptr, &Ephemeris::week10},
        {"URA", 0, 0xFu << 14, nullptr, &Ephemeris::uraIndex},
        {"health", 0, 0x3Fu << 8, nullptr, &Ephemeris::health},
        {"IODC high", 0, 0x3u << 6, nullptr, &Ephemeris::iodc},
        {"IODC low", 5, 0xFFu << 22, nullptr, &Ephemeris::iodc},
        {"TGD", 4, 0xFFu << 6, &Ephemeris::tgd, nullptr},
        {"toc", 5, 0xFFFFu << 6, &Ephemeris::toc, nullptr},
        {"af2", 6, 0xFFu << 22, &Ephemeris::af2, nullptr},
        {"af1", 6, 0xFFFFu << 6, &Ephemeris::af1, nullptr},
        {"af0", 7, 0x3FFFFFu << 8, &Ephemeris::af0, nullptr},
        {"Crs", 8, 0xFFFFu << 6, &Ephemeris::crs, nullptr},
        {"delta n", 9, 0xFFFFu << 14, &Ephemeris::deltaN, nullptr},
        {"M0 high", 9, 0xFFu << 6, &Ephemeris::m0, nullptr},
        {"M0 low", 10, 0xFFFFFFu << 6, &Ephemeris::m0, nullptr},
        {"Cuc", 11, 0xFFFFu << 14, &Ephemeris::cuc, nullptr},
        {"e high", 11, 0xFFu << 6, &Ephemeris::e, nullptr},
        {"e low", 12, 0xFFFFFFu << 6, &Ephemeris::e, nullptr},
        {"Cus", 13, 0xFFFFu << 14, &Ephemeris::cus, nullptr},
        {"sqrtA high", 13, 0xFFu << 6, &Ephemeris::sqrtA, nullptr},
        {"sqrtA low", 14, 0xFFFFFFu << 6, &Ephemeris::sqrtA, nullptr},
        {"toe", 15, 0xFFFFu << 14, &Ephemeris::toe, nullptr},
        {"Cic", 16, 0xFFFFu << 14, &Ephemeris::cic, nullptr},
        {"Omega0 high", 16, 0xFFu << 6, &Ephemeris::omega0, nullptr},
        {"Omega0 low", 17, 0xFFFFFFu << 6, &Ephemeris::omega0, nullptr},
        {"Cis", 18, 0xFFFFu << 14, &Ephemeris::cis, nullptr},
        {"i0 high", 18, 0xFFu << 6, &Ephemeris::i0, nullptr},
        {"i0 low", 19, 0xFFFFFFu << 6, &Ephemeris::i0, nullptr},
        {"Crc", 20, 0xFFFFu << 14, &Ephemeris::crc, nullptr},
        {"omega high", 20, 0xFFu << 6, &Ephemeris::omega, nullptr},
        {"omega low", 21, 0xFFFFFFu << 6, &Ephemeris::omega, nullptr},
        {"Omega dot", 22, 0xFFFFFFu << 6, &Ephemeris::omegaDot, nullptr},
        {"IODE", 23, 0xFFu << 22, nullptr, &Ephemeris::iode},
        {"IDOT", 23, 0x3FFFu << 8, &Ephemeris::idot, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Words words{};
        words[c.word] = c.bits;
        const Ephemeris eph = decode(words);
        // Clear the parameter under test; everything else must still be at its zero default.
        Ephemeris rest = eph;
        if (c.whole != nullptr) {
            // All ones in a signed field decodes to -1 step, which is still non-zero, so signed
            // and unsigned fields both pass this check.
            EXPECT_NE(eph.*c.whole, 0);
            rest.*c.whole = 0;
        } else {
            EXPECT_NE(eph.*c.real, 0.0);
            rest.*c.real = 0.0;
        }
        // Relies on Ephemeris{} having zero for every member.
        expectSame(rest, Ephemeris{});
    }
}

TEST(NavWords, SplitFieldsJoinHighAndLowParts) {
    Words words{};
    words[0] = 0x2u << 6;    // IODC high bits = 2
    words[5] = 0x34u << 22;  // IODC low byte
    words[13] = 0xA1u << 6;  // sqrtA high byte
    words[14] = 0x23456Au << 6;
    const Ephemeris eph = decode(words);
    // The high bits sit above the 8-bit low part: 2·256 + 0x34 = 564.
    EXPECT_EQ(eph.iodc, 2 * 256 + 0x34);
    // The 8 high bits join the 24 low ones: 0xA1 and 0x23456A give 0xA123456A, times 2^-19.
    EXPECT_DOUBLE_EQ(eph.sqrtA, 0xA123456Au * std::ldexp(1.0, -19));
}

TEST(NavWords, EncodeRejectsValuesOutsideTheirField) {
    const Ephemeris good = realisticEphemeris();
    const auto rejects = [](Ephemeris eph) { EXPECT_THROW(encode(eph), std::out_of_range); };
    Ephemeris eph = good;
    // week10 has 10 bits, so 1023 is the largest value.
    eph.week10 = 1024;
    rejects(eph);
    eph = good;
    eph.e = -0.001;  // unsigned field
    rejects(eph);
    eph = good;
    // Signed 32 bits of 2^-31 semicircles reach (2^31 − 1)·2^-31·pi, just under pi.
    eph.m0 = gps::kPi;  // one semicircle is just past the largest 32-bit signed value
    rejects(eph);
    eph = good;
    // Signed 22 bits reach 2^21·2^-31 = 2^-10 ≈ 0.000977 s, so 0.002 does not fit.
    eph.af0 = 0.002;  // 22 bits of 2^-31 s reach about 1 ms
    rejects(eph);
    eph = good;
    // NaN must be rejected as out_of_range.
    eph.toe = std::nan("");
    rejects(eph);
    // Shows each rejection above came from the one field changed, not from the base values.
    EXPECT_NO_THROW(encode(good));
}

TEST(NavWords, ShortGroupBufferIsAnErrorNotARead) {
    const std::array<std::uint8_t, 71> tooShort{};
    // The short buffer must throw out_of_range.
    EXPECT_THROW(wordsFromGroups(tooShort), std::out_of_range);
}

}  // namespace
}  // namespace zev::nav
