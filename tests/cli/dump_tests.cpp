// `zev dump`, driven in-process on files made by the project writer and the position file's
// container: what each holds comes out as JSON and as indented text; anything else fails.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "command_run.h"
#include "format/gps.h"
#include "suite/files/data_file.h"
#include "suite/project/project_writer.h"
#include "suite/tags/tag_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace suite = zev::suite;

// Runs the dump subcommand with `args` after its name; the caller checks status, stdout and
// stderr.
zev::cli::test::CommandRun runDump(std::vector<std::string> args) {
    return zev::cli::test::runCommand(zev::cli::addDumpCommand, "dump", std::move(args));
}

// A pole with one attribute record and one vertex, and a site: every kind of value.
suite::TagFile featureTags() {
    using suite::ValueKind;
    suite::TagFile tags;
    // Definitions are numbered 1 to 3 because references point at them: the pole's link targets
    // definition 1, and object 2 links to object 1, the attribute record.
    tags.definitions = {
        {.identifier = 1,
         .kind = 1,
         .category = 4,
         .name = "Attributes",
         .attributes =
             {{.number = 33011, .name = "Attribute", .kind = ValueKind::Text, .textLength = 16}},
         .scenario = {33011}},
        {.identifier = 2,
         .kind = 2,
         .name = "POSTE",
         .attributes = {{.number = 33001, .name = "Antenna Height", .type = 3},
                        {.number = 33002,
                         .name = "Attributes",
                         .kind = ValueKind::Reference,
                         .type = 7,
                         .target = 1}},
         .scenario = {33001, 33002}},
        {.identifier = 3,
         .kind = 4,
         .name = "ZEV Site",
         .attributes = {{.number = 0x7FFFFFFF,
                         .name = "Site information",
                         .kind = ValueKind::SiteGroup,
                         .type = 12}},
         .scenario = {0x7FFFFFFF},
         .siteAttribute = 0x7FFFFFFF}};
    suite::TagPoint point;
    // The second stamp field counts milliseconds, so 36000500 comes out as tow 36000.5 s. Stamp 1
    // is then set on its own to the later time, 36060.0 s.
    point.setAllStamps({2409, 36000500});
    point.stamps[1] = {2409, 36060000};
    // Latitude is stored in radians, and the JSON gives it in degrees as -0.25 × 180 / π.
    point.latitude = -0.25;
    point.height = 640.5;
    // Bit n stands for PRN n + 1, so bits 2 and 32 come out as [3, 33].
    point.satellites = 1u << 2 | std::uint64_t{1} << 32;  // PRN 3 and 33
    point.solutionKind = suite::TagPoint::kSolutionFix;
    tags.objects = {{.identifier = 1,
                     .definition = 1,
                     .attributes = {{33011, std::string("COR")}},
                     .vertices = {}},
                    {.identifier = 2,
                     .definition = 2,
                     .attributes = {{33001, 1.5}, {33002, suite::ObjectLink{1}}},
                     .vertices = {{.kind = 0, .point = point}}},
                    {.identifier = 3,
                     .definition = 3,
                     .attributes = {{0x7FFFFFFF, suite::SiteInformation{"MARCO", "7", 2.0}}},
                     .vertices = {}}};
    return tags;
}

// NAME.GPS, NAME.OBS (one epoch of two satellites), NAME.ORB (one ephemeris), NAME.POS (a point).
void writeProject(const fs::path& dir) {
    // ASSERT_EQ here returns from this helper only; the calling test goes on and fails on what the
    // dump then shows.
    const auto writer = suite::CreateProjectWriter();
    ASSERT_EQ(writer->Open(dir / "NAME.ZEV"), suite::kOk);
    suite::ObservationSink* observations = nullptr;
    suite::OrbitSink* orbits = nullptr;
    ASSERT_EQ(writer->QuerySink(observations), suite::kOk);
    ASSERT_EQ(writer->QuerySink(orbits), suite::kOk);
    // One epoch at tow 36000 s with PRN 3 and 9; the test reads PRN 9's -3.0 back as l1_cycles.
    ASSERT_EQ(observations->AddEpoch({{2409, 36000.0}, {{3, 2.1e7, 12.5}, {9, 2.2e7, -3.0}}}),
              suite::kOk);
    suite::BroadcastEphemeris ephemeris{.prn = 9, .week = 2409, .ephemeris = {}};
    ephemeris.ephemeris.toe = 43200;
    ASSERT_EQ(orbits->AddEphemeris(suite::EphemerisRecord::encode(ephemeris)), suite::kOk);
    suite::ProcessingInfo info;
    info.setText(suite::ProcessingInfo::kSoftware, "ZEVCONV 1.00");
    ASSERT_EQ(writer->SetProcessingInfo(info), suite::kOk);
    ASSERT_EQ(writer->Commit(0), suite::kOk);

    zev::suite::TGerantFichierOut positions(dir / "NAME.POS", zev::suite::kPositionsFileType,
                                            std::ios::out);
    zev::suite::GpsPoint point;
    // This time counts hundredths of a second, so 3600000 comes out as tow_s 36000.0.
    point.time = {2409, 3600000};
    point.height = 640.5;
    point.setSatellite(9);
    ASSERT_TRUE(positions.AppendPoint(point));

    zev::test::writeBytes(dir / "NAME.TAG", suite::EncodeTagFile(featureTags(), 2026));
}

TEST(Dump, EveryFileOfAProjectAsJson) {
    const auto dir = zev::test::scratchDir();
    writeProject(dir);
    zev::test::writeText(dir / "notes.txt", "not a data file\n");
    const auto run = runDump({"--json", (dir / "NAME.GPS").string(), (dir / "NAME.OBS").string(),
                              (dir / "NAME.ORB").string(), (dir / "NAME.POS").string(),
                              (dir / "NAME.TAG").string(), (dir / "notes.txt").string(),
                              (dir / "missing.OBS").string()});
    // The status is 1 because of the text file and the missing file. The five readable files are
    // still dumped in argument order, and only the two failures go to stderr.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("notes.txt: neither a data file nor a project file"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("missing.OBS: no such file"), std::string::npos) << run.err;

    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json.size(), 5u);
    const auto& project = json[0];
    EXPECT_EQ(project["kind"], "project file");
    EXPECT_EQ(project["files"]["OBS_FILE"], "NAME.OBS");
    // The software text set through ProcessingInfo comes back as a SOFTWARE= project line.
    EXPECT_EQ(project["project_lines"][0], "SOFTWARE=ZEVCONV 1.00");
    const auto& obs = json[1];
    EXPECT_EQ(obs["description"], "GPS Observations");
    EXPECT_EQ(obs["record_count"], 1);
    EXPECT_EQ(obs["records"][0]["tow_s"], 36000.0);
    EXPECT_EQ(obs["records"][0]["satellites"][1]["prn"], 9);
    EXPECT_EQ(obs["records"][0]["satellites"][1]["l1_cycles"], -3.0);
    const auto& orb = json[2];
    EXPECT_EQ(orb["description"], "GPS Orbits");
    EXPECT_EQ(orb["records"][0]["week"], 2409);
    EXPECT_EQ(orb["records"][0]["toe_s"], 43200.0);
    const auto& pos = json[3];
    EXPECT_EQ(pos["description"], "Positions");
    EXPECT_EQ(pos["records"][0]["tow_s"], 36000.0);
    EXPECT_EQ(pos["records"][0]["height_m"], 640.5);
    EXPECT_EQ(pos["records"][0]["satellites"], nlohmann::json::array({9}));
    const auto& tag = json[4];
    EXPECT_EQ(tag["kind"], "tag file");
    EXPECT_EQ(tag["definition_count"], 3);
    EXPECT_EQ(tag["object_count"], 3);
    // The JSON form has no listing; the text form at the end of the next test has one.
    EXPECT_FALSE(tag.contains("listing"));
}

// A program reads the tag file's tree: definitions, objects, their values and vertices as
// fields, numbers as numbers.
TEST(Dump, TagFileAsATreeOfFields) {
    const auto dir = zev::test::scratchDir();
    zev::test::writeBytes(dir / "NAME.TAG", suite::EncodeTagFile(featureTags(), 2026));
    const auto run = runDump({"--json", (dir / "NAME.TAG").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto tag = nlohmann::json::parse(run.out).at(0);
    using J = nlohmann::json;

    // Index 1 is the pole, because definitions come out in the order they were given.
    const auto& pole = tag["definitions"][1];
    EXPECT_EQ(pole["identifier"], 2);
    EXPECT_EQ(pole["name"], "POSTE");
    EXPECT_EQ(pole["kind"], 2);
    // featureTags leaves the pole's category and site attribute unset, and the dump shows 0 for
    // both.
    EXPECT_EQ(pole["category"], 0);
    EXPECT_EQ(pole["site_attribute"], 0);
    EXPECT_EQ(pole["scenario"], J::array({33001, 33002}));
    EXPECT_EQ(pole["attributes"][0],
              J::parse(R"({"number":33001,"name":"Antenna Height","value_kind":"numeric",)"
                       R"("type":3})"));
    EXPECT_EQ(pole["attributes"][1]["target"], 1);
    EXPECT_EQ(tag["definitions"][0]["attributes"][0]["text_length"], 16);
    EXPECT_EQ(tag["definitions"][2]["site_attribute"], 0x7FFFFFFF);

    const auto& objects = tag["objects"];
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["attributes"][0],
              J::parse(R"({"number":33011,"name":"Attribute","value_kind":"text",)"
                       R"("value":"COR"})"));
    const auto& object = objects[1];
    EXPECT_EQ(object["definition"], 2);
    EXPECT_EQ(object["definition_name"], "POSTE");
    EXPECT_EQ(object["attributes"][0]["value"], 1.5);
    EXPECT_EQ(object["attributes"][1]["value_kind"], "reference");
    // A reference value prints as the object it points to, here object 1.
    EXPECT_EQ(object["attributes"][1]["value"], J::parse(R"({"object":1})"));
    EXPECT_EQ(objects[2]["attributes"][0]["value"],
              J::parse(R"({"name":"MARCO","number":"7","antenna_height_m":2.0})"));

    ASSERT_EQ(object["vertices"].size(), 1u);
    const auto& vertex = object["vertices"][0];
    EXPECT_EQ(vertex["kind"], 0);
    EXPECT_EQ(vertex["stamps"].size(), 4u);
    EXPECT_EQ(vertex["stamps"][0], J::parse(R"({"week":2409,"tow_s":36000.5})"));
    EXPECT_EQ(vertex["stamps"][1]["tow_s"], 36060.0);
    EXPECT_DOUBLE_EQ(vertex["latitude_deg"].get<double>(), -0.25 * 180.0 / zev::gps::kPi);
    EXPECT_EQ(vertex["height_m"], 640.5);
    EXPECT_EQ(vertex["satellites"], J::array({3, 33}));
    EXPECT_EQ(vertex["solution_kind"], suite::TagPoint::kSolutionFix);
    // The store's identifier of the vertex record, as a UUID.
    EXPECT_EQ(vertex["identifier"].get<std::string>().size(), 36u);

    // People still get the printer's listing.
    const auto text = runDump({(dir / "NAME.TAG").string()});
    EXPECT_NE(text.out.find("listing:\n  - definitions: 3\n"), std::string::npos) << text.out;
    // The vertex line prints stamps 0 and 1 as start "to" end, with the milliseconds shown as
    // three decimals.
    EXPECT_NE(text.out.find("  -     vertex kind 0: 2409 36000.500 to 2409 36060.000"),
              std::string::npos)
        << text.out;
}

TEST(Dump, TextFormAndACutRecord) {
    const auto dir = zev::test::scratchDir();
    writeProject(dir);
    auto bytes = zev::test::readBytes(dir / "NAME.ORB");
    // Cutting ten bytes leaves the single ephemeris record incomplete, so no record parses and the
    // 167 bytes left of it are reported as trailing.
    bytes.resize(bytes.size() - 10);
    zev::test::writeBytes(dir / "CUT.ORB", bytes);
    const auto run = runDump({(dir / "CUT.ORB").string()});
    // A cut record is not a failure, so the status stays 0.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("description: GPS Orbits\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("records: []\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("trailing_bytes: 167\n"), std::string::npos) << run.out;
}

}  // namespace
