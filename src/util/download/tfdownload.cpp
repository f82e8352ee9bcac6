#include "util/download/tfdownload.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>

#include "util/download/erase.h"
#include "util/serial/device_name.h"
#include "util/shell/directory_chooser.h"
#include "util/shell/settings.h"

namespace zev::util {

namespace {

constexpr std::chrono::milliseconds kTickInterval{100};
constexpr std::chrono::milliseconds kEraseSecondThought{1000};

const QString kZeroKb = QStringLiteral("0 Kb");
const QString kEstimateCaption = QStringLiteral("Tempo previsto: ");
const QString kElapsedCaption = QStringLiteral("Tempo gasto: ");
const QString kNoTime = QStringLiteral("00:00");
const QString kFilesCaption = QStringLiteral("Arquivos disponíveis");
const QString kEraseFirstQuestion = QStringLiteral(
    "Esta operação apagará todos os dados da memória em definitivo.\n\r"
    "Deseja retornar sem apagar a memória?");
const QString kEraseSecondQuestion = QStringLiteral("Todos os dados serão perdidos. Continuar?");
// The converter's own result codes, -1 to -4, read best in decimal; the others have the COM
// layout and read in hexadecimal.
constexpr std::int32_t kLowestEntryResult = -4;

// The last good date of a listing survives for the whole run of the program.
FileNamer& programFileNamer() {
    static FileNamer namer;
    return namer;
}

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString kilobytesText(std::uint32_t blocks) {
    return QStringLiteral("%1 Kb").arg(link::kilobytes(blocks));
}

std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

// Stops the link's clock while a conversion runs on this thread, and restarts it on every
// return, so that no later exchange runs without its timeouts.
class StoppedTimer {
  public:
    explicit StoppedTimer(QTimer& timer) : m_timer(timer) { m_timer.stop(); }
    ~StoppedTimer() { m_timer.start(); }
    StoppedTimer(const StoppedTimer&) = delete;
    StoppedTimer& operator=(const StoppedTimer&) = delete;

  private:
    QTimer& m_timer;
};

// How the status line tells a failed conversion of `file`.
QString plotenFailure(const QString& file, std::int32_t result) {
    const QString code =
        result >= kLowestEntryResult
            ? QString::number(result)
            : QStringLiteral("0x") +
                  QString::number(static_cast<std::uint32_t>(result), 16).toUpper();
    return QStringLiteral("Falha na conversão para Ploten de %1 (código %2).").arg(file, code);
}

QString rinexFailure(const QString& file, const TZevToRinex::Outcome& outcome) {
    const QString failure = QStringLiteral("Falha na conversão para Rinex 2 de %1").arg(file);
    if (outcome.errors == TZevToRinex::kMissingOutcome) {
        return failure + '.';
    }
    // The library's first line says why ("Problemas no processamento. ...").
    const QString reason = fromUtf8(outcome.errors)
                               .section(QRegularExpression(QStringLiteral("[\r\n]+")), 0, 0,
                                        QString::SectionSkipEmpty);
    return reason.isEmpty() ? failure + '.' : failure + QStringLiteral(": ") + reason;
}

QLabel* addFigure(QFormLayout* form, const QString& caption) {
    auto* value = new QLabel(kZeroKb);
    form->addRow(caption, value);
    return value;
}

}  // namespace

// While the last running work ends, a window that was left (or whose link failed) hangs up.
class TFDownload::RunningWork {
  public:
    explicit RunningWork(TFDownload& window) : m_window(window) { ++m_window.m_runningWork; }
    ~RunningWork() {
        if (--m_window.m_runningWork == 0 && m_window.m_link.aborted()) {
            m_window.finish();
        }
    }
    RunningWork(const RunningWork&) = delete;
    RunningWork& operator=(const RunningWork&) = delete;

  private:
    TFDownload& m_window;
};

TFDownload::TFDownload(TFDiretorio* chooser, std::unique_ptr<serial::SerialPort> port,
                       QWidget* parent)
    : QDialog(parent),
      m_chooser(chooser),
      m_port(port ? std::move(port) : serial::makeSystemPort()),
      m_link(
          *m_port, [this] { return m_ticks; }, [] { QCoreApplication::processEvents(); },
          static_cast<link::LinkReporter&>(*this)),
      m_namer(programFileNamer()) {
    buildWindow();
    connectSignals();
    m_timer.setInterval(kTickInterval);
}

TFDownload::~TFDownload() {
    m_timer.stop();
    m_link.raiseAbort();
    m_link.hangUp();
}

void TFDownload::buildWindow() {
    setWindowTitle(QStringLiteral("Descarga de arquivos"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    m_filesGroup = new QGroupBox(kFilesCaption);
    auto* filesLayout = new QVBoxLayout(m_filesGroup);
    m_list = new QListWidget;
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    filesLayout->addWidget(m_list);
    auto* texts = new QFormLayout;
    m_project = new QLabel;
    m_operator = new QLabel;
    texts->addRow(QStringLiteral("Projeto:"), m_project);
    texts->addRow(QStringLiteral("Operador:"), m_operator);
    filesLayout->addLayout(texts);
    layout->addWidget(m_filesGroup);

    auto* figures = new QHBoxLayout;
    auto* memory = new QFormLayout;
    m_total = addFigure(memory, QStringLiteral("Total:"));
    m_used = addFigure(memory, QStringLiteral("Usada:"));
    m_available = addFigure(memory, QStringLiteral("Disponível:"));
    auto* statistics = new QFormLayout;
    m_toReceive = addFigure(statistics, QStringLiteral("Total a receber:"));
    m_received = addFigure(statistics, QStringLiteral("Total recebido:"));
    m_retransmitted = addFigure(statistics, QStringLiteral("Total retransmitido:"));
    m_timeCaption = new QLabel(kEstimateCaption);
    m_time = new QLabel(kNoTime);
    statistics->addRow(m_timeCaption, m_time);
    figures->addLayout(memory);
    figures->addLayout(statistics);
    layout->addLayout(figures);

    auto* directoryRow = new QHBoxLayout;
    m_directory = new QLineEdit;
    m_directoryButton = new QToolButton;
    m_directoryButton->setText(QStringLiteral("..."));
    directoryRow->addWidget(m_directory);
    directoryRow->addWidget(m_directoryButton);
    layout->addLayout(directoryRow);

    auto* conversions = new QGroupBox(QStringLiteral("Após descarregar converter para"));
    auto* conversionsLayout = new QHBoxLayout(conversions);
    m_ploten = new QCheckBox(QStringLiteral("Ploten"));
    m_rinexBox = new QCheckBox(QStringLiteral("Rinex 2"));
    conversionsLayout->addWidget(m_ploten);
    conversionsLayout->addWidget(m_rinexBox);
    layout->addWidget(conversions);

    m_progressText = new QLabel;
    m_fileBar = new QProgressBar;
    m_totalBar = new QProgressBar;
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);  // failed conversions are told here
    layout->addWidget(m_progressText);
    layout->addWidget(m_fileBar);
    layout->addWidget(m_totalBar);
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    m_downloadButton = new QPushButton(QStringLiteral("Descarregar Arquivos"));
    m_eraseButton = new QPushButton(QStringLiteral("Apagar Memória"));
    m_exitButton = new QPushButton(QStringLiteral("Sair"));
    for (auto* button : {m_downloadButton, m_eraseButton, m_exitButton}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
}

void TFDownload::connectSignals() {
    connect(&m_timer, &QTimer::timeout, this, &TFDownload::tick);
    connect(m_downloadButton, &QPushButton::clicked, this, &TFDownload::download);
    connect(m_eraseButton, &QPushButton::clicked, this, &TFDownload::eraseMemory);
    connect(m_exitButton, &QPushButton::clicked, this, &TFDownload::exit);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &TFDownload::showSelection);
    connect(m_directory, &QLineEdit::textEdited, this,
            [](const QString& text) { UtilSettings().setDownloadDirectory(text); });
    connect(m_ploten, &QCheckBox::clicked, this,
            [](bool checked) { UtilSettings().setConvertToPloten(checked); });
    connect(m_rinexBox, &QCheckBox::clicked, this,
            [](bool checked) { UtilSettings().setConvertToRinex(checked); });
    connect(m_directoryButton, &QToolButton::clicked, this, [this] {
        if (const QString chosen = chooseDirectory(m_directory->text()); !chosen.isEmpty()) {
            m_directory->setText(chosen);
            UtilSettings().setDownloadDirectory(chosen);
        }
    });
}

void TFDownload::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restored from minimised, the window keeps its connection. A work of an earlier showing
    // that still runs keeps the link until it has hung up: a fresh connection would lower its
    // abort flag.
    if (event->spontaneous() || m_runningWork > 0) {
        return;
    }
    const UtilSettings settings;
    if (const auto name = serial::portNameForIndex(settings.serialPort())) {
        m_portName = *name;
    }
    m_ticks = 0;
    m_link.beginConnection(serial::resolveDeviceName(m_portName, settings.device().toStdString()));
    m_directory->setText(settings.downloadDirectory());
    m_ploten->setChecked(settings.convertToPloten());
    m_rinexBox->setChecked(settings.convertToRinex());

    clearStatistics();
    m_total->setText(kZeroKb);
    m_used->setText(kZeroKb);
    m_available->setText(kZeroKb);
    m_filesGroup->setTitle(kFilesCaption);
    m_status->setText(QStringLiteral("Aguardando conexão..."));
    m_progressText->clear();
    m_list->clear();
    m_files.clear();
    m_fileBar->setValue(0);
    m_totalBar->setValue(0);
    m_project->clear();
    m_operator->clear();
    m_downloadButton->setEnabled(false);
    m_eraseButton->setEnabled(false);
    m_list->setEnabled(false);
    m_listed = false;
    m_timer.start();
    // The listing runs once the window is up, as on its activation.
    QTimer::singleShot(0, this, &TFDownload::list);
}

void TFDownload::list() {
    if (m_listed || m_link.portOpen() || m_link.aborted() || !isVisible()) {
        return;
    }
    m_listed = true;
    const RunningWork running(*this);
    const auto showTable = [this](const Listing& listing) {
        m_list->clear();
        if (m_link.allocation().fileCount == 0) {
            m_list->addItem(fromUtf8(kNoFilesLine));
        } else {
            m_list->setEnabled(true);
        }
        m_filesGroup->setTitle(
            QStringLiteral("%1 (%2)").arg(kFilesCaption).arg(m_link.allocation().fileCount));
        m_total->setText(QStringLiteral("%1 Kb").arg(listing.memory.total));
        m_used->setText(QStringLiteral("%1 Kb").arg(listing.memory.used));
        m_available->setText(QStringLiteral("%1 Kb").arg(listing.memory.available));
    };
    const std::optional<Listing> listing = readListing(m_link, *this, m_namer, showTable);
    if (!listing) {
        return;
    }
    m_files = listing->files;
    for (const ListedFile& file : m_files) {
        m_list->addItem(fromUtf8(listLine(file)));
    }
    if (listing->corruptedCount > 0) {
        showError(corruptedFilesMessage(listing->corruptedCount));
    }
    m_downloadButton->setEnabled(!m_files.empty());
    m_eraseButton->setEnabled(true);
}

void TFDownload::tick() {
    ++m_ticks;
    if (m_link.aborted() && m_runningWork == 0) {
        finish();
    }
}

void TFDownload::leave() {
    m_link.raiseAbort();
    if (m_runningWork == 0) {
        finish();
    } else if (isVisible()) {
        // The work sees the flag at its next primitive and hangs up as it ends.
        QDialog::done(QDialog::Rejected);
    }
}

void TFDownload::finish() {
    m_timer.stop();
    m_link.hangUp();
    if (isVisible()) {
        QDialog::done(QDialog::Rejected);
    }
}

void TFDownload::reject() {
    leave();
}

void TFDownload::exit() {
    leave();
}

void TFDownload::clearStatistics() {
    m_toReceive->setText(kZeroKb);
    m_received->setText(kZeroKb);
    m_retransmitted->setText(kZeroKb);
    m_timeCaption->setText(kEstimateCaption);
    m_time->setText(kNoTime);
}

void TFDownload::showSelection() {
    clearStatistics();
    m_status->setText(fromUtf8(link::kWaitingStatus));
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    const int row = selected.size() == 1 ? m_list->row(selected.front()) : -1;
    if (row >= 0 && static_cast<std::size_t>(row) < m_files.size()) {
        m_project->setText(fromUtf8(m_files[static_cast<std::size_t>(row)].project));
        m_operator->setText(fromUtf8(m_files[static_cast<std::size_t>(row)].operatorName));
    } else {
        m_project->clear();
        m_operator->clear();
    }
}

void TFDownload::setControlsEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_downloadButton, m_eraseButton, m_directoryButton, m_list, m_directory}) {
        control->setEnabled(enabled);
    }
}

void TFDownload::download() {
    if (m_link.aborted()) {
        return;
    }
    const RunningWork running(*this);
    if (!QDir(m_directory->text()).exists() || m_directory->text().isEmpty()) {
        showErrorMessage(fromUtf8(kMissingDirectoryMessage));
        const QString chosen = chooseDirectory(m_directory->text());
        if (chosen.isEmpty()) {
            return;
        }
        m_directory->setText(chosen);
        UtilSettings().setDownloadDirectory(chosen);
    }
    m_timeCaption->setText(kEstimateCaption);
    m_time->setText(QStringLiteral("??:??"));
    setControlsEnabled(false);
    m_conversionFailures.clear();

    std::vector<ListedFile> selected;
    for (int row = 0; row < m_list->count() && static_cast<std::size_t>(row) < m_files.size();
         ++row) {
        if (m_list->item(row)->isSelected()) {
            selected.push_back(m_files[static_cast<std::size_t>(row)]);
        }
    }
    try {
        const DownloadSummary summary =
            downloadFiles(m_link, selected, toPath(m_directory->text()), *this);
        m_timeCaption->setText(kElapsedCaption);
        m_time->setText(fromUtf8(
            durationText(std::chrono::duration_cast<std::chrono::seconds>(summary.elapsed))));
        m_status->setText(
            (QStringList{fromUtf8(kDownloadedStatus)} + m_conversionFailures).join(' '));
        if (!summary.aborted) {
            QApplication::beep();
        }
        for (const DamagedFile& damaged : summary.damaged) {
            showError(damagedFileMessage(damaged));
        }
    } catch (const std::exception& error) {
        // A file or conversion error stops the download here.
        showError(error.what());
        m_status->setText(fromUtf8(link::kWaitingStatus));
    }
    setControlsEnabled(true);
    m_progressText->clear();
    m_fileBar->setValue(0);
    m_totalBar->setValue(0);
}

void TFDownload::eraseMemory() {
    if (m_link.aborted()) {
        return;
    }
    const RunningWork running(*this);
    if (ask(QMessageBox::Question, kEraseFirstQuestion)) {
        return;
    }
    QEventLoop pause;
    QTimer::singleShot(kEraseSecondThought, &pause, &QEventLoop::quit);
    connect(this, &QDialog::finished, &pause, &QEventLoop::quit);
    pause.exec();
    if (m_link.aborted() || !ask(QMessageBox::Warning, kEraseSecondQuestion)) {
        return;
    }
    setControlsEnabled(false);
    clearStatistics();
    m_status->setText(QStringLiteral("Apagando memória..."));
    const std::optional<unsigned> filesLeft = util::eraseMemory(m_link);
    m_totalBar->setValue(0);
    if (!filesLeft) {
        return;  // left, or the link reported the lost receiver: the window closes
    }
    if (*filesLeft > 0) {
        m_status->setText(fromUtf8(link::kWaitingStatus));
        showError(notErasedMessage(*filesLeft));
        setControlsEnabled(true);
        m_downloadButton->setEnabled(!m_files.empty());
        return;
    }
    m_status->setText(fromUtf8(kErasedStatus));
    m_eraseButton->setEnabled(true);
    m_files.clear();
    m_list->clear();
    m_list->addItem(fromUtf8(kNoFilesLine));
    m_directory->setEnabled(true);
    m_directoryButton->setEnabled(true);
    m_used->setText(kZeroKb);
    m_available->setText(m_total->text());
}

bool TFDownload::ask(QMessageBox::Icon icon, const QString& question) {
    QMessageBox box(icon, QApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No, this);
    return box.exec() == QMessageBox::Yes;
}

void TFDownload::showErrorMessage(const QString& message) {
    QApplication::beep();
    QMessageBox::critical(this, QApplication::applicationName(), message);
}

QString TFDownload::chooseDirectory(const QString& start) {
    if (m_chooser == nullptr) {
        return {};
    }
    if (QDir(start).exists()) {
        m_chooser->setDirectory(start);
    }
    return m_chooser->exec() == QDialog::Accepted ? m_chooser->directory() : QString();
}

void TFDownload::showError(std::string_view message) {
    showErrorMessage(fromUtf8(message));
}

void TFDownload::showStatus(std::string_view text) {
    m_status->setText(fromUtf8(text));
    m_status->repaint();
}

void TFDownload::showProgress(int percent) {
    m_totalBar->setValue(percent);
}

bool TFDownload::replaceExisting(const std::filesystem::path& path) {
    return ask(QMessageBox::Warning,
               QStringLiteral("Arquivo: %1 já existe.\r\nDeseja substituí-lo?")
                   .arg(QString::fromStdU16String(path.u16string())));
}

void TFDownload::fileStarted(const ListedFile& file) {
    m_status->setText(QStringLiteral("Lendo: ") + fromUtf8(file.name));
}

void TFDownload::blockRequested(const BlockProgress& progress) {
    m_progressText->setText(fromUtf8(fileProgressText(progress)));
    m_toReceive->setText(kilobytesText(progress.total));
    m_received->setText(kilobytesText(progress.requested));
    m_totalBar->setValue(progress.totalPercent);
    if (progress.fileBlocks > 1) {
        m_fileBar->setValue(progress.filePercent);
    }
    if (progress.remaining) {
        m_time->setText(fromUtf8(durationText(*progress.remaining)));
    }
}

void TFDownload::retransmitted(std::uint32_t count) {
    m_retransmitted->setText(kilobytesText(count));
}

void TFDownload::fileDownloaded(const std::filesystem::path& path) {
    const QString file = QString::fromStdU16String(path.filename().u16string());
    // A window being left starts no conversion.
    if (m_ploten->isChecked() && !m_link.aborted()) {
        if (const std::int32_t result = convertToPloten(path); result < 0) {
            m_conversionFailures.push_back(plotenFailure(file, result));
        }
    }
    if (m_rinexBox->isChecked() && !m_link.aborted()) {
        TZevToRinex::Outcome outcome;
        {
            const StoppedTimer stopped(m_timer);
            m_rinex.aaArqZEV = path.string();
            outcome = m_rinex.Execute();
        }
        if (!outcome.converted()) {
            m_conversionFailures.push_back(rinexFailure(file, outcome));
        }
    }
}

void TFDownload::fileEnded() {
    m_status->setText(fromUtf8(link::kWaitingStatus));
    m_progressText->clear();
    m_fileBar->setValue(0);
}

}  // namespace zev::util
