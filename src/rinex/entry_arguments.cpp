#include "rinex/entry_arguments.h"

#include <charconv>
#include <cmath>

#include "format/text.h"

namespace zev::rinex {

namespace {

// Positions of the entry's arguments, 1-based as the caller numbers them.
enum Argument : std::size_t {
    kSwitchRawOnly = 4,
    kSwitchBaseStation = 5,
    kSwitchMinimalHeader = 6,
    kProgram = 7,
    kRunBy = 8,
    kMarkerName = 9,
    kMarkerNumber = 10,
    kObserver = 11,
    kAgency = 12,
    kReceiverNumber = 13,
    kReceiverVersion = 14,
    kAntennaNumber = 15,
    kAntennaType = 16,
    kAntennaHeight = 17,
    kAntennaEast = 18,
    kAntennaNorth = 19,
    kLatitudeDegrees = 20,
    kLatitudeMinutes = 21,
    kLatitudeSeconds = 22,
    kLatitudeHemisphere = 23,
    kLongitudeDegrees = 24,
    kLongitudeMinutes = 25,
    kLongitudeSeconds = 26,
    kLongitudeHemisphere = 27,
    kEllipsoidalHeight = 28,
    kAntennaFourth = 32,
};

}  // namespace

bool switchOn(std::string_view text) {
    return zev::text::trimmed(text) == "True";
}

double numberOrZero(std::string_view text) {
    std::string_view number = zev::text::trimmed(text);
    if (number.empty()) {
        return 0.0;
    }
    if (number.front() == '+') {
        number.remove_prefix(1);
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || result.ec != std::errc() || result.ptr != number.data() + number.size() ||
        !std::isfinite(value)) {
        throw ArgumentError("not a number: \"" + std::string(text) + "\"");
    }
    return value;
}

Options optionsFromArguments(const EntryArguments& arguments) {
    const auto arg = [&](Argument position) { return arguments[position - 1]; };
    const auto number = [&](Argument position) { return numberOrZero(arg(position)); };

    Options options;
    options.rawOnly = switchOn(arg(kSwitchRawOnly));
    options.minimalHeader = switchOn(arg(kSwitchMinimalHeader));
    options.header = {
        .program = std::string(arg(kProgram)),
        .runBy = std::string(arg(kRunBy)),
        .markerName = std::string(arg(kMarkerName)),
        .markerNumber = std::string(arg(kMarkerNumber)),
        .observer = std::string(arg(kObserver)),
        .agency = std::string(arg(kAgency)),
        .receiverNumber = std::string(arg(kReceiverNumber)),
        .receiverVersion = std::string(arg(kReceiverVersion)),
        .antennaNumber = std::string(arg(kAntennaNumber)),
        .antennaType = std::string(arg(kAntennaType)),
    };
    options.antennaHeightMm = number(kAntennaHeight);
    options.antennaEast = number(kAntennaEast);
    options.antennaNorth = number(kAntennaNorth);
    options.antennaFourth = number(kAntennaFourth);
    if (switchOn(arg(kSwitchBaseStation))) {
        GeodeticPosition base;
        base.latitude =
            radiansFromDms(number(kLatitudeDegrees), number(kLatitudeMinutes),
                           number(kLatitudeSeconds), arg(kLatitudeHemisphere) == "Norte");
        base.longitude =
            radiansFromDms(number(kLongitudeDegrees), number(kLongitudeMinutes),
                           number(kLongitudeSeconds), arg(kLongitudeHemisphere) == "Leste");
        try {
            base.height = number(kEllipsoidalHeight);
        } catch (const ArgumentError&) {
            base.height = 0.0;  // an unreadable height counts as 0
        }
        options.baseStation = base;
    }
    return options;
}

}  // namespace zev::rinex
