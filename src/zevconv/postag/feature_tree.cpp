/*
 * Helpers around the feature tree: an end node built from its start, names compared without regard
 * to letter case, vertex stamps in whole milliseconds, and the site entry every dictionary gets.
 */
#include "zevconv/postag/feature_tree.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "format/log_format.h"

namespace zev::conv {

namespace {

constexpr double kMillisecondRounding = 0.000999;  // [s]

}  // namespace

Feature endOf(const Feature& feature) {
    Feature end;
    // The end code is the start code plus one (5 to 6, 129 to 130). Vertices, children, attributes
    // and start time stay empty.
    end.code = static_cast<std::uint8_t>(feature.code + 1);
    end.number = feature.number;
    end.antennaHeight = feature.antennaHeight;
    end.name = feature.name;
    return end;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

suite::GpsTimeMs stampOf(EpochTime time) {
    return suite::GpsTimeMs::normalised(
        time.week,
        static_cast<std::int64_t>(std::floor((time.timeOfWeek + kMillisecondRounding) * 1000)));
}

void ensureSiteEntry(std::vector<DictionaryEntry>& dictionary) {
    if (std::none_of(dictionary.begin(), dictionary.end(), [](const DictionaryEntry& e) {
            return e.code == zev::log::event::SiteStart;
        })) {
        // The site entry is added only when no entry has the site code, so calling this twice adds
        // it once.
        dictionary.push_back({"", zev::log::event::SiteStart, 0});
    }
}

}  // namespace zev::conv
