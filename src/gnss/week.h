// GPS week resolution, shared by both converters: the receiver gives its week modulo 1024 (a
// 10-bit week), counted up here to the smallest full week that is not below a minimum week.
//
// The minimum week is derived from the current date (the week 1023 weeks before the current
// GPS week, so a log of the last 19.6 years resolves to its true week) and never lies below
// the week this library was first released in. The user may raise it, or switch resolution
// off, with the "Initial Week" text in the settings store "Quenor/GPS Time".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "format/gps.h"

namespace zev::gnss {

inline constexpr char kWeekSettingStore[] = "Quenor/GPS Time";
inline constexpr char kInitialWeekKey[] = "Initial Week";

// The release week of the library: 2 August 2002.
inline constexpr int kReleaseWeek = gps::gpsWeekOf({2002, 8, 2});
static_assert(kReleaseWeek == 1177);

// Resolved weeks above this are refused.
inline constexpr int kMaxResolvedWeek = 8192;

// A minimum week of 0 leaves receiver weeks as they are.
inline constexpr std::uint16_t kResolutionOff = 0;

// The GPS week of the system clock's date.
int CurrentGpsWeek();

// The minimum week for a given current GPS week.
std::uint16_t DerivedMinimumWeek(int currentGpsWeek);

// Applies the "Initial Week" setting (nullopt when it is missing or not a text) to the derived
// minimum week: "-1" switches resolution off, a number from 0 to 8192 larger than the derived
// week replaces it, anything else is ignored.
std::uint16_t ApplyInitialWeekSetting(std::uint16_t derivedMinimum,
                                      std::optional<std::string_view> setting);

// The full week for a receiver week under `minimumWeek`; nullopt when it would exceed 8192.
std::optional<std::uint16_t> ResolveWeekFrom(std::uint16_t minimumWeek, unsigned receiverWeek);

// The process's minimum week, set up on first use from the system date and the "Initial Week"
// setting (read once per process; a failure to read it is ignored).
std::uint16_t MinimumWeek();

// ResolveWeekFrom with the process's minimum week.
std::optional<std::uint16_t> ResolveWeek(unsigned receiverWeek);

// The full week of a week as a log block stores it: ResolveWeekFrom, or the week as stored when
// that refuses it. Every file of one project dates its records by this rule.
std::uint16_t StoredWeekFrom(std::uint16_t minimumWeek, std::uint16_t storedWeek);

}  // namespace zev::gnss
