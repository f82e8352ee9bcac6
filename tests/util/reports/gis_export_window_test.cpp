// The GIS export window: the options its fields make, the choices it remembers, the EPSG codes
// it refuses, and an export of a bundled sample run behind its progress dialog.
#include "util/reports/gis_export_window.h"
#include "test_support.h"
#include "util/shell/settings.h"
#include "util/shell/store.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <deque>
#include <filesystem>
#include <utility>

namespace zev::util {
namespace {

namespace fs = std::filesystem;

// Test double for the export window: it overrides ask and showMessage so no modal box opens. Each
// question and each message is recorded, and each question is answered from a queue.
class AnsweredGisExport : public TFExportGis {
  public:
    // Replies to ask, used front first. Once the queue is empty, every further question is
    // answered no.
    std::deque<bool> answers;
    QStringList questions;
    // Each message shown, with its icon, in the order shown. Tests clear it before the step whose
    // single message expectMessage checks.
    std::vector<std::pair<QMessageBox::Icon, QString>> messages;

    // Finds a child widget of type T by its object name. Qt's findChild returns null when no such
    // child exists.
    template <typename T>
    T* field(const char* name) {
        return findChild<T*>(QString::fromLatin1(name));
    }
    // Sets the format first, because a format such as KML or GPX disables the system combo. The
    // combo is changed only while it is enabled, so a disabled combo keeps the WGS 84 it shows. An
    // empty crs picks the entry for another EPSG code, as the cases below use it. The code field
    // and both boxes are set every time, even when the code field is disabled.
    void choose(const char* format, const QString& crs, const QString& epsg, bool track,
                bool ground) {
        auto* formats = field<QComboBox>("format");
        formats->setCurrentIndex(formats->findData(QString::fromLatin1(format)));
        auto* systems = field<QComboBox>("crs");
        if (systems->isEnabled()) {
            systems->setCurrentIndex(systems->findData(crs));
        }
        field<QLineEdit>("epsg")->setText(epsg);
        field<QCheckBox>("track")->setChecked(track);
        field<QCheckBox>("ground")->setChecked(ground);
    }

  protected:
    // Records the question before answering. With answers {true}, the first question gets yes and
    // the second gets no. An empty queue is not popped.
    bool ask(const QString& question) override {
        questions.push_back(question);
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return answer;
    }
    void showMessage(QMessageBox::Icon icon, const QString& message) override {
        messages.emplace_back(icon, message);
    }
};

// The one message shown since the window's messages were cleared: its icon and its text's parts.
void expectMessage(const AnsweredGisExport& window, QMessageBox::Icon icon,
                   const QStringList& parts) {
    // A fatal assertion here returns only from this helper, so the test goes on. Parts are then
    // checked only when exactly one message was shown.
    ASSERT_EQ(window.messages.size(), 1u);
    const auto& [shown, text] = window.messages.front();
    EXPECT_EQ(shown, icon) << text.toStdString();
    for (const QString& part : parts) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
}

class GisExportWindowTest : public ::testing::Test {
  protected:
    // Clears the store before each test so that choices remembered by an earlier test's window do
    // not leak into this one.
    void SetUp() override { test::clearStore(); }

    fs::path dir = zev::test::scratchDir();
    QString sample =
        QString::fromStdString((zev::test::sourceDir() / "examples" / "STATIC01.ZEV").string());
};

TEST_F(GisExportWindowTest, FieldsMakeTheExportOptions) {
    struct Case {
        const char* format;
        const char* crs;  // the listed entry; empty: "Outro código EPSG"
        const char* epsg;
        bool track;
        bool ground;
        const char* expectedCrs;
    };
    const Case cases[] = {
        {"GPKG", "EPSG:4326", "", false, false, "EPSG:4326"},
        {"GeoJSON", "EPSG:4674", "", true, false, "EPSG:4674"},
        {"ESRI Shapefile", "EPSG:31978", "", false, true, "EPSG:31978"},
        {"DXF", "EPSG:31985", "", true, true, "EPSG:31985"},
        {"GPKG", "", " 32723 ", false, false, "EPSG:32723"},
        {"GeoJSON", "", "epsg:5880", false, false, "EPSG:5880"},
        // KML and GPX hold WGS 84 alone, whatever was chosen before.
        {"KML", "EPSG:31983", "", true, false, "EPSG:4326"},
        {"GPX", "", "32723", false, false, "EPSG:4326"},
    };
    AnsweredGisExport window;
    // The sample is added twice, across two calls. The request lists it once and keeps the first
    // order.
    window.addLogs({sample, "/dados/CAMPO.GPS"});
    window.addLogs({sample});  // listed once
    // The target has no extension.
    window.field<QLineEdit>("target")->setText(QString::fromStdString((dir / "campo").string()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.crs + c.epsg);
        // Resets the window to GPKG with WGS 84 before each case. Without this, a KML or GPX case
        // would leave the combo disabled and the next case would start from a different state.
        window.choose("GPKG", "EPSG:4326", "", false, false);
        window.choose(c.format, QString::fromLatin1(c.crs), QString::fromLatin1(c.epsg), c.track,
                      c.ground);
        // The custom code is trimmed and prefixed: " 32723 " becomes "EPSG:32723", and the prefix
        // is matched without regard to case, so "epsg:5880" becomes "EPSG:5880".
        const GisExportRequest request = window.request();
        EXPECT_EQ(request.logs, (std::vector<fs::path>{sample.toStdString(), "/dados/CAMPO.GPS"}));
        EXPECT_EQ(request.options.format, c.format);
        EXPECT_EQ(request.options.crs, c.expectedCrs);
        EXPECT_EQ(request.options.track, c.track);
        EXPECT_EQ(request.options.ground, c.ground);
        // No case sets overwrite, so it stays false in every request.
        EXPECT_FALSE(request.options.overwrite);
    }

    // Every SIRGAS 2000 / UTM south zone of Brazil, each with its own code.
    auto* systems = window.field<QComboBox>("crs");
    // Zones 18 to 25 map to codes 31978 to 31985. For example, zone 23 gives 31983, listed as "UTM
    // zona 23S".
    for (int zone = 18; zone <= 25; ++zone) {
        const int index = systems->findData(QStringLiteral("EPSG:%1").arg(31960 + zone));
        ASSERT_GE(index, 0) << zone;
        EXPECT_TRUE(systems->itemText(index).contains(QStringLiteral("UTM zona %1S").arg(zone)));
    }
}

TEST_F(GisExportWindowTest, ChoicesAreRememberedAndKmlKeepsTheProjectedOne) {
    {
        AnsweredGisExport window;
        window.choose("GPKG", "EPSG:31983", "", true, true);
        // KML disables the combo, so the empty crs is never applied and the projected choice made
        // just before is still what gets stored.
        window.choose("KML", "", "", true, true);  // shows WGS 84 without forgetting UTM 23S
    }
    EXPECT_EQ(test::rawValue("GIS Formato").toString(), "KML");
    EXPECT_EQ(test::rawValue("GIS Sistema").toString(), "EPSG:31983");
    // Booleans are stored as the text "1".
    EXPECT_EQ(test::rawValue("GIS Trajetoria").toString(), "1");
    EXPECT_EQ(test::rawValue("GIS Terreno").toString(), "1");

    // A new window reads the remembered KML, so it shows WGS 84 and keeps the combo disabled.
    AnsweredGisExport window;
    auto* systems = window.field<QComboBox>("crs");
    EXPECT_EQ(systems->currentData().toString(), "EPSG:4326");
    EXPECT_FALSE(systems->isEnabled());
    EXPECT_TRUE(window.field<QCheckBox>("track")->isChecked());
    // Moving to the format at index 0 brings back the remembered projected system and enables the
    // combo again.
    window.field<QComboBox>("format")->setCurrentIndex(0);
    EXPECT_EQ(systems->currentData().toString(), "EPSG:31983");
    EXPECT_TRUE(systems->isEnabled());

    window.choose("GPKG", "", "5880", false, false);
    // A typed code is stored in its normalized form, with the prefix.
    EXPECT_EQ(test::rawValue("GIS Sistema").toString(), "EPSG:5880");
    // findChild is called directly here because field is not const.
    const AnsweredGisExport reopened;
    EXPECT_EQ(reopened.findChild<QLineEdit*>("epsg")->text(), "5880");
    EXPECT_TRUE(reopened.findChild<QLineEdit*>("epsg")->isEnabled());
}

TEST_F(GisExportWindowTest, BadEpsgCodeIsRefusedBeforeAnythingIsWritten) {
    const fs::path target = dir / "campo.gpkg";
    AnsweredGisExport window;
    window.addLogs({sample});
    window.field<QLineEdit>("target")->setText(QString::fromStdString(target.string()));
    // The refused shapes are empty, letters, a trailing letter, too short, negative, the prefix
    // alone, and an inner space. Outer spaces, by contrast, are accepted above.
    for (const char* code : {"", "abc", "31983x", "12", "-4326", "EPSG:", "319 83"}) {
        SCOPED_TRACE(code);
        window.messages.clear();
        window.choose("GPKG", "", QString::fromLatin1(code), false, false);
        // request throws, and exportFiles turns the same failure into a warning that names EPSG
        // and writes no file.
        EXPECT_THROW(window.request(), GisFieldError);
        window.exportFiles();
        expectMessage(window, QMessageBox::Warning, {"EPSG"});
        EXPECT_FALSE(fs::exists(target));
    }

    // A well-formed code that PROJ does not know is the export's own error.
    window.messages.clear();
    // This code passes the field check but fails in the export itself, which shows a critical
    // message naming the code.
    window.choose("GPKG", "", "99999", false, false);
    window.exportFiles();
    expectMessage(window, QMessageBox::Critical, {"Não foi possível exportar para", "99999"});
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(GisExportWindowTest, ExportsTheSampleAndAsksBeforeReplacingIt) {
    const fs::path target = dir / "campo.geojson";
    AnsweredGisExport window;
    window.addLogs({sample});
    window.field<QLineEdit>("target")->setText(QString::fromStdString(target.string()));
    window.choose("GeoJSON", "EPSG:31983", "", true, false);

    // The target does not exist yet, so the first export asks nothing.
    window.exportFiles();
    expectMessage(window, QMessageBox::Information, {"Exportado para", "posições da trajetória"});
    ASSERT_TRUE(fs::exists(target));
    const std::string written = zev::test::readText(target);
    EXPECT_NE(written.find("31983"), std::string::npos) << "the layer carries its CRS";
    EXPECT_TRUE(window.questions.isEmpty());

    const auto writtenAt = fs::last_write_time(target);
    // Declining leaves the message count at one, which is the earlier success message that was
    // never cleared. No new message is added and the file is left untouched.
    window.answers = {false};
    window.exportFiles();
    EXPECT_EQ(window.questions.size(), 1);
    EXPECT_EQ(window.messages.size(), 1u) << "declined: nothing exported";
    EXPECT_EQ(fs::last_write_time(target), writtenAt);

    window.messages.clear();
    // Accepting replaces the file and reports success again.
    window.answers = {true};
    window.exportFiles();
    expectMessage(window, QMessageBox::Information, {"Exportado para"});
}

// With no log read nothing is written, and the result says so.
TEST_F(GisExportWindowTest, UnreadableLogIsNamedInTheResult) {
    const fs::path broken = dir / "QUEBRADO.ZEV";
    // The file holds text that is not a log, so no log can be read and no layer is written.
    zev::test::writeText(broken, "not a log");
    const fs::path target = dir / "quebrado.gpkg";
    AnsweredGisExport window;
    window.addLogs({QString::fromStdString(broken.string())});
    window.field<QLineEdit>("target")->setText(QString::fromStdString(target.string()));
    window.exportFiles();
    expectMessage(window, QMessageBox::Warning,
                  {"Nada foi exportado", "1 arquivo não pôde ser lido", "QUEBRADO.ZEV"});
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace zev::util
