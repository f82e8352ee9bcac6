/*
 * Builds the main window's menu and routes each menu action to a command that the program attaches
 * later. The constructor maps every Entry to its QAction and disables all of them. setCommand
 * stores a command and enables its action, and setExport wraps a file-taking exporter in a command
 * that first asks for the file through chooseLogFile. A triggered action goes through run, which
 * looks up the command and turns a thrown std::exception into an error box. The first showEvent
 * opens the splash and starts a single-shot timer; its timeout closes the splash, adds the version
 * to the caption and applies the first-start settings.
 */
#include "util/shell/main_window.h"

#include "ui_main_window.h"
#include "util/shell/settings.h"
#include "util/shell/splash.h"
#include "util/shell/version.h"

#include <QFileDialog>
#include <QMessageBox>
#include <exception>

namespace zev::util {

namespace {

// The caption and the name filters of the file dialog that an export entry opens.
struct FileQuestion {
    QString title;
    QStringList filters;
};

// ExportRinexFull, ExportRinexRaw and any entry without a case of its own fall to the default
// Rinex 2 caption.
FileQuestion fileQuestion(TFMain::Entry entry) {
    switch (entry) {
        case TFMain::Entry::ExportPloten:
            return {QStringLiteral("Arquivo a exportar para Ploten"), {kLogFileFilter}};
        case TFMain::Entry::ExportRinex3Full:
        case TFMain::Entry::ExportRinex3Raw:
            return {QStringLiteral("Arquivo a exportar para Rinex 3"), {kLogFileFilter}};
        case TFMain::Entry::QualityReport:
            // The check reads RINEX observation files too (NAME.yyO, the navigation file beside).
            return {QStringLiteral("Arquivo para o relatório de qualidade"),
                    {kLogFileFilter, QStringLiteral("Observações Rinex (*.??O *.??o)")}};
        default:
            return {QStringLiteral("Arquivo a exportar para Rinex 2"), {kLogFileFilter}};
    }
}

}  // namespace

TFMain::TFMain(std::chrono::milliseconds splashTime, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TFMain>()), m_splashTime(splashTime) {
    m_ui->setupUi(this);
    // connectSignals connects every action in this map, and setCommand looks entries up with at(),
    // so an Entry missing here makes setCommand throw std::out_of_range.
    m_entries = {
        {Entry::ExportPloten, m_ui->exportPloten},
        {Entry::ExportRinexFull, m_ui->exportRinexFull},
        {Entry::ExportRinexRaw, m_ui->exportRinexRaw},
        {Entry::ExportRinex3Full, m_ui->exportRinex3Full},
        {Entry::ExportRinex3Raw, m_ui->exportRinex3Raw},
        {Entry::ExportGis, m_ui->exportGis},
        {Entry::QualityReport, m_ui->qualityReport},
        {Entry::Download, m_ui->download},
        {Entry::Parameters, m_ui->parameters},
        {Entry::SerialSettings, m_ui->serialSettings},
        {Entry::About, m_ui->about},
        {Entry::FirmwareUpdate, m_ui->firmwareUpdate},
    };
    for (const auto& [entry, action] : m_entries) {
        // An entry that is never given a command stays disabled.
        action->setEnabled(false);
    }
#if !defined(ZEV_GDAL)
    // Built without GDAL: there is no GIS export to offer.
    m_ui->fileMenu->removeAction(m_ui->exportGis);
#endif
    // Single-shot, so handleSplashDone runs once for each start made in showEvent.
    m_splashTimer.setSingleShot(true);
    connectSignals();
}

TFMain::~TFMain() = default;

void TFMain::connectSignals() {
    connect(m_ui->quit, &QAction::triggered, this, &QWidget::close);
    for (const auto& [entry, action] : m_entries) {
        // The entry is captured by value, so each action runs its own command.
        connect(action, &QAction::triggered, this, [this, entry] { run(entry); });
    }
    connect(&m_splashTimer, &QTimer::timeout, this, &TFMain::handleSplashDone);
}

void TFMain::setCommand(Entry entry, Command command) {
    // A second call for the same entry replaces the earlier command.
    m_commands[entry] = std::move(command);
    m_entries.at(entry)->setEnabled(true);
}

void TFMain::setExport(Entry entry, Export exporter) {
    // The question is worked out once here and kept inside the command, and the exporter is moved
    // into it.
    setCommand(entry, [this, question = fileQuestion(entry), exporter = std::move(exporter)] {
        if (const QString path = chooseLogFile(this, question.title, question.filters);
            !path.isEmpty()) {
            exporter(path);
        }
    });
}

// Errors may not cross Qt's event loop: each command's failure is shown here, once.
void TFMain::run(Entry entry) {
    // An entry with no command does nothing.
    const auto command = m_commands.find(entry);
    if (command == m_commands.end()) {
        return;
    }
    try {
        command->second();
    } catch (const std::exception& error) {
        // Only std::exception and the types derived from it are caught here.
        QApplication::beep();
        QMessageBox::critical(this, QApplication::applicationName(),
                              QString::fromUtf8(error.what()));
    }
}

void TFMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // showEvent runs each time the window is shown; m_started limits the splash to the first time.
    if (m_started) {
        return;
    }
    m_started = true;
    // The window is the splash's parent, so the splash goes when the window goes.
    m_splash = new TFEntrada(this);
    m_splash->showCentred(this);
    // With the default kSplashTime of 2000 ms, for example, the splash stays up for two seconds
    // before handleSplashDone runs.
    m_splashTimer.start(m_splashTime);
}

void TFMain::handleSplashDone() {
    m_splash->close();
    // Deletion is deferred to the event loop, and the pointer is cleared so that nothing later
    // uses it.
    m_splash->deleteLater();
    m_splash = nullptr;
    // The version is appended to the caption the form set; an empty version leaves the caption
    // ending in " - Versão ".
    setWindowTitle(windowTitle() + QStringLiteral(" - Versão ") + programVersion());
    // This runs only after the first splash; applyFirstStart writes its defaults only when the
    // store is empty.
    UtilSettings().applyFirstStart();
}

QString chooseLogFile(QWidget* parent, const QString& title, const QStringList& filters) {
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // The default suffix is added only to a typed name that has no suffix.
    dialog.setDefaultSuffix(QStringLiteral("ZEV"));
    // A cancelled dialog and an accepted one with no selection both give the empty string that
    // callers treat as no file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace zev::util
