// A log of the synthesizer's features scenario, with positions or raw data only.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "sim/synth/log_synth.h"

namespace zev::conv::testlog {

inline std::vector<std::uint8_t> synthesizedFeatureLog(double durationSeconds, bool rawOnly) {
    sim::LogOptions options;
    options.duration = durationSeconds;
    options.rawOnly = rawOnly;
    options.scenario = sim::makeScenario(sim::ScenarioKind::Features, options.duration, 1500);
    std::ostringstream bytes;
    sim::synthesizeLog(options, bytes);
    const std::string text = bytes.str();
    return {text.begin(), text.end()};
}

}  // namespace zev::conv::testlog
