// The exported entry: its texts, the files it writes and the outcome it leaves in the settings
// store. Without a QApplication no window or dialog appears; one test runs the progress window.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>
#include <string>

#include "log_fixture.h"
#include "platform/settings.h"
#include "rinex/entry_arguments.h"
#include "rinex/export_choice.h"
#include "rinex/rinex_entry.h"
#include "test_support.h"

namespace zev::rinex::test {
namespace {

using zev::test::scratchDir;

// switchOn accepts only the exact text "True", case sensitive, once outer spaces are trimmed.
// numberOrZero also trims, reads blank as 0 and takes a leading "+", but throws ArgumentError for
// a comma separator, trailing characters, a bare sign or "nan".
TEST(EntryArguments, SwitchesAndNumbers) {
    EXPECT_TRUE(switchOn("True"));
    EXPECT_TRUE(switchOn(" True "));
    for (const char* off : {"true", "TRUE", "False", "", "True1"}) {
        EXPECT_FALSE(switchOn(off)) << off;
    }
    EXPECT_EQ(numberOrZero(""), 0.0);
    EXPECT_EQ(numberOrZero("  "), 0.0);
    EXPECT_EQ(numberOrZero(" 1.5 "), 1.5);
    EXPECT_EQ(numberOrZero("+2"), 2.0);
    for (const char* bad : {"1,5", "abc", "1.5x", "nan", "+"}) {
        EXPECT_THROW(numberOrZero(bad), ArgumentError) << bad;
    }
}

// The entry's 32 texts, as the utility's raw-data export passes them.
struct EntryCall {
    // In 1-based argument numbers, 7 holds the program text, 23 and 27 hold "Norte" and "Leste",
    // and 17 to 19 default to "0". The log path is argument 1; it starts empty and each test sets
    // it.
    std::array<std::string, kEntryArgumentCount> texts{
        "",        "False",   "False", "True", "False", "False", "Util Norvath ZEV",
        "Norvath", "Norvath", "",      "",     "",      "",      "",
        "",        "",        "0",     "0",    "0",     "",      "",
        "",        "Norte",   "",      "",     "",      "Leste", "",
        "",        "",        "",      "0"};

    // Indexes by the entry's 1-based argument number, so call[1] is texts[0], the first parameter
    // of ZEV1ToRinex.
    std::string& operator[](std::size_t argument) { return texts[argument - 1]; }

    // Passes all 32 texts by position as C strings borrowed from texts, which stay unchanged for
    // the whole call.
    void run() const {
        const auto t = [&](std::size_t i) { return texts[i].c_str(); };
        ZEV1ToRinex(t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9), t(10), t(11), t(12),
                    t(13), t(14), t(15), t(16), t(17), t(18), t(19), t(20), t(21), t(22), t(23),
                    t(24), t(25), t(26), t(27), t(28), t(29), t(30), t(31));
    }
};

// Each test starts with no outcome under "Erros" and with no remembered version, naming or
// country. The entry therefore falls back to its defaults unless a test stores them.
class Entry : public ::testing::Test {
  protected:
    void SetUp() override {
        store()->remove("Erros");
        for (const char* key : {kVersionKey, kLongNamesKey, kCountryKey}) {
            store()->remove(key);
        }
    }

    // Opens a new handle on each call, so values the entry wrote through its own handle are read
    // back fresh.
    static std::unique_ptr<QSettings> store() { return zev::platform::openUserStore("Norvath"); }
    static QVariant outcome(const char* name) { return store()->value(QString("Erros/") + name); }

    // Uses a new scratch folder on each call, so outputs() sees only this conversion's files. The
    // log holds one identification block, one position at week 2400 and time of week 86400, and
    // one measurement epoch of satellites 1 to 3.
    std::filesystem::path writeLog() {
        m_dir = scratchDir();
        LogBuilder log;
        log.identification().position(2400, 86400.0).measurements(86400.0, satellites(3));
        const auto path = m_dir / "PONTO1.ZEV";
        zev::test::writeBytes(path, log.bytes());
        return path;
    }

    // The files beside the log, by name.
    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            // Leaves out the input log, so only converted files are listed.
            if (entry.path().extension() != ".ZEV") {
                names.push_back(entry.path().filename().string());
            }
        }
        // Directory order is unspecified; sorting keeps comparisons with the expected lists
        // stable.
        std::ranges::sort(names);
        return names;
    }

    std::filesystem::path m_dir;
};

TEST_F(Entry, ConvertsBesideTheLogWithTheCurrentYearAndReportsSuccess) {
    EntryCall call;
    call[1] = writeLog().string();
    call[17] = "";  // blank antenna height reads as 0
    call.run();
    // The two-digit year is zero padded: a year ending in 07 gives 7, the stem PONTO1.07 and the
    // files PONTO1.07O and PONTO1.07N.
    const auto year = localNow().year % 100;
    const auto stem =
        m_dir / ("PONTO1." + std::string(year < 10 ? "0" : "") + std::to_string(year));
    const auto observation = zev::test::readText(stem.string() + "O");
    // With argument 17 blank the height field reads 0.0000. No observer text is passed, so the
    // observer comes out as OPERATOR, the operator text of the log's identification block.
    EXPECT_EQ(headerLine(observation, "ANTENNA: DELTA H/E/N").substr(0, 14), "        0.0000");
    EXPECT_EQ(headerLine(observation, "OBSERVER / AGENCY").substr(0, 8), "OPERATOR");
    EXPECT_TRUE(std::filesystem::exists(stem.string() + "N"));
    EXPECT_EQ(outcome("MsgSucesso").toString(), "Arquivo convertido com sucesso.");
    EXPECT_EQ(outcome("MsgErros").toString(), "");
}

// Each named text reaches the header field the argument table gives it.
TEST_F(Entry, NamedTextsReachTheirHeaderFields) {
    EntryTexts texts;
    texts.logPath = writeLog().string();
    texts.program = "PROGRAMA";
    texts.runBy = "EXECUTOR";
    texts.markerName = "MARCO";
    texts.markerNumber = "NUMERO";
    texts.observer = "OBSERVADOR";
    texts.agency = "AGENCIA";
    texts.antennaNumber = "ANT-7";
    // The height is given in millimetres: 1500 becomes 1.5000 in the first 14-column field. East,
    // north and the fourth text follow, each with four decimals.
    texts.antennaHeight = "1500";
    texts.antennaEast = "0.25";
    texts.antennaNorth = "0.5";
    texts.antennaFourth = "2";
    callEntry(ZEV1ToRinex, texts);
    const auto year = localNow().year % 100;
    const auto observation =
        zev::test::readText((m_dir / fmt::format("PONTO1.{:02}O", year)).string());
    // Text fields are left aligned and padded to 20 columns each, so "PROGRAMA" is followed by 12
    // spaces.
    EXPECT_EQ(headerLine(observation, "PGM / RUN BY / DATE").substr(0, 40),
              "PROGRAMA            EXECUTOR            ");
    EXPECT_EQ(headerLine(observation, "MARKER NAME").substr(0, 60),
              "MARCO               NUMERO                                  ");
    EXPECT_EQ(headerLine(observation, "OBSERVER / AGENCY").substr(0, 40),
              "OBSERVADOR          AGENCIA             ");
    EXPECT_EQ(headerLine(observation, "ANT # / TYPE").substr(0, 20), "ANT-7               ");
    EXPECT_EQ(headerLine(observation, "ANTENNA: DELTA H/E/N").substr(0, 56),
              "        1.5000        0.2500        0.5000        2.0000");
}

TEST_F(Entry, MissingLogOrNoDialogLeavesNothing) {
    EntryCall call;
    call[1] = "   ";  // blank: no dialog without a user interface
    call.run();
    // A path to a file that does not exist also ends without writing either outcome key.
    call[1] = (scratchDir() / "absent.ZEV").string();
    call.run();
    EXPECT_FALSE(store()->contains("Erros/MsgSucesso"));
    EXPECT_FALSE(store()->contains("Erros/MsgErros"));
}

TEST_F(Entry, FailureIsReportedAndTheNextConversionStartsAfresh) {
    EntryCall call;
    call[1] = writeLog().string();
    call[18] = "1,5";  // not a number with "." as the separator
    // The failed call stores no success message, and its error text ends in three CR LF pairs.
    call.run();
    EXPECT_FALSE(store()->contains("Erros/MsgSucesso"));
    EXPECT_EQ(outcome("MsgErros").toString(),
              "Problemas no processamento. Verfique o arquivo ZEV.\r\n\r\n\r\n");

    call[18] = "1.5";
    call.run();
    EXPECT_EQ(outcome("MsgSucesso").toString(), "Arquivo convertido com sucesso.");
    EXPECT_EQ(outcome("MsgErros").toString(), "");  // no stale report of the failed call
}

TEST_F(Entry, CancelInTheProgressWindowLeavesAPartialConversion) {
    int argc = 1;
    char name[] = "rinex_tests";
    char* argv[] = {name, nullptr};
    // A QApplication must exist for the progress window to show; the other tests run the entry
    // with no window.
    QApplication app(argc, argv);
    EntryCall call;
    call[1] = writeLog().string();
    // "Cancela" is pressed as soon as the window handles its first input.
    QTimer::singleShot(0, [] {
        // The timer fires once the event loop runs inside call.run(), so the progress window
        // already exists. The window is found by the object name of its cancel button, BitBtn2.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* cancel = window->findChild<QPushButton*>("BitBtn2")) {
                cancel->click();
            }
        }
    });
    call.run();
    EXPECT_FALSE(store()->contains("Erros/MsgSucesso"));
    EXPECT_EQ(outcome("MsgErros").toString(), "Conversão foi feita parcialmente.\r\n\r\n\r\n");
    const auto converted = std::filesystem::directory_iterator(m_dir);
    // Counts every entry, the log included: the cancelled conversion still leaves both the
    // observation file and the navigation file.
    EXPECT_EQ(std::distance(begin(converted), end(converted)), 3);  // the log and both files
}

// The version and naming remembered from the export window decide what every later export
// writes; a value the window would not store reads as its default.
constexpr char kLongObservation[] = "004200BRA_R_20260050000_00U_00U_GO.rnx";
// The two long names differ in their endings, _GO.rnx and _GN.rnx. Sorted, the observation name
// comes first, which case 3 expects.
constexpr char kLongNavigation[] = "004200BRA_R_20260050000_00U_GN.rnx";

TEST_F(Entry, WritesTheRememberedRinexVersion) {
    const auto year = fmt::format("{:02}", localNow().year % 100);
    struct Case {
        const char* version;
        const char* longNames;
        const char* country;
        std::string observationVersion;  // columns 1-9 of RINEX VERSION / TYPE
        std::vector<std::string> files;
    };
    // A single epoch: its period and frequency are unknown.
    const Case cases[] = {
        {"2.11", "1", "BRA", "     2   ", {"PONTO1." + year + "N", "PONTO1." + year + "O"}},
        {"3.04", "0", "BRA", "     3.04", {"PONTO1." + year + "N", "PONTO1." + year + "O"}},
        {"3.04", "1", "bra", "     3.04", {kLongObservation, kLongNavigation}},
        {"3", "1", "BRA", "     2   ", {"PONTO1." + year + "N", "PONTO1." + year + "O"}},
        {"3.04", "sim", "BR", "     3.04", {}},  // long names by default, country XXX
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", c.version, c.longNames, c.country));
        store()->setValue(kVersionKey, c.version);
        store()->setValue(kLongNamesKey, c.longNames);
        store()->setValue(kCountryKey, c.country);
        // Flushes so that the entry's own store handle reads the new values.
        store()->sync();
        EntryCall call;
        call[1] = writeLog().string();
        call.run();
        const auto names = outputs();
        // There are exactly two outputs per case, because writeLog gives each case a fresh folder.
        ASSERT_EQ(names.size(), 2u);
        if (!c.files.empty()) {
            EXPECT_EQ(names, c.files);
        } else {
            EXPECT_NE(names[0].find("XXX_R_"), std::string::npos) << names[0];
        }
        // Short names sort N before O, while long ones sort GO before GN, so the observation file
        // is picked by its ending and not by its position.
        const bool observationFirst = names[0].ends_with("O") || names[0].ends_with("_GO.rnx");
        const auto observation = zev::test::readText(m_dir / names[observationFirst ? 0 : 1]);
        EXPECT_EQ(observation.substr(0, 9), c.observationVersion);
        EXPECT_EQ(outcome("MsgSucesso").toString(), "Arquivo convertido com sucesso.");
    }
}

TEST_F(Entry, TheWindowShowsTheVersionItWritesAndRemembersAChange) {
    int argc = 1;
    char name[] = "rinex_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    store()->setValue(kVersionKey, "3.04");
    store()->setValue(kCountryKey, "BRA");
    store()->sync();
    EntryCall call;
    call[1] = writeLog().string();
    QString title;
    QString shownVersion;
    QString shownCountry;
    bool nextExportNoted = false;
    // The lambda runs during call.run(), while these locals still live. If no window holding
    // ComboVersao appears, the strings stay empty and the checks below fail.
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* version = window->findChild<QComboBox*>("ComboVersao")) {
                title = window->windowTitle();
                shownVersion = version->currentText();
                shownCountry = window->findChild<QLineEdit*>("EditPais")->text();
                const auto* note = window->findChild<QLabel*>("LabelProximaExportacao");
                const bool noteAtStart = note->isVisible();
                // Choosing the first item must reveal the next-export note. nextExportNoted holds
                // only if the note was hidden before the change and visible after it.
                version->setCurrentIndex(0);
                nextExportNoted = !noteAtStart && note->isVisible();
            }
        }
    });
    call.run();
    EXPECT_EQ(title, "Exportando arquivo para Rinex 3");
    EXPECT_EQ(shownVersion, "3.04");
    EXPECT_EQ(shownCountry, "BRA");
    EXPECT_TRUE(nextExportNoted);
    // This export was already under way in RINEX 3; the next one writes RINEX 2.
    EXPECT_EQ(outputs(), (std::vector<std::string>{kLongObservation, kLongNavigation}));
    // Item 0 is stored as "2.11", and the country stays as it was stored.
    EXPECT_EQ(store()->value(kVersionKey).toString(), "2.11");
    EXPECT_EQ(store()->value(kCountryKey).toString(), "BRA");
}

}  // namespace
}  // namespace zev::rinex::test
