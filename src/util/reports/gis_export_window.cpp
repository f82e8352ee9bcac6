/*
 * Builds the GIS export dialog in code and turns its fields into a GisExportRequest for
 * exporter::exportLogs. Each change of format, coordinate system, EPSG field or checkbox is saved
 * to UtilSettings at once, and the saved choices are put back on construction and on each show;
 * m_showingChoices stops those programmatic changes from being saved back half-applied. The format
 * decides the coordinate system: KML and GPX pin it to WGS 84 without losing the stored one.
 * Exporting validates the fields, asks before replacing the target, runs the export on a worker
 * thread and reports counts, unreadable logs and problems.
 */
#include "util/reports/gis_export_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <utility>

#include "util/shell/settings.h"

namespace zev::util {

namespace {

// One selectable output format; its index in kFormats is also its row in the format box, so the
// box and this table must keep the same order.
struct Format {
    const char* name;  // as the export takes it
    const char* caption;
    const char* suffix;
    bool lonLatOnly = false;  // holds WGS 84 longitude and latitude by definition
};
constexpr Format kFormats[] = {
    {"GPKG", "GeoPackage", "gpkg"},
    {"GeoJSON", "GeoJSON", "geojson"},
    {"KML", "KML", "kml", true},
    {"GPX", "GPX", "gpx", true},
    {"ESRI Shapefile", "Shapefile", "shp"},
    {"DXF", "DXF", "dxf"},
};

const QString kEpsgPrefix = QStringLiteral("EPSG:");
const QString kWgs84 = QStringLiteral("EPSG:4326");
constexpr int kFirstUtmZone = 18;  // SIRGAS 2000 / UTM 18S is EPSG:31978, 25S is EPSG:31985
constexpr int kLastUtmZone = 25;
constexpr int kFirstUtmCode = 31978;
// The entry whose code is typed in the field.
const QString kOtherCrs;
// Problems listed in the result; the rest are counted.
constexpr int kListedProblems = 15;

// Goes through UTF-16 so that non-ASCII paths survive on every platform.
std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// `nothingRead`: no log could be read, and nothing was written.
QString resultText(const exporter::ExportReport& report, const QString& target, bool nothingRead) {
    const exporter::WrittenCounts& written = report.written;
    QString text;
    // Only counts come from WrittenCounts; the track count is added only when a track was written.
    if (nothingRead) {
        text = QStringLiteral("Nada foi exportado para %1.").arg(QDir::toNativeSeparators(target));
    } else {
        text = QStringLiteral("Exportado para %1:\n%2 pontos, %3 linhas, %4 áreas")
                   .arg(QDir::toNativeSeparators(target))
                   .arg(written.points)
                   .arg(written.lines)
                   .arg(written.areas);
        if (written.trackPoints > 0) {
            text += QStringLiteral(", %1 posições da trajetória").arg(written.trackPoints);
        }
        text += QLatin1Char('.');
    }
    // Singular and plural are separate sentences, e.g. failedLogs 3 gives "3 arquivos não puderam
    // ser lidos."
    if (report.failedLogs > 0) {
        text += report.failedLogs == 1
                    ? QStringLiteral("\n1 arquivo não pôde ser lido.")
                    : QStringLiteral("\n%1 arquivos não puderam ser lidos.").arg(report.failedLogs);
    }
    if (!report.problems.empty()) {
        text += QStringLiteral("\n\nProblemas:");
        // With 20 problems, 15 are listed and the text ends "... e mais 5."
        const std::size_t listed = std::min<std::size_t>(report.problems.size(), kListedProblems);
        for (std::size_t i = 0; i < listed; ++i) {
            text += QStringLiteral("\n") + QString::fromStdString(report.problems[i]);
        }
        if (listed < report.problems.size()) {
            text += QStringLiteral("\n... e mais %1.").arg(report.problems.size() - listed);
        }
    }
    return text;
}

}  // namespace

TFExportGis::TFExportGis(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Exportar para GIS"));
    build();
}

// Widgets get object names so that they can be found by name; the list keeps the paths, the combo
// boxes keep the export's format name and the EPSG code as item data.
void TFExportGis::build() {
    m_logs = new QListWidget;
    m_logs->setObjectName(QStringLiteral("logs"));
    m_logs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* add = new QPushButton(QStringLiteral("Adicionar..."));
    auto* remove = new QPushButton(QStringLiteral("Remover"));
    auto* logButtons = new QVBoxLayout;
    logButtons->addWidget(add);
    logButtons->addWidget(remove);
    logButtons->addStretch();
    auto* logsRow = new QHBoxLayout;
    logsRow->addWidget(m_logs);
    logsRow->addLayout(logButtons);

    m_target = new QLineEdit;
    m_target->setObjectName(QStringLiteral("target"));
    auto* targetButton = new QToolButton;
    targetButton->setText(QStringLiteral("..."));
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(m_target);
    targetRow->addWidget(targetButton);

    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("format"));
    for (const Format& format : kFormats) {
        m_format->addItem(QString::fromLatin1(format.caption), QString::fromLatin1(format.name));
    }
    m_crs = new QComboBox;
    m_crs->setObjectName(QStringLiteral("crs"));
    m_crs->addItem(QStringLiteral("WGS 84 geográfico (EPSG:4326)"), kWgs84);
    m_crs->addItem(QStringLiteral("SIRGAS 2000 geográfico (EPSG:4674)"),
                   QStringLiteral("EPSG:4674"));
    // Codes follow the zone in order: zone 23 gives 31978 + 23 - 18 = 31983, shown as "SIRGAS 2000
    // / UTM zona 23S (EPSG:31983)".
    for (int zone = kFirstUtmZone; zone <= kLastUtmZone; ++zone) {
        const QString code = kEpsgPrefix + QString::number(kFirstUtmCode + zone - kFirstUtmZone);
        m_crs->addItem(QStringLiteral("SIRGAS 2000 / UTM zona %1S (%2)").arg(zone).arg(code), code);
    }
    m_crs->addItem(QStringLiteral("Outro código EPSG"), kOtherCrs);
    m_epsg = new QLineEdit;
    m_epsg->setObjectName(QStringLiteral("epsg"));
    m_epsg->setPlaceholderText(QStringLiteral("por exemplo 31983"));

    m_track = new QCheckBox(QStringLiteral("Incluir a trajetória (uma posição por época)"));
    m_ground = new QCheckBox(QStringLiteral("Alturas no terreno (descontar a altura da antena)"));
    m_track->setObjectName(QStringLiteral("track"));
    m_ground->setObjectName(QStringLiteral("ground"));

    auto* buttons = new QDialogButtonBox;
    auto* exportButton =
        buttons->addButton(QStringLiteral("Exportar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Arquivos (.ZEV ou projetos .GPS):"), logsRow);
    form->addRow(QStringLiteral("Arquivo de saída:"), targetRow);
    form->addRow(QStringLiteral("Formato:"), m_format);
    form->addRow(QStringLiteral("Sistema de coordenadas:"), m_crs);
    form->addRow(QStringLiteral("Código EPSG:"), m_epsg);
    form->addRow(m_track);
    form->addRow(m_ground);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(add, &QPushButton::clicked, this, &TFExportGis::chooseLogs);
    connect(remove, &QPushButton::clicked, this, &TFExportGis::removeSelectedLogs);
    connect(targetButton, &QToolButton::clicked, this, &TFExportGis::chooseTarget);
    connect(exportButton, &QPushButton::clicked, this, &TFExportGis::exportFiles);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connections on the same signal run in connection order, so on a format change the coordinate
    // system is shown first, then the target's suffix changes, and only then are the choices
    // saved.
    connect(m_crs, &QComboBox::currentIndexChanged, this, &TFExportGis::updateEpsgField);
    connect(m_format, &QComboBox::currentIndexChanged, this, &TFExportGis::showCrsOfFormat);
    // A target of another format takes the new format's extension.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] {
        if (const QString target = m_target->text(); !target.isEmpty()) {
            const QFileInfo file(target);
            // Only the last suffix is replaced: "C:/a/out.v2.gpkg" becomes "C:/a/out.v2.kml" when
            // KML is chosen.
            m_target->setText(file.dir().filePath(file.completeBaseName() + QLatin1Char('.') +
                                                  kFormats[m_format->currentIndex()].suffix));
        }
    });
    for (QComboBox* box : {m_format, m_crs}) {
        connect(box, &QComboBox::currentIndexChanged, this, &TFExportGis::rememberChoices);
    }
    connect(m_epsg, &QLineEdit::textChanged, this, &TFExportGis::rememberChoices);
    for (QCheckBox* box : {m_track, m_ground}) {
        connect(box, &QCheckBox::toggled, this, &TFExportGis::rememberChoices);
    }
    // Runs after the connections, so the stored format also sets the coordinate system and the
    // EPSG field.
    showStoredChoices();
}

// Reads the settings again on each show, so a choice saved by another instance of the window is
// shown.
void TFExportGis::showEvent(QShowEvent* event) {
    showStoredChoices();
    QDialog::showEvent(event);
}

void TFExportGis::showStoredChoices() {
    const UtilSettings settings;
    // Setting the boxes fires their change signals; the flag keeps rememberChoices from saving a
    // state that is only half restored.
    m_showingChoices = true;
    // An unknown or missing stored format falls back to the first one, GeoPackage.
    m_format->setCurrentIndex(std::max(0, m_format->findData(settings.gisFormat())));
    showCrsOfFormat();
    m_track->setChecked(settings.gisTrack());
    m_ground->setChecked(settings.gisGround());
    m_showingChoices = false;
}

bool TFExportGis::lonLatOnly() const {
    return kFormats[m_format->currentIndex()].lonLatOnly;
}

// KML and GPX take WGS 84 alone: the choice is shown fixed, and the remembered one comes back
// with the next format that can take it.
void TFExportGis::showCrsOfFormat() {
    // Keeps the caller's flag: from showStoredChoices it stays set, from a format change it goes
    // back to unset after the pinned or stored choice is shown.
    const bool showing = std::exchange(m_showingChoices, true);
    showCrs(lonLatOnly() ? kWgs84 : UtilSettings().gisCrs());
    m_showingChoices = showing;
    // Disabled rather than changed in the settings: rememberChoices skips the coordinate system
    // for these formats, so the stored one returns with the next format that can hold it.
    m_crs->setEnabled(!lonLatOnly());
    updateEpsgField();
}

void TFExportGis::updateEpsgField() {
    m_epsg->setEnabled(!lonLatOnly() && m_crs->currentData().toString() == kOtherCrs);
}

// An empty stored choice selects the first entry; a code not in the list selects the free entry
// and puts the digits in the field, e.g. "EPSG:2193" shows "2193".
void TFExportGis::showCrs(const QString& crs) {
    if (crs.isEmpty()) {
        m_crs->setCurrentIndex(0);
    } else if (const int listed = m_crs->findData(crs); listed >= 0) {
        m_crs->setCurrentIndex(listed);
    } else {
        m_crs->setCurrentIndex(m_crs->findData(kOtherCrs));
        m_epsg->setText(crs.mid(kEpsgPrefix.size()));
    }
}

// Format and checkboxes are always saved, the coordinate system only when the format can take
// another than WGS 84.
void TFExportGis::rememberChoices() const {
    if (m_showingChoices) {
        return;
    }
    UtilSettings settings;
    settings.setGisFormat(m_format->currentData().toString());
    settings.setGisTrack(m_track->isChecked());
    settings.setGisGround(m_ground->isChecked());
    if (lonLatOnly()) {
        return;
    }
    const QString listed = m_crs->currentData().toString();
    const QString typed = m_epsg->text().trimmed();
    // A typed "31983" is saved as "EPSG:31983", a typed "epsg:31983" as typed; the saved text is
    // not checked here.
    settings.setGisCrs(listed != kOtherCrs                                  ? listed
                       : typed.startsWith(kEpsgPrefix, Qt::CaseInsensitive) ? typed
                                                                            : kEpsgPrefix + typed);
}

// The field is only read for the free entry; 4 to 6 digits, with or without the prefix, are
// accepted.
QString TFExportGis::chosenCrs() const {
    if (const QString listed = m_crs->currentData().toString(); listed != kOtherCrs) {
        return listed;
    }
    const QString code = m_epsg->text().trimmed();
    if (code.isEmpty()) {
        throw GisFieldError("Digite o código EPSG do sistema de coordenadas.");
    }
    // The number alone, or as PROJ writes it.
    static const QRegularExpression kCode(QStringLiteral("^(?:EPSG:)?([0-9]{4,6})$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kCode.match(code);
    if (!match.hasMatch()) {
        throw GisFieldError(QStringLiteral("Código EPSG inválido: \"%1\". Digite só o número do "
                                           "código, por exemplo 31983.")
                                .arg(code)
                                .toStdString());
    }
    // The prefix is rebuilt in upper case, so "epsg:31983" becomes "EPSG:31983".
    return kEpsgPrefix + match.captured(1);
}

// Fields are checked in order: logs, target, coordinate system, so the first missing one is the
// one the user is told about.
GisExportRequest TFExportGis::request() const {
    GisExportRequest request;
    for (int row = 0; row < m_logs->count(); ++row) {
        // The path as the file dialog gave it, not the native form the list shows.
        request.logs.push_back(toPath(m_logs->item(row)->data(Qt::UserRole).toString()));
    }
    if (request.logs.empty()) {
        throw GisFieldError("Adicione ao menos um arquivo a exportar.");
    }
    const QString target = m_target->text().trimmed();
    if (target.isEmpty()) {
        throw GisFieldError("Escolha o arquivo de saída.");
    }
    request.target = toPath(target);
    request.options.format = m_format->currentData().toString().toStdString();
    request.options.crs = chosenCrs().toStdString();
    request.options.track = m_track->isChecked();
    request.options.ground = m_ground->isChecked();
    return request;
}

// A file already listed is not added again: its features would be written twice.
void TFExportGis::addLogs(const QStringList& paths) {
    for (const QString& path : paths) {
        // The list shows native separators, so the search compares in that form.
        if (!m_logs->findItems(QDir::toNativeSeparators(path), Qt::MatchExactly).isEmpty()) {
            continue;
        }
        auto* item = new QListWidgetItem(QDir::toNativeSeparators(path), m_logs);
        item->setData(Qt::UserRole, path);
    }
}

void TFExportGis::chooseLogs() {
    addLogs(QFileDialog::getOpenFileNames(
        this, QStringLiteral("Arquivos a exportar para GIS"), QString(),
        QStringLiteral("Arquivos Norvath e projetos (*.ZEV *.GPS);;Arquivos Norvath (*.ZEV);;"
                       "Projetos (*.GPS)")));
}

void TFExportGis::removeSelectedLogs() {
    // Deleting an item removes it from the list.
    qDeleteAll(m_logs->selectedItems());
}

void TFExportGis::chooseTarget() {
    const Format& format = kFormats[m_format->currentIndex()];
    QFileDialog dialog(this, QStringLiteral("Arquivo de saída"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The export asks before it replaces a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(format.caption, format.suffix));
    // A name typed without an extension gets the format's suffix.
    dialog.setDefaultSuffix(QString::fromLatin1(format.suffix));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        m_target->setText(dialog.selectedFiles().constFirst());
    }
}

// Field errors become a warning and nothing runs; a thrown export error becomes a critical
// message; the window stays open in each case.
void TFExportGis::exportFiles() {
    GisExportRequest request;
    try {
        request = this->request();
    } catch (const GisFieldError& error) {
        showMessage(QMessageBox::Warning, QString::fromUtf8(error.what()));
        return;
    }
    const QString target = QString::fromStdU16String(request.target.u16string());
    std::error_code ignored;
    if (std::filesystem::exists(request.target, ignored)) {
        if (!ask(QStringLiteral("Arquivo: %1 já existe.\r\nDeseja substituí-lo?")
                     .arg(QDir::toNativeSeparators(target)))) {
            return;
        }
        // Set only after the user agreed, so the export may replace the existing file.
        request.options.overwrite = true;
    }
    try {
        const exporter::ExportReport report = runExport(request);
        // Counts as nothing exported only when every log failed: with 2 logs, 2 failures give a
        // warning, 1 failure an information message.
        const bool nothingRead = report.failedLogs == request.logs.size();
        showMessage(nothingRead ? QMessageBox::Warning : QMessageBox::Information,
                    resultText(report, target, nothingRead));
    } catch (const std::exception& error) {
        showMessage(QMessageBox::Critical,
                    QStringLiteral("Não foi possível exportar para %1:\n%2")
                        .arg(QDir::toNativeSeparators(target), QString::fromUtf8(error.what())));
    }
}

// The export runs on a worker thread so that the window keeps drawing; its progress comes back
// as queued calls into this thread.
exporter::ExportReport TFExportGis::runExport(const GisExportRequest& request) {
    // An empty cancel text shows no cancel button, so the export cannot be stopped from here.
    QProgressDialog progress(QStringLiteral("Exportando para GIS..."), QString(), 0, 100, this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    // Shows the dialog at once instead of after the default delay.
    progress.setMinimumDuration(0);
    progress.setValue(0);

    exporter::ExportReport report;
    std::exception_ptr failure;
    // The lambda writes report and failure by reference; they are read only after the thread has
    // finished and been waited for.
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            report = exporter::exportLogs(
                request.logs, request.target, request.options, [&progress](int percent) {
                    // The callback runs on the worker thread; the queued call moves the update to
                    // the dialog's thread.
                    QMetaObject::invokeMethod(
                        &progress, [&progress, percent] { progress.setValue(percent); },
                        Qt::QueuedConnection);
                });
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // The local loop lets the queued progress updates and repaints run while this call waits for
    // the thread.
    QEventLoop waiting;
    connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    worker->start();
    waiting.exec();
    // The finished signal can come before the thread has fully stopped; deleting a QThread that
    // still runs is not allowed.
    worker->wait();
    // An exception on the worker is carried back here, so exportFiles catches it like any other
    // export error.
    if (failure) {
        std::rethrow_exception(failure);
    }
    return report;
}

// Yes means go on; No or closing the box gives false.
bool TFExportGis::ask(const QString& question) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), question,
                    QMessageBox::Yes | QMessageBox::No, this);
    return box.exec() == QMessageBox::Yes;
}

void TFExportGis::showMessage(QMessageBox::Icon icon, const QString& message) {
    QMessageBox box(icon, windowTitle(), message, QMessageBox::Ok, this);
    box.exec();
}

}  // namespace zev::util
