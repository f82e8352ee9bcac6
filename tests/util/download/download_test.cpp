// Listing, downloading and erasing through the link from the simulated receiver over a
// pseudo-terminal: every file byte for byte, with and without line faults, the estimate's
// rhythm, existing files, hostile names kept inside the folder, blocks of another file,
// interruptions and write errors leaving no partial file and saying why, an erase confirmed by
// the table, and the RINEX of a downloaded log judged by RTKLIB.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "format/log_format.h"
#include "rinex/conversion.h"
#include "rtklib_check.h"
#include "sim/receiver/running_receiver.h"
#include "synthesized_logs.h"
#include "test_support.h"
#include "util/download/download.h"
#include "util/download/erase.h"
#include "util/download/listing.h"
#include "util/serial/device_name.h"

namespace zev::util {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// `log` with the name field of its header set to `name` (the header's check word is left as
// it was: the listing does not read it), its date flag to `dated`.
Bytes named(Bytes log, std::string_view name, bool dated = true) {
    namespace id = log::identification;
    // The whole name field is zeroed first, so a name shorter than the old one leaves none of the
    // old bytes.
    std::fill_n(log.begin() + id::kFileId, id::kFileIdWidth, 0);
    std::copy(name.begin(), name.end(), log.begin() + id::kFileId);
    log[id::kDateInNames] = dated ? 1 : 0;
    return log;
}

// Collects link errors instead of showing them, so a test can require that none occurred.
class SilentReporter : public link::LinkReporter {
  public:
    void showError(std::string_view message) override { errors.emplace_back(message); }
    std::vector<std::string> errors;
};

class RecordingObserver : public DownloadObserver {
  public:
    // Records each question and answers it from `replace`.
    bool replaceExisting(const fs::path& path) override {
        asked.push_back(path);
        return replace;
    }
    void fileDownloaded(const fs::path& path) override { downloaded.push_back(path); }
    // A requested count is recorded only when the progress carries a remaining-time estimate. The
    // highest percent is kept per file block count, so two files with equal block counts would
    // share one entry.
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
    std::vector<fs::path> downloaded;  // intact files, handed to the conversions
    std::vector<std::uint32_t> estimatesAt;
    std::map<std::uint32_t, int> highestFilePercent;  // by the file's block count
    std::function<void(const BlockProgress&)> onBlock;
};

class DownloadTest : public ::testing::Test {
  protected:
    DownloadTest() { test::ensureQtApplication(); }
    // The connection is ended even when a test stops part way.
    ~DownloadTest() override { link.endConnection(false); }

    // Starts the receiver holding `files` and lists them.
    Listing start(const std::vector<Bytes>& files, sim::ReceiverOptions options = {}) {
        // The receiver runs first so its device path exists for beginConnection. A listing that
        // cannot be read throws, which fails the test.
        receiver = std::make_unique<test::RunningReceiver>(test::unpacedReceiver(options), files);
        link.beginConnection((*receiver)->devicePath());
        auto listing = readListing(session, namer);
        if (!listing) {
            throw std::runtime_error("no listing");
        }
        return *listing;
    }

    SilentReporter reporter;
    std::unique_ptr<serial::SerialPort> port = serial::makeSystemPort();
    // `session` is built from `reporter` and `port`, which are declared earlier and so already
    // exist. `link` must come after `session` because it refers into it.
    link::Session session{*port, link::clockTicks(), {}, reporter};
    link::Link& link = session.link();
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
        // Every case starts its own receiver with the same three logs, then sets that case's
        // faults.
        const Listing listing = start(logs.files);
        ASSERT_EQ(listing.files.size(), 3u);
        (*receiver)->setFaults(c.faults);
        // Each case writes into its own subfolder, so the second case does not meet the first
        // case's files as existing ones.
        const fs::path into = dir / c.what;
        fs::create_directories(into);
        // The observer is shared by both cases, so its records are cleared before each download.
        observer.estimatesAt.clear();
        observer.highestFilePercent.clear();
        const DownloadSummary summary = downloadFiles(session, listing.files, into, observer);
        ASSERT_FALSE(summary.aborted);
        ASSERT_EQ(summary.written.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // The listed block count must equal the padded log's size in blocks.
            EXPECT_EQ(listing.files[i].blockCount,
                      test::paddedToBlocks(logs.files[i]).size() / link::kBlockDataSize);
            EXPECT_EQ(test::readBytes(summary.written[i]), test::paddedToBlocks(logs.files[i]))
                << summary.written[i];
        }
        // 1 + 2 + 300 blocks: the estimate from the 60th block on, every 10 blocks.
        std::vector<std::uint32_t> expected;
        // The download requests 1 + 2 + 300 = 303 blocks in all, so the estimates expected are at
        // 60, 70, … 300.
        for (std::uint32_t n = 60; n <= summary.blocks; n += 10) {
            expected.push_back(n);
        }
        EXPECT_EQ(observer.estimatesAt, expected);
        // The file's bar stays put for a file of one block and fills for longer ones.
        EXPECT_EQ(observer.highestFilePercent,
                  (std::map<std::uint32_t, int>{{1, 0}, {2, 100}, {300, 100}}));
        EXPECT_TRUE(reporter.errors.empty());
        // Only the faulty case sets a limit, and it must have caused at least one retransmission.
        if (c.faults.limit > 0) {
            EXPECT_GT(summary.retransmitted, 0u);
        }
        // The link is ended before the receiver is destroyed, so the next case connects from the
        // start.
        link.endConnection(false);
        receiver.reset();
    }
}

TEST_F(DownloadTest, RinexOfADownloadedLogIsWithinTwoMetresOfTheTruth) {
    bool required = false;
    // The test is skipped when rnx2rtkp is missing, unless the environment requires it, in which
    // case it fails.
    if (!test::rtklibAvailable(required)) {
        if (required) {
            FAIL() << "rnx2rtkp is not installed";
        }
        GTEST_SKIP() << "rnx2rtkp is not installed";
    }
    const auto& logs = test::synthesizedLogs();
    // Only the full log is downloaded, since the truth covers the whole log.
    const Listing listing = start({logs.files.back()});
    const DownloadSummary summary = downloadFiles(session, listing.files, dir, observer);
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
        // The old bytes are written again before each round. In the second round the first file
        // already exists from the first round's download, so it is asked about again.
        test::writeBytes(first, old);
        observer.replace = replace;
        observer.asked.clear();
        const DownloadSummary summary = downloadFiles(session, listing.files, dir, observer);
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
    // Aborting when the 20th block is requested cuts the single file off in its middle.
    observer.onBlock = [this](const BlockProgress& progress) {
        if (progress.requested == 20) {
            link.raiseAbort();  // the user's "Sair" in the middle of the file
        }
    };
    const DownloadSummary summary = downloadFiles(session, listing.files, dir, observer);
    session.end();  // as the window does when the interrupted download has returned
    EXPECT_TRUE(summary.aborted);
    EXPECT_TRUE(summary.written.empty());
    EXPECT_EQ(test::readBytes(target), (Bytes{'o', 'l', 'd'}));
    // Only the old target remains in the folder: no partial file and no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_TRUE(reporter.errors.empty());  // an Exit is no communication failure
    // The receiver is stopped before its frame log is read. The log must hold the frame "K 0".
    receiver->stop();
    const auto frames = (*receiver)->frameLog();
    EXPECT_TRUE(
        std::any_of(frames.begin(), frames.end(), [](const std::string& f) { return f == "K 0"; }));
}

// Six copies of a one-block log are named with path parts, reserved characters and a repeated
// name. The listing must turn these into names that stay inside the folder. A repeated name gets
// "-A" added, and the undated log's name has no date part.
TEST_F(DownloadTest, HostileNamesLandInsideTheFolderUnderUniqueNames) {
    const Bytes& log = test::synthesizedLogs().files[0];
    const std::vector<Bytes> files{named(log, "../ESC"),     named(log, "/ETC/PW"),
                                   named(log, "NUL", false), named(log, "A*B"),
                                   named(log, "A?B"),        named(log, "../ESC")};
    const Listing listing = start(files);
    std::vector<std::string> listed;
    for (const ListedFile& file : listing.files) {
        listed.push_back(file.name);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"___ESC-260314", "_ETC_PW-260314", "NUL_",
                                                "A_B-260314", "A_B-260314-A", "___ESC-260314-A"}));
    const DownloadSummary summary = downloadFiles(session, listing.files, dir, observer);
    ASSERT_EQ(summary.written.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Each file is written under its listed name with ".ZEV" added.
        EXPECT_EQ(summary.written[i], dir / (listed[i] + ".ZEV"));
        EXPECT_EQ(test::readBytes(summary.written[i]), test::paddedToBlocks(files[i]));
    }
    // The folder holds exactly six entries, so no name escaped the folder or overwrote another.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(files.size()));
}

TEST_F(DownloadTest, BlockOfAnotherFileIsLeftOutAndItsFileReportedDamaged) {
    const auto& logs = test::synthesizedLogs();
    const Listing listing = start(logs.files);
    const ListedFile& longest = listing.files[2];
    (*receiver)->setFaults({.wrongOwnerBlock = static_cast<std::uint16_t>(longest.firstBlock + 1)});
    const DownloadSummary summary = downloadFiles(session, listing.files, dir, observer);
    ASSERT_EQ(summary.written.size(), 3u);
    ASSERT_EQ(summary.damaged.size(), 1u);
    const DamagedFile& damaged = summary.damaged[0];
    EXPECT_EQ(damaged.path, summary.written[2]);
    EXPECT_EQ(damaged.foreignBlocks, 1u);
    // The damaged file still reports its listed block count, with one foreign block left out.
    EXPECT_EQ(damaged.blocks, longest.blockCount);
    Bytes expected = test::paddedToBlocks(logs.files[2]);
    // The expected file is the padded log without its second block's bytes.
    expected.erase(expected.begin() + link::kBlockDataSize,
                   expected.begin() + 2 * link::kBlockDataSize);
    EXPECT_EQ(test::readBytes(damaged.path), expected);
    // Only the intact files go on to the conversions.
    EXPECT_EQ(observer.downloaded, (std::vector{summary.written[0], summary.written[1]}));
    EXPECT_NE(damagedFileMessage(damaged).find(damaged.path.string()), std::string::npos);
}

// The error names the file as the user knows it, never its temporary name, with the system's
// reason; nothing is left behind.
TEST_F(DownloadTest, WriteErrorNamesTheFileAndTheSystemsReason) {
    const auto& logs = test::synthesizedLogs();
    const Listing listing = start({logs.files[0], logs.files[2]});
    // A link to /dev/full is placed at the target's name with ".part" added, so writing the
    // temporary file fails for lack of space.
    const auto fullDisk = [](const fs::path& target) {
        fs::create_symlink("/dev/full", fs::path(target).concat(".part"));
    };
    struct Case {
        const char* what;
        std::size_t file;
        fs::path into;
        std::function<void(const fs::path&)> prepare;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"missing folder",
         0,
         dir / "missing",
         {},
         std::make_error_code(std::errc::no_such_file_or_directory).message()},
        {"disk full at the end of a file of one block", 0, dir, fullDisk, "disco cheio"},
        {"disk full in the middle of a file", 1, dir, fullDisk, "disco cheio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = downloadPath(c.into, listing.files[c.file]);
        if (c.prepare) {
            // A case that needs /dev/full is skipped where the system has none.
            if (!fs::exists("/dev/full")) {
                continue;
            }
            c.prepare(target);
        }
        try {
            downloadFiles(session, {listing.files[c.file]}, c.into, observer);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.find(".part"), std::string::npos) << message;
            EXPECT_NE(message.find(target.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        // The folder is left empty in every case, the ".part" link included. The "missing" folder
        // is never created.
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

TEST_F(DownloadTest, EraseIsDoneOnlyWhenTheTableReadBackIsEmpty) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "receiver silent after H" : "receiver erases");
        start(test::synthesizedLogs().files);
        (*receiver)->setFaults({.silentErase = silent});
        const auto started = std::chrono::steady_clock::now();
        // eraseMemory gives the number of files still in the table it reads back: 3 when the
        // receiver stays silent, 0 when it erases.
        EXPECT_EQ(eraseMemory(session), silent ? 3u : 0u);
        // A silent receiver is not waited out reply by reply.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
        EXPECT_TRUE(reporter.errors.empty());
        link.endConnection(false);
        receiver.reset();
    }
}

TEST_F(DownloadTest, EmptyMemoryListsNoFile) {
    // A receiver with 1024 of memory and no file lists none. Its memory is all available.
    const Listing listing = start({}, {.memorySize = 1024});
    EXPECT_TRUE(listing.files.empty());
    EXPECT_EQ(listing.memory.total, link::kilobytes(1024));
    EXPECT_EQ(listing.memory.used, 0u);
    EXPECT_EQ(listing.memory.available, listing.memory.total);
}

}  // namespace
}  // namespace zev::util
