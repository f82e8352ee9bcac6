#include "rinex/long_names.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <utility>

#include "format/gps.h"
#include "format/log_format.h"

namespace zev::rinex {

namespace {

constexpr std::size_t kMarkerLength = 4;
// Slack for epoch times that are a whole number of units give or take a rounding.
constexpr double kRoundingSlack = 1e-6;
// A period this little over a whole count of units is that count: a receiver clock step of a
// millisecond lengthens the span of the epochs' time tags.
constexpr double kPeriodSlack = 0.1;  // [s]
// Intervals are named to a hundredth of a second: a clock step of a millisecond shortens one
// spacing of the time tags (0.999 s is a 1 s log).
constexpr double kIntervalResolution = 0.01;  // [s]
constexpr int kLargestCount = 99;             // two digits

// The letters and digits of `text`, upper case, at most `length`.
std::string upperAlphanumerics(std::string_view text, std::size_t length) {
    std::string kept;
    for (const char c : text) {
        if (kept.size() == length) {
            break;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            kept.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    return kept;
}

// A whole count and its unit letter, "00U" when the count does not fit two digits.
std::string countField(double count, char unit) {
    return count >= 1 && count <= kLargestCount
               ? fmt::format("{:02}{}", static_cast<int>(count), unit)
               : "00U";
}

// A period covers its whole span: parts of a unit count as one.
std::string periodCount(double seconds, double unit, char letter) {
    return countField(std::ceil(std::max(seconds - kPeriodSlack, kRoundingSlack) / unit), letter);
}

bool isWhole(double count) {
    return std::abs(count - std::round(count)) < kRoundingSlack;
}

}  // namespace

std::string stationId(const StationName& station, std::string_view serialNumber,
                      std::string_view fileIdentification, const std::filesystem::path& logPath) {
    std::string marker = upperAlphanumerics(station.marker, kMarkerLength);
    if (marker.empty()) {
        const std::string serial = upperAlphanumerics(serialNumber, serialNumber.size());
        marker = serial.substr(serial.size() - std::min(serial.size(), kMarkerLength));
    }
    if (marker.empty()) {
        marker = upperAlphanumerics(fileIdentification, kMarkerLength);
    }
    if (marker.empty()) {
        marker = upperAlphanumerics(logPath.stem().string(), kMarkerLength);
    }
    marker.resize(kMarkerLength, '0');
    return fmt::format("{}{}{}{}", marker, station.monument % 10, station.receiver % 10,
                       upperAlphanumerics(station.country, 3));
}

std::string periodField(std::optional<double> seconds) {
    if (!seconds || !(*seconds > 0.0)) {
        return "00U";
    }
    if (*seconds <= 59 * 60.0 + kPeriodSlack) {
        return periodCount(*seconds, 60.0, 'M');
    }
    if (*seconds <= 23 * 3600.0 + kPeriodSlack) {
        return periodCount(*seconds, 3600.0, 'H');
    }
    return periodCount(*seconds, gps::kSecondsPerDay, 'D');
}

std::string frequencyField(std::optional<double> interval) {
    if (!interval || !(*interval > 0.0)) {
        return "00U";
    }
    const double seconds = std::round(*interval / kIntervalResolution) * kIntervalResolution;
    if (seconds < 1.0) {
        return countField(std::round(1.0 / seconds), 'Z');
    }
    // The largest unit that counts the interval whole (60 s is "01M"); else the smallest whose
    // count fits two digits, rounded (75 s is "75S", 150 s "03M").
    const std::pair<double, char> units[] = {
        {gps::kSecondsPerDay, 'D'}, {3600.0, 'H'}, {60.0, 'M'}, {1.0, 'S'}};
    for (const auto& [unit, letter] : units) {
        if (seconds >= unit && isWhole(seconds / unit) && seconds / unit <= kLargestCount) {
            return countField(std::round(seconds / unit), letter);
        }
    }
    for (auto unit = std::rbegin(units); unit != std::rend(units); ++unit) {
        if (std::round(seconds / unit->first) <= kLargestCount) {
            return countField(std::round(seconds / unit->first), unit->second);
        }
    }
    return "00U";
}

double secondsBetween(const EpochTime& from, const EpochTime& to) {
    const auto secondsOf = [](const EpochTime& t) {
        const auto days = gps::daysFromCivil(t.date.year, t.date.month, t.date.day);
        return static_cast<double>(days) * gps::kSecondsPerDay + t.hour * 3600.0 + t.minute * 60.0 +
               t.seconds;
    };
    return secondsOf(to) - secondsOf(from);
}

OutputPaths longOutputPaths(const std::filesystem::path& folder, const LongNameParts& parts) {
    const gps::Date& date = parts.start.date;
    const auto dayOfYear = gps::daysFromCivil(date.year, date.month, date.day) -
                           gps::daysFromCivil(date.year, 1, 1) + 1;
    const std::string common =
        fmt::format("{}_R_{:04}{:03}{:02}{:02}_{}", parts.stationId, date.year, dayOfYear,
                    parts.start.hour, parts.start.minute, periodField(parts.period));
    return {folder / fmt::format("{}_{}_GO.rnx", common, frequencyField(parts.interval)),
            folder / (common + "_GN.rnx")};
}

}  // namespace zev::rinex
