/*
 * Builds the feature events and attributes that a synthesized log records, either from a named
 * script or from text. makeScenario places a fixed script at fractions of the session duration,
 * each event carrying the given antenna height. parseEvent and parseAttribute read the
 * SECONDS:CODE:FEATURE[:NAME] and SECONDS:CODE:NAME:VALUE forms, range-checking each number and
 * throwing std::invalid_argument on a malformed entry.
 */
#include "sim/synth/scenario.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "format/log_format.h"
#include "sim/synth/fields.h"

namespace zev::sim {
namespace {

namespace code = log::event;

}  // namespace

ScenarioKind scenarioKindFromName(std::string_view name) {
    if (name == "none") {
        return ScenarioKind::None;
    }
    if (name == "site") {
        return ScenarioKind::Site;
    }
    if (name == "features") {
        return ScenarioKind::Features;
    }
    throw std::invalid_argument("unknown scenario \"" + std::string(name) + "\"");
}

Scenario makeScenario(ScenarioKind kind, double duration, std::uint16_t height) {
    // Floors to whole seconds: a 1800 s session puts 0.05 at 90 s and 0.95 at 1710 s; in a 10 s
    // session 0.05 lands at 0 s.
    const auto at = [duration](double fraction) { return std::floor(duration * fraction); };
    Scenario s;
    switch (kind) {
        case ScenarioKind::None:
            break;
        case ScenarioKind::Site:
            // Start and end share feature number 1; only the start carries a name.
            s.events = {{at(0.05), code::SiteStart, 1, height, "MARCO01"},
                        {at(0.95), code::SiteEnd, 1, height, {}}};
            break;
        case ScenarioKind::Features:
            s.events = {
                {at(0.05), code::PointStart, 1, height, "POSTE"},
                {at(0.10), code::PointEnd, 1, height, {}},
                {at(0.15), code::LineStart, 2, height, "CERCA"},
                {at(0.25), code::SegmentStart, 3, height, {}},
                {at(0.30), code::SegmentEnd, 3, height, {}},
                {at(0.40), code::LineEnd, 2, height, {}},
                {at(0.45), code::AreaStart, 4, height, "LOTE"},
                {at(0.65), code::AreaEnd, 4, height, {}},
                {at(0.70), code::Vertex, 5, height, "VERTICE"},
                {at(0.80), code::Vertex, 6, height, "VERTICE"},
            };
            // Their times coincide with the starts of the point, the line, the area and the first
            // vertex.
            s.attributes = {
                {at(0.05), 1, "MATERIAL", "CONCRETO"},
                {at(0.15), 2, "TIPO", "ARAME"},
                {at(0.45), 3, "USO", "PASTAGEM"},
                {at(0.70), 4, "ESTADO", "BOM"},
            };
            break;
    }
    return s;
}

LogEvent parseEvent(std::string_view text, std::uint16_t antennaHeight) {
    const auto fields = splitFields(text, 4);
    // Two fields or fewer are rejected; a fourth field, when present, becomes the name.
    if (fields.size() < 3) {
        throw std::invalid_argument("an event is SECONDS:CODE:FEATURE[:NAME], not \"" +
                                    std::string(text) + "\"");
    }
    LogEvent event;
    // Each number is checked against the width of its field: seconds up to 1e9, code one byte,
    // feature 16 bits.
    event.at = parseNumber<double>(fields[0], text, 0.0, 1e9);
    event.code = parseNumber<std::uint8_t>(fields[1], text, 0, 255);
    event.feature = parseNumber<std::uint16_t>(fields[2], text, 0, 65535);
    // The antenna height comes from the caller, not from the text.
    event.antennaHeight = antennaHeight;
    if (fields.size() == 4) {
        event.name = std::string(fields[3]);
    }
    return event;
}

LogAttribute parseAttribute(std::string_view text) {
    const auto fields = splitFields(text, 4);
    // Unlike an event, an attribute needs all four fields.
    if (fields.size() != 4) {
        throw std::invalid_argument("an attribute is SECONDS:CODE:NAME:VALUE, not \"" +
                                    std::string(text) + "\"");
    }
    return {parseNumber<double>(fields[0], text, 0.0, 1e9),
            parseNumber<std::uint16_t>(fields[1], text, 0, 65535), std::string(fields[2]),
            std::string(fields[3])};
}

}  // namespace zev::sim
