/*
 * Completes features before they are written. Points, sites and nested segments must end up with a
 * vertex of their own and an end child with a vertex. Lines and areas share vertices between the
 * feature and its first child and check each nested segment as a point. A single vertex needs one
 * vertex. A missing vertex list is copied from the other node, and its first vertex is restamped
 * with the receiving node's start time when that is set. A feature is refused when neither side
 * has a vertex.
 */
#include "zevconv/postag/feature_checks.h"

#include <bit>

#include "format/log_format.h"

namespace zev::conv {

namespace {

namespace event = zev::log::event;

constexpr std::uint64_t kSatelliteMask = 0xFFFFFFFFFFull;  // 40 bits

void stampFirstVertex(Feature& feature, EpochTime time) {
    if (!time.isZero()) {
        feature.vertices.front().setAllStamps(stampOf(time));
    }
}

// Of two fixes at the same time, keep the one from more satellites.
void trimVertices(Feature& feature) {
    auto& v = feature.vertices;
    const auto satellites = [](const suite::TagPoint& p) {
        return std::popcount(p.satellites & kSatelliteMask);
    };
    // Only the first two vertices are compared, by their first stamp. The first is dropped only if
    // the second has strictly more satellites, so a tie keeps the earlier fix.
    if (v.size() >= 2 && v[0].stamps[0] == v[1].stamps[0] && satellites(v[1]) > satellites(v[0])) {
        v.erase(v.begin());
    }
}

// A point, site or nested segment: a vertex of its own (or its end's) and an end child with
// a vertex.
bool checkPoint(Feature& feature) {
    if (feature.vertices.empty()) {
        if (feature.children.empty() || feature.children.front().vertices.empty()) {
            return false;
        }
        // The end's vertices are copied whole, and then only the first is restamped with the
        // feature's own start time.
        feature.vertices = feature.children.front().vertices;
        stampFirstVertex(feature, feature.startTime);
    }
    if (feature.children.empty()) {
        feature.children.push_back(endOf(feature));
    }
    Feature& end = feature.children.front();
    if (end.vertices.empty()) {
        end.vertices.push_back(feature.vertices.back());
        stampFirstVertex(end, end.startTime);
    }
    trimVertices(feature);
    trimVertices(end);
    return true;
}

bool checkLine(Feature& feature) {
    if (feature.children.empty()) {
        feature.children.push_back(endOf(feature));
    }
    Feature& first = feature.children.front();
    // The first child gets the feature's last vertex only when it is the sole child; with several
    // children an empty first child stays empty.
    if (feature.children.size() == 1 && first.vertices.empty() && !feature.vertices.empty()) {
        first.vertices.push_back(feature.vertices.back());
        stampFirstVertex(first, first.startTime);
    }
    if (feature.vertices.empty()) {
        if (first.vertices.empty()) {
            return false;
        }
        feature.vertices = first.vertices;
        stampFirstVertex(feature, feature.startTime);
    }
    for (Feature& child : feature.children) {
        // A nested segment that cannot be completed drops the whole line; checkPoint also gives
        // the segment an end child if it lacks one.
        if (child.code == event::SegmentStart && !checkPoint(child)) {
            return false;
        }
    }
    trimVertices(feature);
    // Only the last child is trimmed here; nested segments were already trimmed by checkPoint.
    trimVertices(feature.children.back());
    return true;
}

}  // namespace

bool completeFeature(Feature& feature) {
    switch (feature.code) {
        case event::PointStart:
        case event::SiteStart:
            return checkPoint(feature);
        case event::LineStart:
        case event::AreaStart:
            return checkLine(feature);
        case event::Vertex:
            if (feature.vertices.empty()) {
                return false;
            }
            trimVertices(feature);
            return true;
        default:
            // Codes other than starts and vertices are passed through unchecked.
            return true;
    }
}

}  // namespace zev::conv
