/*
 * Turns the exported entry's texts into Options. Switches compare their trimmed text with "True",
 * numbers go through numberOrZero, and the base-station position is built only when its switch is
 * on. An ArgumentError from any number other than the ellipsoidal height leaves optionsFromTexts,
 * so no options come back.
 */
#include "rinex/entry_arguments.h"

#include <charconv>
#include <cmath>
#include <string>

#include "format/text.h"

namespace zev::rinex {

// Case matters and nothing else counts: "true", "1" or "Yes" all read as off.
bool switchOn(std::string_view text) {
    return zev::text::trimmed(text) == "True";
}

double numberOrZero(std::string_view text) {
    std::string_view number = zev::text::trimmed(text);
    if (number.empty()) {
        return 0.0;
    }
    // std::from_chars takes no leading '+', so one is dropped here: "+2.5" reads as 2.5, while
    // "++2.5" still fails.
    if (number.front() == '+') {
        number.remove_prefix(1);
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // A text that was only "+" is now empty and is refused. Trailing characters also throw: "1,5"
    // parses only up to the comma. So do "inf" and "nan", which from_chars accepts.
    if (number.empty() || result.ec != std::errc() || result.ptr != number.data() + number.size() ||
        !std::isfinite(value)) {
        throw ArgumentError("not a number: \"" + std::string(text) + "\"");
    }
    return value;
}

Options optionsFromTexts(const EntryTexts& texts) {
    Options options;
    options.rawOnly = switchOn(texts.rawOnly);
    options.minimalHeader = switchOn(texts.minimalHeader);
    options.header = {
        .program = texts.program,
        .runBy = texts.runBy,
        .markerName = texts.markerName,
        .markerNumber = texts.markerNumber,
        .observer = texts.observer,
        .agency = texts.agency,
        .receiverNumber = texts.receiverNumber,
        .receiverVersion = texts.receiverVersion,
        .antennaNumber = texts.antennaNumber,
        .antennaType = texts.antennaType,
    };
    options.antennaHeightMm = numberOrZero(texts.antennaHeight);
    options.antennaEast = numberOrZero(texts.antennaEast);
    options.antennaNorth = numberOrZero(texts.antennaNorth);
    options.antennaFourth = numberOrZero(texts.antennaFourth);
    if (switchOn(texts.baseStation)) {
        GeodeticPosition base;
        // The hemisphere texts are compared untrimmed and exactly. Only "Norte" and "Leste" give
        // the north and east sign; any other text gives south or west.
        base.latitude = radiansFromDms(
            numberOrZero(texts.latitudeDegrees), numberOrZero(texts.latitudeMinutes),
            numberOrZero(texts.latitudeSeconds), texts.latitudeHemisphere == "Norte");
        base.longitude = radiansFromDms(
            numberOrZero(texts.longitudeDegrees), numberOrZero(texts.longitudeMinutes),
            numberOrZero(texts.longitudeSeconds), texts.longitudeHemisphere == "Leste");
        try {
            base.height = numberOrZero(texts.ellipsoidalHeight);
        } catch (const ArgumentError&) {
            base.height = 0.0;  // an unreadable height counts as 0
        }
        options.baseStation = base;
    }
    return options;
}

}  // namespace zev::rinex
