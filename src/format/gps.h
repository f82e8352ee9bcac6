// GPS constants and time arithmetic shared by the converters, the tools and the synthesizer.
// References: IS-GPS-200 (signal, time and WGS-84 constants), RINEX 2.11.
#pragma once

#include <cstdint>
#include <numbers>

namespace zev::gps {

inline constexpr double kSpeedOfLight = 299792458.0;                   // [m/s]
inline constexpr double kL1Frequency = 1575.42e6;                      // [Hz]
inline constexpr double kL1Wavelength = kSpeedOfLight / kL1Frequency;  // [m]
inline constexpr double kEarthGM = 3.986005e14;  // [m^3/s^2], WGS-84 as IS-GPS-200 uses it
inline constexpr double kEarthRotationRate = 7.2921151467e-5;  // [rad/s]
inline constexpr double kRelativisticF = -4.442807633e-10;     // [s/m^0.5]
inline constexpr double kWgs84A = 6378137.0;                   // [m]
inline constexpr double kWgs84F = 1.0 / 298.257223563;

// Pi at full precision, never IS-GPS-200's rounded 3.1415926535898: the outputs take pi to
// full extended precision (semicircles to radians, degrees to radians).
inline constexpr double kPi = std::numbers::pi;
inline constexpr long double kPiExtended = std::numbers::pi_v<long double>;

inline constexpr int kSecondsPerDay = 86400;
inline constexpr int kSecondsPerWeek = 604800;
inline constexpr int kWeekRollover = 1024;  // the broadcast week is 10 bits

// Days from 1970-01-01 to the GPS epoch 1980-01-06.
inline constexpr std::int64_t kGpsEpochUnixDays = 3657;

struct Date {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr Date civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400) + (month <= 2);
    return {year, month, day};
}

// Calendar date of a GPS week and a day offset within it (0 = Sunday; may exceed 6).
constexpr Date dateOfGpsDay(int week, std::int64_t dayOfWeek) {
    return civilFromDays(kGpsEpochUnixDays + std::int64_t{7} * week + dayOfWeek);
}

// GPS week containing a calendar date.
constexpr int gpsWeekOf(const Date& date) {
    return static_cast<int>((daysFromCivil(date.year, date.month, date.day) - kGpsEpochUnixDays) /
                            7);
}

// The full week whose low 10 bits are `week10`, nearest to `referenceWeek`.
constexpr int nearestFullWeek(int week10, int referenceWeek) {
    const int low = week10 % kWeekRollover;
    int full =
        referenceWeek - ((referenceWeek - low) % kWeekRollover + kWeekRollover) % kWeekRollover;
    if (referenceWeek - full > kWeekRollover / 2) {
        full += kWeekRollover;
    }
    return full;
}

}  // namespace zev::gps
