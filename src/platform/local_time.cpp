/*
 * Reads the wall clock once and splits it into local calendar fields. struct tm counts years from
 * 1900 and months from zero, so both are shifted to the plain year and a month from 1.
 */
#include "platform/local_time.h"

#include <ctime>

namespace zev::platform {

LocalDateTime localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace zev::platform
