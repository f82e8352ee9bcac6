/*
 * Exercises the utility's shell windows through their widgets: the main window with its splash,
 * menus, command and export hooks, plus the about box, the serial port dialog, the directory
 * chooser and the rendered pictures. Every test starts from an emptied settings store and seeds or
 * inspects it raw by key, so the checks see exactly what the windows wrote. Menu entries are
 * reached by their captions, ampersands included, through menuEntry. Modal dialogs are answered by
 * whenModalShows. It must be armed before the entry that opens the dialog is triggered, because
 * the trigger returns only once that dialog has closed.
 */
#include "store.h"
#include "test_support.h"
#include "util/shell/about_box.h"
#include "util/shell/directory_chooser.h"
#include "util/shell/main_window.h"
#include "util/shell/pictures.h"
#include "util/shell/serial_dialog.h"
#include "util/shell/settings.h"
#include "util/shell/splash.h"
#include "util/shell/window_test_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <tuple>

namespace zev::util {
namespace {

using namespace std::chrono_literals;
using test::clearStore;
using test::rawValue;
using test::writeRaw;

// The caption before the splash has gone; the first start appends the version to it, as the first
// test checks.
const QString kCaption = QStringLiteral("Utilitário Norvath - ZEV");

// Scans the menu bar's top-level actions for one captioned `menu`, then that menu's actions for
// `entry`, both by exact text with their ampersands, and returns the first match.
QAction* menuEntry(const QMainWindow& window, const QString& menu, const QString& entry) {
    for (QAction* top : window.menuBar()->actions()) {
        if (top->text() == menu) {
            for (QAction* action : top->menu()->actions()) {
                if (action->text() == entry) {
                    return action;
                }
            }
        }
    }
    // No top-level menu with that caption holds the entry: the failure is non-fatal and nullptr is
    // returned, so callers that need the action check it themselves.
    ADD_FAILURE() << "no entry " << entry.toStdString();
    return nullptr;
}

// The store is cleared before each test so a port, device or download folder written by one test
// cannot reach the next; the first-start checks rely on an empty store.
class WindowsTest : public ::testing::Test {
  protected:
    void SetUp() override { clearStore(); }
};

TEST_F(WindowsTest, MainWindowShowsSplashThenVersionCaptionAndFirstStart) {
    // The 300 ms given here leaves the splash up for the first checks; the other tests pass 0 ms.
    TFMain window(300ms);
    EXPECT_EQ(window.windowTitle(), kCaption);
    window.show();

    auto* splash = window.findChild<TFEntrada*>();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(
        splash->windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.windowTitle(), kCaption) << "the caption is completed after the splash";
    // No port is stored yet: the first-start defaults are written only once the splash has gone,
    // as the checks after the waits show.
    EXPECT_FALSE(rawValue("Porta Serial").isValid());

    const QString full = kCaption + QStringLiteral(" - Versão 1.61.0.5");
    // qWaitFor runs the event loop while polling, which lets the splash's timer fire; the caption
    // and the splash's removal are waited for separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.windowTitle() == full; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<TFEntrada*>() == nullptr; }, 1000));
    // The first start stores port "0", the zero-based index of COM1 as the serial dialog reads it,
    // and the default download folder.
    EXPECT_EQ(rawValue("Porta Serial").toString(), "0");
    EXPECT_EQ(rawValue("Descarga").toString(), UtilSettings::defaultDownloadDirectory());

    // Showing it again neither repeats the splash nor extends the caption. The splash and its
    // timer start inside the show event, so what is checked right after show() is final.
    window.hide();
    window.show();
    // Delivers what show() posted before the checks run.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.findChild<TFEntrada*>(), nullptr);
    EXPECT_EQ(window.windowTitle(), full);
}

TEST_F(WindowsTest, MenuEntriesKeepTheirCaptionsAndWaitForTheirCommands) {
    // Top-level menus in menu-bar order, each with its entries in menu order; the captions carry
    // their mnemonic ampersands, and the Ploten entry has none.
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"&Arquivo",
         {"Exportar para Ploten", "Exportar para &Rinex 2 (Completo)",
          "Exportar para &Rinex 2 (Dados brutos)", "Exportar para Rinex &3 (Completo)",
          "Exportar para Rinex 3 (Dados &brutos)", "Exportar para &GIS...",
          "Relatório de &qualidade...", "Sai&r"}},
        {"&Comunicação",
         {"&Descarregar arquivos", "Configurar &parâmetros", "Configuração da s&erial"}},
        {"A&juda", {"&Sobre", "Atualizar Firmware"}},
    };
    TFMain window(0ms);
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(menus[m]->text(), expected[m].first);
        // Every item, separators included: the menus hold exactly these entries.
        QStringList entries;
        for (const QAction* action : menus[m]->menu()->actions()) {
            entries << action->text();
            // Only Sair starts enabled; the other entries are disabled while no command is bound,
            // and the Parameters entry is enabled once one is bound below.
            EXPECT_EQ(action->isEnabled(), action->text() == "Sai&r")
                << action->text().toStdString();
        }
        EXPECT_EQ(entries, expected[m].second);
    }

    int runs = 0;
    // Binding a command enables its entry, and triggering the entry runs the callback once, before
    // trigger() returns.
    window.setCommand(TFMain::Entry::Parameters, [&runs] { ++runs; });
    QAction* parameters = menuEntry(window, "&Comunicação", "Configurar &parâmetros");
    ASSERT_NE(parameters, nullptr);
    EXPECT_TRUE(parameters->isEnabled());
    parameters->trigger();
    EXPECT_EQ(runs, 1);
}

TEST_F(WindowsTest, FailingCommandIsShownInAnErrorDialog) {
    TFMain window(0ms);
    window.setCommand(TFMain::Entry::Download,
                      [] { throw std::runtime_error("Biblioteca rinex não encontrada"); });
    QString shown;
    // The window catches the thrown exception and shows its message in a critical box; accepting
    // it from the poll lets trigger() return, so `shown` is set by the final check.
    whenModalShows<QMessageBox>([&shown](QMessageBox* box) {
        shown = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->accept();
    });
    menuEntry(window, "&Comunicação", "&Descarregar arquivos")->trigger();
    EXPECT_EQ(shown, "Biblioteca rinex não encontrada");
}

TEST_F(WindowsTest, SairClosesTheMainWindow) {
    TFMain window(0ms);
    window.show();
    menuEntry(window, "&Arquivo", "Sai&r")->trigger();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowsTest, ExportAsksForAnExistingLogFile) {
    // The log is written in the scratch folder before the dialog opens, so selecting it picks an
    // existing file.
    const QString log = QString::fromStdString((zev::test::scratchDir() / "CAMPO01.ZEV").string());
    zev::test::writeText(log.toStdString(), "log");
    TFMain window(0ms);
    QStringList exported;
    window.setExport(TFMain::Entry::ExportRinexRaw, [&](const QString& path) { exported << path; });
    QAction* entry = menuEntry(window, "&Arquivo", "Exportar para &Rinex 2 (Dados brutos)");

    // The dialog's title and its single .ZEV filter are checked before the log is selected and
    // accepted; the export callback then receives that full path.
    whenModalShows<QFileDialog>([&log](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Arquivo a exportar para Rinex 2");
        EXPECT_EQ(dialog->nameFilters(), QStringList{"Arquivos Norvath (*.ZEV)"});
        dialog->selectFile(log);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides its override
    });
    entry->trigger();
    EXPECT_EQ(exported, QStringList{log});

    // Rejecting the dialog must not call the export callback, so the list keeps its one path.
    whenModalShows<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    entry->trigger();
    EXPECT_EQ(exported.size(), 1) << "cancelling exports nothing";
}

TEST_F(WindowsTest, EachExportAsksWithItsOwnTitle) {
    // Each export entry's caption with the title of its file dialog; the complete and raw variants
    // of one RINEX version share a title.
    const std::tuple<TFMain::Entry, QString, QString> cases[] = {
        {TFMain::Entry::ExportPloten, "Exportar para Ploten", "Arquivo a exportar para Ploten"},
        {TFMain::Entry::ExportRinexFull, "Exportar para &Rinex 2 (Completo)",
         "Arquivo a exportar para Rinex 2"},
        {TFMain::Entry::ExportRinexRaw, "Exportar para &Rinex 2 (Dados brutos)",
         "Arquivo a exportar para Rinex 2"},
        {TFMain::Entry::ExportRinex3Full, "Exportar para Rinex &3 (Completo)",
         "Arquivo a exportar para Rinex 3"},
        {TFMain::Entry::ExportRinex3Raw, "Exportar para Rinex 3 (Dados &brutos)",
         "Arquivo a exportar para Rinex 3"},
        {TFMain::Entry::QualityReport, "Relatório de &qualidade...",
         "Arquivo para o relatório de qualidade"},
    };
    TFMain window(0ms);
    for (const auto& [entry, caption, title] : cases) {
        // Every dialog below is rejected, so any call of this export callback fails the test.
        window.setExport(entry, [](const QString&) { ADD_FAILURE() << "cancelled, not exported"; });
        QString shown;
        whenModalShows<QFileDialog>([&shown](QFileDialog* dialog) {
            shown = dialog->windowTitle();
            dialog->reject();
        });
        menuEntry(window, "&Arquivo", caption)->trigger();
        EXPECT_EQ(shown, title) << caption.toStdString();
    }
}

// The pictures are resources of a static library: a program that does not pull them in
// shows an empty splash and about box without any error.
TEST_F(WindowsTest, PicturesAreDrawn) {
    // Each picture is rendered at 64 by 40 and scale 1.0 and scanned row by row until a pixel with
    // non-zero alpha turns up; a fully transparent image means nothing was drawn.
    for (const QString& picture : {kSplashPicture, kAboutPicture}) {
        const QImage image = renderPicture(picture, QSize(64, 40), 1.0).toImage();
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x) {
                drawn = qAlpha(image.pixel(x, y)) != 0;
            }
        }
        EXPECT_TRUE(drawn) << picture.toStdString();
    }
}

TEST_F(WindowsTest, AboutBoxShowsNameAndVersion) {
    TFSobre about;
    EXPECT_EQ(about.windowTitle(), "Sobre o utilitário Norvath");
    about.show();
    // Each label must carry exactly this text; findByText already records a failure when none
    // does, so the message only names the text.
    for (const char* text : {"Utilitário Norvath", "ZEV", "Versão 1.61.0.5"}) {
        EXPECT_NE(findByText<QLabel>(&about, text), nullptr) << text;
    }
    // Clicking Voltar must hide the box.
    findByText<QAbstractButton>(&about, "Voltar")->click();
    EXPECT_FALSE(about.isVisible());
}

// m_dialog is built with the fixture, before SetUp clears the store, so these tests rely on the
// dialog reading the store each time it is shown rather than when it is built.
class SerialDialogTest : public WindowsTest {
  protected:
    QAbstractButton* button(const QString& text) {
        return findByText<QAbstractButton>(&m_dialog, text);
    }
    // The device field is the dialog's only combo box.
    QComboBox* device() { return m_dialog.findChild<QComboBox*>(); }
    // The caption of the first checked port button, or an empty string when none is checked.
    QString checkedPort() {
        for (QRadioButton* port : m_dialog.findChildren<QRadioButton*>()) {
            if (port->isChecked()) {
                return port->text();
            }
        }
        return {};
    }

    TFSerial m_dialog;
};

TEST_F(SerialDialogTest, ShowsTheStoredPort) {
    EXPECT_EQ(m_dialog.windowTitle(), "Configuração da porta");
    ASSERT_NE(m_dialog.findChild<QGroupBox*>(), nullptr);
    EXPECT_EQ(m_dialog.findChild<QGroupBox*>()->title(), "Porta serial");

    // Stored values are zero-based indices into COM1 to COM4: "3" shows COM4 and "1" COM2. A
    // missing or non-numeric value checks COM1, while "4" or "-1" checks nothing. The cases share
    // one dialog and the missing one comes first, while the store is still empty; "-1" after "abc"
    // shows that each show clears the previous choice.
    const std::pair<const char*, QString> cases[] = {
        {nullptr, "COM1"}, {"3", "COM4"}, {"1", "COM2"}, {"4", ""}, {"abc", "COM1"}, {"-1", ""}};
    for (const auto& [stored, shown] : cases) {
        if (stored) {
            writeRaw("Porta Serial", stored);
        }
        m_dialog.show();
        EXPECT_EQ(checkedPort(), shown) << (stored ? stored : "missing");
        m_dialog.hide();
    }
}

TEST_F(SerialDialogTest, ConfirmaStoresPortAndDevice) {
    // A stored device fills the combo's text when the dialog is shown.
    writeRaw("Dispositivo", "/dev/ttyACM0");
    m_dialog.show();
    EXPECT_EQ(device()->currentText(), "/dev/ttyACM0");
    // COM3 is stored as index "2".
    button("COM3")->click();
    // The spaces around the typed device are dropped before it is stored.
    device()->setEditText(" /dev/pts/7 ");
    button("Confirma")->click();
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_EQ(rawValue("Porta Serial").toString(), "2");
    EXPECT_EQ(rawValue("Dispositivo").toString(), "/dev/pts/7");

    // Clearing the device goes back to the port choice.
    m_dialog.show();
    // An empty device is stored as an empty string, so the key exists but is blank.
    device()->setEditText("");
    button("Confirma")->click();
    EXPECT_EQ(rawValue("Dispositivo").toString(), "");
}

// Cancela leaves both keys as they were: the seeded port stays "1" and the device key is never
// created, though a port and a device were chosen.
TEST_F(SerialDialogTest, CancelaStoresNothing) {
    writeRaw("Porta Serial", "1");
    m_dialog.show();
    button("COM4")->click();
    device()->setEditText("/dev/ttyUSB3");
    button("Cancela")->click();
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
    EXPECT_EQ(rawValue("Porta Serial").toString(), "1");
    EXPECT_FALSE(rawValue("Dispositivo").isValid());
}

// "9" is past COM4, so no button is checked; confirming with no choice writes nothing over it.
TEST_F(SerialDialogTest, ConfirmaWithoutChoiceKeepsAnOutOfRangePort) {
    writeRaw("Porta Serial", "9");
    m_dialog.show();
    button("Confirma")->click();
    EXPECT_EQ(rawValue("Porta Serial").toString(), "9");
}

TEST_F(WindowsTest, DirectoryChooserSelectsThePresetDirectory) {
    const auto scratch = zev::test::scratchDir();
    // A two-level folder is created in scratch so that both it and its parent exist.
    std::filesystem::create_directories(scratch / "descarga" / "campo");
    const QString existing = QString::fromStdString((scratch / "descarga" / "campo").string());
    const QString parent = QString::fromStdString((scratch / "descarga").string());

    TFDiretorio chooser;
    EXPECT_EQ(chooser.windowTitle(), "Diretório para descarga dos dados");
    const auto* drives = chooser.findChild<QComboBox*>();
    ASSERT_NE(drives, nullptr);
    // findData looks the root up by item data, and it must be the first item.
    EXPECT_EQ(drives->findData(QStringLiteral("/")), 0) << "the file system root comes first";

    // An existing folder is selected as given and read back with native separators.
    chooser.setDirectory(existing);
    EXPECT_EQ(chooser.directory(), QDir::toNativeSeparators(existing));
    // Two missing levels fall back to the nearest existing ancestor, here the parent.
    chooser.setDirectory(parent + QStringLiteral("/inexistente/mais"));
    EXPECT_EQ(chooser.directory(), QDir::toNativeSeparators(parent));
    chooser.setDirectory(QStringLiteral("/"));
    EXPECT_EQ(chooser.directory(), QDir::toNativeSeparators(QStringLiteral("/")));

    // Each button closes the dialog with its own result; the dialog is shown again before the
    // second click.
    chooser.show();
    findByText<QAbstractButton>(&chooser, "Confirma")->click();
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    chooser.show();
    findByText<QAbstractButton>(&chooser, "Cancela")->click();
    EXPECT_EQ(chooser.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace zev::util
