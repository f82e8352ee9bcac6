#include "rawlog/log_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "format/gps.h"
#include "format/le.h"
#include "format/log_format.h"
#include "format/nav_words.h"
#include "gnss/week.h"

namespace zev::rawlog {
namespace {

using Log = std::vector<std::uint8_t>;
constexpr int kWeek = 2409;          // Saturday 2026-03-14 is its last day
constexpr int kSaturday22 = 597600;  // 22:00 on Saturday [s of week]

void append(Log& log, std::uint8_t id, const std::vector<std::uint8_t>& payload,
            log::CheckWord check = log::CheckWord::ByteSum) {
    const auto block = log::frameBlock(id, payload, check);
    log.insert(log.end(), block.begin(), block.end());
}

void position(Log& log, int week, double tow) {
    std::vector<std::uint8_t> payload(log::position::kPayloadSize);
    le::putF64(payload, log::position::kTimeOfWeek - log::kOffsetPayload, tow);
    le::putU16(payload, log::position::kWeek - log::kOffsetPayload,
               static_cast<std::uint16_t>(week));
    append(log, log::idByte(log::BlockId::Position), payload);
}

void measurement(Log& log, double receiveTime) {
    std::vector<std::uint8_t> payload(log::measurements::kFixedPayloadSize);
    le::putF64(payload, log::measurements::kReceiveTime - log::kOffsetPayload, receiveTime);
    append(log, log::idByte(log::BlockId::Measurements), payload);
}

// A data set as broadcast: the 10-bit week of transmission and its toe.
void ephemeris(Log& log, int week10, double toe, log::CheckWord check = log::CheckWord::ByteSum) {
    nav::Ephemeris eph;
    eph.week10 = week10;
    eph.toe = eph.toc = toe;
    const auto groups = nav::groupsFromWords(nav::encode(eph));
    std::vector<std::uint8_t> payload(log::ephemeris::kMinPayloadSize);
    std::copy(groups.begin(), groups.end(),
              payload.begin() + (log::ephemeris::kWords - log::kOffsetPayload));
    append(log, log::idByte(log::BlockId::Ephemeris), payload, check);
}

TEST(LogReference, FromPositionsElseFromTheFirstEphemeris) {
    struct Case {
        const char* name;
        Log log;
        int currentWeek;
        std::optional<LogReference> expected;
    };
    const int week10 = kWeek % 1024;
    Log positions, after, before, alone, spoiled, nothing, youngWindow, oldWindow;
    measurement(positions, 100.0);
    ephemeris(positions, week10, 7200);
    position(positions, kWeek, 101.0);
    position(positions, kWeek, 102.0);
    // The measurement logged after the ephemeris gives the time; else the one before it.
    measurement(after, 5.0);
    ephemeris(after, week10, 0);
    measurement(after, kSaturday22 + 10.0);
    measurement(before, kSaturday22);
    ephemeris(before, week10, 0);
    ephemeris(alone, week10, 7200);
    ephemeris(spoiled, week10 + 1, 7200, log::CheckWord::Zero);
    ephemeris(spoiled, week10, 7200);
    measurement(nothing, 100.0);
    ephemeris(youngWindow, week10, 7200);
    ephemeris(oldWindow, week10, 7200);
    const std::vector<Case> cases = {
        {"first position block", positions, 2450,
         LogReference{{kWeek, 101.0}, DateSource::Positions}},
        {"measurement after", after, 2450,
         LogReference{{kWeek, kSaturday22 + 10.0}, DateSource::Ephemerides}},
        {"measurement before", before, 2450,
         LogReference{{kWeek, kSaturday22}, DateSource::Ephemerides}},
        {"no measurement: toe", alone, 2450, LogReference{{kWeek, 7200}, DateSource::Ephemerides}},
        {"spoiled check word", spoiled, 2450, LogReference{{kWeek, 7200}, DateSource::Ephemerides}},
        {"neither", nothing, 2450, std::nullopt},
        // The 1024 weeks that end at the current week: 2409 + 1024 is current, 2409 is not.
        {"window ends at the current week", youngWindow, kWeek + 1024,
         LogReference{{kWeek + 1024, 7200}, DateSource::Ephemerides}},
        {"window ends a week before", oldWindow, kWeek + 1023,
         LogReference{{kWeek, 7200}, DateSource::Ephemerides}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reference = findReference(c.log, gnss::DerivedMinimumWeek(c.currentWeek));
        ASSERT_EQ(reference.has_value(), c.expected.has_value());
        if (reference) {
            EXPECT_EQ(reference->time.week, c.expected->time.week);
            EXPECT_EQ(reference->time.timeOfWeek, c.expected->time.timeOfWeek);
            EXPECT_EQ(reference->source, c.expected->source);
        }
    }
}

// A toe takes its week of transmission, moved across the week's end when the set was logged in
// the week's last day and its toe lies in the first (or the other way round).
TEST(LogClock, ToeTakesItsWeekOfTransmissionMovedAcrossTheWeekEnd) {
    struct Case {
        const char* name;
        WeekTime logged;
        int week10;
        double toe;
        int week;
    };
    const int w10 = kWeek % 1024;
    const int next10 = (kWeek + 1) % 1024;
    const Case cases[] = {
        {"Sunday's set on Saturday", {kWeek, kSaturday22 + 1800}, w10, 0, kWeek + 1},
        {"Saturday's set on Saturday", {kWeek, kSaturday22 + 1800}, w10, kSaturday22, kWeek},
        {"Sunday's set logged just after midnight", {kWeek + 1, 1}, w10, 0, kWeek + 1},
        {"new week logged a second before the end", {kWeek, 604799}, next10, 0, kWeek + 1},
        {"Saturday's set logged on Sunday", {kWeek + 1, 1800}, w10, kSaturday22, kWeek},
        {"Sunday's set on Sunday", {kWeek + 1, 1800}, next10, 7200, kWeek + 1},
        {"a set of the week before", {kWeek, 86400}, (w10 + 1023) % 1024, 180000, kWeek - 1},
        {"10-bit rollover", {2047, kSaturday22}, 1023, 0, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogClock clock(LogReference{c.logged, DateSource::Positions});
        EXPECT_EQ(clock.toeWeek(c.week10, c.toe), c.week);
    }
    EXPECT_EQ(LogClock(std::nullopt).toeWeek(w10, 0), std::nullopt);
}

// Without position blocks each dated epoch becomes the reference, so a raw-only log of several
// weeks keeps its dates; positions, once seen, stay the reference.
TEST(LogClock, RawOnlyEpochsCarryTheReferenceAlong) {
    LogClock rawOnly(LogReference{{kWeek, kSaturday22}, DateSource::Ephemerides});
    LogClock positions(LogReference{{kWeek, kSaturday22}, DateSource::Positions});
    const double start = static_cast<double>(kWeek) * gps::kSecondsPerWeek + kSaturday22;
    for (int k = 0; k < 12; ++k) {
        const double t = start + k * 2.0 * gps::kSecondsPerDay;
        const int week = static_cast<int>(t / gps::kSecondsPerWeek);
        const double tow = t - static_cast<double>(week) * gps::kSecondsPerWeek;
        EXPECT_EQ(rawOnly.epochWeek(tow), week) << k;
    }
    EXPECT_EQ(positions.epochWeek(kSaturday22 + 7200 - gps::kSecondsPerWeek), kWeek + 1);
    // Nearer Saturday 22:00 of the reference than Sunday 01:40 of the epoch before.
    EXPECT_EQ(positions.epochWeek(300000), kWeek);
}

}  // namespace
}  // namespace zev::rawlog
