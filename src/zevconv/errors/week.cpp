/*
 * Turns a receiver's GPS week, which wraps at the rollover, into a full week number no earlier
 * than a minimum. The minimum comes once per process from today's GPS week, clamped to a range.
 * The "Initial Week" text in the user store may raise it or switch it off.
 */
#include "zevconv/errors/week.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <string>

#include "platform/settings.h"
#include "zevconv/errors/week_setting.h"

namespace zevconv {
namespace {

// How far back from the current week a receiver week may lie.
constexpr int kWeeksBeforeCurrent = zev::gps::kWeekRollover - 1;
constexpr int kSwitchedOff = -1;

int currentGpsWeek() {
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const auto days = static_cast<std::int64_t>(today.time_since_epoch().count());
    return static_cast<int>((days - zev::gps::kGpsEpochUnixDays) / 7);
}

std::optional<std::string> initialWeekFromStore() {
    try {
        const auto store = zev::platform::openUserStore(QStringLiteral("Quenor/GPS Time"));
        return ReadInitialWeekSetting(*store);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::uint16_t processMinimumWeek() {
    // Computed on the first call only; later changes to the clock or the store are not seen.
    static const std::uint16_t minimum =
        ApplyInitialWeekSetting(DerivedMinimumWeek(currentGpsWeek()), initialWeekFromStore());
    return minimum;
}

}  // namespace

std::optional<std::string> ReadInitialWeekSetting(const QSettings& store) {
    const QVariant value = store.value(QLatin1String(kInitialWeekKey));
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString().toStdString();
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
    std::string_view text = *setting;
    // Spaces at both ends are trimmed, so " 2300 " parses as 2300, while "23a" stops early and
    // falls back.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return derivedMinimum;
    }
    if (number == kSwitchedOff) {
        return kResolutionOff;
    }
    // The setting can only raise the minimum, never lower it, and must not exceed
    // kMaxResolvedWeek.
    if (number >= 0 && number <= kMaxResolvedWeek && number > derivedMinimum) {
        return static_cast<std::uint16_t>(number);
    }
    return derivedMinimum;
}

std::optional<std::uint16_t> ResolveWeekFrom(std::uint16_t minimumWeek, unsigned receiverWeek) {
    unsigned week = receiverWeek;
    // With resolution off, the receiver week is kept as it is and only bounded by
    // kMaxResolvedWeek.
    if (minimumWeek != kResolutionOff) {
        const unsigned rollover = zev::gps::kWeekRollover;
        week = receiverWeek % rollover;
        if (week < minimumWeek) {
            // Adds the fewest whole rollovers that reach the minimum. With a rollover of 1024 and
            // a minimum of 2300, week 260 gets 2 × 1024 and becomes 2308.
            week += (minimumWeek - week + rollover - 1) / rollover * rollover;
        }
    }
    if (week > kMaxResolvedWeek) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(week);
}

std::optional<std::uint16_t> ResolveWeek(unsigned receiverWeek) {
    return ResolveWeekFrom(processMinimumWeek(), receiverWeek);
}

}  // namespace zevconv
