// The observation and orbit pass against scripted components: the order of the calls, the
// duplicate rule, tolerated refusals, the watched disk, the progress split and the results.
#include "zevconv/obsorb/observation_pass.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

#include "test_support.h"

namespace zev::conv {
namespace {

namespace fs = std::filesystem;
using suite::EpochTime;

// What the scripted components were given.
struct Record {
    // Counts CreateRawLogReader calls, failed ones too, so a zero proves the pass stopped before
    // any component.
    int readersCreated = 0;
    // What SetStartTime received; empty if the pass never called it.
    std::optional<EpochTime> startTime;
    std::vector<EpochTime> added;  // every AddEpoch call
    // The height the pass put into the file info before SetFileInfo, which should be the settings'
    // height and not the reader's 99.
    std::optional<float> fileInfoAntennaHeight;
    int ephemeridesAdded = 0;
    std::optional<suite::ProcessingInfo> processing;
    // Set only by Commit, so it shows whether the pass reached the end.
    bool committed = false;
};

// What the fake components hand out: epochs in order, an ephemeris count, refusals by AddEpoch
// call, and the result of creating the reader.
struct Script {
    explicit Script(std::vector<EpochTime> epochs_, int ephemerides_ = 0,
                    std::map<std::size_t, suite::Result> refusals_ = {},
                    suite::Result readerCreation_ = suite::kOk)
        : epochs(std::move(epochs_)),
          ephemerides(ephemerides_),
          refusals(std::move(refusals_)),
          readerCreation(readerCreation_) {}

    std::vector<EpochTime> epochs;
    int ephemerides;
    std::map<std::size_t, suite::Result> refusals;  // by AddEpoch call, 0-based
    // A failing code here makes CreateRawLogReader return it without a reader.
    suite::Result readerCreation;
};

class FakeObservations final : public suite::ObservationReader {
  public:
    // Each reader copies the whole script into a deque, so every opened reader starts from the
    // first epoch and NextEpoch pops from the front.
    explicit FakeObservations(const Script& script)
        : m_epochs(script.epochs.begin(), script.epochs.end()) {}
    // First and last epochs are set only when there are epochs; an empty script leaves them as
    // they were.
    suite::Result GetFileInfo(suite::ObservationFileInfo& info) override {
        if (!m_epochs.empty()) {
            info.setFirstEpoch(m_epochs.front());
            info.setLastEpoch(m_epochs.back());
        }
        info.setAntennaHeight(99.0f);  // the pass puts its own
        return suite::kOk;
    }
    // Each epoch carries only its time, which is all the pass's duplicate rule and progress need
    // here.
    suite::Result NextEpoch(std::unique_ptr<suite::ObservationEpoch>& epoch) override {
        if (m_epochs.empty()) {
            return suite::kEndOfSequence;
        }
        epoch = std::make_unique<suite::ObservationEpoch>();
        epoch->time = m_epochs.front();
        m_epochs.pop_front();
        return suite::kOk;
    }

  private:
    std::deque<EpochTime> m_epochs;
};

class FakeEphemerides final : public suite::EphemerisEnumerator {
  public:
    explicit FakeEphemerides(int count) : m_left(count) {}
    suite::Result Next(suite::EphemerisRecord&) override {
        // The post-decrement gives kOk exactly `count` times before kEndOfSequence; for example, 2
        // gives kOk, kOk, then the end.
        return m_left-- > 0 ? suite::kOk : suite::kEndOfSequence;
    }

  private:
    int m_left;
};

class FakeLog final : public suite::LogFile {
  public:
    explicit FakeLog(int count) : m_count(count) {}
    suite::Result GetStatistics(suite::LogStatistics& statistics) override {
        // The statistics report the same count the enumerator yields, since ephemeris progress is
        // spread by that count.
        statistics.setEphemerisCount(static_cast<std::uint32_t>(m_count));
        return suite::kOk;
    }
    suite::Result EnumerateEphemerides(std::unique_ptr<suite::EphemerisEnumerator>& e) override {
        e = std::make_unique<FakeEphemerides>(m_count);
        return suite::kOk;
    }

  private:
    int m_count;
};

class FakeReader final : public suite::RawLogReader {
  public:
    // Keeps a reference, so the script must outlive the reader; PassRun owns both.
    explicit FakeReader(const Script& script) : m_script(script) {}
    suite::Result OpenLog(const fs::path&, std::unique_ptr<suite::LogFile>& file) override {
        file = std::make_unique<FakeLog>(m_script.ephemerides);
        return suite::kOk;
    }
    suite::Result OpenObservations(const fs::path&, EpochTime,
                                   std::unique_ptr<suite::ObservationReader>& reader) override {
        reader = std::make_unique<FakeObservations>(m_script);
        return suite::kOk;
    }

  private:
    const Script& m_script;
};

// The writer is its own observation and orbit sink: both QuerySink overloads hand out `this`.
class FakeWriter final : public suite::ProjectWriter, suite::ObservationSink, suite::OrbitSink {
  public:
    FakeWriter(const Script& script, Record& record) : m_script(script), m_record(record) {}
    suite::Result Open(const fs::path&) override { return suite::kOk; }
    suite::Result SetOption(std::uint32_t) override { return suite::kOk; }
    suite::Result QuerySink(suite::ObservationSink*& sink) override {
        sink = this;
        return suite::kOk;
    }
    suite::Result QuerySink(suite::OrbitSink*& sink) override {
        sink = this;
        return suite::kOk;
    }
    suite::Result SetProcessingInfo(const suite::ProcessingInfo& info) override {
        m_record.processing = info;
        return suite::kOk;
    }
    suite::Result Commit(std::uint32_t) override {
        m_record.committed = true;
        return 3;  // a success code of the writer's own, passed on
    }

  private:
    // The sink methods are private, so the pass can reach them only through the sink pointers
    // QuerySink returns.
    suite::Result SetStartTime(EpochTime start) override {
        m_record.startTime = start;
        return suite::kOk;
    }
    // The call index is the count before this epoch is recorded, so refusals are keyed from 0, and
    // refused epochs are recorded too.
    suite::Result AddEpoch(const suite::ObservationEpoch& epoch) override {
        const std::size_t call = m_record.added.size();
        m_record.added.push_back(epoch.time);
        const auto refusal = m_script.refusals.find(call);
        return refusal == m_script.refusals.end() ? suite::kOk : refusal->second;
    }
    suite::Result SetFileInfo(const suite::ObservationFileInfo& info) override {
        m_record.fileInfoAntennaHeight = info.antennaHeight();
        return suite::kOk;
    }
    suite::Result AddEphemeris(const suite::EphemerisRecord&) override {
        ++m_record.ephemeridesAdded;
        return suite::kOk;
    }

    const Script& m_script;
    Record& m_record;
};

class FakeComponents final : public SuiteComponents {
  public:
    FakeComponents(const Script& script, Record& record) : m_script(script), m_record(record) {}
    // The call is counted before the scripted failure is checked.
    suite::Result CreateRawLogReader(std::unique_ptr<suite::RawLogReader>& reader) override {
        ++m_record.readersCreated;
        if (suite::failed(m_script.readerCreation)) {
            return m_script.readerCreation;
        }
        reader = std::make_unique<FakeReader>(m_script);
        return suite::kOk;
    }
    suite::Result CreateProjectWriter(std::unique_ptr<suite::ProjectWriter>& writer) override {
        writer = std::make_unique<FakeWriter>(m_script, m_record);
        return suite::kOk;
    }

  private:
    const Script& m_script;
    Record& m_record;
};

// Keeps every percent shown, in order; titles are dropped.
class RecordingProgress final : public VWaitAbstract {
  public:
    std::vector<int> values;

  private:
    void showTitle(std::string_view) override {}
    void showProgress(int percent) override { values.push_back(percent); }
};

// One pass over a scripted log; the disk answers `freeSpace` before each step.
struct PassRun {
    // Script and record are declared before pass, so they are built before pass's constructor
    // takes references to them; reordering these members would hand it unbuilt objects.
    Script script;
    Record record;
    RecordingProgress progress;
    std::deque<std::optional<std::uintmax_t>> freeSpace;  // empty: always room
    ObservationPass pass;
    fs::path output = zev::test::scratchDir() / "SITE.ZEV";

    explicit PassRun(Script s)
        : script(std::move(s)),
          pass(
              std::make_unique<FakeComponents>(script, record),
              [this](const fs::path&) -> std::optional<std::uintmax_t> {
                  if (freeSpace.empty()) {
                      // When no answers are queued, the disk reports 1 MiB of room. Otherwise each
                      // queued answer is used once, in order, and nullopt stands for unreadable
                      // free space.
                      return 1 << 20;
                  }
                  const auto answer = freeSpace.front();
                  freeSpace.pop_front();
                  return answer;
              },
              [] { return platform::LocalDateTime{2026, 12, 12, 20, 5, 9}; }) {
        // A nonzero content flag is needed for the pass to run at all; with 0 it returns kOk at
        // once.
        pass.settings.contentFlags = 1;
    }

    // By default, progress runs from 0 to 50, the range the expected values in these tests assume.
    Result operator()(int start = 0, int end = 50) {
        return pass.ConvertObservationsAndOrbits("LOG.ZEV", suite::projectPathsFor(output),
                                                 &progress, start, end);
    }
};

// Builds epochs at the given times of week, all in one week.
std::vector<EpochTime> atTimes(std::initializer_list<double> tows, std::uint16_t week = 2409) {
    std::vector<EpochTime> epochs;
    for (const double tow : tows) {
        epochs.push_back({week, tow});
    }
    return epochs;
}

// Epochs within 0.0005 s of the last one handed on in the same week are dropped; a refused
// epoch still becomes the one the next is compared with; refusals other than the two tolerated
// ones end the pass.
TEST(ObservationPass, DuplicatesAndRefusals) {
    struct Case {
        const char* name;
        std::vector<EpochTime> epochs;
        std::map<std::size_t, suite::Result> refusals;
        std::vector<EpochTime> handedOn;
        std::vector<EpochTime> listed;
        Result result;
    };
    // The same time of week in two different weeks is not a duplicate, because the week differs.
    const std::vector<EpochTime> sameTimeTwoWeeks = {{2409, 100.0}, {2410, 100.0}};
    // Worked traces. 100.0004 and 100.0005 lie within 0.0005 s of 100.0 and are dropped, while
    // 100.0006 is kept. 200.0 is refused, yet 200.0003 is still compared with it and dropped. An
    // invalid-data refusal at call 0 keeps 100.0 out of the list only. A write fault at call 1
    // stops before 102.0 and returns that fault.
    const std::vector<Case> cases = {
        {"within and at 0.0005 s",
         atTimes({100.0, 100.0004, 100.0005, 100.0006, 101.0}),
         {},
         atTimes({100.0, 100.0006, 101.0}),
         atTimes({100.0, 100.0006, 101.0}),
         3},
        {"same time in two weeks", sameTimeTwoWeeks, {}, sameTimeTwoWeeks, sameTimeTwoWeeks, 3},
        {"refused, then compared with",
         atTimes({100.0, 200.0, 200.0003, 201.0}),
         {{1, suite::kTimeNotForward}},
         atTimes({100.0, 200.0, 201.0}),
         atTimes({100.0, 201.0}),
         3},
        {"invalid data skipped",
         atTimes({100.0, 101.0}),
         {{0, suite::kInvalidData}},
         atTimes({100.0, 101.0}),
         atTimes({101.0}),
         3},
        {"other refusal ends the pass",
         atTimes({100.0, 101.0, 102.0}),
         {{1, suite::kStgEWriteFault}},
         atTimes({100.0, 101.0}),
         atTimes({100.0}),
         suite::kStgEWriteFault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRun run(Script(c.epochs, 0, c.refusals));
        EXPECT_EQ(run(), c.result);
        // record.added holds every epoch given to AddEpoch, refused ones included, while
        // pass.epochs() holds only the accepted ones.
        EXPECT_EQ(run.record.added, c.handedOn);
        EXPECT_EQ(run.pass.epochs(), c.listed);
        EXPECT_EQ(run.record.startTime, c.epochs.front());  // also when the first is refused
        // Commit happens exactly when the writer's success code 3 comes back as the result.
        EXPECT_EQ(run.record.committed, c.result == 3);
    }
}

// Progress for start 0 and end 50: 0 and 5 around opening the log, epochs from 10 to 46 by
// their time, ephemerides from 36 to 50 by their count.
TEST(ObservationPass, ProgressSplitAndProcessingInfo) {
    // Three epochs 30 s apart and two ephemerides.
    PassRun run(Script(atTimes({1000.0, 1030.0, 1060.0}), 2));
    run.pass.settings = {.receiverName = "ZEV-1A1B2C",
                         .recordingInterval = 5.0f,
                         .antennaHeight = 1.25f,
                         .contentFlags = 3,
                         .continuousRecording = false,
                         .fileIdentification = "FIELD01",
                         .firstVersion = 1,
                         .secondVersion = 40};
    EXPECT_EQ(run(0, 50), 3);
    // Worked trace: 1000, 1030 and 1060 s map to 10, 28 and 46, since 30 s of 60 is halfway from
    // 10 to 46. The two ephemerides step by 7 from 36 to 43 and 50.
    EXPECT_EQ(run.progress.values, (std::vector<int>{0, 5, 10, 10, 28, 46, 36, 36, 43, 50}));
    EXPECT_EQ(run.record.ephemeridesAdded, 2);
    EXPECT_EQ(run.record.fileInfoAntennaHeight, 1.25f);
    ASSERT_TRUE(run.record.processing);
    const suite::ProcessingInfo& info = *run.record.processing;
    EXPECT_EQ(info.text(suite::ProcessingInfo::kSoftware), "ZEVCONV 1.00");
    // The receiver text joins the name, the file identification and the two versions with hyphens.
    EXPECT_EQ(info.text(suite::ProcessingInfo::kReceiver), "ZEV-1A1B2C-FIELD01-1-40");
    EXPECT_EQ(info.text(suite::ProcessingInfo::kConversionDate),
              "CONVERSION_DATE=2026/12/12 20:05:09");
    EXPECT_EQ(info.recordingMode(), 1u);
    EXPECT_EQ(info.interval(), 5.0f);
    EXPECT_EQ(info.antennaHeight(), 1.25f);

    // Without ephemerides the progress stays at base2 until the commit; end 90 gives 10 to 82.
    PassRun noOrbits(Script(atTimes({1000.0, 1060.0})));
    EXPECT_EQ(noOrbits(0, 90), 3);
    // With end 90, the epochs at 1000 and 1060 map to 10 and 82.
    EXPECT_EQ(noOrbits.progress.values, (std::vector<int>{0, 5, 10, 10, 82, 72, 72}));
    EXPECT_EQ(noOrbits.record.ephemeridesAdded, 0);
}

// The disk is asked before each epoch and each ephemeris; no room, or no answer, ends the pass
// with 0x80030070 and nothing more is written.
TEST(ObservationPass, AFullDiskEndsThePass) {
    struct Case {
        const char* name;
        std::deque<std::optional<std::uintmax_t>> answers;
        std::size_t epochsHandedOn;
        int ephemeridesAdded;
    };
    // Each step takes one answer. In the last case, three 4096 answers cover both epochs and the
    // first ephemeris, and the 0 stops the pass before the second ephemeris.
    const std::vector<Case> cases = {
        {"no free cluster at the first epoch", {0}, 0, 0},
        {"free space unreadable at the second epoch", {4096, std::nullopt}, 1, 0},
        {"full before the second ephemeris", {4096, 4096, 4096, 0}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRun run(Script(atTimes({1.0, 2.0}), 3));
        run.freeSpace = c.answers;
        // Every case returns kStgEMediumFull and never commits.
        EXPECT_EQ(run(), kStgEMediumFull);
        EXPECT_EQ(run.record.added.size(), c.epochsHandedOn);
        EXPECT_EQ(run.record.ephemeridesAdded, c.ephemeridesAdded);
        EXPECT_FALSE(run.record.committed);
    }
}

TEST(ObservationPass, ResultsBeforeAnyComponent) {
    PassRun run(Script(atTimes({1.0})));
    const suite::ProjectPaths paths = suite::projectPathsFor(run.output);
    // A null log name, an empty log name, and output paths built from an empty stem each return
    // kEPointer without using any component.
    EXPECT_EQ(run.pass.ConvertObservationsAndOrbits(nullptr, paths, &run.progress, 0, 50),
              kEPointer);
    EXPECT_EQ(run.pass.ConvertObservationsAndOrbits("", paths, &run.progress, 0, 50), kEPointer);
    EXPECT_EQ(run.pass.ConvertObservationsAndOrbits("LOG.ZEV", suite::projectPathsFor(""),
                                                    &run.progress, 0, 50),
              kEPointer);
    // With no content flag, the pass returns kOk and never creates a reader.
    run.pass.settings.contentFlags = 0;
    EXPECT_EQ(run(), kOk);
    EXPECT_EQ(run.record.readersCreated, 0);

    // An output of the stem that may not be written stays, and nothing starts; a writable one
    // is deleted.
    run.pass.settings.contentFlags = 1;
    const fs::path orbits = fs::path(run.output).replace_extension(".ORB");
    const fs::path observations = fs::path(run.output).replace_extension(".OBS");
    zev::test::writeText(orbits, "old orbits");
    zev::test::writeText(observations, "old observations");
    // Only the .OBS file loses its write permission; the .ORB file stays writable.
    fs::permissions(observations,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The unwritable output is found before any reader is made, and its old content stays.
    EXPECT_EQ(run(), kStgEDiskIsWriteProtected);
    EXPECT_EQ(run.record.readersCreated, 0);
    EXPECT_EQ(zev::test::readText(observations), "old observations");
    // With write permission back, the pass runs through. Because the fake writer creates no files,
    // a missing .ORB shows that the pass deleted the old one.
    fs::permissions(observations, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(run(), 3);
    EXPECT_FALSE(fs::exists(orbits));  // the fake writer makes no files

    // A component that cannot be made ends the pass with its own code.
    PassRun missing(Script(atTimes({1.0}), 0, {}, suite::resultCode(0x80040154u)));
    EXPECT_EQ(missing(), suite::resultCode(0x80040154u));
    // A missing progress is an assertion: E_FAIL.
    EXPECT_EQ(missing.pass.ConvertObservationsAndOrbits(
                  "LOG.ZEV", suite::projectPathsFor(missing.output), nullptr, 0, 50),
              kEFail);
}

}  // namespace
}  // namespace zev::conv
