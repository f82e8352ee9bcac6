// The features of a receiver log (or of a project converted from one) as a GIS sees them:
// points, lines, areas and sites with their names, numbers, attributes and dated vertices in
// degrees, and the position track. They come out of the same reading and the same rules as the
// project's tag file (zevconv/postag), so an export and a conversion of one log agree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rawlog/blocks.h"

namespace zev::exporter {

// A log or project that cannot be read.
class ExportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class FeatureKind {
    Point,    // a point occupation (its first fix)
    Site,     // a static occupation, written as a point
    Vertex,   // a single vertex
    Line,     // a line in vertex order
    Segment,  // a nested segment of a line or area, linked to it by the parent's number
    Area,     // a closed polygon
};

// "point", "site", "vertex", "line", "segment", "area".
const char* kindName(FeatureKind kind);

using rawlog::Solution;
using rawlog::solutionName;

struct GpsInstant {
    int week = 0;
    double secondsOfWeek = 0;  // [s]
};

// The instant as ISO 8601 UTC ("2026-03-14T10:00:30Z", milliseconds when not whole), the GPS
// time taken back by the leap seconds in force then.
std::string isoUtc(GpsInstant time);

struct Vertex {
    double latitude = 0;   // [deg], WGS 84
    double longitude = 0;  // [deg]
    double height = 0;     // [m] above the ellipsoid, at the antenna
    GpsInstant time;
    int satellites = 0;
    Solution solution = Solution::Autonomous;
};

struct Attribute {
    std::string name;  // as logged; "attr_CODE" for one logged without a name
    std::string value;
};

struct Feature {
    FeatureKind kind = FeatureKind::Point;
    std::string name;                 // the dictionary's; a segment carries its parent's
    int number = 0;                   // the feature number; 0 for a project's segments
    std::optional<int> parentNumber;  // a segment's line or area
    double antennaHeight = 0;         // [m]
    std::vector<Attribute> attributes;
    std::vector<Vertex> vertices;  // an area's ring without the closing repetition
    GpsInstant start;
    GpsInstant end;
    int satellites = 0;                        // the fewest of its vertices
    Solution solution = Solution::Autonomous;  // the weakest of its vertices
};

struct TrackPoint {
    Vertex position;
    float horizontalPrecision = 0;  // [m]
    float verticalPrecision = 0;    // [m]
};

struct LogFeatures {
    std::filesystem::path file;  // the log (or project) as it was given
    double antennaHeight = 0;    // [m] the log's, for the track
    std::vector<Feature> features;
    std::vector<TrackPoint> track;  // with valid fixes only
    // Features that have no position (a log recorded without position blocks): not exported,
    // one line each saying so.
    std::vector<std::string> withoutPosition;
    // Features the log's events did not make whole (a feature started while another was open,
    // a name the dictionary gives another kind): not exported, one line each saying so.
    std::vector<std::string> dropped;
};

// The name each log goes by in the exported "log" field: its file name, with as many of its
// folders as tell it apart from another log of the same file name.
std::vector<std::string> logNames(const std::vector<LogFeatures>& logs);

// Hears how far through a log the reading is, in percent.
using ReadProgress = std::function<void(int percent)>;

// The features of a receiver log (.ZEV) as the project conversion keeps them, with the track
// when asked. A log damaged in the middle gives what its readable blocks hold. Throws
// ExportError when the file is no receiver log.
LogFeatures collectLogFeatures(const std::filesystem::path& log, bool withTrack,
                               const ReadProgress& progress = {});

// The same from a converted project: its ".GPS" file with the ".TAG" and ".POS" beside it. A
// tag file keeps only a line's start, segment and end vertices, so its lines have those. Throws
// ExportError when the project or its tag file cannot be read.
LogFeatures collectProjectFeatures(const std::filesystem::path& project, bool withTrack);

// A project for a ".GPS" name (any case), else a receiver log.
LogFeatures collectFeatures(const std::filesystem::path& file, bool withTrack,
                            const ReadProgress& progress = {});

}  // namespace zev::exporter
