// Writing collected features (features.h) into a GIS or CAD file through GDAL's vector API:
// GeoPackage, GeoJSON, KML, GPX, ESRI Shapefile or DXF, in any coordinate system PROJ knows.
// docs/export.md gives the layers, the fields and what each format keeps.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "export/features.h"

namespace zev::exporter {

struct ExportOptions {
    std::string format;             // a name of formatNames(); empty: by the target's extension
    std::string crs = "EPSG:4326";  // anything PROJ understands
    bool track = false;             // also the position track, one point per epoch
    bool ground = false;            // heights reduced by the antenna height
    bool overwrite = false;         // replace an existing target
};

// The version of the GDAL the program runs with ("3.6.2").
std::string gdalVersion();

// The formats as --format takes them (letter case aside): "GPKG", "GeoJSON", "KML", "GPX",
// "ESRI Shapefile" (or "shp"), "DXF".
std::vector<std::string> formatNames();

// A target checked before anything is read or written: its format, coordinate system and
// whether it may be written.
struct ExportTarget {
    std::filesystem::path path;  // a Shapefile target is a folder of one file set per layer
    std::string driver;          // GDAL's short name
    std::string crs;
    ExportOptions options;
};

// Checks the format (from the options, else the extension, else GeoPackage), the coordinate
// system (and that PROJ can take the receiver's positions into it) and an existing target.
// Throws ExportError with what is wrong; nothing is written.
ExportTarget prepareTarget(const std::filesystem::path& target, const ExportOptions& options);

struct WrittenCounts {
    std::size_t points = 0;  // points, sites and single vertices
    std::size_t lines = 0;   // lines and nested segments
    std::size_t areas = 0;
    std::size_t trackPoints = 0;
};

// What writeFeatures writes of `log`.
WrittenCounts countsOf(const LogFeatures& log);

// Writes every log's features into the target, layer by layer and within a layer in the logs'
// order. The export is written beside the target and takes its place only when whole, replacing
// an older target (prepareTarget let it through only with overwrite). Throws ExportError when
// GDAL fails; the older target is then left as it was.
WrittenCounts writeFeatures(const ExportTarget& target, const std::vector<LogFeatures>& logs);

}  // namespace zev::exporter
