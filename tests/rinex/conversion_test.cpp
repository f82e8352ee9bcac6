// The scan of the log, the output files and their names, progress and cancel.
#include <gtest/gtest.h>

#include <algorithm>

#include "log_fixture.h"
#include "test_support.h"

namespace zev::rinex::test {
namespace {

namespace fs = std::filesystem;
using zev::test::scratchDir;

constexpr int kWeek = 2400;
constexpr double kWednesday = 3 * 86400.0;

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
    const std::uint8_t stray[] = {0x01, 0x01, 0x01, 0x07};
    log.raw(stray).position(kWeek, kWednesday).raw(stray).measurements(kWednesday, sats);
    // Blocks of every handled id, well framed and summed but too short for their fields.
    for (const std::uint8_t id : {12, 14, 21, 22, 23}) {
        for (const std::size_t length : {0, 3, 10}) {
            log.raw(log::frameBlock(id, std::vector<std::uint8_t>(length, 0x40)));
        }
    }
    auto cut = log::frameBlock(23, std::vector<std::uint8_t>(33, 0));
    cut.resize(10);
    log.raw(cut);
    const auto converted = convertLog(log.bytes(), scratchDir());
    EXPECT_EQ(converted.summary.epochs, 1u);
    EXPECT_EQ(bodyLines(converted.observation).size(), 3u);
    EXPECT_EQ(converted.summary.ephemerides, 0u);
}

TEST(Conversion, BodyGoesThroughAFreshTemporaryFileAndNothingElseIsTouched) {
    const auto dir = scratchDir();
    zev::test::writeText(dir / "Temp.txt", "keep me");
    zev::test::writeText(dir / "NAME.26O.body0", "keep me too");
    LogBuilder log;
    log.position(kWeek, kWednesday).measurements(kWednesday, satellites(1));
    const auto converted = convertLog(log.bytes(), dir);

    EXPECT_EQ(zev::test::readText(dir / "Temp.txt"), "keep me");
    EXPECT_EQ(zev::test::readText(dir / "NAME.26O.body0"), "keep me too");
    EXPECT_EQ(converted.observation.find("keep me"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NAME.26N", "NAME.26O", "NAME.26O.body0", "NAME.ZEV",
                                               "Temp.txt"}));
}

class CancelAfter : public Progress {
  public:
    explicit CancelAfter(int asks) : m_asks(asks) {}
    void percentDone(int percent) override { lastPercent = percent; }
    void epochCounted(std::uint32_t count) override { epochs = count; }
    bool cancelRequested() override { return --m_asks < 0; }

    int lastPercent = -1;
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
    EXPECT_EQ(bodyLines(cancelled.observation).size(), 20u);
    EXPECT_NE(headerLine(cancelled.observation, "TIME OF LAST OBS"), "");

    CancelAfter never(1 << 30);
    const auto whole = convertLog(log.bytes(), scratchDir(), testOptions(), &never);
    EXPECT_FALSE(whole.summary.cancelled);
    EXPECT_EQ(whole.summary.epochs, 300u);
    EXPECT_EQ(never.lastPercent, 100);
}

TEST(Conversion, UnwritableOutputIsAnError) {
    LogBuilder log;
    log.position(kWeek, kWednesday);
    Options options = testOptions();
    options.outputDir = scratchDir() / "missing" / "folder";
    EXPECT_THROW(convertLog(log.bytes(), scratchDir(), options), ConversionError);
}

}  // namespace
}  // namespace zev::rinex::test
