/*
 * Runs the download window: showing it opens the session on the configured port and queues one
 * listing, and the buttons start a download or an erase. Each listing, download or erase is
 * counted by a RunningWork for its scope. The window is also the link's reporter and the
 * download's observer, so the same labels and bars follow both. The 100 ms timer only increments
 * m_ticks, which is the session's clock. Leaving raises the abort flag, and finish() hangs up
 * either at once or when the last running work ends.
 */
#include "util/download/tfdownload.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QShowEvent>
#include <exception>

#include "ui_tfdownload.h"
#include "util/download/erase.h"
#include "util/serial/device_name.h"
#include "util/shell/directory_chooser.h"
#include "util/shell/settings.h"

namespace zev::util {

namespace {

// The session reads m_ticks as its clock, so every link timeout is counted in these 100 ms steps.
constexpr std::chrono::milliseconds kTickInterval{100};
// The pause between the two erase questions.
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
    // A function-local static built on the first call; every window keeps a reference to it in
    // m_namer, so all windows of the run share it.
    static FileNamer namer;
    return namer;
}

// The explicit size lets the view be converted without a terminating null.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The count is in blocks; link::kilobytes turns it into the figure shown.
QString kilobytesText(std::uint32_t blocks) {
    return QStringLiteral("%1 Kb").arg(link::kilobytes(blocks));
}

// Going through UTF-16 keeps folder names beyond ASCII intact in the std::filesystem path.
std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

// Stops the link's clock while a conversion runs on this thread, and restarts it on every
// return, so that no later exchange runs without its timeouts.
class StoppedTimer {
  public:
    explicit StoppedTimer(QTimer& timer) : m_timer(timer) { m_timer.stop(); }
    // start() without an argument restarts with the interval set in the window's constructor.
    ~StoppedTimer() { m_timer.start(); }
    StoppedTimer(const StoppedTimer&) = delete;
    StoppedTimer& operator=(const StoppedTimer&) = delete;

  private:
    QTimer& m_timer;
};

// How the status line tells a failed conversion of `file`.
QString plotenFailure(const QString& file, std::int32_t result) {
    // A result of -3 prints as "-3"; -5 is below the converter's range and prints as its 32-bit
    // pattern, "0xFFFFFFFB".
    const QString code =
        result >= kLowestEntryResult
            ? QString::number(result)
            : QStringLiteral("0x") +
                  QString::number(static_cast<std::uint32_t>(result), 16).toUpper();
    return QStringLiteral("Falha na conversão para Ploten de %1 (código %2).").arg(file, code);
}

QString rinexFailure(const QString& file, const TZevToRinex::Outcome& outcome) {
    const QString failure = QStringLiteral("Falha na conversão para Rinex 2 de %1").arg(file);
    // No error text came back, so the sentence ends at the file name.
    if (outcome.errors == TZevToRinex::kMissingOutcome) {
        return failure + '.';
    }
    // The library's first line says why ("Problemas no processamento. ...").
    const QString reason = fromUtf8(outcome.errors)
                               .section(QRegularExpression(QStringLiteral("[\r\n]+")), 0, 0,
                                        QString::SectionSkipEmpty);
    // Errors made only of line breaks leave the reason empty and fall back to the bare sentence.
    return reason.isEmpty() ? failure + '.' : failure + QStringLiteral(": ") + reason;
}

}  // namespace

// While the last running work ends, a window that was left (or whose link failed) hangs up.
class TFDownload::RunningWork {
  public:
    explicit RunningWork(TFDownload& window) : m_window(window) { ++m_window.m_runningWork; }
    ~RunningWork() {
        // Only the last work to end hangs up, and only once the flag is raised; otherwise the
        // connection stays open for the next button.
        if (--m_window.m_runningWork == 0 && m_window.m_session.aborted()) {
            m_window.finish();
        }
    }
    RunningWork(const RunningWork&) = delete;
    RunningWork& operator=(const RunningWork&) = delete;

  private:
    TFDownload& m_window;
};

// m_port is declared before m_session, so the session is bound to a port that already exists. The
// clock lambda hands out m_ticks. The second lambda keeps the window responsive while the link
// waits. The window itself receives the link's reports.
TFDownload::TFDownload(TFDiretorio* chooser, std::unique_ptr<serial::SerialPort> port,
                       QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::TFDownload>()),
      m_chooser(chooser),
      m_port(port ? std::move(port) : serial::makeSystemPort()),
      m_session(
          *m_port, [this] { return m_ticks; }, [] { QCoreApplication::processEvents(); },
          static_cast<link::LinkReporter&>(*this)),
      m_namer(programFileNamer()) {
    m_ui->setupUi(this);
    // The fixed font keeps the padded columns of the list lines aligned.
    m_ui->list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connectSignals();
    // The timer only gets its interval here; it starts in showEvent and stops in finish.
    m_timer.setInterval(kTickInterval);
}

// The abort is raised before end() so that a work still inside the link stops at its next
// primitive.
TFDownload::~TFDownload() {
    m_timer.stop();
    m_session.link().raiseAbort();
    m_session.end();
}

void TFDownload::connectSignals() {
    connect(&m_timer, &QTimer::timeout, this, &TFDownload::tick);
    connect(m_ui->downloadButton, &QPushButton::clicked, this, &TFDownload::download);
    connect(m_ui->eraseButton, &QPushButton::clicked, this, &TFDownload::eraseMemory);
    connect(m_ui->exitButton, &QPushButton::clicked, this, &TFDownload::exit);
    connect(m_ui->list, &QListWidget::itemSelectionChanged, this, &TFDownload::showSelection);
    // textEdited fires only on the user's typing, not on setText, so filling the field in
    // showEvent does not write the setting back.
    connect(m_ui->directory, &QLineEdit::textEdited, this,
            [](const QString& text) { UtilSettings().setDownloadDirectory(text); });
    connect(m_ui->ploten, &QCheckBox::clicked, this,
            [](bool checked) { UtilSettings().setConvertToPloten(checked); });
    connect(m_ui->qualityReport, &QCheckBox::clicked, this,
            [](bool checked) { UtilSettings().setOpenQualityReport(checked); });
    connect(m_ui->rinex, &QCheckBox::clicked, this,
            [](bool checked) { UtilSettings().setConvertToRinex(checked); });
    // A cancelled or absent chooser returns empty and keeps the current folder.
    connect(m_ui->directoryButton, &QToolButton::clicked, this, [this] {
        if (const QString chosen = chooseDirectory(m_ui->directory->text()); !chosen.isEmpty()) {
            m_ui->directory->setText(chosen);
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
    // With no name for the stored index, the previous m_portName ("Com1" at first) is used.
    if (const auto name = serial::portNameForIndex(settings.serialPort())) {
        m_portName = *name;
    }
    // The clock restarts from zero for each new connection.
    m_ticks = 0;
    m_session.begin(serial::resolveDeviceName(m_portName, settings.device().toStdString()));
    m_ui->directory->setText(settings.downloadDirectory());
    m_ui->ploten->setChecked(settings.convertToPloten());
    m_ui->rinex->setChecked(settings.convertToRinex());
    m_ui->qualityReport->setChecked(settings.openQualityReport());

    clearStatistics();
    m_ui->total->setText(kZeroKb);
    m_ui->used->setText(kZeroKb);
    m_ui->available->setText(kZeroKb);
    m_ui->filesGroup->setTitle(kFilesCaption);
    m_ui->status->setText(QStringLiteral("Aguardando conexão..."));
    m_ui->progressText->clear();
    m_ui->list->clear();
    m_files.clear();
    m_ui->fileBar->setValue(0);
    m_ui->totalBar->setValue(0);
    m_ui->project->clear();
    m_ui->operatorName->clear();
    // Everything stays disabled until a listing succeeds; clearing m_listed lets the queued list()
    // run once.
    m_ui->downloadButton->setEnabled(false);
    m_ui->eraseButton->setEnabled(false);
    m_ui->list->setEnabled(false);
    m_listed = false;
    m_timer.start();
    // The listing runs once the window is up, as on its activation.
    QTimer::singleShot(0, this, &TFDownload::list);
}

void TFDownload::list() {
    // Skipped when already listed, when a connection already holds the port, when the window was
    // left, or when it was hidden before the queued call ran.
    if (m_listed || m_session.link().portOpen() || m_session.aborted() || !isVisible()) {
        return;
    }
    // Set before the blocking read: events pumped during the read could otherwise start a second
    // listing.
    m_listed = true;
    // Leaving during the listing only closes the window; this object's destructor hangs up once
    // readListing has returned.
    const RunningWork running(*this);
    // Runs as soon as the table arrives, so the memory figures and the file count appear before
    // the first blocks are read.
    const auto showTable = [this](const Listing& listing, unsigned fileCount) {
        m_ui->list->clear();
        if (fileCount == 0) {
            m_ui->list->addItem(fromUtf8(kNoFilesLine));
        } else {
            m_ui->list->setEnabled(true);
        }
        m_ui->filesGroup->setTitle(QStringLiteral("%1 (%2)").arg(kFilesCaption).arg(fileCount));
        m_ui->total->setText(QStringLiteral("%1 Kb").arg(listing.memory.total));
        m_ui->used->setText(QStringLiteral("%1 Kb").arg(listing.memory.used));
        m_ui->available->setText(QStringLiteral("%1 Kb").arg(listing.memory.available));
    };
    const std::optional<Listing> listing = readListing(m_session, m_namer, showTable);
    // The read was aborted; the buttons stay disabled and RunningWork ends the connection.
    if (!listing) {
        return;
    }
    // The list was cleared in showTable, so row i of the list is m_files[i]. With no files, the
    // only row is the "no files" line, and m_files is empty.
    m_files = listing->files;
    for (const ListedFile& file : m_files) {
        m_ui->list->addItem(fromUtf8(listLine(file)));
    }
    if (listing->corruptedCount > 0) {
        showError(corruptedFilesMessage(listing->corruptedCount));
    }
    // Download needs at least one file; erase is offered even for an empty memory.
    m_ui->downloadButton->setEnabled(!m_files.empty());
    m_ui->eraseButton->setEnabled(true);
}

void TFDownload::tick() {
    ++m_ticks;
    // This also ends an abort raised while no work runs, such as a link failure reported between
    // buttons.
    if (m_session.aborted() && m_runningWork == 0) {
        finish();
    }
}

void TFDownload::leave() {
    // Raised first, so that a work running below this call sees it.
    m_session.link().raiseAbort();
    // With no running work the hang-up happens now; otherwise only the window closes, and
    // RunningWork's destructor calls finish().
    if (m_runningWork == 0) {
        finish();
    } else if (isVisible()) {
        // The work sees the flag at its next primitive and hangs up as it ends.
        QDialog::done(QDialog::Rejected);
    }
}

void TFDownload::finish() {
    m_timer.stop();
    m_session.end();
    if (isVisible()) {
        QDialog::done(QDialog::Rejected);
    }
}

// Esc and the close button go through leave() instead of QDialog's plain reject.
void TFDownload::reject() {
    leave();
}

void TFDownload::exit() {
    leave();
}

void TFDownload::clearStatistics() {
    m_ui->toReceive->setText(kZeroKb);
    m_ui->received->setText(kZeroKb);
    m_ui->retransmitted->setText(kZeroKb);
    m_ui->timeCaption->setText(kEstimateCaption);
    m_ui->time->setText(kNoTime);
}

void TFDownload::showSelection() {
    clearStatistics();
    m_ui->status->setText(fromUtf8(link::kWaitingStatus));
    const QList<QListWidgetItem*> selected = m_ui->list->selectedItems();
    // Project and operator are shown only for exactly one selected row; the bounds check also
    // excludes the "no files" line.
    const int row = selected.size() == 1 ? m_ui->list->row(selected.front()) : -1;
    if (row >= 0 && static_cast<std::size_t>(row) < m_files.size()) {
        m_ui->project->setText(fromUtf8(m_files[static_cast<std::size_t>(row)].project));
        m_ui->operatorName->setText(fromUtf8(m_files[static_cast<std::size_t>(row)].operatorName));
    } else {
        m_ui->project->clear();
        m_ui->operatorName->clear();
    }
}

void TFDownload::setControlsEnabled(bool enabled) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_ui->downloadButton, m_ui->eraseButton,
                                         m_ui->directoryButton, m_ui->list, m_ui->directory}) {
        control->setEnabled(enabled);
    }
}

void TFDownload::download() {
    if (m_session.aborted()) {
        return;
    }
    const RunningWork running(*this);
    // QDir of an empty path names the current folder, which exists, so the empty check is needed
    // as well.
    if (!QDir(m_ui->directory->text()).exists() || m_ui->directory->text().isEmpty()) {
        showErrorMessage(fromUtf8(kMissingDirectoryMessage));
        const QString chosen = chooseDirectory(m_ui->directory->text());
        // A cancelled chooser ends the download before anything is disabled or sent.
        if (chosen.isEmpty()) {
            return;
        }
        m_ui->directory->setText(chosen);
        UtilSettings().setDownloadDirectory(chosen);
    }
    m_ui->timeCaption->setText(kEstimateCaption);
    m_ui->time->setText(QStringLiteral("??:??"));
    setControlsEnabled(false);
    // Filled by fileDownloaded for this download only.
    m_conversionFailures.clear();

    std::vector<ListedFile> selected;
    // Files are taken in list order, and only for rows that have a listed file.
    for (int row = 0; row < m_ui->list->count() && static_cast<std::size_t>(row) < m_files.size();
         ++row) {
        if (m_ui->list->item(row)->isSelected()) {
            selected.push_back(m_files[static_cast<std::size_t>(row)]);
        }
    }
    try {
        // downloadFiles calls back into this window: replaceExisting, fileStarted, blockRequested,
        // retransmitted, fileDownloaded and fileEnded.
        const DownloadSummary summary =
            downloadFiles(m_session, selected, toPath(m_ui->directory->text()), *this);
        m_ui->timeCaption->setText(kElapsedCaption);
        m_ui->time->setText(fromUtf8(
            durationText(std::chrono::duration_cast<std::chrono::seconds>(summary.elapsed))));
        // For example, the downloaded status followed by each failed conversion, all joined by
        // spaces.
        m_ui->status->setText(
            (QStringList{fromUtf8(kDownloadedStatus)} + m_conversionFailures).join(' '));
        if (!summary.aborted) {
            // No beep for a download ended by leaving the window.
            QApplication::beep();
        }
        for (const DamagedFile& damaged : summary.damaged) {
            showError(damagedFileMessage(damaged));
        }
    } catch (const std::exception& error) {
        // A file or conversion error stops the download here.
        showError(error.what());
        m_ui->status->setText(fromUtf8(link::kWaitingStatus));
    }
    setControlsEnabled(true);
    m_ui->progressText->clear();
    m_ui->fileBar->setValue(0);
    m_ui->totalBar->setValue(0);
}

void TFDownload::eraseMemory() {
    if (m_session.aborted()) {
        return;
    }
    const RunningWork running(*this);
    // The first question asks whether to return without erasing, so Yes cancels.
    if (ask(QMessageBox::Question, kEraseFirstQuestion)) {
        return;
    }
    // A local event loop keeps the window live for the pause; closing the window ends the pause
    // early through finished.
    QEventLoop pause;
    QTimer::singleShot(kEraseSecondThought, &pause, &QEventLoop::quit);
    connect(this, &QDialog::finished, &pause, &QEventLoop::quit);
    pause.exec();
    // A window left during the pause neither asks nor erases; here Yes means go on.
    if (m_session.aborted() || !ask(QMessageBox::Warning, kEraseSecondQuestion)) {
        return;
    }
    setControlsEnabled(false);
    clearStatistics();
    m_ui->status->setText(QStringLiteral("Apagando memória..."));
    // Nothing comes back when the window was left or the receiver was lost; otherwise the number
    // of files still in memory.
    const std::optional<unsigned> filesLeft = util::eraseMemory(m_session);
    m_ui->totalBar->setValue(0);
    if (!filesLeft) {
        return;  // left, or the link reported the lost receiver: the window closes
    }
    // Some files remain: the controls come back, with Download enabled only if files were listed.
    if (*filesLeft > 0) {
        m_ui->status->setText(fromUtf8(link::kWaitingStatus));
        showError(notErasedMessage(*filesLeft));
        setControlsEnabled(true);
        m_ui->downloadButton->setEnabled(!m_files.empty());
        return;
    }
    // Everything erased: m_files is cleared with the list, so rows and files still match. The list
    // and Download stay disabled, and the available figure takes the total's text.
    m_ui->status->setText(fromUtf8(kErasedStatus));
    m_ui->eraseButton->setEnabled(true);
    m_files.clear();
    m_ui->list->clear();
    m_ui->list->addItem(fromUtf8(kNoFilesLine));
    m_ui->directory->setEnabled(true);
    m_ui->directoryButton->setEnabled(true);
    m_ui->used->setText(kZeroKb);
    m_ui->available->setText(m_ui->total->text());
}

bool TFDownload::ask(QMessageBox::Icon icon, const QString& question) {
    QMessageBox box(icon, QApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No, this);
    // Only Yes answers true; No and closing the box give false.
    return box.exec() == QMessageBox::Yes;
}

void TFDownload::showErrorMessage(const QString& message) {
    QApplication::beep();
    QMessageBox::critical(this, QApplication::applicationName(), message);
}

QString TFDownload::chooseDirectory(const QString& start) {
    // Without a chooser this acts as a cancelled choice.
    if (m_chooser == nullptr) {
        return {};
    }
    // A start folder that does not exist leaves the chooser where it was.
    if (QDir(start).exists()) {
        m_chooser->setDirectory(start);
    }
    return m_chooser->exec() == QDialog::Accepted ? m_chooser->directory() : QString();
}

void TFDownload::showError(std::string_view message) {
    showErrorMessage(fromUtf8(message));
}

void TFDownload::showStatus(std::string_view text) {
    m_ui->status->setText(fromUtf8(text));
    // The link may block without returning to the event loop, so the label is painted at once.
    m_ui->status->repaint();
}

void TFDownload::showProgress(int percent) {
    m_ui->totalBar->setValue(percent);
}

// Yes replaces the file.
bool TFDownload::replaceExisting(const std::filesystem::path& path) {
    return ask(QMessageBox::Warning,
               QStringLiteral("Arquivo: %1 já existe.\r\nDeseja substituí-lo?")
                   .arg(QString::fromStdU16String(path.u16string())));
}

void TFDownload::fileStarted(const ListedFile& file) {
    m_ui->status->setText(QStringLiteral("Lendo: ") + fromUtf8(file.name));
}

void TFDownload::blockRequested(const BlockProgress& progress) {
    m_ui->progressText->setText(fromUtf8(fileProgressText(progress)));
    m_ui->toReceive->setText(kilobytesText(progress.total));
    m_ui->received->setText(kilobytesText(progress.requested));
    m_ui->totalBar->setValue(progress.totalPercent);
    // The file bar moves only for files of more than one block.
    if (progress.fileBlocks > 1) {
        m_ui->fileBar->setValue(progress.filePercent);
    }
    // The remaining time is updated only once an estimate exists.
    if (progress.remaining) {
        m_ui->time->setText(fromUtf8(durationText(*progress.remaining)));
    }
}

void TFDownload::retransmitted(std::uint32_t count) {
    // The count is in blocks, shown in kilobytes.
    m_ui->retransmitted->setText(kilobytesText(count));
}

// Runs the chosen conversions in a fixed order: Ploten, then RINEX, then the quality report. Each
// is skipped once the window is left, and each failure is collected for the status line instead of
// stopping the download.
void TFDownload::fileDownloaded(const std::filesystem::path& path) {
    const QString file = QString::fromStdU16String(path.filename().u16string());
    // A window being left starts no conversion.
    if (m_ui->ploten->isChecked() && !m_session.aborted()) {
        // Only a negative result counts as a failure.
        if (const std::int32_t result = convertToPloten(path); result < 0) {
            m_conversionFailures.push_back(plotenFailure(file, result));
        }
    }
    if (m_ui->rinex->isChecked() && !m_session.aborted()) {
        TZevToRinex::Outcome outcome;
        {
            // The inner scope restarts the timer as soon as Execute returns, before the outcome is
            // looked at.
            const StoppedTimer stopped(m_timer);
            m_rinex.aaArqZEV = path.string();
            outcome = m_rinex.Execute();
        }
        if (!outcome.converted()) {
            m_conversionFailures.push_back(rinexFailure(file, outcome));
        }
    }
    if (m_ui->qualityReport->isChecked() && !m_session.aborted()) {
        const StoppedTimer stopped(m_timer);
        // A failure to open the report is collected like a failed conversion, so the download goes
        // on.
        try {
            m_qualityReport.open(QString::fromStdU16String(path.u16string()));
        } catch (const std::exception& error) {
            m_conversionFailures.push_back(QString::fromUtf8(error.what()));
        }
    }
}

void TFDownload::fileEnded() {
    // Resets the per-file display between files; the totals stay.
    m_ui->status->setText(fromUtf8(link::kWaitingStatus));
    m_ui->progressText->clear();
    m_ui->fileBar->setValue(0);
}

}  // namespace zev::util
