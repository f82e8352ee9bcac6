/*
 * Implements WeekTime normalisation and instantiates it for centiseconds and milliseconds, so
 * other files need only the declarations.
 */
#include "suite/files/gps_time.h"

#include <limits>
#include <stdexcept>

namespace zev::suite {

template <std::int64_t UnitsPerSecond>
WeekTime<UnitsPerSecond> WeekTime<UnitsPerSecond>::normalised(std::int64_t week,
                                                              std::int64_t timeOfWeek) {
    std::int64_t weeks = timeOfWeek / kUnitsPerWeek;
    std::int64_t rest = timeOfWeek % kUnitsPerWeek;
    // Division truncates toward zero. Week 5 with time -1 gives rest -1, so one week is borrowed,
    // giving week 4 at 60 479 999 centiseconds.
    if (rest < 0) {
        rest += kUnitsPerWeek;
        --weeks;
    }
    const std::int64_t fullWeek = week + weeks;
    if (fullWeek < 0 || fullWeek > std::numeric_limits<std::uint16_t>::max()) {
        throw std::out_of_range("GPS week outside 0 to 65535");
    }
    return {static_cast<std::uint16_t>(fullWeek), static_cast<std::uint32_t>(rest)};
}

template struct WeekTime<100>;
template struct WeekTime<1000>;

}  // namespace zev::suite
