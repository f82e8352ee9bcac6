// `zev rinex`, driven in-process: several logs per run, options mapped onto the conversion, and
// a failing log reported without stopping the others.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli/command.h"
#include "log_fixture.h"
#include "test_support.h"

namespace zev::rinex::test {
namespace {

namespace fs = std::filesystem;

// Builds a fresh CLI11 app holding only the rinex subcommand and parses the given arguments as a
// command line would. The command reports its exit status through the referenced int. Parse errors
// such as CLI::ValidationError reach the caller as exceptions, not as a status.
int runZevRinex(std::vector<std::string> args) {
    CLI::App app;
    int status = 0;
    zev::cli::addRinexCommand(app, status);
    // The subcommand name must come first on the command line. After the reversal below it sits at
    // the back of the vector, which is where CLI11 reads first.
    args.insert(args.begin(), "rinex");
    std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
    app.parse(args);
    return status;
}

TEST(RinexCommand, ConvertsEveryLogAndReportsTheOnesThatFail) {
    const auto dir = zev::test::scratchDir();
    LogBuilder log;
    log.identification().position(2400, 86400.0).measurements(86400.0, satellites(2));
    zev::test::writeBytes(dir / "A.ZEV", log.bytes());
    zev::test::writeBytes(dir / "C.ZEV", log.bytes());
    const auto out = dir / "out";

    // B.ZEV is never written, so the middle log fails. A and C, on either side of it, are still
    // converted with the same observer and antenna options.
    const int status =
        runZevRinex({"--out-dir", out.string(), "--observer", "ANA", "--antenna-height", "2000",
                     (dir / "A.ZEV").string(), (dir / "B.ZEV").string(), (dir / "C.ZEV").string()});
    // Status 1 reports that at least one log failed, not that the run stopped at it.
    EXPECT_EQ(status, 1);
    const auto year = outputPathsFor("A.ZEV", out, localNow().year);
    const auto observation = zev::test::readText(year.observation);
    // The observer name is left-aligned and padded to the 20 columns of its header field.
    EXPECT_EQ(headerLine(observation, "OBSERVER / AGENCY").substr(0, 20),
              "ANA" + std::string(17, ' '));
    // The height option is read in millimetres: 2000 becomes 2.0000 m, right-aligned in 14 columns
    // with four decimals.
    EXPECT_EQ(headerLine(observation, "ANTENNA: DELTA H/E/N").substr(0, 14), "        2.0000");
    // C's navigation file shows that the log after the failing one was still converted.
    EXPECT_TRUE(fs::exists(outputPathsFor("C.ZEV", out, localNow().year).navigation));
}

// What cannot be a receiver log gets a clear error and no output files: a folder, a pipe, a
// device and a regular file without any receiver block.
TEST(RinexCommand, RefusesWhatIsNotAReceiverLog) {
    const auto dir = zev::test::scratchDir();
    const auto out = dir / "out";
    fs::create_directories(dir / "folder.ZEV");
    // Opening a FIFO for reading blocks until a writer appears, so the command has to refuse it by
    // its type or the test would hang.
    ASSERT_EQ(mkfifo((dir / "pipe.ZEV").c_str(), 0600), 0);
    // 4096 zero bytes make a regular file of plausible size that holds no receiver block.
    zev::test::writeBytes(dir / "zeros.ZEV", std::vector<std::uint8_t>(4096, 0));
    const struct {
        fs::path log;
        std::string message;
    } cases[] = {
        {dir / "folder.ZEV", "is a directory"},
        {dir / "pipe.ZEV", "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {dir / "zeros.ZEV", "is not a receiver log"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // Each case run alone exits with status 1. The path is streamed into the failure message
        // to tell the cases apart.
        EXPECT_EQ(runZevRinex({"--out-dir", out.string(), c.log.string()}), 1) << c.log;
        EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(c.message)) << c.log;
    }
    // None of the four refusals may leave a file in the shared output folder.
    EXPECT_TRUE(fs::is_empty(out));
}

TEST(RinexCommand, WarnsWhenTheDatesAreUnknown) {
    const auto dir = zev::test::scratchDir();
    LogBuilder undated;
    undated.measurements(86400.0, satellites(2));
    zev::test::writeBytes(dir / "UNDATED.ZEV", undated.bytes());
    // The dated log is the undated one plus a position block, so that block is their only
    // difference.
    LogBuilder dated = undated;
    dated.position(2400, 86400.0);
    zev::test::writeBytes(dir / "DATED.ZEV", dated.bytes());
    for (const char* name : {"UNDATED.ZEV", "DATED.ZEV"}) {
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStderr();
        // Unknown dates give a warning, not a failure: both logs convert with status 0.
        EXPECT_EQ(runZevRinex({(dir / name).string()}), 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The warning must appear for the undated log and must not appear for the dated one.
        EXPECT_EQ(err.find("dates are unknown") != std::string::npos,
                  std::string(name) == "UNDATED.ZEV")
            << err;
    }
}

TEST(RinexCommand, BaseStationCoordinates) {
    const auto dir = zev::test::scratchDir();
    LogBuilder log;
    log.position(2400, 86400.0).measurements(86400.0, satellites(2));
    zev::test::writeBytes(dir / "BASE.ZEV", log.bytes());

    // Degrees, minutes, seconds and hemisphere: latitude 0 N, longitude 90 E, height 10.
    EXPECT_EQ(runZevRinex({"--base-station", "--lat", "0", "0", "0", "N", "--lon", "90", "0", "0",
                           "E", "--height", "10", (dir / "BASE.ZEV").string()}),
              0);
    // Without --out-dir, the expected paths are computed from the log's own path with an empty
    // output folder.
    const auto observation =
        zev::test::readText(outputPathsFor(dir / "BASE.ZEV", "", localNow().year).observation);
    // On the equator at 90 degrees east, X and Z are 0. Y is the WGS 84 equatorial radius, 6378137
    // m, plus the 10 m height: 6378147 m.
    EXPECT_EQ(headerLine(observation, "APPROX POSITION XYZ").substr(0, 42),
              "        0.0000  6378147.0000        0.0000");

    // The hemisphere letter X is refused with status 2. This error is returned by the command,
    // whereas the version and country errors below are thrown while parsing.
    EXPECT_EQ(runZevRinex({"--base-station", "--lat", "0", "0", "0", "X", "--lon", "0", "0", "0",
                           "E", (dir / "BASE.ZEV").string()}),
              2);
}

// --rinex-version 3 writes long names, the station from --marker and --country; --short-names
// keeps the RINEX 2 names. A version or country that does not exist is refused.
TEST(RinexCommand, Rinex3Names) {
    const auto dir = zev::test::scratchDir();
    LogBuilder log;
    log.identification().position(2400, 86400.0).measurements(86400.0, satellites(2));
    zev::test::writeBytes(dir / "A.ZEV", log.bytes());

    EXPECT_EQ(runZevRinex({"--rinex-version", "3", "--marker", "Marco 1", "--country", "bra",
                           "--out-dir", (dir / "long").string(), (dir / "A.ZEV").string()}),
              0);
    // The station part of the long name is the marker's first four characters upper-cased, then
    // 00, then the country upper-cased: MARC00BRA. The date part is fixed, not taken from the
    // current year.
    const auto observation =
        zev::test::readText(dir / "long" / "MARC00BRA_R_20260050000_00U_00U_GO.rnx");
    // The header keeps the marker as it was given, with its case and its space.
    EXPECT_EQ(headerLine(observation, "MARKER NAME").substr(0, 8), "Marco 1 ");
    EXPECT_TRUE(fs::exists(dir / "long" / "MARC00BRA_R_20260050000_00U_GN.rnx"));

    EXPECT_EQ(runZevRinex({"--rinex-version", "3", "--short-names", "--out-dir",
                           (dir / "short").string(), (dir / "A.ZEV").string()}),
              0);
    // The files keep the RINEX 2 names, so their paths are computed as for a version 2 run, while
    // their content starts with version 3.04.
    const auto shortNames = outputPathsFor("A.ZEV", dir / "short", localNow().year);
    EXPECT_EQ(zev::test::readText(shortNames.observation).substr(0, 9), "     3.04");
    EXPECT_EQ(zev::test::readText(shortNames.navigation).substr(0, 9), "     3.04");

    // An unsupported version is refused by a CLI11 validator while parsing, so it surfaces as an
    // exception.
    EXPECT_THROW(runZevRinex({"--rinex-version", "4", (dir / "A.ZEV").string()}),
                 CLI::ValidationError);
    EXPECT_THROW(runZevRinex({"--country", "BR1", (dir / "A.ZEV").string()}), CLI::ValidationError);
}

// No log's files replace another's of the same run: logs of one name into one folder are refused
// before any is converted, and of two logs whose long names come out the same the later on the
// command line fails having written nothing, also when it finishes first (the first log holds
// more satellites). The same log given twice is converted twice.
TEST(RinexCommand, NoLogReplacesTheFilesOfAnother) {
    const auto dir = zev::test::scratchDir();
    for (const char* folder : {"a", "b"}) {
        LogBuilder log;
        log.identification().position(2400, 86400.0);
        // Each log has 300 one-second epochs. Folder a's log carries 12 satellites per epoch and
        // b's carries 2, so a converts more slowly and, with two jobs, b finishes first.
        for (int epoch = 0; epoch < 300; ++epoch) {
            log.measurements(86400.0 + epoch, satellites(folder[0] == 'a' ? 12 : 2));
        }
        fs::create_directories(dir / folder);
        zev::test::writeBytes(dir / folder / "X.ZEV", log.bytes());
    }
    const std::string a = (dir / "a" / "X.ZEV").string();
    const std::string b = (dir / "b" / "X.ZEV").string();
    // With one marker for both logs, the long names of a and b come out identical. These options
    // are added from case 2 on.
    const std::vector<std::string> longNames = {"--rinex-version", "3", "--marker", "M"};
    // Each case lists its extra arguments, the expected exit status, a substring the error output
    // must contain (not checked when empty) and the number of files left behind.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
        std::size_t files;  // left in the output folder
    } cases[] = {
        {{a, b}, 2, a + " and " + b + " would both write ", 0},
        {{a, a}, 0, "", 2},
        {{"-j", "1", a, b},
         1,
         b +
             ": M00000XXX_R_20260050000_05M_01S_GO.rnx and "
             "M00000XXX_R_20260050000_05M_GN.rnx are the names of the "
             "files of " +
             a + ": not written",
         2},
        {{"-j", "2", a, b}, 1, "are the names of the files of " + a + ": not written", 2},
        {{"-j", "2", a, b}, 1, "are the names of the files of " + a + ": not written", 2},
        {{"-j", "2", a, a}, 0, "", 2},
    };
    // Case 0 is refused before any conversion and writes nothing. Cases 2 to 4 keep a's two files
    // and fail b, with one job or with two. Cases 1 and 5 give the same log twice, and both runs
    // succeed into the same two files.
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        // Each case writes into its own folder, so the file counts of different cases do not mix.
        const fs::path out = dir / ("out" + std::to_string(k));
        std::vector<std::string> args = {"--out-dir", out.string()};
        if (k >= 2) {
            args.insert(args.end(), longNames.begin(), longNames.end());
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(k);
        testing::internal::CaptureStderr();
        EXPECT_EQ(runZevRinex(args), c.status);
        const std::string err = testing::internal::GetCapturedStderr();
        if (!c.message.empty()) {
            EXPECT_THAT(err, testing::HasSubstr(c.message));
        }
        // Built with an error_code, the iterator equals the end iterator when the folder is
        // missing. A run that created no folder then counts 0 files instead of throwing.
        std::error_code none;
        const auto files =
            std::distance(fs::directory_iterator(out, none), fs::directory_iterator());
        EXPECT_EQ(static_cast<std::size_t>(files), c.files);
    }
}

}  // namespace
}  // namespace zev::rinex::test
