// The project writer stand-in: the sink's refusals, the files it leaves and the records it keeps.
#include "suite/project/project_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "suite/files/data_file.h"
#include "suite/files/project_file.h"
#include "suite/project/data_records.h"
#include "test_support.h"

namespace zev::suite {
namespace {

// Builds an epoch at the given week and time of week, by default with one satellite, PRN 5.
ObservationEpoch epochAt(std::uint16_t week, double tow,
                         std::vector<SatelliteObservation> sats = {{5, 21234567.125, 123456.5}}) {
    return {{week, tow}, std::move(sats)};
}

// Opens the writer and fetches both sinks. Open must come first, since QuerySink fails before it.
// Checks are EXPECT because a constructor cannot return from the test, and the sink pointers start
// null.
struct OpenWriter {
    std::unique_ptr<ProjectWriter> writer = CreateProjectWriter();
    ObservationSink* observations = nullptr;
    OrbitSink* orbits = nullptr;

    explicit OpenWriter(const std::filesystem::path& output) {
        EXPECT_EQ(writer->Open(output), kOk);
        EXPECT_EQ(writer->SetOption(0), kOk);
        EXPECT_EQ(writer->QuerySink(observations), kOk);
        EXPECT_EQ(writer->QuerySink(orbits), kOk);
    }
};

// The sink takes an epoch only when it moves time forward (week first) and holds usable values;
// a refused epoch does not move the sink's time.
TEST(ProjectWriter, ObservationSinkRefusesBackwardAndUnusableEpochs) {
    // NaN fails every comparison, so a range test alone would pass it; the step below shows it is
    // refused.
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    struct Step {
        const char* name;
        ObservationEpoch epoch;
        Result result;
    };
    // Time orders by week first: (2408, 500000) is earlier than (2409, 100) despite its larger
    // time of week. A time of week must be at least 0 and below 604800. PRNs 0 and 33 are refused,
    // while 1 and 32 pass in the next test. An infinite or NaN measurement refuses the whole
    // epoch. The refused 101.0 epochs leave the last time at 100.0, so 100.001 is still accepted.
    const std::vector<Step> steps = {
        {"first", epochAt(2409, 100.0), kOk},
        {"same time", epochAt(2409, 100.0), kTimeNotForward},
        {"earlier", epochAt(2409, 99.0), kTimeNotForward},
        {"earlier week, later time of week", epochAt(2408, 500000.0), kTimeNotForward},
        {"time of week past the week", epochAt(2409, 604800.0), kInvalidData},
        {"negative time of week", epochAt(2410, -1.0), kInvalidData},
        {"time not a number", epochAt(2409, kNan), kInvalidData},
        {"PRN 0", epochAt(2409, 101.0, {{0, 2e7, 1.0}}), kInvalidData},
        {"PRN 33", epochAt(2409, 101.0, {{33, 2e7, 1.0}}), kInvalidData},
        {"pseudorange infinite", epochAt(2409, 101.0, {{7, HUGE_VAL, 1.0}}), kInvalidData},
        {"carrier not a number", epochAt(2409, 101.0, {{7, 2e7, kNan}}), kInvalidData},
        {"just after the refused ones", epochAt(2409, 100.001), kOk},
        {"next week, smaller time of week", epochAt(2410, 0.0), kOk},
        {"no satellites", epochAt(2410, 1.0, {}), kOk},
    };
    const auto dir = test::scratchDir();
    OpenWriter open(dir / "SITE.ZEV");
    for (const Step& step : steps) {
        EXPECT_EQ(open.observations->AddEpoch(step.epoch), step.result) << step.name;
    }
    ASSERT_EQ(open.writer->Commit(0), kOk);

    // The observation file is the output's stem with .OBS, so SITE.ZEV gives SITE.OBS.
    const auto bytes = test::readBytes(dir / "SITE.OBS");
    const auto area = ReadHeaderArea(bytes, kObservationsFileType);
    ASSERT_TRUE(area);
    // Four of the fourteen epochs were accepted, and the header counts exactly those.
    EXPECT_EQ(area->data.recordCount, 4u);
    // Epoch records start right after the fixed-size header area and are read one after another
    // until one fails.
    std::size_t at = kHeaderAreaSize;
    std::vector<EpochTime> written;
    while (const auto epoch = readEpochRecord(bytes, at)) {
        written.push_back(epoch->time);
    }
    // Reading stopped exactly at the end, so refused epochs left no bytes behind.
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(written,
              (std::vector<EpochTime>{{2409, 100.0}, {2409, 100.001}, {2410, 0.0}, {2410, 1.0}}));
}

// Everything handed to the writer is in its files after the commit: epochs with their
// measurements, start time and file information in the observation file, ephemeris records in
// the orbit file, processing information and file names in the project file.
TEST(ProjectWriter, CommitLeavesTheProjectWithItsObservationAndOrbitFiles) {
    const auto dir = test::scratchDir();
    OpenWriter open(dir / "FIELD.ZEV");
    // PRNs 1 and 32 are the bounds that pass, and a negative carrier phase is kept.
    const ObservationEpoch epoch =
        epochAt(2409, 36000.5, {{1, 20000000.25, -5.5}, {32, 25000000.75, 1048576.125}});
    // Start time and file information go into the observation header, not into the records.
    ASSERT_EQ(open.observations->SetStartTime({2409, 36000.0}), kOk);
    ASSERT_EQ(open.observations->AddEpoch(epoch), kOk);
    ObservationFileInfo info;
    info.setFirstEpoch({2409, 36000.0});
    info.setLastEpoch({2409, 36060.0});
    info.setAntennaHeight(1.5f);
    ASSERT_EQ(open.observations->SetFileInfo(info), kOk);
    // The ephemeris starts zeroed; only the three values set here are checked after the round
    // trip.
    BroadcastEphemeris broadcast{.prn = 17, .week = 2410, .ephemeris = {}};
    broadcast.ephemeris.toe = 0;
    broadcast.ephemeris.sqrtA = 5153.625;
    broadcast.ephemeris.iode = 201;
    // The orbit file then holds exactly one EphemerisRecord::kSize record after its header area.
    ASSERT_EQ(open.orbits->AddEphemeris(EphemerisRecord::encode(broadcast)), kOk);
    ProcessingInfo processing;
    processing.setText(ProcessingInfo::kSoftware, "ZEVCONV 1.00");
    processing.setText(ProcessingInfo::kReceiver, "ZEV-1A-FIELD01-1-40");
    // Unlike the other texts, the conversion date is given with its key, and the project file
    // holds that line once with no added prefix.
    processing.setText(ProcessingInfo::kConversionDate, "CONVERSION_DATE=2026/12/12 20:15:00");
    // Recording mode 2 appears as the project file's OBSLEVEL=2.
    processing.setRecordingMode(2);
    // 5.0 and 1.5 are exact as floats, so the double fields read back from the project file
    // compare equal.
    processing.setInterval(5.0f);
    processing.setAntennaHeight(1.5f);
    ASSERT_EQ(open.writer->SetProcessingInfo(processing), kOk);
    ASSERT_EQ(open.writer->Commit(0), kOk);

    const auto obs = test::readBytes(dir / "FIELD.OBS");
    const auto area = ReadHeaderArea(obs, kObservationsFileType);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->file.versionMinor, 1);
    const auto header = ObservationHeader::read(area->dataHeaderImage);
    EXPECT_EQ(header.start, (EpochTime{2409, 36000.0}));
    EXPECT_EQ(header.firstEpoch, (EpochTime{2409, 36000.0}));
    EXPECT_EQ(header.lastEpoch, (EpochTime{2409, 36060.0}));
    EXPECT_EQ(header.antennaHeight, 1.5f);
    std::size_t at = kHeaderAreaSize;
    const auto back = readEpochRecord(obs, at);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->time, epoch.time);
    ASSERT_EQ(back->satellites.size(), 2u);
    EXPECT_EQ(back->satellites[1].prn, 32);
    EXPECT_EQ(back->satellites[1].pseudorange, 25000000.75);
    EXPECT_EQ(back->satellites[1].carrierPhase, 1048576.125);

    const auto orb = test::readBytes(dir / "FIELD.ORB");
    ASSERT_TRUE(ReadHeaderArea(orb, kOrbitsFileType));
    ASSERT_EQ(orb.size(), kHeaderAreaSize + EphemerisRecord::kSize);
    const BroadcastEphemeris read =
        EphemerisRecord::fromBytes(le::Bytes(orb).subspan(kHeaderAreaSize)).decode();
    EXPECT_EQ(read.prn, 17);
    EXPECT_EQ(read.week, 2410);
    EXPECT_EQ(read.ephemeris.sqrtA, 5153.625);
    EXPECT_EQ(read.ephemeris.iode, 201);

    // The project file is the output's stem with .GPS, and names its data files without a folder
    // because they lie beside it.
    TGerantFichierProjet project(dir / "FIELD.GPS");
    ASSERT_TRUE(project.Load());
    EXPECT_EQ(project.projectLines(),
              (std::vector<std::string>{"SOFTWARE=ZEVCONV 1.00", "RECEIVER=ZEV-1A-FIELD01-1-40",
                                        "CONVERSION_DATE=2026/12/12 20:15:00"}));
    EXPECT_EQ(project.fields().observationFile, "FIELD.OBS");
    EXPECT_EQ(project.fields().orbitFile, "FIELD.ORB");
    EXPECT_EQ(project.fields().observationLevel, 2);
    EXPECT_EQ(project.fields().interval, 5.0);
    EXPECT_EQ(project.fields().antennaHeight, 1.5);
}

// Misuse comes back as result codes. QuerySink and Commit before Open fail, and a folder that
// cannot be created gives access denied. Only 0 is accepted as the option and the commit argument,
// and a second Open fails.
TEST(ProjectWriter, MisuseAndUnwritableFoldersAreResults) {
    const auto writer = CreateProjectWriter();
    ObservationSink* sink = nullptr;
    EXPECT_EQ(writer->QuerySink(sink), kEFail);
    EXPECT_EQ(writer->Commit(0), kEFail);
    EXPECT_EQ(writer->Open(test::scratchDir() / "missing" / "X.ZEV"), kStgEAccessDenied);
    OpenWriter open(test::scratchDir() / "Y.ZEV");
    EXPECT_EQ(open.writer->SetOption(1), kInvalidArgument);
    EXPECT_EQ(open.writer->Commit(1), kInvalidArgument);
    EXPECT_EQ(open.writer->Open(test::scratchDir() / "Z.ZEV"), kEFail);  // already open
}

// Every parameter survives the record; texts are cut to 119 code units and Latin-1 survives.
TEST(ProjectWriter, RecordsKeepWhatTheyAreGiven) {
    BroadcastEphemeris b{.prn = 32, .week = 3000, .ephemeris = {}};
    nav::Ephemeris& e = b.ephemeris;
    e.uraIndex = 15, e.health = 63, e.iodc = 1023, e.iode = 255;
    // Values run 1, -1.5, 2.25, -3.375 and so on, each distinct and exact in a double, so a
    // swapped or dropped field shows in an exact comparison.
    double value = 1.0;
    for (double* p : {&e.tgd,    &e.toc, &e.af0, &e.af1, &e.af2,   &e.crs,      &e.deltaN,
                      &e.m0,     &e.cuc, &e.e,   &e.cus, &e.sqrtA, &e.toe,      &e.cic,
                      &e.omega0, &e.cis, &e.i0,  &e.crc, &e.omega, &e.omegaDot, &e.idot}) {
        *p = value;
        value *= -1.5;
    }
    const BroadcastEphemeris back = EphemerisRecord::encode(b).decode();
    EXPECT_EQ(back.prn, 32);
    EXPECT_EQ(back.week, 3000);
    // The decoded ephemeris keeps only the week modulo 1024, 3000 % 1024 = 952, while
    // BroadcastEphemeris.week keeps 3000.
    e.week10 = 3000 % 1024;
    // Lists every field as a double so one comparison covers all of them and shows where a
    // mismatch lies.
    const auto fields = [](const nav::Ephemeris& x) {
        return std::vector<double>{double(x.week10),
                                   double(x.uraIndex),
                                   double(x.health),
                                   double(x.iodc),
                                   double(x.iode),
                                   x.tgd,
                                   x.toc,
                                   x.af0,
                                   x.af1,
                                   x.af2,
                                   x.crs,
                                   x.deltaN,
                                   x.m0,
                                   x.cuc,
                                   x.e,
                                   x.cus,
                                   x.sqrtA,
                                   x.toe,
                                   x.cic,
                                   x.omega0,
                                   x.cis,
                                   x.i0,
                                   x.crc,
                                   x.omega,
                                   x.omegaDot,
                                   x.idot};
    };
    EXPECT_EQ(fields(back.ephemeris), fields(e));

    ProcessingInfo info;
    // 200 characters come back as the first 119.
    info.setText(ProcessingInfo::kReceiver, std::string(200, 'R'));
    EXPECT_EQ(info.text(ProcessingInfo::kReceiver), std::string(119, 'R'));
    info.setText(ProcessingInfo::kSoftware, "Jo\xE3o");
    EXPECT_EQ(info.text(ProcessingInfo::kSoftware), "Jo\xE3o");
}

}  // namespace
}  // namespace zev::suite
