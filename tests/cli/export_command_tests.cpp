// zev export over several logs into one GeoPackage, and what it does with bad input: a log
// without features, an unknown format or coordinate system, an existing output, a log damaged
// in the middle, a log without positions.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command.h"
#include "command_run.h"
#include "export/gis_read_back.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using zev::cli::test::runCommand;

// Creates the shared output folder under the process folder on the first call only; the static
// keeps later calls from touching the file system, and every test below writes its logs and
// targets there.
fs::path dir() {
    static const fs::path made = [] {
        const fs::path path = zev::test::processDir() / "export";
        fs::create_directories(path);
        return path;
    }();
    return made;
}

// A log synthesized with zevsim `options`, once per name.
std::string synthesized(const std::string& name, const std::string& options) {
    // A log is made only when its file is missing, so a later call with the same name but other
    // options gets back the first log unchanged; each name must stay paired with one option set
    // throughout the file.
    const fs::path log = dir() / (name + ".ZEV");
    if (!fs::exists(log)) {
        const std::string command =
            fmt::format("{} log --duration 300 {} {} >/dev/null",
                        zev::test::shellQuoted(zev::test::binDir() / "zevsim"), options,
                        zev::test::shellQuoted(log));
        // zevsim's output is discarded, and any non-zero exit becomes an exception that fails the
        // calling test before export runs.
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("failed: " + command);
        }
    }
    return log.string();
}

// NORTE is requested with seed 1 in every test that uses it, so the cached log is the one each of
// them expects.
std::string featuresLog(const std::string& name, int seed) {
    return synthesized(name, fmt::format("--scenario features --seed {}", seed));
}

// The names of a layer's features with the log each came from.
std::multimap<std::string, std::string> namesByLog(
    const std::vector<zev::test::ReadFeature>& layer) {
    // Keyed by the feature's log field, so equal_range and count below pick out one log's
    // features; duplicates are kept because several features share a name.
    std::multimap<std::string, std::string> names;
    for (const auto& feature : layer) {
        names.emplace(feature.field("log"), feature.field("name"));
    }
    return names;
}

TEST(ExportCommand, CampaignGoesIntoOneGeoPackageEachFeatureOnceWithItsLog) {
    const std::vector<std::string> logs{featuresLog("NORTE", 1), featuresLog("SUL", 2),
                                        featuresLog("LESTE", 3)};
    const fs::path target = dir() / "campanha.gpkg";
    // The arguments are the three logs, then a fourth path that reaches NORTE.ZEV through "./", so
    // the command must see that two spellings name one file.
    std::vector<std::string> args = logs;
    // The first log again, under another name of the same file.
    args.push_back((fs::path(logs[0]).parent_path() / "." / "NORTE.ZEV").string());
    args.insert(args.end(), {"--to", target.string(), "-j", "3", "--track"});
    const auto run = runCommand(zev::cli::addExportCommand, "export", args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The duplicate is reported on stderr and does not stop the run; the per-log counts below show
    // its features were written once, not twice.
    EXPECT_NE(run.err.find("NORTE.ZEV given again: exported once"), std::string::npos) << run.err;

    const zev::test::ReadLayers layers = zev::test::readBack(target);
    // Here the log field is the bare file name; in the two-folder test it also carries the parent
    // folder.
    for (const std::string log : {"NORTE.ZEV", "SUL.ZEV", "LESTE.ZEV"}) {
        const auto points = namesByLog(layers.at("points"));
        const auto [first, last] = points.equal_range(log);
        std::multiset<std::string> names;
        for (auto at = first; at != last; ++at) {
            names.insert(at->second);
        }
        // A multiset ignores order but still requires VERTICE twice and POSTE once.
        EXPECT_EQ(names, (std::multiset<std::string>{"POSTE", "VERTICE", "VERTICE"})) << log;
        EXPECT_EQ(namesByLog(layers.at("lines")).count(log), 2U) << log;
        EXPECT_EQ(namesByLog(layers.at("areas")).count(log), 1U) << log;
        // Track points are present only because --track was passed; no other test reads a track
        // layer.
        EXPECT_EQ(namesByLog(layers.at("track")).count(log), 300U) << log;
    }
    // Written in the order the logs were given, whichever was read first.
    EXPECT_EQ(layers.at("points").front().field("log"), "NORTE.ZEV");
    EXPECT_EQ(layers.at("points").back().field("log"), "LESTE.ZEV");
}

// Two logs of one file name in different folders: each feature's log says which.
TEST(ExportCommand, LogsOfOneNameInTwoFoldersAreToldApart) {
    const std::string log = featuresLog("NORTE", 1);
    fs::create_directories(dir() / "outra");
    fs::copy_file(log, dir() / "outra" / "NORTE.ZEV", fs::copy_options::overwrite_existing);
    const fs::path target = dir() / "mesmo-nome.gpkg";
    const auto run =
        runCommand(zev::cli::addExportCommand, "export",
                   {log, (dir() / "outra" / "NORTE.ZEV").string(), "--to", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto byLog = namesByLog(zev::test::readBack(target).at("points"));
    // dir() ends in a folder named export, so the first log is recorded as export/NORTE.ZEV and
    // the copy as outra/NORTE.ZEV, with three points each.
    EXPECT_EQ(byLog.count("export/NORTE.ZEV"), 3U);
    EXPECT_EQ(byLog.count("outra/NORTE.ZEV"), 3U);
}

// Features whose events did not fit together are counted and named, not silently lost.
TEST(ExportCommand, NamesTheFeaturesTheLogsEventsDropped) {
    // The --event options are the whole content of this log; the test expects four of its features
    // dropped and a single one exported.
    const std::string log = synthesized(
        "DESCARTES",
        "--event 0:5:20:P0 --event 10:5:21:P10 --event 100:9:22:LOPEN --event 200:17:24:AOPEN "
        "--event 250:9:25:LCLOSED --event 280:10:25");
    const fs::path target = dir() / "descartes.geojson";
    const auto run =
        runCommand(zev::cli::addExportCommand, "export", {log, "--to", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The total goes to stdout and each dropped feature gets its own stderr line, so the count of
    // 4 must agree with the four names checked next.
    EXPECT_NE(run.out.find("DESCARTES.ZEV: 4 features dropped (inconsistent feature events)"),
              std::string::npos)
        << run.out;
    for (const char* dropped :
         {"P0 20 (point)", "P10 21 (point)", "LOPEN 22 (line)", "AOPEN 24 (area)"}) {
        EXPECT_NE(run.err.find(fmt::format("DESCARTES.ZEV: {}: inconsistent feature events: "
                                           "not exported",
                                           dropped)),
                  std::string::npos)
            << run.err;
    }
    // The GeoJSON target's single layer is read back under the file's stem, descartes.
    EXPECT_EQ(zev::test::readBack(target).at("descartes").size(), 1U);
}

// Attributes become fields of their own: one named like a field of the export keeps both, one
// logged without a name is named by its code.
TEST(ExportCommand, EveryAttributeGetsAFieldOfItsOwn) {
    const std::string log =
        synthesized("ATRIBUTOS",
                    "--scenario features --attribute 15:8:NAME:OUTRO --attribute "
                    "15:9::SEM-NOME");
    const fs::path target = dir() / "atributos.gpkg";
    const auto run =
        runCommand(zev::cli::addExportCommand, "export", {log, "--to", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The first point read back must be POSTE. Its fields show both cases: NAME clashes with the
    // export's own name field, so it is stored as attr_NAME while name keeps POSTE, and the
    // unnamed attribute becomes attr_9.
    const zev::test::ReadFeature poste = zev::test::readBack(target).at("points").at(0);
    EXPECT_EQ(poste.field("name"), "POSTE");
    EXPECT_EQ(poste.field("MATERIAL"), "CONCRETO");
    EXPECT_EQ(poste.field("attr_NAME"), "OUTRO");
    EXPECT_EQ(poste.field("attr_9"), "SEM-NOME");
}

TEST(ExportCommand, RefusesWhatItCannotWriteAndWritesNothing) {
    const std::string log = featuresLog("NORTE", 1);
    const struct {
        const char* file;
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {"a.gpkg", {"--format", "XLS"}, "unknown format \"XLS\""},
        {"b.gpkg", {"--crs", "EPSG:999999"}, "unknown coordinate system \"EPSG:999999\""},
        {"c.kml", {"--crs", "EPSG:31983"}, "KML holds WGS 84 longitude and latitude only"},
        {"d.xyz", {}, "cannot tell the format"},
    };
    for (const auto& bad : cases) {
        const fs::path target = dir() / bad.file;
        std::vector<std::string> args{log, "--to", target.string()};
        args.insert(args.end(), bad.options.begin(), bad.options.end());
        const auto run = runCommand(zev::cli::addExportCommand, "export", args);
        // Status 2 marks a refusal, distinct from the 1 of a failure while exporting, and in every
        // case the target must not exist afterwards.
        EXPECT_EQ(run.status, 2) << bad.file;
        EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(target)) << bad.file;
    }
}

// A replacement that fails on the way (a position outside the projection's domain) leaves the
// older output as it was.
TEST(ExportCommand, ReplacesAnExistingOutputOnlyWhenAsked) {
    const std::string log = featuresLog("NORTE", 1);
    const fs::path target = dir() / "existente.geojson";
    // The older output is plain text, so readText can later show whether any of it changed.
    zev::test::writeText(target, "older");
    const auto refused =
        runCommand(zev::cli::addExportCommand, "export", {log, "--to", target.string()});
    // Without --overwrite an existing target is refused with status 2 and a hint naming the
    // option.
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("add --overwrite"), std::string::npos) << refused.err;
    EXPECT_EQ(zev::test::readText(target), "older");

    const auto failed = runCommand(zev::cli::addExportCommand, "export",
                                   {log, "--to", target.string(), "--overwrite", "--crs",
                                    "+proj=ortho +lat_0=60 +lon_0=100 +datum=WGS84"});
    // This projection is accepted as an option but fails while positions are converted, giving
    // status 1; the target must still read "older", and no .existente.writing.geojson may be left
    // beside it.
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("cannot be taken into"), std::string::npos) << failed.err;
    EXPECT_EQ(zev::test::readText(target), "older");
    EXPECT_FALSE(fs::exists(dir() / ".existente.writing.geojson"));

    const auto replaced = runCommand(zev::cli::addExportCommand, "export",
                                     {log, "--to", target.string(), "--overwrite"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    // The six features in the one GeoJSON layer are NORTE's 3 points, 2 lines and 1 area added
    // together; no --track is passed, so no track points join them.
    EXPECT_EQ(zev::test::readBack(target).at("existente").size(), 6U);
}

// Shapefiles go into a folder that may hold the user's other files: replacing the export
// replaces only its layers' files.
TEST(ExportCommand, ReplacingShapefilesKeepsTheFoldersOtherFiles) {
    const std::string log = featuresLog("NORTE", 1);
    const fs::path folder = dir() / "camadas";
    fs::create_directories(folder);
    zev::test::writeText(folder / "leia-me.txt", "notes");
    // A .shp target becomes the folder camadas with files per layer, such as points.shp;
    // --overwrite is given although the folder already exists and holds leia-me.txt.
    const auto run = runCommand(zev::cli::addExportCommand, "export",
                                {log, "--to", (dir() / "camadas.shp").string(), "--overwrite"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(zev::test::readText(folder / "leia-me.txt"), "notes");
    EXPECT_EQ(zev::test::readBack(folder / "points.shp").at("points").size(), 3U);
}

TEST(ExportCommand, WritesNothingWhenNoLogCanBeRead) {
    const fs::path target = dir() / "nenhum.gpkg";
    // FALTA.ZEV is never created, so no log can be read; the run exits 1 and no target is made.
    const auto run = runCommand(zev::cli::addExportCommand, "export",
                                {(dir() / "FALTA.ZEV").string(), "--to", target.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("FALTA.ZEV: failed (0x80030002: The file could not be found)"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(target));
}

TEST(ExportCommand, LogWithoutFeaturesGivesEmptyLayers) {
    // --scenario none yields a log without features; the export still succeeds and writes a file
    // whose three feature layers exist but are empty.
    const std::string log = synthesized("VAZIO", "--scenario none");
    const fs::path target = dir() / "vazio.gpkg";
    const auto run =
        runCommand(zev::cli::addExportCommand, "export", {log, "--to", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("VAZIO.ZEV: no features"), std::string::npos) << run.out;
    const zev::test::ReadLayers layers = zev::test::readBack(target);
    for (const char* layer : {"points", "lines", "areas"}) {
        EXPECT_TRUE(layers.at(layer).empty()) << layer;
    }
}

// A log without positions, and the project converted from it (its vertices carry times only).
TEST(ExportCommand, WithoutPositionsSaysWhichFeaturesAreSkipped) {
    const std::string log = synthesized("BRUTO", "--scenario features --raw-only");
    // ploten converts the raw log into BRUTO.GPS in the same folder, which is the project read by
    // the second case.
    const auto converted = runCommand(zev::cli::addPlotenCommand, "ploten", {log});
    ASSERT_EQ(converted.status, 0) << converted.err;
    const struct {
        std::string input;
        const char* skipped;
        const char* note;
    } cases[] = {
        {log, "BRUTO.ZEV: 5 features without position skipped",
         "POSTE 1 (point): the log holds no positions"},
        {(dir() / "BRUTO.GPS").string(), "BRUTO.GPS: 5 features without position skipped",
         "POSTE 1 (point): the project holds no positions"},
    };
    for (const auto& input : cases) {
        // The target keeps the input's extension in its name, BRUTO.ZEV.gpkg and BRUTO.GPS.gpkg,
        // so the two cases write different files.
        const fs::path target = dir() / (fs::path(input.input).filename().string() + ".gpkg");
        const auto run = runCommand(zev::cli::addExportCommand, "export",
                                    {input.input, "--to", target.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        // Both inputs expect the same count of 5 on stdout; only the wording of the per-feature
        // note tells a log from a project.
        EXPECT_NE(run.out.find(input.skipped), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(input.note), std::string::npos) << run.err;
        EXPECT_TRUE(zev::test::readBack(target).at("points").empty());
    }
}

// Damage the reader passes over: zeros over the blocks logged between the line's end and the
// area's start, and noise bytes between blocks all through the log. The features on both sides
// stay whole.
TEST(ExportCommand, KeepsTheFeaturesAroundDamage) {
    std::vector<std::uint8_t> bytes = zev::test::readBytes(featuresLog("NORTE", 1));
    // Zeroing starts 41% into the log and covers 2000 bytes; for a 100000-byte log that is bytes
    // 41000 to 42999, so the log must be longer than from + 2000 for the fill to stay in range.
    const std::size_t from = bytes.size() * 41 / 100;
    std::fill(bytes.begin() + static_cast<long>(from),
              bytes.begin() + static_cast<long>(from) + 2000, 0);
    const fs::path zeroed = dir() / "ZERADO.ZEV";
    zev::test::writeBytes(zeroed, bytes);
    for (const std::string& log :
         {zeroed.string(), synthesized("RUIDO", "--scenario features --noise-bytes 0.05")}) {
        const fs::path target = dir() / (fs::path(log).stem().string() + ".gpkg");
        const auto run =
            runCommand(zev::cli::addExportCommand, "export", {log, "--to", target.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        // The summary must still count every feature of the undamaged NORTE log, so the damage
        // costs no whole feature.
        EXPECT_NE(run.out.find("3 points, 2 lines, 1 area"), std::string::npos) << run.out;
        EXPECT_EQ(zev::test::readBack(target).at("lines").size(), 2U) << log;
    }
}

}  // namespace
