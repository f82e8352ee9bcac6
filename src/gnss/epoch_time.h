// An epoch as the converter and the suite's components exchange it: the full GPS week and the
// time of week in seconds.
#pragma once

#include <cstdint>

#include "format/gps.h"

namespace zev::gnss {

struct EpochTime {
    std::uint16_t week = 0;
    double timeOfWeek = 0;  // [s]

    // Seconds since the GPS epoch.
    double seconds() const { return week * double{gps::kSecondsPerWeek} + timeOfWeek; }
    bool isZero() const { return week == 0 && timeOfWeek == 0; }

    friend bool operator==(const EpochTime&, const EpochTime&) = default;
};

}  // namespace zev::gnss
