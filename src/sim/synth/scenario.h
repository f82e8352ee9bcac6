// What the user does in the field while the receiver logs: feature events and attributes,
// placed at times after the start of the log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zev::sim {

struct LogEvent {
    double at = 0;  // [s] after the first epoch; written just before that epoch's blocks
    std::uint8_t code = 0;
    std::uint16_t feature = 0;
    std::uint16_t antennaHeight = 0;  // [mm]
    std::string name;
};

struct LogAttribute {
    double at = 0;  // [s] after the first epoch, written after the events of that epoch
    std::uint16_t code = 0;
    std::string name;
    std::string value;
};

struct Scenario {
    std::vector<LogEvent> events;
    std::vector<LogAttribute> attributes;
};

enum class ScenarioKind { None, Site, Features };

// "none", "site" or "features"; throws std::invalid_argument otherwise.
ScenarioKind scenarioKindFromName(std::string_view name);

// A ready-made scenario spread over `duration` seconds:
//  - Site: one static occupation (129/130) from 5 % to 95 % of the log;
//  - Features: a point with an attribute, a line with a nested segment, an area with an
//    attribute (its vertices are the positions logged while it is open), and two single vertices.
Scenario makeScenario(ScenarioKind kind, double duration, std::uint16_t antennaHeight);

// Parses "SECONDS:CODE:FEATURE[:NAME]" and "SECONDS:CODE:NAME:VALUE" given on the command line;
// throws std::invalid_argument with the offending text.
LogEvent parseEvent(std::string_view text, std::uint16_t antennaHeight);
LogAttribute parseAttribute(std::string_view text);

}  // namespace zev::sim
