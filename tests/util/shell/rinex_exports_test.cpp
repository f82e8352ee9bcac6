// The main window's RINEX entries with the real RINEX library (loaded from the test program's
// folder) on a bundled sample: each entry writes its own version whatever version was
// remembered before, and the last one used is remembered for the download window's conversion.
#include "util/shell/rinex_exports.h"
#include "store.h"
#include "test_support.h"
#include "util/shell/main_window.h"
#include "util/shell/window_test_helpers.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMenuBar>
#include <filesystem>
#include <set>
#include <string>

namespace zev::util {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QAction* fileEntry(const QMainWindow& window, const QString& caption) {
    for (QAction* action : window.menuBar()->actions().constFirst()->menu()->actions()) {
        if (action->text() == caption) {
            return action;
        }
    }
    ADD_FAILURE() << "no entry " << caption.toStdString();
    return nullptr;
}

std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(RinexExports, EachEntryWritesItsVersionAndRemembersIt) {
    test::clearStore();
    const fs::path dir = zev::test::scratchDir();
    const fs::path log = dir / "STATIC01.ZEV";
    fs::copy_file(zev::test::sourceDir() / "examples" / "STATIC01.ZEV", log);

    TFMain window(0ms);
    TZevToRinex rinex = mainWindowRinex();
    attachRinexExports(window, rinex);

    struct Case {
        const char* caption;
        const char* version;      // as remembered afterwards
        double headerVersion;     // columns 1-9 of RINEX VERSION / TYPE
        const char* observation;  // how the observation file's name ends
    };
    // Alternating, so that each entry runs with the other version remembered.
    const Case cases[] = {
        {"Exportar para Rinex &3 (Completo)", "3.04", 3.04, "_GO.rnx"},
        {"Exportar para &Rinex 2 (Completo)", "2.11", 2, "O"},
        {"Exportar para Rinex 3 (Dados &brutos)", "3.04", 3.04, "_GO.rnx"},
        {"Exportar para &Rinex 2 (Dados brutos)", "2.11", 2, "O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QAction* entry = fileEntry(window, c.caption);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        whenModalShows<QFileDialog>([&log](QFileDialog* dialog) {
            dialog->selectFile(QString::fromStdString(log.string()));
            static_cast<QDialog*>(dialog)->accept();
        });
        entry->trigger();

        std::set<std::string> written = filesIn(dir);
        written.erase(log.filename().string());
        ASSERT_EQ(written.size(), 2u);
        const auto observation =
            std::find_if(written.begin(), written.end(),
                         [&c](const std::string& name) { return name.ends_with(c.observation); });
        ASSERT_NE(observation, written.end()) << *written.begin() << " " << *written.rbegin();
        const std::string header = zev::test::readText(dir / *observation).substr(0, 80);
        EXPECT_NE(header.find("RINEX VERSION / TYPE"), std::string::npos) << header;
        EXPECT_DOUBLE_EQ(std::stod(header.substr(0, 9)), c.headerVersion) << header;
        EXPECT_EQ(test::rawValue("Versao Rinex").toString(), c.version);
        for (const std::string& name : written) {
            fs::remove(dir / name);
        }
    }
}

}  // namespace
}  // namespace zev::util
