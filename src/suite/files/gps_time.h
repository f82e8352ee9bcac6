// Time stamps of the suite's data files: full GPS week and time of week, in centiseconds
// (GpsTime, 6 bytes on disk) or in milliseconds (GpsTimeMs, the tag vertices' form).
#pragma once

#include <compare>
#include <cstdint>

#include "format/gps.h"
#include "gnss/epoch_time.h"

namespace zev::suite {

// A week and a time of week in units of 1 / UnitsPerSecond second, kept in range.
template <std::int64_t UnitsPerSecond>
struct WeekTime {
    static constexpr std::int64_t kUnitsPerWeek = UnitsPerSecond * 604800;

    std::uint16_t week = 0;
    std::uint32_t timeOfWeek = 0;

    // Moves whole weeks between the fields until the time of week lies from 0 to one week
    // less one unit. Raises std::out_of_range when the week leaves 0 to 65535.
    static WeekTime normalised(std::int64_t week, std::int64_t timeOfWeek);

    // One unit later, normalised.
    WeekTime next() const { return normalised(week, std::int64_t{timeOfWeek} + 1); }

    friend constexpr auto operator<=>(const WeekTime&, const WeekTime&) = default;
};

using GpsTime = WeekTime<100>;     // centiseconds, 0 to 60 479 999
using GpsTimeMs = WeekTime<1000>;  // milliseconds, 0 to 604 799 999

inline constexpr std::size_t kGpsTimeSize = 6;

using gnss::EpochTime;

extern template struct WeekTime<100>;
extern template struct WeekTime<1000>;

}  // namespace zev::suite
