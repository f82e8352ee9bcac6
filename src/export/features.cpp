/*
 * Turns receiver logs or ".GPS" projects into flat lists of features, with vertices in degrees,
 * GPS times, satellite counts and a solution grade, plus an optional track of positions. A log is
 * run through the converter's feature reader: a PositionWriter feeds the track and a TagCollector
 * builds a tree of feature events. That tree is then checked and flattened, with lines and areas
 * followed by their segments. A project's tag objects are read instead, along with its positions
 * file. summarise derives each feature's times, fewest satellites and weakest solution from its
 * vertices. isoUtc and logNames format the times and file names for the writers.
 */
#include "export/features.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "format/log_format.h"
#include "rawlog/blocks.h"
#include "rawlog/log_file.h"
#include "suite/files/data_file.h"
#include "suite/files/project_file.h"
#include "suite/files/project_paths.h"
#include "suite/tags/tag_file.h"
#include "zevconv/driver/conversion.h"
#include "zevconv/driver/log_header.h"
#include "zevconv/postag/position_pass.h"
#include "zevconv/postag/tag_layout.h"

namespace zev::exporter {

namespace {

namespace fs = std::filesystem;
namespace event = zev::log::event;

// Latitudes and longitudes arrive in radians and are multiplied by this.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr std::uint64_t kSatelliteMask = 0xFFFFFFFFFFull;  // 40 bits

int satelliteCount(std::uint64_t mask) {
    // Counts the set bits in the low 40 bits only; a mask of 0b1011 gives 3.
    return std::popcount(mask & kSatelliteMask);
}

// How much a solution can be trusted: a feature is as good as its weakest vertex.
int weakness(Solution solution) {
    // Lower means stronger. NotValid, and any value not listed, count as 3.
    switch (solution) {
        case Solution::Differential:
            return 0;
        case Solution::Autonomous:
            return 1;
        case Solution::Unknown:
            return 2;
        case Solution::NotValid:
            break;
    }
    return 3;
}

Solution solutionOf(std::uint8_t tagSolutionKind) {
    // Only the differential-fix kind maps to Differential; every other kind is taken as
    // Autonomous.
    return tagSolutionKind == suite::TagPoint::kSolutionFixDifferential ? Solution::Differential
                                                                        : Solution::Autonomous;
}

GpsInstant instantOf(suite::GpsTimeMs stamp) {
    // Milliseconds of week to seconds: 1500 gives 1.5.
    return {stamp.week, stamp.timeOfWeek / 1000.0};
}

Vertex vertexOf(const suite::TagPoint& point) {
    // The vertex takes its time from the first stamp only.
    return {point.latitude * kDegreesPerRadian,
            point.longitude * kDegreesPerRadian,
            point.height,
            instantOf(point.stamps[0]),
            satelliteCount(point.satellites),
            solutionOf(point.solutionKind)};
}

// The collector takes each epoch twice, after the position and again after its satellites:
// of vertices of one time the one from more satellites stays, as the converter's trim keeps.
void appendWalk(std::vector<Vertex>& walk, const std::vector<suite::TagPoint>& points) {
    for (const suite::TagPoint& point : points) {
        const Vertex vertex = vertexOf(point);
        // Only the last vertex is compared, so a repeated time is merged only when the two are
        // adjacent.
        if (!walk.empty() && walk.back().time.week == vertex.time.week &&
            walk.back().time.secondsOfWeek == vertex.time.secondsOfWeek) {
            // On equal counts the earlier vertex stays.
            if (vertex.satellites > walk.back().satellites) {
                walk.back() = vertex;
            }
            continue;
        }
        walk.push_back(vertex);
    }
}

// Start, end, satellites and solution from the vertices.
void summarise(Feature& feature) {
    if (feature.vertices.empty()) {
        // With no vertices, start, end, satellites and solution keep their defaults.
        return;
    }
    feature.start = feature.vertices.front().time;
    feature.end = feature.vertices.back().time;
    // Seeded from the first vertex, then lowered. Vertices (8 sats, Differential) and (6,
    // Autonomous) give 6 and Autonomous.
    feature.satellites = feature.vertices.front().satellites;
    feature.solution = feature.vertices.front().solution;
    for (const Vertex& vertex : feature.vertices) {
        feature.satellites = std::min(feature.satellites, vertex.satellites);
        if (weakness(vertex.solution) > weakness(feature.solution)) {
            feature.solution = vertex.solution;
        }
    }
}

Attribute attributeOf(int code, const std::string& name, const std::string& value) {
    // A field needs a name.
    return {name.empty() ? fmt::format("attr_{}", code) : name, value};
}

std::vector<Attribute> attributesOf(const conv::Feature& node) {
    std::vector<Attribute> attributes;
    for (const conv::FeatureAttribute& attribute : node.attributes) {
        attributes.push_back(attributeOf(attribute.code, attribute.name, attribute.value));
    }
    return attributes;
}

Feature headerOf(const conv::Feature& node, FeatureKind kind) {
    // Only the fields shared by every kind are set here; vertices and times are left to the
    // caller.
    Feature feature;
    feature.kind = kind;
    feature.name = node.name;
    feature.number = node.number;
    feature.antennaHeight = node.antennaHeight;
    feature.attributes = attributesOf(node);
    return feature;
}

// A checked point or site: its first fix, ending when its end child's first fix was taken.
Feature pointOf(const conv::Feature& node, FeatureKind kind) {
    Feature feature = headerOf(node, kind);
    // Only the node's first fix becomes the vertex, so the node must hold at least one.
    feature.vertices = {vertexOf(node.vertices.front())};
    summarise(feature);
    // Without an end child, `end` stays the vertex's own time set by summarise.
    if (!node.children.empty() && !node.children.front().vertices.empty()) {
        feature.end = instantOf(node.children.front().vertices.front().stamps[0]);
    }
    return feature;
}

// A checked line or area, and its nested segments. The line walks on through a segment and past
// its end; of its own end only the first fix is the line's (later ones are the walk to the next
// feature).
void addLine(const conv::Feature& node, LogFeatures& out) {
    Feature line =
        headerOf(node, node.code == event::AreaStart ? FeatureKind::Area : FeatureKind::Line);
    std::vector<Feature> segments;
    appendWalk(line.vertices, node.vertices);
    for (const conv::Feature& child : node.children) {
        if (child.code != event::SegmentStart) {
            // Non-segment children such as vertex events add only their first fix to the line.
            if (!child.vertices.empty()) {
                appendWalk(line.vertices, {child.vertices.front()});
            }
            continue;
        }
        // A segment takes its number from its own node, and the line's name, number (as
        // parentNumber) and antenna height.
        Feature& segment = segments.emplace_back(headerOf(child, FeatureKind::Segment));
        segment.name = node.name;
        segment.parentNumber = node.number;
        segment.antennaHeight = node.antennaHeight;
        appendWalk(segment.vertices, child.vertices);
        appendWalk(line.vertices, child.vertices);
        // Every segment node is expected to have its end as first child.
        const conv::Feature& segmentEnd = child.children.front();
        if (!segmentEnd.vertices.empty()) {
            // The segment stops at its end's first fix, while the line takes all of the end's
            // fixes and walks on.
            appendWalk(segment.vertices, {segmentEnd.vertices.front()});
        }
        appendWalk(line.vertices, segmentEnd.vertices);
        summarise(segment);
    }
    summarise(line);
    // The line before its segments, as the log has them.
    out.features.push_back(std::move(line));
    std::move(segments.begin(), segments.end(), std::back_inserter(out.features));
}

FeatureKind kindOfCode(std::uint8_t code) {
    // Codes not listed, including plain points, become Point.
    switch (code) {
        case event::SiteStart:
            return FeatureKind::Site;
        case event::Vertex:
            return FeatureKind::Vertex;
        case event::LineStart:
            return FeatureKind::Line;
        case event::AreaStart:
            return FeatureKind::Area;
        case event::SegmentStart:
            return FeatureKind::Segment;
        default:
            return FeatureKind::Point;
    }
}

TrackPoint trackPointOf(const suite::GpsPoint& point, const suite::TagPoint& fix) {
    TrackPoint track;
    // Same degree conversion as vertexOf. The solution is Unknown when no fix came with the
    // position.
    track.position = {point.latitude * kDegreesPerRadian,
                      point.longitude * kDegreesPerRadian,
                      point.height,
                      {point.time.week, point.time.timeOfWeek / 100.0},
                      satelliteCount(point.satellites),
                      fix.empty() ? Solution::Unknown : solutionOf(fix.solutionKind)};
    track.horizontalPrecision =
        static_cast<float>(std::hypot(point.precision1[0], point.precision1[1]));
    track.verticalPrecision = point.precision1[2];
    return track;
}

// "POSTE 1 (point)", as the notes on features not exported name them.
std::string featureText(const std::string& name, int number, FeatureKind kind) {
    return fmt::format("{} {} ({})", name, number, kindName(kind));
}

bool hasExtension(const fs::path& file, std::string_view extension) {
    // The comparison ignores case, so "x.gps" matches ".GPS"; `extension` must be given in upper
    // case.
    std::string actual = file.extension().string();
    std::transform(actual.begin(), actual.end(), actual.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return actual == extension;
}

}  // namespace

const char* kindName(FeatureKind kind) {
    switch (kind) {
        case FeatureKind::Point:
            return "point";
        case FeatureKind::Site:
            return "site";
        case FeatureKind::Vertex:
            return "vertex";
        case FeatureKind::Line:
            return "line";
        case FeatureKind::Segment:
            return "segment";
        case FeatureKind::Area:
            break;
    }
    // Area and any value not listed name "area".
    return "area";
}

std::string isoUtc(GpsInstant time) {
    using namespace std::chrono;
    // GPS minus UTC from each date on, in seconds.
    static constexpr std::array<std::pair<year_month_day, int>, 18> kLeapSeconds{{
        {1981y / July / 1, 1},
        {1982y / July / 1, 2},
        {1983y / July / 1, 3},
        {1985y / July / 1, 4},
        {1988y / January / 1, 5},
        {1990y / January / 1, 6},
        {1991y / January / 1, 7},
        {1992y / July / 1, 8},
        {1993y / July / 1, 9},
        {1994y / July / 1, 10},
        {1996y / January / 1, 11},
        {1997y / July / 1, 12},
        {1999y / January / 1, 13},
        {2006y / January / 1, 14},
        {2009y / January / 1, 15},
        {2012y / July / 1, 16},
        {2015y / July / 1, 17},
        {2017y / January / 1, 18},
    }};
    // GPS time counts from this date; week 0, second 0 gives "1980-01-06T00:00:00Z".
    const sys_days gpsEpoch = 1980y / January / 6;
    // Rounded to whole milliseconds, so 12.3456 s becomes 12346 ms.
    const auto millisecondsOfWeek = std::llround(time.secondsOfWeek * 1000.0);
    const sys_time<milliseconds> gps =
        gpsEpoch + weeks(time.week) + milliseconds(millisecondsOfWeek);
    int leap = 0;
    // The table is in date order, so the last date reached leaves its offset. A time after 2017
    // subtracts 18 s.
    for (const auto& [date, seconds] : kLeapSeconds) {
        // A leap second takes effect when UTC reaches the date, GPS being `seconds` ahead then.
        if (gps >= sys_days(date) + std::chrono::seconds(seconds)) {
            leap = seconds;
        }
    }
    const sys_time<milliseconds> utc = gps - std::chrono::seconds(leap);
    const auto whole = floor<std::chrono::seconds>(utc);
    const auto fraction = (utc - whole).count();
    // Whole seconds have no fraction; 12346 ms prints as "...:12.346Z".
    return fraction == 0 ? fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", whole)
                         : fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", whole, fraction);
}

LogFeatures collectLogFeatures(const fs::path& log, bool withTrack, const ReadProgress& progress) {
    const std::string logText = log.string();
    // Files that are not logs are refused with the reason the check gives, before the header is
    // read.
    if (const auto reason = rawlog::notALogFile(log)) {
        throw ExportError(fmt::format("{} {}", logText, *reason));
    }
    conv::LogHeader header{};
    if (const conv::Result result = conv::ReadLogHeader(logText.c_str(), &header); result != 0) {
        throw ExportError(fmt::format("{}: {}", logText, conv::DescribeConversionResult(result)));
    }
    const std::optional<rawlog::Identification> identification =
        rawlog::decodeIdentification(header);
    // False too when the identification cannot be decoded, so such a log is only listed.
    const bool positionsPresent =
        identification && (identification->contentFlags & log::identification::kContentPositions);

    LogFeatures out;
    out.file = log;
    // Millimetres to metres: 1500 gives 1.5. It is 0 without an identification.
    out.antennaHeight = identification ? identification->antennaHeightMm / 1000.0 : 0.0;

    std::ifstream in(log, std::ios::binary);
    if (!in) {
        throw ExportError(fmt::format("{}: cannot be read", logText));
    }
    conv::PositionWriter positions(
        [&out, withTrack](const suite::GpsPoint& point, const suite::TagPoint& fix) {
            // A track point is kept only when asked for and not flagged as an invalid fix.
            if (withTrack && (point.flags & suite::GpsPoint::kNotValidFix) == 0) {
                out.track.push_back(trackPointOf(point, fix));
            }
        });
    conv::TagCollector tags({});  // its tag file is never written
    // Without position blocks there is nothing to place a vertex by: no epochs are given, so
    // the features keep only their events.
    conv::ReadFeatureRecords(in, positionsPresent, {}, positions, tags,
                             [&progress](std::uint64_t offset, std::uint64_t size) {
                                 // Progress is the byte offset as a share of the file size; the
                                 // callback always returns true.
                                 if (progress) {
                                     progress(static_cast<int>(100 * offset / size));
                                 }
                                 return true;
                             });
    positions.Close();

    // Without positions the features have no vertices to check: they are only listed.
    if (positionsPresent) {
        tags.CheckFeatures();
    }
    // Dropped features are reported whether or not the log has positions.
    for (const conv::DroppedFeature& feature : tags.DroppedFeatures()) {
        out.dropped.push_back(
            fmt::format("{}: inconsistent feature events",
                        featureText(feature.name, feature.number, kindOfCode(feature.code))));
    }
    if (!positionsPresent) {
        // Every collected feature is noted as without a position, and none is exported.
        for (const conv::Feature& node : tags.Features()) {
            out.withoutPosition.push_back(
                fmt::format("{}: the log holds no positions",
                            featureText(node.name, node.number, kindOfCode(node.code))));
        }
        return out;
    }
    // Lines and areas bring their segments through addLine; every other top-level node becomes one
    // point-like feature.
    for (const conv::Feature& node : tags.Features()) {
        switch (node.code) {
            case event::LineStart:
            case event::AreaStart:
                addLine(node, out);
                break;
            default:
                out.features.push_back(pointOf(node, kindOfCode(node.code)));
                break;
        }
    }
    return out;
}

namespace {

namespace layout = zev::conv::tag_layout;

const std::string* textOf(const suite::TagObject& object, std::uint32_t number) {
    // Returns the first attribute with that number, or null when it is absent or holds no string.
    for (const suite::ObjectAttribute& attribute : object.attributes) {
        if (attribute.number == number) {
            return std::get_if<std::string>(&attribute.value);
        }
    }
    return nullptr;
}

double numberOf(const suite::TagObject& object, std::uint32_t number) {
    // Unlike textOf, the search continues past a matching attribute that holds no double; it
    // yields 0 when none does.
    for (const suite::ObjectAttribute& attribute : object.attributes) {
        if (attribute.number == number) {
            if (const double* value = std::get_if<double>(&attribute.value)) {
                return *value;
            }
        }
    }
    return 0;
}

std::optional<FeatureKind> kindOfObject(const suite::ObjectDefinition& definition) {
    // Objects outside the feature category, and unknown kinds, are not features.
    if (definition.category != layout::kFeatureCategory) {
        return std::nullopt;
    }
    switch (definition.kind) {
        case layout::kVertexKind:
            return FeatureKind::Vertex;
        case layout::kPointKind:
            return FeatureKind::Point;
        case layout::kSiteKind:
            return FeatureKind::Site;
        case layout::kLineKind:
            return FeatureKind::Line;
        case layout::kAreaKind:
            return FeatureKind::Area;
        default:
            return std::nullopt;
    }
}

// A tag file object as a feature, a line's or area's followed by its segments; none for an
// object that is no feature (an attribute record) or has no vertex.
std::vector<Feature> featuresOfObject(const suite::TagFile& file, const suite::TagObject& object) {
    const suite::ObjectDefinition* definition = file.definition(object.definition);
    // An object whose definition is missing gives no feature.
    const std::optional<FeatureKind> kind = definition ? kindOfObject(*definition) : std::nullopt;
    if (!kind || object.vertices.empty()) {
        return {};
    }
    Feature feature;
    feature.kind = *kind;
    feature.name = definition->name;
    // Missing counter or antenna height give 0.
    feature.number = static_cast<int>(numberOf(object, layout::kFeatureCounter));
    feature.antennaHeight = numberOf(object, layout::kFeatureAntennaHeight);
    for (const suite::ObjectAttribute& attribute : object.attributes) {
        if (const auto* site = std::get_if<suite::SiteInformation>(&attribute.value);
            site && attribute.number == layout::kSiteInformation) {
            feature.name = site->name;
            feature.number = std::atoi(site->number.c_str());
            feature.antennaHeight = site->antennaHeight;
        }
        const auto* link = std::get_if<suite::ObjectLink>(&attribute.value);
        if (link && attribute.number == layout::kFeatureAttributes) {
            // A link to a missing record adds no attribute.
            if (const suite::TagObject* record = file.object(link->object)) {
                const std::string* name = textOf(*record, layout::kAttributeName);
                const std::string* value = textOf(*record, layout::kAttributeValue);
                feature.attributes.push_back(
                    attributeOf(static_cast<int>(numberOf(*record, layout::kAttributeCounter)),
                                name ? *name : "", value ? *value : ""));
            }
        }
    }
    std::vector<Feature> features;
    if (feature.kind == FeatureKind::Line || feature.kind == FeatureKind::Area) {
        for (std::size_t k = 0; k < object.vertices.size(); ++k) {
            feature.vertices.push_back(vertexOf(object.vertices[k].point));
            // A segment runs from its start vertex to the one after it.
            if (object.vertices[k].kind == layout::kSegmentStartVertex &&
                k + 1 < object.vertices.size()) {
                Feature segment;
                segment.kind = FeatureKind::Segment;
                segment.name = feature.name;
                segment.parentNumber = feature.number;
                segment.antennaHeight = feature.antennaHeight;
                segment.vertices = {vertexOf(object.vertices[k].point),
                                    vertexOf(object.vertices[k + 1].point)};
                summarise(segment);
                features.push_back(std::move(segment));
            }
        }
        summarise(feature);
    } else {
        // Non-line kinds keep only their first vertex.
        const suite::TagPoint& point = object.vertices.front().point;
        feature.vertices = {vertexOf(point)};
        summarise(feature);
        feature.end = instantOf(point.stamps[1]);  // stamps 2 and 4 hold the end
    }
    // The feature goes first so its segments follow it, as in addLine.
    features.insert(features.begin(), std::move(feature));
    return features;
}

}  // namespace

LogFeatures collectProjectFeatures(const fs::path& project, bool withTrack) {
    const std::string projectText = project.string();
    suite::TGerantFichierProjet file(project);
    // Load runs only for a regular file; either failure throws.
    if (!fs::is_regular_file(project) || !file.Load()) {
        throw ExportError(fmt::format("{}: cannot be read as a project", projectText));
    }
    const suite::ProjectPaths paths = suite::projectPathsFor(project);
    LogFeatures out;
    out.file = project;
    out.antennaHeight = file.fields().antennaHeight;
    // A project without a tag file yields no features, and this is not an error.
    if (fs::exists(paths.tags)) {
        try {
            const suite::TagFile tags = suite::ReadTagFile(paths.tags);
            for (const suite::TagObject& object : tags.objects) {
                std::vector<Feature> features = featuresOfObject(tags, object);
                // A log without positions gave its vertices times only.
                if (!features.empty() && object.vertices.front().point.solutionKind ==
                                             suite::TagPoint::kSolutionNotYetKnown) {
                    const Feature& feature = features.front();
                    out.withoutPosition.push_back(
                        fmt::format("{}: the project holds no positions",
                                    featureText(feature.name, feature.number, feature.kind)));
                    continue;
                }
                std::move(features.begin(), features.end(), std::back_inserter(out.features));
            }
        } catch (const suite::TagFileError& e) {
            // Any tag file error ends the whole project, naming the tag file.
            throw ExportError(fmt::format("{}: {}", paths.tags.string(), e.what()));
        }
    }
    if (withTrack && fs::exists(paths.positions)) {
        suite::TGerantFichierOut positions(paths.positions, suite::kPositionsFileType,
                                           std::ios::in | std::ios::binary);
        if (!positions) {
            throw ExportError(fmt::format("{}: not a position file", paths.positions.string()));
        }
        while (const std::optional<suite::GpsPoint> point = positions.ReadPoint()) {
            if ((point->flags & suite::GpsPoint::kNotValidFix) == 0) {
                // Project positions come with no fix of their own, so a default TagPoint is passed
                // instead.
                out.track.push_back(trackPointOf(*point, suite::TagPoint{}));
            }
        }
    }
    return out;
}

std::vector<std::string> logNames(const std::vector<LogFeatures>& logs) {
    std::vector<std::vector<fs::path>> folders;  // each log's, innermost first
    for (const LogFeatures& log : logs) {
        // Paths are made absolute and normalised, so different spellings of one folder compare
        // equal.
        const fs::path whole = fs::absolute(log.file).lexically_normal();
        std::vector<fs::path>& parts = folders.emplace_back();
        for (fs::path folder = whole.parent_path();
             folder.has_relative_path() && folder != folder.parent_path();
             folder = folder.parent_path()) {
            parts.push_back(folder.filename());
        }
    }
    // Joins the `depth` innermost folders, outer first, before the file name.
    const auto nameWith = [&](std::size_t k, std::size_t depth) {
        fs::path name;
        for (std::size_t level = std::min(depth, folders[k].size()); level > 0; --level) {
            name /= folders[k][level - 1];
        }
        return (name / logs[k].file.filename()).generic_string();
    };
    std::vector<std::string> names;
    for (std::size_t k = 0; k < logs.size(); ++k) {
        std::size_t depth = 0;
        const auto sharedWithAnother = [&] {
            for (std::size_t other = 0; other < logs.size(); ++other) {
                if (other != k && nameWith(other, depth) == nameWith(k, depth)) {
                    return true;
                }
            }
            return false;
        };
        // Each log adds folders until its name differs from every other log's at that depth.
        // "/a/x/log.bin" and "/b/x/log.bin" become "a/x/log.bin" and "b/x/log.bin", while a unique
        // name stays "log.bin".
        while (depth < folders[k].size() && sharedWithAnother()) {
            ++depth;
        }
        names.push_back(nameWith(k, depth));
    }
    return names;
}

LogFeatures collectFeatures(const fs::path& file, bool withTrack, const ReadProgress& progress) {
    // Only logs report reading progress; a project is read without calling `progress`.
    return hasExtension(file, ".GPS") ? collectProjectFeatures(file, withTrack)
                                      : collectLogFeatures(file, withTrack, progress);
}

}  // namespace zev::exporter
