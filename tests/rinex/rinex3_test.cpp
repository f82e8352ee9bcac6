// RINEX 3.04 output: header records in the standard's columns, epoch, event and navigation
// records, and the long file names. That RINEX 3 files hold the same observations as RINEX 2 and
// position as well is checked on synthesized logs in rtklib_test.cpp.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <set>

#include "log_fixture.h"
#include "rinex/long_names.h"
#include "test_support.h"

namespace zev::rinex::test {
namespace {

namespace fs = std::filesystem;

Options rinex3Options() {
    Options options = testOptions();
    options.version = RinexVersion::V3;
    options.antennaEast = 0.25;
    options.antennaNorth = -0.125;
    return options;
}

Converted convertFixture(const std::string& log, const Options& options) {
    const auto dir = zev::test::scratchDir() / log;
    fs::create_directories(dir);
    return convertLog(zev::test::readBytes(zev::test::sourceDir() / "tests/rinex/data" / log), dir,
                      options);
}

// Columns `first` to `last` (1-based) of `line`.
std::string columns(const std::string& line, std::size_t first, std::size_t last) {
    return line.size() < first ? std::string() : line.substr(first - 1, last - first + 1);
}

struct Field {
    const char* label;
    std::size_t first, last;  // columns
    const char* text;
};

// Each field where RINEX 3.04 puts it: site.ZEV holds operator JOAO, project OBRA, antenna height
// 1.5 m and 60 epochs of 9 satellites, 1 s apart.
TEST(Rinex3, HeaderFieldsStandInTheColumnsOfTheStandard) {
    const auto converted = convertFixture("site.ZEV", rinex3Options());
    const Field fields[] = {
        {"RINEX VERSION / TYPE", 1, 9, "     3.04"},             // F9.2
        {"RINEX VERSION / TYPE", 21, 21, "O"},                   // file type
        {"RINEX VERSION / TYPE", 41, 41, "G"},                   // satellite system
        {"PGM / RUN BY / DATE", 1, 20, "Util Norvath ZEV    "},  // A20
        {"PGM / RUN BY / DATE", 21, 40, "Norvath             "},
        {"PGM / RUN BY / DATE", 41, 59, "20260304 050607 LCL"},  // yyyymmdd hhmmss zone
        {"MARKER NAME", 1, 60, "Norvath"},
        {"MARKER NUMBER", 1, 20, "STATION             "},
        {"OBSERVER / AGENCY", 1, 20, "JOAO                "},  // A20,A40
        {"OBSERVER / AGENCY", 21, 24, "OBRA"},
        {"REC # / TYPE / VERS", 21, 40, "ZEV-1               "},  // 3A20
        {"REC # / TYPE / VERS", 41, 42, "40"},
        {"ANT # / TYPE", 21, 28, "MVK-GEO1"},               // 2A20
        {"ANTENNA: DELTA H/E/N", 1, 14, "        1.5000"},  // 3F14.4
        {"ANTENNA: DELTA H/E/N", 15, 28, "        0.2500"},
        {"ANTENNA: DELTA H/E/N", 29, 42, "       -0.1250"},
        {"ANTENNA: DELTA H/E/N", 43, 60, ""},  // three numbers, not four
        {"SYS / # / OBS TYPES", 1, 1, "G"},    // A1,2X,I3,13(1X,A3)
        {"SYS / # / OBS TYPES", 4, 6, "  3"},
        {"SYS / # / OBS TYPES", 8, 18, "C1C L1C D1C"},
        {"INTERVAL", 1, 10, "     1.000"},                               // F10.3
        {"TIME OF FIRST OBS", 1, 30, "  2026     3    14    10     0"},  // 5I6,F13.7,5X,A3
        {"TIME OF FIRST OBS", 31, 43, "    0.0002591"},
        {"TIME OF FIRST OBS", 49, 51, "GPS"},
        {"TIME OF LAST OBS", 25, 43, "     0   59.0002592"},
        {"TIME OF LAST OBS", 49, 51, "GPS"},
        {"SYS / PHASE SHIFT", 1, 14, "G L1C  0.00000"},         // A1,1X,A3,1X,F8.5
        {"# OF SATELLITES", 1, 6, "     9"},                    // I6
        {"PRN / # OF OBS", 1, 24, "   G03    60    60    60"},  // 3X,A1,I2.2,9I6
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.label);
        const std::string line = headerLine(converted.observation, f.label);
        ASSERT_FALSE(line.empty());
        std::string expected = f.text;
        expected.resize(f.last - f.first + 1, ' ');  // blank-padded to the field's width
        EXPECT_EQ(columns(line, f.first, f.last), expected);
    }

    // Every header line: content within columns 1-60, a label from column 61, at most 80 columns;
    // no GLONASS records in a GPS-only file, and no record of RINEX 2 only.
    std::set<std::string> labels;
    for (const auto& line : lines(converted.observation)) {
        ASSERT_GT(line.size(), 60u) << line;
        ASSERT_LE(line.size(), 80u) << line;
        labels.insert(line.substr(60));
        if (line.substr(60) == "END OF HEADER") {
            break;
        }
    }
    for (const char* absent : {"GLONASS SLOT / FRQ #", "GLONASS COD/PHS/BIS",
                               "WAVELENGTH FACT L1/2", "# / TYPES OF OBSERV"}) {
        EXPECT_FALSE(labels.contains(absent)) << absent;
    }
    EXPECT_EQ(lines(converted.observation).front().substr(60), "RINEX VERSION / TYPE");
}

TEST(Rinex3, EpochEventAndNavigationRecordsStandInTheirColumns) {
    const auto converted = convertFixture("site.ZEV", rinex3Options());
    const auto body = bodyLines(converted.observation);
    // A1,1X,I4.4,4(1X,I2.2),F11.7,2X,I1,I3, then A1,I2.2 and F14.3,I1,I1 per observation.
    EXPECT_EQ(body[0], "> 2026 03 14 10 00  0.0002591  0  9");
    ASSERT_GE(body[1].size(), 49u);
    EXPECT_EQ(columns(body[1], 1, 3), "G03");
    EXPECT_EQ(columns(body[1], 14, 14), ".");               // C1C F14.3 in columns 4-17
    EXPECT_EQ(columns(body[1], 18, 19), "  ");              // its indicators blank
    EXPECT_EQ(columns(body[1], 30, 30), ".");               // L1C F14.3 in columns 20-33
    EXPECT_EQ(columns(body[1], 34, 35), "0 ");              // loss of lock 0, strength blank
    EXPECT_EQ(columns(body[1], 36, 49), "         0.000");  // D1C
    // The site start and end: the flag in column 32, the epoch fields blank.
    const std::string siteStart = ">" + std::string(30, ' ') + "3  2";
    EXPECT_EQ(std::count(body.begin(), body.end(), siteStart), 1);
    const auto start = std::find(body.begin(), body.end(), siteStart);
    ASSERT_NE(start, body.end());
    EXPECT_EQ(columns(start[1], 61, 80), "MARKER NAME");
    EXPECT_EQ(columns(start[2], 61, 80), "ANTENNA: DELTA H/E/N");

    const auto navigation = lines(converted.navigation);
    EXPECT_EQ(navigation[0],
              "     3.04           N: GNSS NAV DATA    G: GPS              RINEX VERSION / TYPE");
    EXPECT_EQ(columns(navigation[1], 41, 80), "20260304 050607 LCL PGM / RUN BY / DATE");
    EXPECT_EQ(columns(navigation[2], 61, 80), "END OF HEADER");
    // A1,I2.2,1X,I4,5(1X,I2.2),3D19.12, then seven lines of 4X,4D19.12 (the last one 4X,D19.12).
    ASSERT_EQ((navigation.size() - 3) % 8, 0u);
    for (std::size_t record = 3; record < navigation.size(); record += 8) {
        const std::string& clock = navigation[record];
        EXPECT_EQ(clock.size(), 80u) << clock;
        EXPECT_EQ(clock.substr(0, 1), "G");
        EXPECT_EQ(clock.substr(3, 20), " 2026 03 14 12 00 00") << clock;
        for (std::size_t row = 1; row < 8; ++row) {
            const std::string& orbit = navigation[record + row];
            EXPECT_EQ(orbit.size(), row < 7 ? 80u : 23u) << orbit;
            EXPECT_EQ(orbit.substr(0, 4), "    ");
            EXPECT_EQ(orbit[19], 'D') << orbit;  // the first exponent of D19.12
        }
        // The block holds no handover word: the transmission time is marked unknown.
        EXPECT_EQ(navigation[record + 7], "      .999900000000D+09");
    }
}

// The receiver's serial names the station before its file identification, which is the model's
// name on every receiver: a base and a rover started in one minute get two names.
TEST(Rinex3, StationFromTheMarkerElseTheSerialElseTheFileIdentificationElseTheLogName) {
    struct Case {
        const char* marker;
        const char* serial;
        const char* fileId;
        const char* id;
    };
    const Case cases[] = {
        {"PONTE", "00012345", "ZEV-1", "PONT00XXX"},
        {"", "00012345", "ZEV-1", "234500XXX"},
        {"", "A-7", "ZEV-1", "A70000XXX"},
        {"", "", "ZEV-1", "ZEV100XXX"},
        {"", " ", "", "OBRA00XXX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(stationId({.marker = c.marker}, c.serial, c.fileId, "campo/obra01.zev"), c.id);
    }
}

struct NameCase {
    std::optional<double> seconds;
    const char* period;
    const char* frequency;
};

TEST(Rinex3, PeriodAndFrequencyFieldsOfLongNames) {
    const NameCase cases[] = {
        {std::nullopt, "00U", "00U"},
        {0.0, "00U", "00U"},
        {0.1, "01M", "10Z"},
        {1.0, "01M", "01S"},
        {30.0, "01M", "30S"},
        {600.0, "10M", "10M"},
        {600.5, "11M", "10M"},
        {3540.0, "59M", "59M"},
        {3600.0, "01H", "01H"},
        {86400.0, "01D", "01D"},
        {7 * 86400.0, "07D", "07D"},
        // Intervals counted whole in the largest unit that can, else to two digits.
        {60.0, "01M", "01M"},
        {75.0, "02M", "75S"},
        {90.0, "02M", "90S"},
        {150.0, "03M", "03M"},
        // A receiver clock step of 1 ms in the time tags changes neither.
        {900.001, "15M", "15M"},
        {0.999, "01M", "01S"},
        {3600.001, "01H", "01H"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.seconds.value_or(-1));
        EXPECT_EQ(periodField(c.seconds), c.period);
        EXPECT_EQ(frequencyField(c.seconds), c.frequency);
    }
}

// SSSSMRCCC_R_YYYYDDDHHMM_PPU_FFU_GO.rnx and ..._PPU_GN.rnx from the station and the epochs, the
// work files gone; the short names on request.
TEST(Rinex3, LongNamesComeFromTheStationAndTheEpochs) {
    struct Case {
        const char* log;
        std::string marker;
        std::string country;
        bool shortNames;
        const char* observation;
        const char* navigation;
    };
    const Case cases[] = {
        // The station from the serial number 00012345; midnight and day 73 of 2026.
        {"weekend.ZEV", "", "XXX", false, "234500XXX_R_20260732359_01M_01S_GO.rnx",
         "234500XXX_R_20260732359_01M_GN.rnx"},
        // The station given, cut to four letters or digits, the country in capitals.
        {"site.ZEV", "m-2 ponte", "bra", false, "M2PO00BRA_R_20260731000_01M_01S_GO.rnx",
         "M2PO00BRA_R_20260731000_01M_GN.rnx"},
        // The identification block as receivers write it, with a zero check word: the header
        // takes nothing from it, the names still take the receiver's serial number.
        {"features.ZEV", "", "XXX", false, "234500XXX_R_20260731000_01M_01S_GO.rnx",
         "234500XXX_R_20260731000_01M_GN.rnx"},
        {"site.ZEV", "", "XXX", true, "NAME.26O", "NAME.26N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.observation);
        Options options = rinex3Options();
        options.station.marker = c.marker;
        options.station.country = c.country;
        options.shortNames = c.shortNames;
        const auto dir = zev::test::scratchDir() / c.observation;
        fs::create_directories(dir);
        const auto converted =
            convertLog(zev::test::readBytes(zev::test::sourceDir() / "tests/rinex/data" / c.log),
                       dir, options);
        EXPECT_EQ(converted.summary.paths.observation, dir / c.observation);
        EXPECT_EQ(converted.summary.paths.navigation, dir / c.navigation);
        EXPECT_EQ(lines(converted.observation).front().substr(0, 9), "     3.04");
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir)) {
            files.insert(entry.path().filename().string());
        }
        EXPECT_EQ(files, (std::set<std::string>{"NAME.ZEV", c.observation, c.navigation}));
    }
}

// A write that fails part way leaves the file of the long name from an earlier run as it was:
// the new file takes the name only once it is whole.
TEST(Rinex3, FailedWriteLeavesTheOlderFileWhole) {
    const auto dir = zev::test::scratchDir();
    const auto log = zev::test::readBytes(zev::test::sourceDir() / "tests/rinex/data/weekend.ZEV");
    const Converted first = convertLog(log, dir, rinex3Options());
    const fs::path observation = first.summary.paths.observation;
    zev::test::writeText(observation, "older");
    // Files may grow to the body's size but not to the body with its header in front: only the
    // last copy fails.
    const std::size_t header = first.observation.find("END OF HEADER");
    ASSERT_NE(header, std::string::npos);
    const rlim_t bodySize = first.observation.size() - first.observation.find('\n', header) - 1;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const rlimit limited{bodySize + 16, saved.rlim_max};
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_THROW(convertLog(log, dir, rinex3Options()), ConversionError);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(zev::test::readText(observation), "older");
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, (std::set<std::string>{"NAME.ZEV", observation.filename().string(),
                                            first.summary.paths.navigation.filename().string()}));
}

TEST(Rinex3, FailedConversionLeavesNoWorkFiles) {
    // A folder where the observation file is to go makes the last step fail.
    const auto dir = zev::test::scratchDir() / "blocked";
    const char* observation = "234500XXX_R_20260732359_01M_01S_GO.rnx";
    fs::create_directories(dir / observation / "inside");
    EXPECT_THROW(
        convertLog(zev::test::readBytes(zev::test::sourceDir() / "tests/rinex/data/weekend.ZEV"),
                   dir, rinex3Options()),
        ConversionError);
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, (std::set<std::string>{"NAME.ZEV", observation}));
}

// A log without epochs still gets a complete header and a name dated from its position blocks
// (week 2400 began on 2026-01-04), its station from the receiver's serial SN000042.
TEST(Rinex3, LogWithoutEpochs) {
    LogBuilder log;
    log.identification().position(2400, 86400.0 + 3600.0);
    const auto converted = convertLog(log.bytes(), zev::test::scratchDir(), rinex3Options());
    EXPECT_EQ(converted.summary.paths.observation.filename(),
              "004200XXX_R_20260050000_00U_00U_GO.rnx");
    EXPECT_EQ(columns(headerLine(converted.observation, "TIME OF FIRST OBS"), 1, 30),
              "  2026     1     5     0     0");
    EXPECT_TRUE(headerLine(converted.observation, "INTERVAL").empty());
    EXPECT_TRUE(bodyLines(converted.observation).empty());
}

}  // namespace
}  // namespace zev::rinex::test
