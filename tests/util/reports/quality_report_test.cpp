// The quality report as the utility opens it: the page written beside the checked file and
// handed to the opener (never a real browser here), the menu entry that asks for the file, and
// the messages of a file that cannot be checked or a page nothing opens.
#include "util/reports/quality_report.h"
#include "test_support.h"
#include "util/shell/main_window.h"
#include "util/shell/window_test_helpers.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <filesystem>

namespace zev::util {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands in for the browser. It records each URL it is asked to open and returns opens as the
// outcome. The lambda captures this, so the recorder must outlive any report that holds its
// opener.
struct RecordingOpener {
    QList<QUrl> opened;
    bool opens = true;
    QualityReport::Opener opener() {
        return [this](const QUrl& url) {
            opened.push_back(url);
            return opens;
        };
    }
};

// copy_file with default options throws if the copy already exists, so each test calls this once
// per scratch folder.
fs::path sampleLog(const fs::path& dir) {
    const fs::path log = dir / "STATIC01.ZEV";
    fs::copy_file(zev::test::sourceDir() / "examples" / "STATIC01.ZEV", log);
    return log;
}

// Searches only the first menu of the menu bar and matches the caption with its ampersand.
// ADD_FAILURE records the failure, and the caller's ASSERT_NE then stops the test on the null
// result.
QAction* qualityEntry(const TFMain& window) {
    for (QAction* action : window.menuBar()->actions().constFirst()->menu()->actions()) {
        if (action->text() == "Relatório de &qualidade...") {
            return action;
        }
    }
    ADD_FAILURE() << "no quality report entry";
    return nullptr;
}

TEST(QualityReport, MenuEntryWritesThePageBesideTheLogAndOpensIt) {
    const fs::path dir = zev::test::scratchDir();
    const QString log = QString::fromStdString(sampleLog(dir).string());
    RecordingOpener browser;
    const QualityReport report(browser.opener());
    TFMain window(0ms);
    // Binds the menu entry to the report, so triggering it runs report.open with the chosen file.
    window.setExport(TFMain::Entry::QualityReport,
                     [&report](const QString& path) { report.open(path); });
    QAction* entry = qualityEntry(window);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled());

    QStringList filters;
    // The handler is registered before trigger because the file dialog runs modally inside
    // trigger. It reads the filters, then selects the log and accepts.
    whenModalShows<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        dialog->selectFile(log);
        static_cast<QDialog*>(dialog)->accept();
    });
    entry->trigger();

    EXPECT_EQ(filters,
              (QStringList{"Arquivos Norvath (*.ZEV)", "Observações Rinex (*.??O *.??o)"}));
    // The page is named after the log's stem with "-qualidade.html" and placed in the log's
    // folder.
    const fs::path page = dir / "STATIC01-qualidade.html";
    // The opener is called exactly once, with the page as a local-file URL.
    ASSERT_EQ(browser.opened,
              QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(page.string()))});
    const std::string html = zev::test::readText(page);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html.substr(0, 40);
    EXPECT_NE(html.find("<svg"), std::string::npos);
}

TEST(QualityReport, FailuresAreToldInPortuguese) {
    const fs::path dir = zev::test::scratchDir();
    RecordingOpener browser;
    const QualityReport report(browser.opener());

    const QString missing = QString::fromStdString((dir / "NADA.ZEV").string());
    // A missing file makes open throw before any page is written or opened.
    try {
        report.open(missing);
        ADD_FAILURE() << "a missing file has no report";
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.startsWith("Não foi possível gerar o relatório de qualidade de"))
            << error.what();
        EXPECT_TRUE(message.contains("NADA.ZEV")) << error.what();
    }
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_FALSE(fs::exists(dir / "NADA-qualidade.html"));

    // The page is kept when no browser opens it, and the message says where it is.
    browser.opens = false;
    const QString log = QString::fromStdString(sampleLog(dir).string());
    try {
        report.open(log);
        ADD_FAILURE() << "an unopened page is an error";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("STATIC01-qualidade.html"))
            << error.what();
    }
    EXPECT_TRUE(fs::exists(dir / "STATIC01-qualidade.html"));

    // The main window shows the message of a failing command.
    TFMain window(0ms);
    window.setExport(TFMain::Entry::QualityReport,
                     [&report](const QString& path) { report.open(path); });
    QString shown;
    whenModalShows<QFileDialog>([&](QFileDialog* dialog) {
        dialog->selectFile(log);
        static_cast<QDialog*>(dialog)->accept();
        // This handler is armed only inside the file dialog's handler, after the file is chosen.
        // It therefore catches the error box the window shows once the command fails.
        whenModalShows<QMessageBox>([&shown](QMessageBox* box) {
            shown = box->text();
            box->accept();
        });
    });
    QAction* entry = qualityEntry(window);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_TRUE(shown.contains("nenhum navegador")) << shown.toStdString();
}

}  // namespace
}  // namespace zev::util
