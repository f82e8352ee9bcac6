// The local calendar date and clock time, for the dates a conversion writes.
#pragma once

namespace zev::platform {

struct LocalDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalDateTime localNow();

}  // namespace zev::platform
