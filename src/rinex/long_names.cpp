#include "rinex/long_names.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>

#include "format/gps.h"
#include "format/log_format.h"

namespace zev::rinex {

namespace {

constexpr std::size_t kMarkerLength = 4;
// Slack for epoch times that are a whole number of units give or take a rounding.
constexpr double kRoundingSlack = 1e-6;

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
    return count >= 1 && count <= 99 ? fmt::format("{:02}{}", static_cast<int>(count), unit)
                                     : "00U";
}

// A period covers its whole span: parts of a unit count as one.
std::string periodCount(double count, char unit) {
    return countField(std::ceil(count - kRoundingSlack), unit);
}

// A frequency is the nearest whole number of units.
std::string frequencyCount(double count, char unit) {
    return countField(std::round(count), unit);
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
    if (*seconds <= 59 * 60.0 + kRoundingSlack) {
        return periodCount(*seconds / 60.0, 'M');
    }
    if (*seconds <= 23 * 3600.0 + kRoundingSlack) {
        return periodCount(*seconds / 3600.0, 'H');
    }
    return periodCount(*seconds / gps::kSecondsPerDay, 'D');
}

std::string frequencyField(std::optional<double> interval) {
    if (!interval || !(*interval > 0.0)) {
        return "00U";
    }
    if (*interval < 1.0) {
        return frequencyCount(1.0 / *interval, 'Z');
    }
    if (*interval < 60.0) {
        return frequencyCount(*interval, 'S');
    }
    if (*interval < 3600.0) {
        return frequencyCount(*interval / 60.0, 'M');
    }
    if (*interval < gps::kSecondsPerDay) {
        return frequencyCount(*interval / 3600.0, 'H');
    }
    return frequencyCount(*interval / gps::kSecondsPerDay, 'D');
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
