// The tree of features that the tag collector builds from the log's events, and what its three
// parts (the event state machine, the checks, the writing) share about it.
//
// Event codes: 5/6 point start/end, 9/10 line, 17/18 area, 33/34 nested segment inside an open
// line or area, 64 single vertex, 129/130 site (static occupation). A code whose two low bits
// are both set cancels every feature of the event's number; any other code is invalid.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "gnss/epoch_time.h"
#include "suite/files/gps_time.h"
#include "suite/files/tag_point.h"

namespace zev::conv {

using gnss::EpochTime;

struct FeatureAttribute {
    std::uint16_t code = 0;
    std::string name;   // trimmed, at most 16 characters
    std::string value;  // trimmed, at most 16 characters

    friend bool operator==(const FeatureAttribute&, const FeatureAttribute&) = default;
};

// One node of the tree: a feature started by an event, or (as a child) its end, a nested
// segment or a segment's end.
struct Feature {
    std::uint8_t code = 0;
    std::uint16_t number = 0;
    float antennaHeight = 0;  // [m]
    std::string name;         // trimmed, at most 16 characters
    std::list<Feature> children;
    std::vector<suite::TagPoint> vertices;
    std::vector<FeatureAttribute> attributes;
    EpochTime startTime;  // zero until set

    friend bool operator==(const Feature&, const Feature&) = default;
};

struct DictionaryEntry {
    std::string name;              // empty for the site entry
    std::uint8_t code = 0;         // 5, 9, 17, 64 or 129
    std::uint32_t definition = 0;  // identifier of its object definition in the tag store

    friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};

// The end node of `feature`: the next code, the same number, height and name.
Feature endOf(const Feature& feature);

// The stamp of a vertex at `time`, rounded to the millisecond.
suite::GpsTimeMs stampOf(EpochTime time);

// Names of features are told apart ignoring letter case.
bool sameName(std::string_view a, std::string_view b);

// Every dictionary holds one entry for sites, with an empty name.
void ensureSiteEntry(std::vector<DictionaryEntry>& dictionary);

}  // namespace zev::conv
