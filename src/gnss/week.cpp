/*
 * Turns a receiver's week count, given modulo the rollover, into a full GPS week at or above a
 * minimum week. The minimum comes from today's date, clamped between the release week and the cap,
 * and a stored setting may raise it or switch resolution off. MinimumWeek computes it once per
 * process, and ResolveWeek and StoredWeekFrom apply it through ResolveWeekFrom.
 */
#include "gnss/week.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>

#include "format/text.h"
#include "platform/user_settings.h"

namespace zev::gnss {
namespace {

// How far back from the current week a receiver week may lie.
constexpr int kWeeksBeforeCurrent = gps::kWeekRollover - 1;
// The setting value that switches resolution off.
constexpr int kSwitchedOff = -1;

}  // namespace

int CurrentGpsWeek() {
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const auto days = static_cast<std::int64_t>(today.time_since_epoch().count());
    // Days since the Unix epoch, less the day number of the GPS epoch, in whole weeks.
    return static_cast<int>((days - gps::kGpsEpochUnixDays) / 7);
}

std::uint16_t DerivedMinimumWeek(int currentGpsWeek) {
    return static_cast<std::uint16_t>(
        std::clamp(currentGpsWeek - kWeeksBeforeCurrent, kReleaseWeek, kMaxResolvedWeek));
}

std::uint16_t ApplyInitialWeekSetting(std::uint16_t derivedMinimum,
                                      std::optional<std::string_view> setting) {
    if (!setting) {
        return derivedMinimum;
    }
    const std::string_view text = text::trimmed(*setting);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Any trailing character rejects the whole setting, so "1500x" keeps the derived minimum.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return derivedMinimum;
    }
    if (number == kSwitchedOff) {
        return kResolutionOff;
    }
    // A setting can only raise the minimum; an equal or lower value keeps the derived one.
    if (number >= 0 && number <= kMaxResolvedWeek && number > derivedMinimum) {
        return static_cast<std::uint16_t>(number);
    }
    return derivedMinimum;
}

std::optional<std::uint16_t> ResolveWeekFrom(std::uint16_t minimumWeek, unsigned receiverWeek) {
    unsigned week = receiverWeek;
    // With resolution off the receiver week passes through unchanged, checked only against the
    // cap.
    if (minimumWeek != kResolutionOff) {
        const unsigned rollover = gps::kWeekRollover;
        week = receiverWeek % rollover;
        if (week < minimumWeek) {
            // Example with rollover 1024 and minimum 1177: receiver week 153 gives (1177 - 153 +
            // 1023) / 1024 = 1 rollover, so 1177; week 200 gives 1224.
            week += (minimumWeek - week + rollover - 1) / rollover * rollover;
        }
    }
    if (week > kMaxResolvedWeek) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(week);
}

std::uint16_t MinimumWeek() {
    // A function-local static, so the date and the setting are read on the first call only and
    // later changes to either are not seen.
    static const std::uint16_t minimum =
        ApplyInitialWeekSetting(DerivedMinimumWeek(CurrentGpsWeek()),
                                platform::readUserText(kWeekSettingStore, kInitialWeekKey));
    return minimum;
}

std::optional<std::uint16_t> ResolveWeek(unsigned receiverWeek) {
    return ResolveWeekFrom(MinimumWeek(), receiverWeek);
}

std::uint16_t StoredWeekFrom(std::uint16_t minimumWeek, std::uint16_t storedWeek) {
    // A stored week above the cap is kept as it is instead of being refused.
    return ResolveWeekFrom(minimumWeek, storedWeek).value_or(storedWeek);
}

}  // namespace zev::gnss
