/*
 * Writes the features and tracks collected from logs into one GIS dataset through GDAL, in one of
 * six formats chosen by name or by the target's extension. prepareTarget checks the format, its
 * driver, the coordinate system, its transformation and the target path before anything is read or
 * written. writeFeatures then builds a Writer, which creates the dataset at a hidden path beside
 * the target, makes each layer on first use with the fields of every kind it holds, and writes
 * points, lines, areas and track, one kind after another. Only once the dataset has closed without
 * error does replaceTarget move it into the target's place, so a failure while writing leaves the
 * previous target as it was.
 */
#include "export/gis_writer.h"

#include <fmt/format.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace zev::exporter {

namespace {

namespace fs = std::filesystem;

// How a format holds the four kinds of things written.
enum class Layout {
    LayerPerKind,  // points, lines, areas, track
    OneLayer,      // everything in one layer (GeoJSON, DXF), told apart by a field
    Gpx,           // waypoints, routes (lines and areas as closed lines), track_points
};

// One row of kFormats: the GDAL driver and the switches that the Writer, placementOf and
// prepareTarget consult for it; members left out of a row keep the defaults given here.
struct Format {
    const char* name;
    const char* driver;
    // Lowercase extensions matched by formatOfExtension, nullptr where a format has only one; the
    // first is the one prepareTarget strips from a folder format's target, so "obra.shp" becomes
    // the folder "obra".
    std::array<const char*, 2> extensions;
    Layout layout = Layout::LayerPerKind;
    bool wgs84Only = false;        // KML and GPX are longitude and latitude by definition
    bool fixedFields = false;      // DXF: only the format's own fields
    bool ownFields = false;        // GPX and DXF define fields of their own, filled where they fit
    bool areasAsLines = false;     // GPX has no polygons, DXF's are flat: areas as closed 3D lines
    std::size_t maxFieldName = 0;  // 0: no limit
    bool folderOfFiles = false;    // one file set per layer, in a folder (Shapefile)
    // The track's layer: a GeoPackage spatial index of one point per epoch would take twice as
    // long as all the rest of the export; QGIS makes one on demand.
    const char* trackLayerOption = nullptr;
    // A creation option for the whole dataset, passed to the driver's Create in Writer::create.
    const char* datasetOption = nullptr;
};

// The order matters: kFormats[0], GPKG, is the format of a target with neither extension nor
// --format, formatNamed returns kFormats[4] for "shp" and "shapefile", and formatNames lists the
// rows in this order.
constexpr std::array<Format, 6> kFormats{{
    {.name = "GPKG",
     .driver = "GPKG",
     .extensions = {".gpkg", nullptr},
     .trackLayerOption = "SPATIAL_INDEX=NO"},
    {.name = "GeoJSON",
     .driver = "GeoJSON",
     .extensions = {".geojson", ".json"},
     .layout = Layout::OneLayer},
    // Heights are above the ellipsoid: without it viewers clamp everything to the ground.
    {.name = "KML",
     .driver = "KML",
     .extensions = {".kml", nullptr},
     .wgs84Only = true,
     .datasetOption = "AltitudeMode=absolute"},
    {.name = "GPX",
     .driver = "GPX",
     .extensions = {".gpx", nullptr},
     .layout = Layout::Gpx,
     .wgs84Only = true,
     .ownFields = true,
     .areasAsLines = true,
     // The fields GPX has no element for go into <extensions>.
     .datasetOption = "GPX_USE_EXTENSIONS=YES"},
    {.name = "ESRI Shapefile",
     .driver = "ESRI Shapefile",
     .extensions = {".shp", nullptr},
     .maxFieldName = 10,
     .folderOfFiles = true},
    {.name = "DXF",
     .driver = "DXF",
     .extensions = {".dxf", nullptr},
     .layout = Layout::OneLayer,
     .fixedFields = true,
     .ownFields = true,
     .areasAsLines = true},
}};

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Matches a --format value against the table's names without regard to case, so "geojson" or "esri
// shapefile" work, and takes "shp" and "shapefile" as short names for the Shapefile row; nullptr
// when nothing matches.
const Format* formatNamed(std::string_view name) {
    const std::string wanted = lowered(name);
    for (const Format& format : kFormats) {
        if (wanted == lowered(format.name)) {
            return &format;
        }
    }
    return wanted == "shp" || wanted == "shapefile" ? &kFormats[4] : nullptr;
}

// Compares the path's last extension in lowercase: "Obra.GeoJSON" and "obra.json" both give
// GeoJSON, while a path without an extension gives an empty string that matches no row, hence
// nullptr.
const Format* formatOfExtension(const fs::path& path) {
    const std::string extension = lowered(path.extension().string());
    for (const Format& format : kFormats) {
        for (const char* known : format.extensions) {
            if (known != nullptr && extension == known) {
                return &format;
            }
        }
    }
    return nullptr;
}

// Finds the row of a driver name; a driver named by an ExportTarget that prepareTarget made always
// comes from a row of this table.
const Format& formatOfDriver(const std::string& driver) {
    return *std::find_if(kFormats.begin(), kFormats.end(),
                         [&driver](const Format& format) { return driver == format.driver; });
}

// GDALAllRegister runs once per process, even when prepareTarget and writeFeatures are called from
// several threads; both call this before any other GDAL use.
void registerDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// GDAL's messages stay quiet; the last one goes into our own error.
class QuietGdal {
  public:
    // Sends GDAL's messages to the quiet handler for as long as this object lives, and clears any
    // earlier error so that failGdal reports only one raised since.
    QuietGdal() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    // Restores the previous handler also when the scope is left by an exception, as it is in
    // prepareTarget and writeFeatures.
    ~QuietGdal() { CPLPopErrorHandler(); }
    // Not copyable: a copy would pop the handler a second time.
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// Throws `what` followed by GDAL's last message when there is one, as "x.gpkg: cannot be created:
// <message>", or just "x.gpkg: cannot be created" when GDAL set none.
[[noreturn]] void failGdal(const std::string& what) {
    const std::string detail = CPLGetLastErrorMsg();
    throw ExportError(detail.empty() ? what : fmt::format("{}: {}", what, detail));
}

// Takes any definition PROJ understands, such as an EPSG code, WKT or a PROJ string; an empty crs
// is rejected before parsing.
OGRSpatialReference spatialReference(const std::string& crs) {
    OGRSpatialReference reference;
    if (crs.empty() || reference.SetFromUserInput(crs.c_str()) != OGRERR_NONE) {
        throw ExportError(
            fmt::format("unknown coordinate system \"{}\" (give one PROJ "
                        "understands, such as EPSG:4326, EPSG:4674 or EPSG:31983)",
                        crs));
    }
    // Longitude (easting) first, whatever order the authority defines.
    reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return reference;
}

// The plain 2D geographic system, against which prepareTarget checks the formats that hold WGS 84
// only.
OGRSpatialReference wgs84() {
    return spatialReference("EPSG:4326");
}

// The receiver's positions: WGS 84 with heights above the ellipsoid.
OGRSpatialReference wgs84WithHeight() {
    // EPSG:4979 is the source of every transformation, so heights always go in as ellipsoidal
    // ones.
    return spatialReference("EPSG:4979");
}

// The transformation of the receiver's positions into `crs`; none for WGS 84 itself, whose
// height stays the ellipsoidal one. A target with a vertical datum gets only a transformation
// that applies it: PROJ would otherwise pass ellipsoidal heights through under the datum's name
// when its geoid grid is missing. Throws ExportError when there is no such transformation.
std::unique_ptr<OGRCoordinateTransformation> transformationTo(const OGRSpatialReference& target,
                                                              const std::string& crs) {
    const OGRSpatialReference source = wgs84WithHeight();
    const OGRSpatialReference geographic = wgs84();
    // Either WGS 84 form as target means coordinates are written as the receiver gave them; place
    // skips a null transformation.
    if (target.IsSame(&source) || target.IsSame(&geographic)) {
        return nullptr;
    }
    OGRCoordinateTransformationOptions options;
    const bool vertical = target.IsCompound() || target.IsVertical();
    // Ballpark operations stay allowed for horizontal-only targets, so their transformation can
    // still be created without an exact datum operation.
    options.SetBallparkAllowed(!vertical);
    std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&source, &target, options));
    if (!transform && vertical) {
        throw ExportError(fmt::format(
            "no transformation of ellipsoidal heights into the vertical datum of {}: PROJ "
            "lacks its geoid grid on this machine (install the grid into PROJ's data folder, or "
            "give a system without a vertical datum)",
            crs));
    }
    // failGdal adds GDAL's own reason, captured while the caller's QuietGdal is active.
    if (!transform) {
        failGdal(fmt::format("no transformation from WGS 84 to {}", crs));
    }
    return transform;
}

// The four kinds of things written, each placed in a layer by the format's layout.
enum class Kind { Points, Lines, Areas, Track };

// The layer names of LayerPerKind; Kind::Track breaks out of the switch so that every path returns
// a name.
const char* kindLayerName(Kind kind) {
    switch (kind) {
        case Kind::Points:
            return "points";
        case Kind::Lines:
            return "lines";
        case Kind::Areas:
            return "areas";
        case Kind::Track:
            break;
    }
    return "track";
}

// Point, Site and Vertex are all written as points, and a Segment as a line of its own beside its
// parent.
Kind kindOf(FeatureKind kind) {
    switch (kind) {
        case FeatureKind::Line:
        case FeatureKind::Segment:
            return Kind::Lines;
        case FeatureKind::Area:
            return Kind::Areas;
        default:
            return Kind::Points;
    }
}

// One counter per kind; countsOf and the Writer share this so their counts are sorted by kind the
// same way.
void count(WrittenCounts& counts, Kind kind) {
    switch (kind) {
        case Kind::Points:
            ++counts.points;
            break;
        case Kind::Lines:
            ++counts.lines;
            break;
        case Kind::Areas:
            ++counts.areas;
            break;
        case Kind::Track:
            ++counts.trackPoints;
            break;
    }
}

// Where a kind goes: the layer's name, which is also the key of Writer::m_layers, and the geometry
// type the layer is created with.
struct Placement {
    std::string layer;
    OGRwkbGeometryType geometry;
};

// Kinds given the same layer name end up in one layer: all four kinds in OneLayer, lines and areas
// in GPX's routes.
Placement placementOf(Kind kind, const Format& format, const fs::path& target) {
    switch (format.layout) {
        case Layout::LayerPerKind: {
            // Indexed by the Kind's value, so this array follows the order of the Kind
            // enumerators: points, lines, areas, track.
            static constexpr std::array<OGRwkbGeometryType, 4> kGeometries{
                wkbPoint25D, wkbLineString25D, wkbPolygon25D, wkbPoint25D};
            return {kindLayerName(kind), kGeometries[static_cast<std::size_t>(kind)]};
        }
        case Layout::OneLayer:
            // wkbUnknown lets one layer take points, lines and polygons; DXF's layer is always
            // "entities", while GeoJSON's takes the stem of the final target, "obra" for
            // "obra.geojson", not that of the writing path.
            return {format.fixedFields ? "entities" : target.stem().string(), wkbUnknown};
        case Layout::Gpx:
            break;
    }
    // GPX's fixed layer names: waypoints for points, routes for lines and areas, track_points for
    // the track.
    switch (kind) {
        case Kind::Points:
            return {"waypoints", wkbPoint25D};
        case Kind::Track:
            return {"track_points", wkbPoint25D};
        default:
            return {"routes", wkbLineString25D};
    }
}

struct FieldSpec {
    std::string name;
    OGRFieldType type;
};

// Fields every feature has, and those of the track's points.
std::vector<FieldSpec> featureFields(OGRFieldType timeType) {
    // Every name has at most ten characters, so fittedName leaves them whole in a Shapefile; the
    // time fields take OFTDateTime where the driver offers it, else ISO text.
    return {{"name", OFTString},      {"number", OFTInteger},     {"parent", OFTInteger},
            {"kind", OFTString},      {"antenna_h", OFTReal},     {"start_utc", timeType},
            {"end_utc", timeType},    {"start_week", OFTInteger}, {"start_sow", OFTReal},
            {"end_week", OFTInteger}, {"end_sow", OFTReal},       {"sats", OFTInteger},
            {"solution", OFTString},  {"log", OFTString}};
}

// log, sats and solution repeat names of featureFields; in a shared layer addField keeps the first
// and skips the repeat by its key.
std::vector<FieldSpec> trackFields(OGRFieldType timeType) {
    return {{"log", OFTString},   {"time_utc", timeType}, {"gps_week", OFTInteger},
            {"gps_sow", OFTReal}, {"sats", OFTInteger},   {"solution", OFTString},
            {"h_prec", OFTReal},  {"v_prec", OFTReal}};
}

// One layer of the target with the index of each of our fields in it.
struct TargetLayer {
    // Null in an entry of m_layers means the layer has not been created yet.
    OGRLayer* layer = nullptr;
    // Our field name, the key Values::set is called with, mapped to the field's index in the
    // layer, whose own name may be shortened or defined by the format.
    std::map<std::string, int> fields;
};

// One export: built per call of writeFeatures, it holds the dataset, its layers and the counts,
// and write is called once on it.
class Writer {
  public:
    // The coordinate system and transformation are built here, so an unknown system or a missing
    // transformation throws before any file exists; m_transform is declared after m_reference,
    // which it uses.
    Writer(const ExportTarget& target, const std::vector<LogFeatures>& logs)
        : m_target(target),
          m_format(formatOfDriver(target.driver)),
          m_reference(spatialReference(target.crs)),
          m_transform(transformationTo(m_reference, target.crs)),
          m_logNames(logNames(logs)) {
        // Attribute names must be known before the first layer is made, since layerFor adds a
        // field for each of them.
        collectAttributeNames(logs);
    }

    // Writes the file (or the folder of layer files) at `path`.
    WrittenCounts write(const std::vector<LogFeatures>& logs, const fs::path& path) {
        create(path);
        // A transaction only where the driver offers one, as GeoPackage does; all features then go
        // in with one commit.
        const bool transaction = m_dataset->TestCapability(ODsCTransactions) != 0 &&
                                 m_dataset->StartTransaction() == OGRERR_NONE;
        // Layer after layer: KML and GPX take no features of a layer once the next has begun.
        for (const Kind kind : m_kinds) {
            // Made before the loop, so a kind's layer exists even when no log has features of that
            // kind.
            layerFor(kind);
            for (std::size_t k = 0; k < logs.size(); ++k) {
                if (kind == Kind::Track) {
                    for (const TrackPoint& point : logs[k].track) {
                        // Track points are written log after log, each log's points in the order
                        // they were collected.
                        writeTrackPoint(point, logs[k], k);
                    }
                    continue;
                }
                for (const Feature& feature : logs[k].features) {
                    if (kindOf(feature.kind) == kind) {
                        writeFeature(feature, m_logNames[k]);
                    }
                }
            }
        }
        if (transaction && m_dataset->CommitTransaction() != OGRERR_NONE) {
            failGdal(fmt::format("{}: cannot be written", m_target.path.string()));
        }
        // Errors raised while writing are cleared, so only one raised by closing, when the driver
        // flushes the file, fails the export below.
        CPLErrorReset();
        // release() hands the dataset to GDALClose here, so DatasetCloser does not close it a
        // second time when the Writer goes.
        GDALClose(GDALDataset::ToHandle(m_dataset.release()));
        if (CPLGetLastErrorType() >= CE_Failure) {
            failGdal(fmt::format("{}: cannot be written", m_target.path.string()));
        }
        return m_counts;
    }

  private:
    // Closes a dataset left open when write is left by an exception.
    struct DatasetCloser {
        void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
    };

    // Every distinct attribute name of all logs, in order of first appearance; names that differ
    // only in case stay separate.
    void collectAttributeNames(const std::vector<LogFeatures>& logs) {
        std::set<std::string> seen;
        for (const LogFeatures& log : logs) {
            for (const Feature& feature : log.features) {
                for (const Attribute& attribute : feature.attributes) {
                    if (seen.insert(attribute.name).second) {
                        m_attributeNames.push_back(attribute.name);
                    }
                }
            }
        }
    }

    // Reads the field types the driver creates from its metadata: OFTDateTime where "DateTime" is
    // among them, else OFTString, which then holds isoUtc's text.
    OGRFieldType timeType() const {
        const char* types = m_driver->GetMetadataItem(GDAL_DMD_CREATIONFIELDDATATYPES);
        return types != nullptr && std::string_view(types).find("DateTime") != std::string::npos
                   ? OFTDateTime
                   : OFTString;
    }

    // Creates a vector dataset, with no raster size or bands, using the format's dataset option;
    // the path given is the writing path, not the target.
    void create(const fs::path& path) {
        m_driver = GetGDALDriverManager()->GetDriverByName(m_target.driver.c_str());
        CPLStringList options;
        if (m_format.datasetOption != nullptr) {
            options.AddString(m_format.datasetOption);
        }
        m_dataset.reset(
            m_driver->Create(path.string().c_str(), 0, 0, 0, GDT_Unknown, options.List()));
        if (!m_dataset) {
            failGdal(fmt::format("{}: cannot be created", m_target.path.string()));
        }
        // Set here, so the order of kinds and whether the track is written follow the target's
        // options.
        m_kinds = {Kind::Points, Kind::Lines, Kind::Areas};
        if (m_target.options.track) {
            m_kinds.push_back(Kind::Track);
        }
    }

    // The layer of `kind`, made with the fields of every kind it holds when first asked for:
    // KML takes no layer's features once the next layer has been made.
    TargetLayer& layerFor(Kind kind) {
        const Placement placement = placementOf(kind, m_format, m_target.path);
        // operator[] adds an empty entry for a new layer name, and its null layer marks it as
        // still to be made.
        TargetLayer& layer = m_layers[placement.layer];
        if (layer.layer) {
            return layer;
        }
        CPLStringList options;
        if (kind == Kind::Track && m_format.trackLayerOption != nullptr) {
            options.AddString(m_format.trackLayerOption);
        }
        layer.layer = m_dataset->CreateLayer(placement.layer.c_str(), &m_reference,
                                             placement.geometry, options.List());
        if (!layer.layer) {
            failGdal(fmt::format("{}: layer {} cannot be made", m_target.path.string(),
                                 placement.layer));
        }
        // In a shared layer the fields of each kind it holds are added, so features and track
        // points find their fields whichever kind asked first.
        for (const Kind held : m_kinds) {
            if (placementOf(held, m_format, m_target.path).layer != placement.layer) {
                continue;
            }
            addFields(layer,
                      held == Kind::Track ? trackFields(timeType()) : featureFields(timeType()));
            if (held != Kind::Track) {
                // The key is the prefixed name too, the same one writeFeature sets the value
                // under.
                for (const std::string& attribute : m_attributeNames) {
                    const std::string name = attributeFieldName(attribute);
                    addField(layer, {name, OFTString}, name);
                }
            }
        }
        // Only a shared layer needs the field that tells points, lines, areas and track apart.
        if (m_format.layout == Layout::OneLayer) {
            addField(layer, {"layer", OFTString}, "layer");
        }
        return layer;
    }

    // An attribute named like one of our own fields gets a prefix.
    static std::string attributeFieldName(const std::string& attribute) {
        // Built once: all of our field names plus "layer", all in lowercase.
        static const std::set<std::string> ours = [] {
            std::set<std::string> names{"layer"};
            for (const auto& fields : {featureFields(OFTString), trackFields(OFTString)}) {
                for (const FieldSpec& field : fields) {
                    names.insert(field.name);
                }
            }
            return names;
        }();
        // Compared lowercased, so "Name" or "SATS" also get the prefix: "Name" becomes
        // "attr_Name", keeping its own case.
        return ours.count(lowered(attribute)) != 0 ? "attr_" + attribute : attribute;
    }

    void addFields(TargetLayer& layer, const std::vector<FieldSpec>& fields) {
        for (const FieldSpec& field : fields) {
            addField(layer, field, field.name);
        }
    }

    // Shortens a name to the format's limit, keeping it unique in the layer.
    std::string fittedName(const TargetLayer& layer, std::string name) const {
        // Only Shapefile sets maxFieldName, to 10; other formats keep names whole.
        if (m_format.maxFieldName == 0 || name.size() <= m_format.maxFieldName) {
            return name;
        }
        // Example at ten characters: "description_long" becomes "descriptio"; if that is taken,
        // "descripti1", then "descripti2", and from the tenth try on "descript10".
        name.resize(m_format.maxFieldName);
        for (int k = 1; layer.layer->GetLayerDefn()->GetFieldIndex(name.c_str()) >= 0; ++k) {
            const std::string suffix = std::to_string(k);
            name = name.substr(0, m_format.maxFieldName - suffix.size()) + suffix;
        }
        return name;
    }

    // Maps `key` to a field once; a second call with the same key, as for log in a shared layer,
    // does nothing.
    void addField(TargetLayer& layer, const FieldSpec& field, const std::string& key) {
        if (layer.fields.count(key) != 0) {
            return;
        }
        OGRFeatureDefn* definition = layer.layer->GetLayerDefn();
        // A field the format defines itself (GPX's name, DXF's Layer) is used as it is.
        if (const int existing = definition->GetFieldIndex(field.name.c_str()); existing >= 0) {
            layer.fields[key] = existing;
            return;
        }
        // DXF takes no new fields, so a key that matches none of its own fields gets no index and
        // Values::set drops its value.
        if (m_format.fixedFields) {
            return;
        }
        const std::string name = fittedName(layer, field.name);
        OGRFieldDefn definitionOfField(name.c_str(), field.type);
        if (layer.layer->CreateField(&definitionOfField) != OGRERR_NONE) {
            failGdal(fmt::format("{}: field {} cannot be made", m_target.path.string(), name));
        }
        // Looked up by the fitted name, which can differ from the key.
        layer.fields[key] = definition->GetFieldIndex(name.c_str());
    }

    // Sets a record's fields by our keys and skips a key the layer lacks without error, which lets
    // writeFeature set GPX and DXF keys whatever the format.
    class Values {
      public:
        Values(const TargetLayer& layer, OGRFeature& feature, bool ownFields)
            : m_layer(layer), m_feature(feature), m_ownFields(ownFields) {}
        void set(const std::string& key, const std::string& value) {
            if (const auto index = indexOf(key)) {
                m_feature.SetField(*index, value.c_str());
            }
        }
        void set(const std::string& key, int value) {
            if (const auto index = indexOf(key)) {
                m_feature.SetField(*index, value);
            }
        }
        void set(const std::string& key, double value) {
            if (const auto index = indexOf(key)) {
                m_feature.SetField(*index, value);
            }
        }

      private:
        // Our own mapping first; then, where the format has fields of its own, a field of the
        // record's definition with the key's name, such as GPX's ele or DXF's Layer.
        std::optional<int> indexOf(const std::string& key) const {
            const auto found = m_layer.fields.find(key);
            if (found != m_layer.fields.end()) {
                return found->second;
            }
            if (m_ownFields) {
                if (const int own = m_feature.GetFieldIndex(key.c_str()); own >= 0) {
                    return own;
                }
            }
            return std::nullopt;
        }
        const TargetLayer& m_layer;
        OGRFeature& m_feature;
        bool m_ownFields;
    };

    // Longitude, latitude and height in the target's system.
    void place(const Vertex& vertex, double heightOffset, double& x, double& y, double& z) const {
        // The antenna offset is taken off in WGS 84 before any transformation: an antenna at
        // 812.40 m with 2.00 m antenna height gives 810.40 m ellipsoidal, which is then
        // transformed.
        x = vertex.longitude;
        y = vertex.latitude;
        z = vertex.height - heightOffset;
        // Transform works in place on the one point; a false result throws.
        if (m_transform && !m_transform->Transform(1, &x, &y, &z)) {
            failGdal(fmt::format("a position cannot be taken into {}", m_target.crs));
        }
    }

    // Needs at least one vertex; writeFeature skips features without any.
    std::unique_ptr<OGRGeometry> geometryOf(const Feature& feature, Kind kind) const {
        // With the ground option, heights are those of the ground mark, the antenna height below
        // the antenna.
        const double offset = m_target.options.ground ? feature.antennaHeight : 0.0;
        double x = 0, y = 0, z = 0;
        if (kind == Kind::Points) {
            // A point or site is placed at its first vertex only.
            place(feature.vertices.front(), offset, x, y, z);
            return std::make_unique<OGRPoint>(x, y, z);
        }
        auto line = kind == Kind::Areas && !m_format.areasAsLines
                        ? std::make_unique<OGRLinearRing>()
                        : std::make_unique<OGRLineString>();
        for (const Vertex& vertex : feature.vertices) {
            place(vertex, offset, x, y, z);
            line->addPoint(x, y, z);
        }
        if (kind != Kind::Areas) {
            return line;
        }
        // The stored ring lacks its closing repetition, so the first point is added again: an area
        // of 4 vertices gives 5 points, both as a closed line and as a polygon ring.
        line->addPoint(line->getX(0), line->getY(0), line->getZ(0));
        if (m_format.areasAsLines) {
            return line;
        }
        auto polygon = std::make_unique<OGRPolygon>();
        // The polygon takes the ring over; release() keeps the unique_ptr from freeing it as well.
        polygon->addRingDirectly(static_cast<OGRLinearRing*>(line.release()));
        return polygon;
    }

    void store(TargetLayer& layer, OGRFeature& feature, std::unique_ptr<OGRGeometry> geometry) {
        // The record owns the geometry from here on.
        feature.SetGeometryDirectly(geometry.release());
        if (layer.layer->CreateFeature(&feature) != OGRERR_NONE) {
            failGdal(fmt::format("{}: a feature cannot be written", m_target.path.string()));
        }
    }

    // `source` is the log's name from logNames, in the log's order.
    void writeFeature(const Feature& feature, const std::string& source) {
        // A feature without vertices is neither written nor counted.
        if (feature.vertices.empty()) {
            return;
        }
        const Kind kind = kindOf(feature.kind);
        TargetLayer& layer = layerFor(kind);
        OGRFeature record(layer.layer->GetLayerDefn());
        Values values(layer, record, m_format.ownFields);
        // Takes effect only where the layer has a "layer" field, that is in a shared layer.
        values.set("layer", std::string(kindLayerName(kind)));
        values.set("name", feature.name);
        values.set("number", feature.number);
        // Only a feature with a parent fills this field; for the others it stays unset.
        if (feature.parentNumber) {
            values.set("parent", *feature.parentNumber);
        }
        values.set("kind", std::string(kindName(feature.kind)));
        values.set("antenna_h", feature.antennaHeight);
        values.set("start_utc", isoUtc(feature.start));
        values.set("end_utc", isoUtc(feature.end));
        values.set("start_week", feature.start.week);
        values.set("start_sow", feature.start.secondsOfWeek);
        values.set("end_week", feature.end.week);
        values.set("end_sow", feature.end.secondsOfWeek);
        values.set("sats", feature.satellites);
        values.set("solution", std::string(solutionName(feature.solution)));
        values.set("log", source);
        // Values go under the same prefixed name that layerFor created the field with.
        for (const Attribute& attribute : feature.attributes) {
            values.set(attributeFieldName(attribute.name), attribute.value);
        }
        // The elements of GPX, and DXF's layer, named after the dictionary.
        values.set("Layer", feature.name);
        values.set("desc", fmt::format("{} {}", kindName(feature.kind), feature.number));
        values.set("time", isoUtc(feature.start));
        values.set("sat", feature.satellites);
        // ele is the first vertex's ellipsoidal height, less the antenna height with the ground
        // option, taken before any transformation.
        values.set("ele", feature.vertices.front().height -
                              (m_target.options.ground ? feature.antennaHeight : 0.0));
        store(layer, record, geometryOf(feature, kind));
        count(m_counts, kind);
    }

    void writeTrackPoint(const TrackPoint& point, const LogFeatures& log, std::size_t logIndex) {
        TargetLayer& layer = layerFor(Kind::Track);
        OGRFeature record(layer.layer->GetLayerDefn());
        Values values(layer, record, m_format.ownFields);
        const Vertex& position = point.position;
        values.set("layer", std::string("track"));
        values.set("log", m_logNames[logIndex]);
        values.set("time_utc", isoUtc(position.time));
        values.set("gps_week", position.time.week);
        values.set("gps_sow", position.time.secondsOfWeek);
        values.set("sats", position.satellites);
        values.set("solution", std::string(solutionName(position.solution)));
        values.set("h_prec", static_cast<double>(point.horizontalPrecision));
        values.set("v_prec", static_cast<double>(point.verticalPrecision));
        // GPX: one track per log; DXF: the track's own CAD layer.
        values.set("track_fid", static_cast<int>(logIndex));
        values.set("track_seg_id", 0);
        values.set("time", isoUtc(position.time));
        values.set("sat", position.satellites);
        values.set("Layer", std::string("TRACK"));
        double x = 0, y = 0, z = 0;
        // The track's offset is the log's antenna height, not any feature's.
        place(position, m_target.options.ground ? log.antennaHeight : 0.0, x, y, z);
        // Here ele is the height after place, so it is in the target's system.
        values.set("ele", z);
        store(layer, record, std::make_unique<OGRPoint>(x, y, z));
        count(m_counts, Kind::Track);
    }

    // A reference: the ExportTarget given to writeFeatures outlives the Writer built there.
    const ExportTarget& m_target;
    const Format& m_format;
    OGRSpatialReference m_reference;
    std::unique_ptr<OGRCoordinateTransformation> m_transform;
    std::vector<std::string> m_logNames;  // in the order of the logs
    std::vector<std::string> m_attributeNames;
    GDALDriver* m_driver = nullptr;
    std::unique_ptr<GDALDataset, DatasetCloser> m_dataset;
    // Keyed by layer name, so kinds placed in one layer share an entry.
    std::map<std::string, TargetLayer> m_layers;
    std::vector<Kind> m_kinds;  // in the order they are written
    // Incremented once per written feature or track point; write returns it.
    WrittenCounts m_counts;
};

// Where the export is written before it takes the target's place, beside the target so that
// the move is a rename: ".obra.writing.gpkg", or the folder ".obra.writing" of layer files.
fs::path writingPathOf(const fs::path& target) {
    // Example: "/data/obra.gpkg" gives "/data/.obra.writing.gpkg", and a Shapefile target
    // "/data/obra" gives the folder "/data/.obra.writing".
    return target.parent_path() /
           fmt::format(".{}.writing{}", target.stem().string(), target.extension().string());
}

// Puts the written export in the target's place. In a folder of layer files only the layers'
// own files are replaced: the folder may hold the user's other files.
void replaceTarget(const fs::path& written, const fs::path& target, const Format& format) {
    // A single file takes the target's place by rename, which replaces an existing file of that
    // name.
    if (!format.folderOfFiles) {
        fs::rename(written, target);
        return;
    }
    fs::create_directories(target);
    std::error_code ignored;
    // Twenty names, five Shapefile companions for each of the four layer names; removing one that
    // is not there is ignored.
    for (const Kind kind : {Kind::Points, Kind::Lines, Kind::Areas, Kind::Track}) {
        for (const char* extension : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
            fs::remove(target / (std::string(kindLayerName(kind)) + extension), ignored);
        }
    }
    // Each written file is moved in, after which the writing folder is empty and is removed.
    for (const fs::directory_entry& file : fs::directory_iterator(written)) {
        fs::rename(file.path(), target / file.path().filename());
    }
    fs::remove(written);
}

}  // namespace

// Counts by kind from the collected features alone, without GDAL; the track counts as many points
// as it holds.
WrittenCounts countsOf(const LogFeatures& log) {
    WrittenCounts counts;
    for (const Feature& feature : log.features) {
        count(counts, kindOf(feature.kind));
    }
    counts.trackPoints = log.track.size();
    return counts;
}

std::string gdalVersion() {
    return GDALVersionInfo("RELEASE_NAME");
}

std::vector<std::string> formatNames() {
    std::vector<std::string> names;
    for (const Format& format : kFormats) {
        names.emplace_back(format.name);
    }
    return names;
}

// Called before features are collected: every check that can fail without the logs is made here,
// and nothing is created.
ExportTarget prepareTarget(const fs::path& target, const ExportOptions& options) {
    registerDrivers();
    const QuietGdal quiet;
    const Format* format = nullptr;
    // An explicit format wins over the extension; with neither, the export is a GeoPackage.
    if (!options.format.empty()) {
        format = formatNamed(options.format);
        if (!format) {
            throw ExportError(fmt::format("unknown format \"{}\" (formats: {})", options.format,
                                          fmt::join(formatNames(), ", ")));
        }
    } else if (target.has_extension()) {
        format = formatOfExtension(target);
        if (!format) {
            throw ExportError(fmt::format(
                "cannot tell the format of {} by its extension; name it with --format ({})",
                target.string(), fmt::join(formatNames(), ", ")));
        }
    } else {
        format = &kFormats[0];
    }
    // Which drivers are registered depends on how GDAL was built, so a format in the table can
    // still be missing.
    if (GetGDALDriverManager()->GetDriverByName(format->driver) == nullptr) {
        throw ExportError(fmt::format("this GDAL has no {} driver", format->name));
    }
    const OGRSpatialReference reference = spatialReference(options.crs);
    const OGRSpatialReference geographic = wgs84();
    // Compared with EPSG:4326, so EPSG:4979 or a projected system is refused for KML and GPX.
    if (format->wgs84Only && !reference.IsSame(&geographic)) {
        throw ExportError(
            fmt::format("{} holds WGS 84 longitude and latitude only (EPSG:4326), "
                        "not {}",
                        format->name, options.crs));
    }
    // Only to fail now rather than after the logs are read; the result is dropped and the Writer
    // makes its own.
    transformationTo(reference, options.crs);
    ExportTarget prepared{target, format->driver, options.crs, options};
    // Compared lowercased, so "OBRA.SHP" also names the folder "OBRA".
    if (format->folderOfFiles && lowered(target.extension().string()) == format->extensions[0]) {
        // "obra.shp" names the folder obra/ of the layers' files.
        prepared.path = fs::path(target).replace_extension();
    }
    // With the error_code forms, a path that cannot be checked counts as neither a folder nor
    // existing.
    std::error_code error;
    if (!format->folderOfFiles && fs::is_directory(prepared.path, error)) {
        throw ExportError(fmt::format("{} is a folder; {} writes one file", prepared.path.string(),
                                      format->name));
    }
    // --overwrite lets an existing file or folder be replaced; in a folder only the layers' own
    // files are.
    if (fs::exists(prepared.path, error) && !options.overwrite) {
        throw ExportError(
            fmt::format("{} exists; add --overwrite to replace it", prepared.path.string()));
    }
    return prepared;
}

WrittenCounts writeFeatures(const ExportTarget& target, const std::vector<LogFeatures>& logs) {
    registerDrivers();
    const QuietGdal quiet;
    // Built before anything is removed, so a bad coordinate system throws with the disk untouched.
    Writer writer(target, logs);
    const fs::path writing = writingPathOf(target.path);
    std::error_code ignored;
    fs::remove_all(writing, ignored);  // left by an export that was stopped
    try {
        const WrittenCounts counts = writer.write(logs, writing);
        // Reached only after the dataset closed without error.
        replaceTarget(writing, target.path, formatOfDriver(target.driver));
        return counts;
    } catch (const fs::filesystem_error& e) {
        fs::remove_all(writing, ignored);
        throw ExportError(
            fmt::format("{}: cannot be replaced: {}", target.path.string(), e.code().message()));
    } catch (...) {
        fs::remove_all(writing, ignored);
        throw;
    }
}

}  // namespace zev::exporter
