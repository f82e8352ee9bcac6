/*
 * Tests GPS week resolution. ResolveWeekFrom extends a receiver week to the smallest full week not
 * below a minimum. DerivedMinimumWeek gives that minimum from today's week.
 * ApplyInitialWeekSetting lets a stored text value raise the minimum or switch resolution off.
 * platform::textValue reads a setting only when it is a string.
 */
#include <gtest/gtest.h>
#include <QByteArray>
#include <QSettings>
#include <QStringList>

#include "gnss/week.h"
#include "platform/settings.h"
#include "support/test_support.h"

namespace zev::gnss {
namespace {

TEST(ResolveWeek, CountsUpToTheSmallestWeekNotBelowTheMinimum) {
    struct Case {
        std::uint16_t minimum;
        unsigned receiverWeek;
        std::optional<std::uint16_t> expected;
    };
    // For example, with minimum 1200 and week 1199, the week counts as 175, and 175 + 1024 = 1199
    // is still short, so the result is 2223. With kResolutionOff the week passes through unless it
    // lies past 8192.
    const Case cases[] = {
        {1200, 150, 2198},  // 150 + 1024 = 1174 is still below 1200
        {1200, 300, 1324},
        {1200, 176, 1200},   // exactly the minimum
        {1200, 1199, 2223},  // only the low 10 bits count
        {1177, 0, 2048},
        {8000, 100, std::nullopt},  // 8292 is beyond 8192
        {kResolutionOff, 150, 150},
        {kResolutionOff, 2100, 2100},
        {kResolutionOff, 9000, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveWeekFrom(c.minimum, c.receiverWeek), c.expected)
            << c.minimum << " " << c.receiverWeek;
    }
}

TEST(ResolveWeek, ALogOfTodayResolvesToTodaysWeek) {
    // With only the release week (1177) as minimum, every week after April 2019 came out
    // 1024 weeks early.
    for (const int today : {1500, 2047, 2048, 2100, 2447, 3000}) {
        // The minimum is today − 1023 but not below kReleaseWeek: 2447 gives 1424, and 1300 gives
        // 1177. A receiver week therefore resolves within the 1024 weeks ending today.
        const std::uint16_t minimum = DerivedMinimumWeek(today);
        EXPECT_EQ(ResolveWeekFrom(minimum, today % 1024), today) << today;
        if (today - 1023 >= kReleaseWeek) {
            EXPECT_EQ(ResolveWeekFrom(minimum, (today - 1023) % 1024), today - 1023) << today;
        }
    }
    EXPECT_EQ(DerivedMinimumWeek(2447), 1424);
    EXPECT_EQ(DerivedMinimumWeek(1300), kReleaseWeek);
}

TEST(InitialWeekSetting, RaisesTheMinimumOrSwitchesResolutionOff) {
    struct Case {
        std::uint16_t derived;
        std::optional<std::string_view> setting;
        std::uint16_t expected;
    };
    // A setting counts only when its trimmed text is -1, or a whole number above the derived week
    // and at most 8192. Anything else, including empty or missing text, leaves the derived week.
    const Case cases[] = {
        {1177, "1200", 1200},  {1177, " 1300 ", 1300},
        {1177, "8192", 8192},  {1177, "-1", kResolutionOff},
        {1177, "9000", 1177},  {1177, "8193", 1177},
        {1177, "65535", 1177}, {1177, "-2", 1177},
        {1177, "1000", 1177},  // not above the derived week
        {1424, "1200", 1424},  {1177, "12x", 1177},
        {1177, "", 1177},      {1177, std::nullopt, 1177},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplyInitialWeekSetting(c.derived, c.setting), c.expected)
            << (c.setting ? *c.setting : "(none)");
    }
}

// A QSettings key may also hold a byte array or a list, and textValue answers only for a string.
TEST(InitialWeekSetting, OnlyATextValueCounts) {
    QSettings store(QString::fromStdString((zev::test::scratchDir() / "week.ini").string()),
                    QSettings::IniFormat);
    EXPECT_EQ(platform::textValue(store, kInitialWeekKey), std::nullopt);
    store.setValue(kInitialWeekKey, QStringLiteral("1200"));
    EXPECT_EQ(platform::textValue(store, kInitialWeekKey), "1200");
    store.setValue(kInitialWeekKey, QByteArray("1200"));
    EXPECT_EQ(platform::textValue(store, kInitialWeekKey), std::nullopt);
    store.setValue(kInitialWeekKey, QStringList{"1200", "1300"});
    EXPECT_EQ(platform::textValue(store, kInitialWeekKey), std::nullopt);
}

}  // namespace
}  // namespace zev::gnss
