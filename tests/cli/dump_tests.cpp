// `zev dump`, driven in-process on files made by the project writer and the position file's
// container: what each holds comes out as JSON and as indented text; anything else fails.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "command_run.h"
#include "suite/files/data_file.h"
#include "suite/project/project_writer.h"
#include "suite/tags/tag_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace suite = zev::suite;

zev::cli::test::CommandRun runDump(std::vector<std::string> args) {
    return zev::cli::test::runCommand(zev::cli::addDumpCommand, "dump", std::move(args));
}

// NAME.GPS, NAME.OBS (one epoch of two satellites), NAME.ORB (one ephemeris), NAME.POS (a point).
void writeProject(const fs::path& dir) {
    const auto writer = suite::CreateProjectWriter();
    ASSERT_EQ(writer->Open(dir / "NAME.ZEV"), suite::kOk);
    suite::ObservationSink* observations = nullptr;
    suite::OrbitSink* orbits = nullptr;
    ASSERT_EQ(writer->QuerySink(observations), suite::kOk);
    ASSERT_EQ(writer->QuerySink(orbits), suite::kOk);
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
    point.time = {2409, 3600000};
    point.height = 640.5;
    point.setSatellite(9);
    ASSERT_TRUE(positions.AppendPoint(point));

    suite::TagFile tags;
    tags.definitions.push_back({});
    tags.definitions[0].identifier = 1;
    tags.definitions[0].name = "ZEV Site";
    zev::test::writeBytes(dir / "NAME.TAG", suite::EncodeTagFile(tags, 2026));
}

TEST(Dump, EveryFileOfAProjectAsJson) {
    const auto dir = zev::test::scratchDir();
    writeProject(dir);
    zev::test::writeText(dir / "notes.txt", "not a data file\n");
    const auto run = runDump({"--json", (dir / "NAME.GPS").string(), (dir / "NAME.OBS").string(),
                              (dir / "NAME.ORB").string(), (dir / "NAME.POS").string(),
                              (dir / "NAME.TAG").string(), (dir / "notes.txt").string(),
                              (dir / "missing.OBS").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("notes.txt: neither a data file nor a project file"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("missing.OBS: no such file"), std::string::npos) << run.err;

    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json.size(), 5u);
    const auto& project = json[0];
    EXPECT_EQ(project["kind"], "project file");
    EXPECT_EQ(project["files"]["OBS_FILE"], "NAME.OBS");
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
    EXPECT_EQ(tag["definition_count"], 1);
    EXPECT_NE(tag["listing"].dump().find("ZEV Site"), std::string::npos) << tag.dump();
}

TEST(Dump, TextFormAndACutRecord) {
    const auto dir = zev::test::scratchDir();
    writeProject(dir);
    auto bytes = zev::test::readBytes(dir / "NAME.ORB");
    bytes.resize(bytes.size() - 10);
    zev::test::writeBytes(dir / "CUT.ORB", bytes);
    const auto run = runDump({(dir / "CUT.ORB").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("description: GPS Orbits\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("records: []\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("trailing_bytes: 167\n"), std::string::npos) << run.out;
}

}  // namespace
