// Every format the export writes, read back by GDAL's own reader, holds the synthesized log's
// truth: the features' names, numbers, attributes and geometry types, and their vertices at the
// true positions of the epochs they were logged at.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <ostream>
#include <sstream>

#include "export/exporter.h"
#include "export/features.h"
#include "export/gis_writer.h"
#include "gis_read_back.h"
#include "gnss/geodesy.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace exporter = zev::exporter;
using zev::test::ReadFeature;

constexpr double kDegreeTolerance = 1e-7;
constexpr double kHeightTolerance = 0.001;  // [m]
constexpr double kAntennaHeight = 1.5;      // [m]

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// The features scenario over 600 s of walking, with its truth; made once per process.
struct TruthLog {
    fs::path log;
    // The receiver's fix of each epoch, one per second from the start, in degrees, with its
    // time, solution mode and satellites.
    std::vector<zev::gnss::Geodetic> epochs;
    std::vector<double> timesOfWeek;
    std::vector<int> modes;
    std::vector<std::size_t> satellites;
    std::map<std::string, double> eventAt;  // "code:feature" -> seconds after the start
};

const TruthLog& truthLog() {
    static const TruthLog made = [] {
        TruthLog truth;
        const fs::path dir = zev::test::processDir() / "formats";
        fs::create_directories(dir);
        truth.log = dir / "CAMPO.ZEV";
        const fs::path json = dir / "truth.json";
        run(
            fmt::format("{} log --duration 600 --motion walk --scenario features "
                        "--antenna-height 1500 --truth {} {} >/dev/null",
                        zev::test::shellQuoted(zev::test::binDir() / "zevsim"),
                        zev::test::shellQuoted(json), zev::test::shellQuoted(truth.log)));
        const nlohmann::json document = nlohmann::json::parse(std::ifstream(json));
        for (const auto& epoch : document["epochs"]) {
            const auto& fix = epoch["fix"];
            zev::gnss::Geodetic geodetic = zev::gnss::geodeticFromEcef(
                {fix["x"].get<double>(), fix["y"].get<double>(), fix["z"].get<double>()});
            geodetic.latitude *= 180.0 / std::numbers::pi;
            geodetic.longitude *= 180.0 / std::numbers::pi;
            truth.epochs.push_back(geodetic);
            truth.timesOfWeek.push_back(epoch["tow"].get<double>());
            truth.modes.push_back(fix["mode"].get<int>());
            truth.satellites.push_back(epoch["prns"].size());
        }
        for (const auto& event : document["options"]["events"]) {
            truth.eventAt[fmt::format("{}:{}", event["code"].get<int>(),
                                      event["feature"].get<int>())] = event["at"].get<double>();
        }
        return truth;
    }();
    return made;
}

// The true positions of the epochs from `first` to `last` seconds, both included.
std::vector<zev::gnss::Geodetic> truthBetween(double first, double last) {
    const auto& epochs = truthLog().epochs;
    return {epochs.begin() + static_cast<long>(first),
            epochs.begin() + static_cast<long>(last) + 1};
}

double eventAt(int code, int feature) {
    return truthLog().eventAt.at(fmt::format("{}:{}", code, feature));
}

struct FormatCase {
    const char* file;
    const char* pointLayer;
    const char* lineLayer;
    const char* areaLayer;
    OGRwkbGeometryType areaGeometry;
    const char* nameField;
    const char* numberField;     // a point's; empty: the format keeps no such field
    const char* attributeField;  // the point's MATERIAL
    bool heightInGeometry;
};

const FormatCase kFormats[] = {
    {"campo.gpkg", "points", "lines", "areas", wkbPolygon, "name", "number", "MATERIAL", true},
    {"campo.geojson", "campo", "campo", "campo", wkbPolygon, "name", "number", "MATERIAL", true},
    {"campo.kml", "points", "lines", "areas", wkbPolygon, "Name", "number", "MATERIAL", true},
    {"campo.gpx", "waypoints", "routes", "routes", wkbLineString, "name", "ogr_number",
     "ogr_MATERIAL", false},
    {"campo.shp", "points", "lines", "areas", wkbPolygon, "name", "number", "MATERIAL", true},
    {"campo.dxf", "entities", "entities", "entities", wkbLineString, "Layer", "", "", true},
};

void PrintTo(const FormatCase& format, std::ostream* out) {
    *out << format.file;
}

std::vector<const ReadFeature*> named(const zev::test::ReadLayers& layers, const char* layer,
                                      const FormatCase& format, const std::string& name,
                                      OGRwkbGeometryType geometry) {
    std::vector<const ReadFeature*> found;
    for (const ReadFeature& feature : layers.at(layer)) {
        if (feature.field(format.nameField) == name && feature.geometry == geometry) {
            found.push_back(&feature);
        }
    }
    return found;
}

void expectVertices(const ReadFeature& feature, const std::vector<zev::gnss::Geodetic>& truth,
                    bool withHeight, const std::string& what) {
    ASSERT_EQ(feature.points.size(), truth.size()) << what;
    for (std::size_t k = 0; k < truth.size(); ++k) {
        EXPECT_NEAR(feature.points[k][0], truth[k].longitude, kDegreeTolerance) << what << k;
        EXPECT_NEAR(feature.points[k][1], truth[k].latitude, kDegreeTolerance) << what << k;
        if (withHeight) {
            EXPECT_NEAR(feature.points[k][2], truth[k].height, kHeightTolerance) << what << k;
        }
    }
}

fs::path exported(const std::string& file, const exporter::ExportOptions& options) {
    const fs::path target = zev::test::processDir() / "formats" / file;
    const exporter::ExportTarget prepared = exporter::prepareTarget(target, options);
    exporter::writeFeatures(prepared,
                            {exporter::collectLogFeatures(truthLog().log, options.track)});
    return prepared.path;
}

class ExportFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ExportFormat, ReadsBackAsTheTruth) {
    const FormatCase& format = GetParam();
    const zev::test::ReadLayers layers = zev::test::readBack(exported(format.file, {}));

    const auto poste = named(layers, format.pointLayer, format, "POSTE", wkbPoint);
    ASSERT_EQ(poste.size(), 1U);
    const double posteAt = eventAt(5, 1);
    expectVertices(*poste[0], truthBetween(posteAt, posteAt), format.heightInGeometry, "POSTE");
    if (!format.heightInGeometry) {
        EXPECT_NEAR(std::stod(poste[0]->field("ele")), truthLog().epochs[posteAt].height,
                    kHeightTolerance);
    }
    if (*format.numberField) {
        EXPECT_EQ(poste[0]->field(format.numberField), "1");
        EXPECT_EQ(poste[0]->field(format.attributeField), "CONCRETO");
    }
    EXPECT_EQ(named(layers, format.pointLayer, format, "VERTICE", wkbPoint).size(), 2U);

    // The line and its nested segment, each walked epoch by epoch.
    const auto cerca = named(layers, format.lineLayer, format, "CERCA", wkbLineString);
    ASSERT_EQ(cerca.size(), 2U);
    expectVertices(*cerca[0], truthBetween(eventAt(9, 2), eventAt(10, 2)), format.heightInGeometry,
                   "line ");
    expectVertices(*cerca[1], truthBetween(eventAt(33, 3), eventAt(34, 3)), format.heightInGeometry,
                   "segment ");
    if (*format.numberField) {
        EXPECT_EQ(cerca[1]->field("number"), "3");  // GPX routes have a number of their own
    }

    // The area's ring, closed.
    const auto lote = named(layers, format.areaLayer, format, "LOTE", format.areaGeometry);
    ASSERT_EQ(lote.size(), 1U);
    std::vector<zev::gnss::Geodetic> ring = truthBetween(eventAt(17, 4), eventAt(18, 4));
    ring.push_back(ring.front());
    // A Shapefile turns outer rings clockwise.
    if (lote[0]->points.size() > 1 &&
        std::fabs(lote[0]->points[1][1] - ring[1].latitude) > kDegreeTolerance) {
        std::reverse(ring.begin(), ring.end());
    }
    expectVertices(*lote[0], ring, format.heightInGeometry, "area ");
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportFormat, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             const std::string file = info.param.file;
                             return file.substr(file.find('.') + 1);
                         });

// The track holds every epoch with a usable fix (solution modes 2, 4 and 7), at the fix, with
// its time, satellites and kind of solution; --ground takes the log's antenna height off.
TEST(ExportTrack, HoldsEveryUsableFix) {
    exporter::ExportOptions options;
    options.track = true;
    options.ground = true;
    const zev::test::ReadLayers layers = zev::test::readBack(exported("track.gpkg", options));
    const TruthLog& truth = truthLog();
    const auto& track = layers.at("track");
    std::size_t at = 0;
    for (std::size_t epoch = 0; epoch < truth.epochs.size(); ++epoch) {
        const int mode = truth.modes[epoch];
        if (mode != 2 && mode != 4 && mode != 7) {
            continue;
        }
        ASSERT_LT(at, track.size());
        const ReadFeature& point = track[at++];
        EXPECT_EQ(std::stod(point.field("gps_sow")), truth.timesOfWeek[epoch]) << epoch;
        EXPECT_EQ(point.field("sats"), std::to_string(truth.satellites[epoch])) << epoch;
        EXPECT_EQ(point.field("solution"), mode == 2 ? "autonomous" : "differential") << epoch;
        EXPECT_EQ(point.field("log"), "CAMPO.ZEV");
        zev::gnss::Geodetic ground = truth.epochs[epoch];
        ground.height -= kAntennaHeight;
        expectVertices(point, {ground}, true, "track ");
    }
    EXPECT_EQ(at, track.size());
}

struct ProjectedCase {
    const char* crs;
    const char* file;
    bool ground;
    bool latitudeFirst;  // cs2cs writes the system's own axis order
    double tolerance;    // [m], or [deg] when latitudeFirst
    bool verticalDatum;  // heights above a geoid: PROJ needs its grid
};

void PrintTo(const ProjectedCase& projected, std::ostream* out) {
    *out << projected.crs;
}

const ProjectedCase kProjected[] = {
    // SIRGAS 2000 / UTM 23S, with the antenna height taken off.
    {"EPSG:31983", "utm.gpkg", true, false, 0.001, false},
    // WGS 84 with EGM96 heights (the grid comes with proj-data), and with EGM2008 heights.
    {"EPSG:4326+5773", "egm96.gpkg", false, true, 1e-8, true},
    {"EPSG:4326+3855", "egm2008.gpkg", false, true, 1e-8, true},
};

class ExportProjected : public testing::TestWithParam<ProjectedCase> {};

// The vertices are PROJ's own transformation (cs2cs) of the truth's ellipsoidal positions,
// heights into a vertical datum included. Without the datum's geoid grid PROJ would pass the
// ellipsoidal heights through: the export then refuses the system and writes nothing.
TEST_P(ExportProjected, MatchesProjOwnTransformOfTheTruth) {
    const ProjectedCase& projected = GetParam();
    const std::vector<zev::gnss::Geodetic> truth = truthBetween(eventAt(9, 2), eventAt(10, 2));
    const double offset = projected.ground ? kAntennaHeight : 0.0;
    const fs::path input = zev::test::processDir() / "formats" / "cs2cs.in";
    const fs::path output = zev::test::processDir() / "formats" / "cs2cs.out";
    {
        std::ofstream in(input);
        for (const auto& position : truth) {
            in << fmt::format("{:.12f} {:.12f} {:.6f}\n", position.latitude, position.longitude,
                              position.height - offset);
        }
    }
    run(fmt::format("cs2cs -f %.10f EPSG:4979 {} < {} > {}", projected.crs,
                    zev::test::shellQuoted(input), zev::test::shellQuoted(output)));
    std::vector<std::array<double, 3>> expected;
    std::ifstream transformed(output);
    for (double a = 0, b = 0, height = 0; transformed >> a >> b >> height;) {
        expected.push_back(projected.latitudeFirst ? std::array{b, a, height}
                                                   : std::array{a, b, height});
    }
    ASSERT_EQ(expected.size(), truth.size());

    exporter::ExportOptions options;
    options.crs = projected.crs;
    options.ground = projected.ground;
    if (projected.verticalDatum && std::fabs(expected[0][2] - truth[0].height) < kHeightTolerance) {
        const fs::path target = zev::test::processDir() / "formats" / projected.file;
        try {
            exporter::prepareTarget(target, options);
            ADD_FAILURE() << projected.crs << " taken without its geoid grid";
        } catch (const exporter::ExportError& e) {
            EXPECT_NE(std::string(e.what()).find("lacks its geoid grid"), std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(fs::exists(target));
        return;
    }
    const zev::test::ReadLayers layers = zev::test::readBack(exported(projected.file, options));
    const ReadFeature& line = layers.at("lines").at(0);
    ASSERT_EQ(line.fields.at("name"), "CERCA");
    ASSERT_EQ(line.points.size(), truth.size());
    for (std::size_t k = 0; k < truth.size(); ++k) {
        EXPECT_NEAR(line.points[k][0], expected[k][0], projected.tolerance) << k;
        EXPECT_NEAR(line.points[k][1], expected[k][1], projected.tolerance) << k;
        EXPECT_NEAR(line.points[k][2], expected[k][2], kHeightTolerance) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, ExportProjected, testing::ValuesIn(kProjected),
                         [](const testing::TestParamInfo<ProjectedCase>& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

// KML viewers clamp a feature to the ground unless told its heights are absolute.
TEST(ExportKml, HeightsAreAbsolute) {
    const std::string kml = zev::test::readText(exported("altitude.kml", {}));
    const std::string absolute = "<altitudeMode>absolute</altitudeMode>";
    std::size_t geometries = 0;
    for (const char* element : {"<Point>", "<LineString>", "<Polygon>"}) {
        for (auto at = kml.find(element); at != std::string::npos; at = kml.find(element, at + 1)) {
            ++geometries;
            EXPECT_EQ(kml.compare(at + std::strlen(element), absolute.size(), absolute), 0)
                << kml.substr(at, 80);
        }
    }
    EXPECT_EQ(geometries, 6U);
}

// A converted project gives the same features: points where the log puts them, lines through
// the vertices its tag file keeps (start, segment start and end, end), the same track.
TEST(ExportProject, GivesTheLogsFeatures) {
    const fs::path dir = zev::test::processDir() / "project";
    fs::create_directories(dir);
    run(fmt::format("{} ploten --out-dir {} {} >/dev/null",
                    zev::test::shellQuoted(zev::test::binDir() / "zev"),
                    zev::test::shellQuoted(dir), zev::test::shellQuoted(truthLog().log)));
    const exporter::LogFeatures fromLog = exporter::collectLogFeatures(truthLog().log, true);
    const exporter::LogFeatures fromProject = exporter::collectFeatures(dir / "CAMPO.GPS", true);

    ASSERT_EQ(fromProject.features.size(), fromLog.features.size());
    for (std::size_t k = 0; k < fromLog.features.size(); ++k) {
        const exporter::Feature& expected = fromLog.features[k];
        const exporter::Feature& actual = fromProject.features[k];
        EXPECT_EQ(actual.kind, expected.kind) << k;
        EXPECT_EQ(actual.name, expected.name) << k;
        if (expected.kind != exporter::FeatureKind::Segment) {
            EXPECT_EQ(actual.number, expected.number) << k;
        }
        EXPECT_EQ(actual.parentNumber, expected.parentNumber) << k;
        EXPECT_EQ(actual.attributes.size(), expected.attributes.size()) << k;
        EXPECT_DOUBLE_EQ(actual.vertices.front().latitude, expected.vertices.front().latitude);
        EXPECT_DOUBLE_EQ(actual.vertices.back().longitude, expected.vertices.back().longitude);
        EXPECT_EQ(actual.start.secondsOfWeek, expected.start.secondsOfWeek) << k;
        EXPECT_EQ(actual.end.secondsOfWeek, expected.end.secondsOfWeek) << k;
    }
    ASSERT_EQ(fromProject.track.size(), fromLog.track.size());
    EXPECT_DOUBLE_EQ(fromProject.track.back().position.height,
                     fromLog.track.back().position.height);
}

// The one-call export reads what it can, names what it could not and the features its events
// did not make whole, and moves its progress forward to 100.
TEST(ExportLogs, WritesTheReadableLogsWithProgress) {
    const fs::path dir = truthLog().log.parent_path();
    const fs::path missing = dir / "MISSING.ZEV";
    // A point started while another was open: the first is dropped.
    const fs::path drops = dir / "DROPS.ZEV";
    run(fmt::format(
        "{} log --duration 60 --event 0:5:20:P0 --event 10:5:21:P10 "
        "--event 20:6:21 {} >/dev/null",
        zev::test::shellQuoted(zev::test::binDir() / "zevsim"), zev::test::shellQuoted(drops)));
    std::vector<int> percents;
    const exporter::ExportReport report =
        exporter::exportLogs({truthLog().log, missing, drops}, dir / "one-call.gpkg", {},
                             [&percents](int percent) { percents.push_back(percent); });
    EXPECT_EQ(report.written.points, 4U);
    EXPECT_EQ(report.written.lines, 2U);
    EXPECT_EQ(report.written.areas, 1U);
    EXPECT_EQ(report.failedLogs, 1U);
    ASSERT_EQ(report.problems.size(), 2U);
    EXPECT_NE(
        report.problems[0].find("MISSING.ZEV: failed (0x80030002: The file could not be found)"),
        std::string::npos);
    EXPECT_NE(report.problems[1].find("DROPS.ZEV: P0 20 (point): inconsistent feature events"),
              std::string::npos)
        << report.problems[1];
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

// With no log read, an existing target is kept as it was even when it may be replaced.
TEST(ExportLogs, WritesNothingWhenNoLogCanBeRead) {
    const fs::path target = zev::test::processDir() / "kept.geojson";
    zev::test::writeText(target, "older");
    exporter::ExportOptions options;
    options.overwrite = true;
    const exporter::ExportReport report =
        exporter::exportLogs({zev::test::processDir() / "MISSING.ZEV"}, target, options);
    EXPECT_EQ(report.failedLogs, 1U);
    EXPECT_EQ(report.written.points + report.written.lines + report.written.areas, 0U);
    EXPECT_EQ(zev::test::readText(target), "older");
}

// The log field tells apart logs of one file name by as many of their folders as it takes.
TEST(ExportLogNames, FoldersOnlyWhereFileNamesMeet) {
    std::vector<exporter::LogFeatures> logs(4);
    logs[0].file = "obra/a/CAMPO.ZEV";
    logs[1].file = "outra/a/CAMPO.ZEV";
    logs[2].file = "obra/NORTE.ZEV";
    logs[3].file = "obra/SUL.GPS";
    EXPECT_EQ(exporter::logNames(logs),
              (std::vector<std::string>{"obra/a/CAMPO.ZEV", "outra/a/CAMPO.ZEV", "NORTE.ZEV",
                                        "SUL.GPS"}));
}

TEST(ExportTime, UtcTakesTheLeapSecondsOfItsDate) {
    EXPECT_EQ(exporter::isoUtc({2409, 554430.0}), "2026-03-14T10:00:12Z");
    EXPECT_EQ(exporter::isoUtc({0, 0.5}), "1980-01-06T00:00:00.500Z");
    // 1 January 2017 00:00:00 UTC, the first instant with 18 leap seconds.
    EXPECT_EQ(exporter::isoUtc({1930, 18.0}), "2017-01-01T00:00:00Z");
    EXPECT_EQ(exporter::isoUtc({1930, 16.0}), "2016-12-31T23:59:59Z");
}

}  // namespace
