// Listing and downloading through the link from the simulated receiver over a pseudo-terminal:
// every file byte for byte, with and without line faults, the estimate's rhythm, existing
// files, interruptions and write errors leaving no partial file, and the RINEX of a downloaded
// log judged by RTKLIB.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "rinex/conversion.h"
#include "rtklib_check.h"
#include "sim/receiver/running_receiver.h"
#include "synthesized_logs.h"
#include "test_support.h"
#include "util/download/download.h"
#include "util/download/listing.h"
#include "util/serial/device_name.h"

namespace zev::util {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class SilentReporter : public link::LinkReporter {
  public:
    void showError(std::string_view message) override { errors.emplace_back(message); }
    std::vector<std::string> errors;
};

class RecordingObserver : public DownloadObserver {
  public:
    bool replaceExisting(const fs::path& path) override {
        asked.push_back(path);
        return replace;
    }
    void blockRequested(const BlockProgress& progress) override {
        if (progress.remaining) {
            estimatesAt.push_back(progress.requested);
        }
        int& highest = highestFilePercent[progress.fileBlocks];
        highest = std::max(highest, progress.filePercent);
        if (onBlock) {
            onBlock(progress);
        }
    }
    bool replace = true;
    std::vector<fs::path> asked;
    std::vector<std::uint32_t> estimatesAt;
    std::map<std::uint32_t, int> highestFilePercent;  // by the file's block count
    std::function<void(const BlockProgress&)> onBlock;
};

class DownloadTest : public ::testing::Test {
  protected:
    DownloadTest() { test::ensureQtApplication(); }
    ~DownloadTest() override { link.endConnection(false); }

    // Starts the receiver holding `files` and lists them.
    Listing start(const std::vector<Bytes>& files, sim::ReceiverOptions options = {}) {
        receiver = std::make_unique<test::RunningReceiver>(test::unpacedReceiver(options), files);
        link.beginConnection((*receiver)->devicePath());
        auto listing = readListing(link, reporter, namer);
        if (!listing) {
            throw std::runtime_error("no listing");
        }
        return *listing;
    }

    SilentReporter reporter;
    std::unique_ptr<serial::SerialPort> port = serial::makeSystemPort();
    link::Link link{*port, link::clockTicks(), {}, reporter};
    FileNamer namer;
    std::unique_ptr<test::RunningReceiver> receiver;
    RecordingObserver observer;
    fs::path dir = test::scratchDir();
};

TEST_F(DownloadTest, EveryFileEqualsItsOriginalPaddedToWholeBlocks) {
    const auto& logs = test::synthesizedLogs();
    struct Case {
        const char* what;
        sim::FaultOptions faults;
    };
    const std::vector<Case> cases{
        {"clean line", {}},
        {"faulty line",
         {.seed = 7,
          .flipRate = 0.0005,
          .dropRate = 0.0002,
          .wrongEchoRate = 0.02,
          .silenceRate = 0.01,
          .limit = 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing listing = start(logs.files);
        ASSERT_EQ(listing.files.size(), 3u);
        (*receiver)->setFaults(c.faults);
        const fs::path into = dir / c.what;
        fs::create_directories(into);
        observer.estimatesAt.clear();
        observer.highestFilePercent.clear();
        const DownloadSummary summary = downloadFiles(link, listing.files, into, observer);
        ASSERT_FALSE(summary.aborted);
        ASSERT_EQ(summary.written.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(listing.files[i].blockCount,
                      test::paddedToBlocks(logs.files[i]).size() / link::kBlockDataSize);
            EXPECT_EQ(test::readBytes(summary.written[i]), test::paddedToBlocks(logs.files[i]))
                << summary.written[i];
        }
        // 1 + 2 + 300 blocks: the estimate from the 60th block on, every 10 blocks.
        std::vector<std::uint32_t> expected;
        for (std::uint32_t n = 60; n <= summary.blocks; n += 10) {
            expected.push_back(n);
        }
        EXPECT_EQ(observer.estimatesAt, expected);
        // The file's bar stays put for a file of one block and fills for longer ones.
        EXPECT_EQ(observer.highestFilePercent,
                  (std::map<std::uint32_t, int>{{1, 0}, {2, 100}, {300, 100}}));
        EXPECT_TRUE(reporter.errors.empty());
        if (c.faults.limit > 0) {
            EXPECT_GT(summary.retransmitted, 0u);
        }
        link.endConnection(false);
        receiver.reset();
    }
}

TEST_F(DownloadTest, RinexOfADownloadedLogIsWithinTwoMetresOfTheTruth) {
    bool required = false;
    if (!test::rtklibAvailable(required)) {
        if (required) {
            FAIL() << "rnx2rtkp is not installed";
        }
        GTEST_SKIP() << "rnx2rtkp is not installed";
    }
    const auto& logs = test::synthesizedLogs();
    const Listing listing = start({logs.files.back()});
    const DownloadSummary summary = downloadFiles(link, listing.files, dir, observer);
    ASSERT_EQ(summary.written.size(), 1u);
    rinex::Options options;
    options.rawOnly = true;
    rinex::Progress silent;
    const rinex::Summary converted = rinex::convert(summary.written[0], options, silent);
    for (const auto& error : test::rtklibPositionErrors(
             converted.paths.observation, converted.paths.navigation, logs.truth, dir)) {
        ADD_FAILURE() << error;
    }
}

TEST_F(DownloadTest, ExistingFileIsReplacedOrSkippedAsAnswered) {
    const auto& logs = test::synthesizedLogs();
    const Listing listing = start({logs.files[0], logs.files[1]});
    const Bytes old{'o', 'l', 'd'};
    const fs::path first = downloadPath(dir, listing.files[0]);
    for (const bool replace : {false, true}) {
        test::writeBytes(first, old);
        observer.replace = replace;
        observer.asked.clear();
        const DownloadSummary summary = downloadFiles(link, listing.files, dir, observer);
        ASSERT_FALSE(observer.asked.empty());
        EXPECT_EQ(observer.asked.front(), first);
        EXPECT_EQ(test::readBytes(first), replace ? test::paddedToBlocks(logs.files[0]) : old);
        // The next file goes on either way.
        EXPECT_EQ(test::readBytes(downloadPath(dir, listing.files[1])),
                  test::paddedToBlocks(logs.files[1]));
        EXPECT_EQ(summary.skipped.size(), replace ? 0u : 1u);  // the second file is new at first
    }
}

// No file of a download cut short, and no temporary file, is left; a file being replaced keeps
// its old content.
TEST_F(DownloadTest, InterruptedOrFailedDownloadLeavesNoPartialFile) {
    const auto& logs = test::synthesizedLogs();
    const Listing listing = start({logs.files.back()});
    const fs::path target = downloadPath(dir, listing.files[0]);
    test::writeBytes(target, {'o', 'l', 'd'});
    observer.onBlock = [this](const BlockProgress& progress) {
        if (progress.requested == 20) {
            link.Exit();  // the user's "Sair" in the middle of the file
        }
    };
    const DownloadSummary summary = downloadFiles(link, listing.files, dir, observer);
    EXPECT_TRUE(summary.aborted);
    EXPECT_TRUE(summary.written.empty());
    EXPECT_EQ(test::readBytes(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_TRUE(reporter.errors.empty());  // an Exit is no communication failure
    receiver->stop();
    const auto frames = (*receiver)->frameLog();
    EXPECT_TRUE(
        std::any_of(frames.begin(), frames.end(), [](const std::string& f) { return f == "K 0"; }));
}

TEST_F(DownloadTest, FileThatCannotBeWrittenStopsTheDownload) {
    const auto& logs = test::synthesizedLogs();
    const Listing listing = start({logs.files[0]});
    EXPECT_THROW(downloadFiles(link, listing.files, dir / "missing", observer), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(DownloadTest, EmptyMemoryListsNoFile) {
    const Listing listing = start({}, {.memorySize = 1024});
    EXPECT_TRUE(listing.files.empty());
    EXPECT_EQ(listing.memory.total, link::kilobytes(1024));
    EXPECT_EQ(listing.memory.used, 0u);
    EXPECT_EQ(listing.memory.available, listing.memory.total);
}

}  // namespace
}  // namespace zev::util
