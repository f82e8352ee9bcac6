// The scan of the log, the output files and their names, progress and cancel.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

#include "log_fixture.h"
#include "test_support.h"

namespace zev::rinex::test {
namespace {

namespace fs = std::filesystem;
using zev::test::scratchDir;

// Week and Wednesday 00:00 as seconds of week (3 × 86400) shared by every log built here.
constexpr int kWeek = 2400;
constexpr double kWednesday = 3 * 86400.0;

// The two-digit year and the letters O and N replace a three-letter extension: "a.b.zev" with 2009
// loses only its last extension and gives "a.b.09O"; an empty output folder keeps the log's own
// folder.
TEST(Conversion, OutputNames) {
    const struct {
        const char* log;
        const char* outputDir;
        int year;
        const char* observation;
        const char* navigation;
    } cases[] = {
        {"/logs/PONTO1.ZEV", "", 2026, "/logs/PONTO1.26O", "/logs/PONTO1.26N"},
        {"/logs/a.b.zev", "", 2009, "/logs/a.b.09O", "/logs/a.b.09N"},
        {"/logs/PONTO1.ZEV", "/out", 2026, "/out/PONTO1.26O", "/out/PONTO1.26N"},
        // Without a three-letter extension the name stays whole (and the folder too).
        {"/logs/AB", "", 2026, "/logs/AB.26O", "/logs/AB.26N"},
        {"/logs/LOG.ZEV1", "", 2026, "/logs/LOG.ZEV1.26O", "/logs/LOG.ZEV1.26N"},
    };
    for (const auto& c : cases) {
        const auto paths = outputPathsFor(c.log, c.outputDir, c.year);
        EXPECT_EQ(paths.observation, c.observation);
        EXPECT_EQ(paths.navigation, c.navigation);
    }
}

// Badly summed blocks are dropped: APPROX POSITION takes X = 7 from the second position block, and
// only the well-summed measurement block becomes an epoch.
TEST(Conversion, ChecksumRulePerBlockId) {
    const auto sats = satellites(1);
    LogBuilder log;
    log.identification({}, /*badChecksum=*/true)
        .position(kWeek, kWednesday, 1, 2, 3, /*badChecksum=*/true)
        .position(kWeek, kWednesday, 7, 8, 9)
        .measurements(kWednesday, sats, /*badChecksum=*/true)
        .measurements(kWednesday + 1, sats);
    const auto converted = convertLog(log.bytes(), scratchDir());
    EXPECT_EQ(converted.summary.epochs, 1u);
    EXPECT_EQ(headerLine(converted.observation, "APPROX POSITION XYZ").substr(0, 14),
              "        7.0000");
    EXPECT_EQ(headerLine(converted.observation, "REC # / TYPE / VERS").substr(0, 20),
              std::string(20, ' '));
}

TEST(Conversion, StraySyncBytesShortBlocksAndACutOffLastBlockDoNotDisturbTheScan) {
    const auto sats = satellites(2);
    LogBuilder log;
    // Sync-like bytes outside any block, placed before the position block and again before the
    // measurements.
    const std::uint8_t stray[] = {0x01, 0x01, 0x01, 0x07};
    log.raw(stray).position(kWeek, kWednesday).raw(stray).measurements(kWednesday, sats);
    // Blocks of every handled id, well framed and summed but too short for their fields.
    for (const std::uint8_t id : {12, 14, 21, 22, 23}) {
        for (const std::size_t length : {0, 3, 10}) {
            log.raw(log::frameBlock(id, std::vector<std::uint8_t>(length, 0x40)));
        }
    }
    // A measurement block with a 33-byte payload cut to its first 10 bytes, as at the end of a log
    // written until it stopped.
    auto cut = log::frameBlock(23, std::vector<std::uint8_t>(33, 0));
    cut.resize(10);
    log.raw(cut);
    const auto converted = convertLog(log.bytes(), scratchDir());
    EXPECT_EQ(converted.summary.epochs, 1u);
    // One epoch line plus one line per satellite: 1 + 2 = 3.
    EXPECT_EQ(bodyLines(converted.observation).size(), 3u);
    // The short id-22 blocks yield no ephemeris.
    EXPECT_EQ(converted.summary.ephemerides, 0u);
}

TEST(Conversion, BodyGoesThroughAFreshTemporaryFileAndNothingElseIsTouched) {
    const auto dir = scratchDir();
    // Files whose names a temporary file could take must survive the conversion unchanged.
    zev::test::writeText(dir / "Temp.txt", "keep me");
    zev::test::writeText(dir / "NAME.26O.body0", "keep me too");
    LogBuilder log;
    log.position(kWeek, kWednesday).measurements(kWednesday, satellites(1));
    const auto converted = convertLog(log.bytes(), dir);

    EXPECT_EQ(zev::test::readText(dir / "Temp.txt"), "keep me");
    EXPECT_EQ(zev::test::readText(dir / "NAME.26O.body0"), "keep me too");
    EXPECT_EQ(converted.observation.find("keep me"), std::string::npos);
    // After the run the folder holds only the log, the two outputs and the two files written
    // beforehand.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NAME.26N", "NAME.26O", "NAME.26O.body0", "NAME.ZEV",
                                               "Temp.txt"}));
}

// Records every percentage and the latest epoch count, and asks for a cancel once it has been
// asked more than `asks` times.
class CancelAfter : public Progress {
  public:
    explicit CancelAfter(int asks) : m_asks(asks) {}
    void percentDone(int percent) override {
        lastPercent = percent;
        percents.push_back(percent);
    }
    void epochCounted(std::uint32_t count) override { epochs = count; }
    // With asks = 11 the first eleven calls return false and the twelfth returns true.
    bool cancelRequested() override { return --m_asks < 0; }

    int lastPercent = -1;
    std::vector<int> percents;
    std::uint32_t epochs = 0;

  private:
    int m_asks;
};

TEST(Conversion, CancelLeavesCompleteFilesWithTheEpochsReadSoFar) {
    LogBuilder log;
    log.position(kWeek, kWednesday);
    for (int i = 0; i < 300; ++i) {
        log.measurements(kWednesday + i, satellites(1));
    }
    CancelAfter cancelling(11);  // the position block and ten epochs
    const auto cancelled = convertLog(log.bytes(), scratchDir(), testOptions(), &cancelling);
    EXPECT_TRUE(cancelled.summary.cancelled);
    EXPECT_EQ(cancelled.summary.epochs, 10u);
    EXPECT_EQ(cancelling.epochs, 10u);
    // Ten epochs of one satellite, each an epoch line and a satellite line: 10 × 2 = 20.
    EXPECT_EQ(bodyLines(cancelled.observation).size(), 20u);
    // The header is completed even after a cancel.
    EXPECT_NE(headerLine(cancelled.observation, "TIME OF LAST OBS"), "");

    // 2^30 asks are never used up, so the whole log is converted.
    CancelAfter never(1 << 30);
    const auto whole = convertLog(log.bytes(), scratchDir(), testOptions(), &never);
    EXPECT_FALSE(whole.summary.cancelled);
    EXPECT_EQ(whole.summary.epochs, 300u);
    EXPECT_EQ(never.lastPercent, 100);
}

TEST(Conversion, ProgressIsTheReadPositionAtEveryHundredthBlock) {
    // 99 blocks of 28 bytes: the 99th brings the block counter, which starts at 1, to 100; the
    // read position is then just behind that block's header.
    LogBuilder log;
    for (int i = 0; i < 99; ++i) {
        log.measurements(kWednesday + i, satellites(1));
    }
    // Each one-satellite measurement block is 28 bytes, so the log is 2772 bytes and the
    // percentages are taken against that size.
    ASSERT_EQ(log.bytes().size(), 99u * 28u);
    CancelAfter never(1 << 30);
    convertLog(log.bytes(), scratchDir(), testOptions(), &never);
    EXPECT_EQ(never.percents, (std::vector<int>{0, 99, 100}));  // 2748 * 100 / 2772 = 99.1
}

// Writes beyond `bytes` fail (EFBIG) while an object of this lives.
class FileSizeLimit {
  public:
    // Ignores SIGXFSZ so that a write past the limit fails with an error instead of ending the
    // process, and lowers only the soft limit, leaving the saved hard limit in place.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Puts back the saved limit and handler so later tests write without the limit.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

  private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

TEST(Conversion, AFailedWriteKeepsTheObservationsWrittenSoFar) {
    LogBuilder log;  // a log of 61 kB giving a body of 238 kB
    log.position(kWeek, kWednesday);
    for (int i = 0; i < 1000; ++i) {
        log.measurements(kWednesday + i, satellites(4));
    }
    const auto dir = scratchDir();
    zev::test::writeBytes(dir / "NAME.ZEV", log.bytes());
    {
        // 128 KiB, about half the expected 238 kB body, so the write fails partway through the
        // epochs.
        const FileSizeLimit limit(128 * 1024);
        Progress silent;
        EXPECT_THROW(convert(dir / "NAME.ZEV", testOptions(), silent), ConversionError);
    }
    const auto kept = zev::test::readText(dir / "NAME.26O");
    // The observation file keeps exactly the bytes written up to the limit, starting at the first
    // epoch line.
    EXPECT_EQ(kept.size(), 128u * 1024u);
    EXPECT_EQ(kept.substr(0, kept.find("\r\n")), " 26  1  7  0  0  0.0000000  0  4G 1G 2G 3G 4");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // No temporary file is left behind after the failure.
    EXPECT_EQ(names, (std::vector<std::string>{"NAME.26N", "NAME.26O", "NAME.ZEV"}));
}

TEST(Conversion, UnwritableOutputIsAnError) {
    LogBuilder log;
    log.position(kWeek, kWednesday);
    Options options = testOptions();
    // A folder that does not exist is not created; the conversion throws instead.
    options.outputDir = scratchDir() / "missing" / "folder";
    EXPECT_THROW(convertLog(log.bytes(), scratchDir(), options), ConversionError);
}

}  // namespace
}  // namespace zev::rinex::test
