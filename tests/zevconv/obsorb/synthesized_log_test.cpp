// The pass with the stand-in components on synthesized logs: the observation and orbit files,
// read back, hold the synthesizer's truth (epochs and their times, pseudoranges, ephemerides with
// the week of their toe), with position blocks and without, across the week's end.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/synth/log_synth.h"
#include "suite/files/data_file.h"
#include "suite/files/project_file.h"
#include "suite/project/data_records.h"
#include "test_support.h"
#include "zevconv/driver/stand_in_components.h"
#include "zevconv/obsorb/observation_pass.h"

namespace zev::conv {
namespace {

namespace fs = std::filesystem;

// Recorder appends each epoch truth the synthesizer reports, in the order reported. The test then
// uses its list as the expected record count, the expected epoch times and the expected satellites
// of the observation file.
class Recorder final : public sim::EpochObserver {
  public:
    void epoch(const sim::EpochTruth& truth) override { epochs.push_back(truth); }
    std::vector<sim::EpochTruth> epochs;
};

TEST(SynthesizedLog, ObservationAndOrbitFilesHoldTheTruth) {
    // Runs every check twice on a fresh scratch folder: once on a log with position blocks, which
    // the pass gets with content flags 3, and once on a raw-only log, which it gets with flags 1.
    for (const bool rawOnly : {false, true}) {
        SCOPED_TRACE(rawOnly ? "raw only" : "with positions");
        const fs::path dir = zev::test::scratchDir();
        sim::LogOptions options;
        options.duration = 1200;
        options.interval = 10;
        options.startDate = {2026, 3, 14};  // Saturday: the log crosses the week's end
        // 23 * 3600 + 50 * 60 = 85800 s, ten minutes before midnight. With a 1200 s duration the
        // log's second half falls after midnight, so it runs into the next GPS week. The header's
        // first week of 2409 and last week of 2410 check this roll-over.
        options.startSecond = 23 * 3600 + 50 * 60;
        options.rawOnly = rawOnly;
        Recorder truth;
        std::ofstream out(dir / "LOG.ZEV", std::ios::binary);
        const sim::LogSummary summary = sim::synthesizeLog(options, out, &truth);
        out.close();

        ObservationPass pass(StandInComponents());
        pass.settings.contentFlags = rawOnly ? 1 : 3;
        pass.settings.antennaHeight = 1.5f;
        VWaitSilent progress;
        const std::string log = (dir / "LOG.ZEV").string();
        // The pass must return kOk for the log, its project paths and the progress range 0 to 90
        // before any output is read back.
        ASSERT_EQ(pass.ConvertObservationsAndOrbits(log.c_str(), suite::projectPathsFor(log),
                                                    &progress, 0, 90),
                  kOk);

        const auto obs = zev::test::readBytes(dir / "LOG.OBS");
        const auto area = suite::ReadHeaderArea(obs, suite::kObservationsFileType);
        ASSERT_TRUE(area);
        // The observation file holds one record per epoch the synthesizer reported, with none
        // dropped or repeated across the week change.
        ASSERT_EQ(area->data.recordCount, truth.epochs.size());
        const auto header = suite::ObservationHeader::read(area->dataHeaderImage);
        EXPECT_EQ(header.firstEpoch, (suite::EpochTime{2409, truth.epochs.front().receiveTime}));
        EXPECT_EQ(header.lastEpoch.week, 2410);
        EXPECT_EQ(header.antennaHeight, 1.5f);
        // Epoch records start right after the fixed header area. readEpochRecord advances `at`
        // past each record it reads, so after the loop `at` must land exactly on the file's end.
        std::size_t at = suite::kHeaderAreaSize;
        for (std::size_t k = 0; k < truth.epochs.size(); ++k) {
            const sim::EpochTruth& want = truth.epochs[k];
            const auto epoch = suite::readEpochRecord(obs, at);
            ASSERT_TRUE(epoch) << k;
            EXPECT_EQ(epoch->time,
                      (suite::EpochTime{static_cast<std::uint16_t>(want.week), want.receiveTime}));
            // The pass also keeps, in file order, the time of each epoch it wrote, and these must
            // match the file's records one by one.
            EXPECT_EQ(pass.epochs().at(k), epoch->time);
            ASSERT_EQ(epoch->satellites.size(), want.satellites.size()) << k;
            for (std::size_t i = 0; i < want.satellites.size(); ++i) {
                EXPECT_EQ(epoch->satellites[i].prn, want.satellites[i].prn);
                // The code phase field's 1/2048 chip, rounded.
                EXPECT_NEAR(epoch->satellites[i].pseudorange, want.satellites[i].pseudorange, 0.08);
            }
        }
        EXPECT_EQ(at, obs.size());

        const auto orb = zev::test::readBytes(dir / "LOG.ORB");
        const auto orbits = suite::ReadHeaderArea(orb, suite::kOrbitsFileType);
        ASSERT_TRUE(orbits);
        // Orbit records are fixed-size and follow the header area, so record i starts at
        // kHeaderAreaSize + i * EphemerisRecord::kSize. There must be one record per ephemeris in
        // the synthesizer's summary.
        ASSERT_EQ(orbits->data.recordCount, summary.ephemerides.size());
        for (std::size_t i = 0; i < summary.ephemerides.size(); ++i) {
            const sim::EphemerisTruth& want = summary.ephemerides[i];
            const suite::BroadcastEphemeris got =
                suite::EphemerisRecord::fromBytes(
                    le::Bytes(orb).subspan(suite::kHeaderAreaSize +
                                           i * suite::EphemerisRecord::kSize))
                    .decode();
            SCOPED_TRACE(i);
            EXPECT_EQ(got.prn, want.prn);
            EXPECT_EQ(got.week, want.week);  // Sunday's sets logged on Saturday: the new week
            EXPECT_EQ(got.ephemeris.toe, want.ephemeris.toe);
            EXPECT_EQ(got.ephemeris.iode, want.ephemeris.iode);
            EXPECT_EQ(got.ephemeris.sqrtA, want.ephemeris.sqrtA);
            EXPECT_EQ(got.ephemeris.e, want.ephemeris.e);
            EXPECT_EQ(got.ephemeris.m0, want.ephemeris.m0);
            EXPECT_EQ(got.ephemeris.omega0, want.ephemeris.omega0);
            EXPECT_EQ(got.ephemeris.af0, want.ephemeris.af0);
        }

        // The project file written beside the log must name both outputs by file name alone,
        // without a folder.
        suite::TGerantFichierProjet project(dir / "LOG.GPS");
        ASSERT_TRUE(project.Load());
        EXPECT_EQ(project.fields().observationFile, "LOG.OBS");
        EXPECT_EQ(project.fields().orbitFile, "LOG.ORB");
    }
}

}  // namespace
}  // namespace zev::conv
