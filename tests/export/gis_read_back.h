// What GDAL's own reader finds in an exported file: each layer's features with their fields as
// texts, geometry type and coordinates.
#pragma once

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zev::test {

// One feature as GDAL read it back. Fields are kept as strings, whatever their type in the file,
// so tests compare texts such as "1" or "CONCRETO".
struct ReadFeature {
    // Only fields that are set and not null are stored. field() then returns an empty string for
    // both an absent field and an empty one.
    std::map<std::string, std::string> fields;  // set fields only
    // Stays wkbNone when the feature has no geometry. Otherwise it holds the flattened type, so a
    // 3D line reads as wkbLineString.
    OGRwkbGeometryType geometry = wkbNone;      // flattened
    std::vector<std::array<double, 3>> points;  // a polygon's outer ring

    std::string field(const std::string& name) const {
        const auto found = fields.find(name);
        return found == fields.end() ? std::string() : found->second;
    }
};

using ReadLayers = std::map<std::string, std::vector<ReadFeature>>;

// Adds x, y, z in file order, recursing from a polygon to its exterior ring only. Holes,
// multi-geometries and collections add no points.
inline void appendPoints(const OGRGeometry& geometry, std::vector<std::array<double, 3>>& points) {
    switch (wkbFlatten(geometry.getGeometryType())) {
        case wkbPoint: {
            const auto& point = *geometry.toPoint();
            points.push_back({point.getX(), point.getY(), point.getZ()});
            break;
        }
        case wkbLineString:
        case wkbLinearRing: {
            const auto& line = *geometry.toLineString();
            for (int k = 0; k < line.getNumPoints(); ++k) {
                points.push_back({line.getX(k), line.getY(k), line.getZ(k)});
            }
            break;
        }
        case wkbPolygon:
            appendPoints(*geometry.toPolygon()->getExteriorRing(), points);
            break;
        default:
            break;
    }
}

// Opens the file as vector data and throws runtime_error if GDAL cannot. Otherwise it returns
// every layer keyed by name, its features in reading order.
inline ReadLayers readBack(const std::filesystem::path& path) {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> dataset(GDALDataset::Open(path.string().c_str(), GDAL_OF_VECTOR));
    if (!dataset) {
        throw std::runtime_error("GDAL cannot open " + path.string());
    }
    ReadLayers layers;
    for (OGRLayer* layer : dataset->GetLayers()) {
        // operator[] creates the entry before any feature is read, so a layer with no features
        // still appears and layers.at(name) finds it. Layers sharing a name would append into one
        // vector.
        std::vector<ReadFeature>& features = layers[layer->GetName()];
        for (const auto& feature : *layer) {
            ReadFeature read;
            for (int k = 0; k < feature->GetFieldCount(); ++k) {
                if (feature->IsFieldSetAndNotNull(k)) {
                    read.fields[feature->GetFieldDefnRef(k)->GetNameRef()] =
                        feature->GetFieldAsString(k);
                }
            }
            if (const OGRGeometry* geometry = feature->GetGeometryRef()) {
                read.geometry = wkbFlatten(geometry->getGeometryType());
                appendPoints(*geometry, read.points);
            }
            features.push_back(std::move(read));
        }
    }
    return layers;
}

}  // namespace zev::test
