/*
 * Implements the export's progress window as the conversion's EntryWindow: the conversion calls
 * start, then percentDone, epochCounted and cancelRequested repeatedly on this thread, then
 * finish. Since the conversion holds the thread, the window only sees input when cancelRequested
 * runs processPendingInput, at most every 40 ms. That is when a click reaches handleCancel and
 * when the epoch label is refreshed. Edits to the version, naming and country controls are saved
 * through rememberExportChoice as soon as they happen. openEntryWindow creates the window only
 * when a QApplication exists.
 */
#include "rinex/tfrinex.h"

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>

#include "ui_tfrinex.h"

namespace {
// The scan hands the window its input at most this often, so that it stays responsive without
// slowing the conversion.
constexpr qint64 kInputIntervalMs = 40;

// Any version other than V3 gets the Rinex 2 caption.
QString captionFor(zev::rinex::RinexVersion version) {
    return version == zev::rinex::RinexVersion::V3
               ? QStringLiteral("Exportando arquivo para Rinex 3")
               : QStringLiteral("Exportando arquivo para Rinex 2");
}
}  // namespace

TFRinex::TFRinex(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      m_ui(std::make_unique<Ui::TFRinex>()) {
    m_ui->setupUi(this);
    // Up to three letters of either case are accepted, and handleChoiceChanged uppercases them.
    // The validator is parented to the edit, which owns it.
    m_ui->EditPais->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z]{0,3}")), m_ui->EditPais));
    // The stored choice is shown before the signals are connected, so showing it does not write it
    // back.
    showChoice(zev::rinex::readExportChoice());
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &TFRinex::handleCancel);
    connect(m_ui->ComboVersao, &QComboBox::currentIndexChanged, this,
            &TFRinex::handleChoiceChanged);
    connect(m_ui->CheckNomesLongos, &QCheckBox::toggled, this, &TFRinex::handleChoiceChanged);
    connect(m_ui->EditPais, &QLineEdit::textEdited, this, &TFRinex::handleChoiceChanged);
}

// Defined here, where Ui::TFRinex is a complete type, because the unique_ptr needs that type to
// delete it.
TFRinex::~TFRinex() = default;

std::string TFRinex::chooseLog() {
    // QFileDialog returns an empty string when the dialog is cancelled.
    return QFileDialog::getOpenFileName(this, QStringLiteral("Arquivo a exportar para Rinex 2"))
        .toStdString();
}

void TFRinex::start(const std::string& logPath) {
    m_ui->GroupBox1->setTitle(QString::fromStdString(logPath));
    m_ui->ProgressBar1->setValue(0);
    m_ui->Label1->setText(QStringLiteral("0"));
    // The counters are reset on each start, so the window can be reused for another export.
    m_cancelled = false;
    m_epochs = 0;
    // primaryScreen can be null; the window then keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    show();
    // Paints the window and starts the input timer before the conversion begins.
    processPendingInput();
}

void TFRinex::finish() {
    close();
}

void TFRinex::percentDone(int percent) {
    m_ui->ProgressBar1->setValue(percent);
}

void TFRinex::epochCounted(std::uint32_t count) {
    // Only stored here; the label shows it at the next processPendingInput.
    m_epochs = count;
}

bool TFRinex::cancelRequested() {
    // Before the first processPendingInput the timer is invalid, so input is processed at once.
    if (!m_sinceInput.isValid() || m_sinceInput.elapsed() >= kInputIntervalMs) {
        processPendingInput();
    }
    return m_cancelled;
}

void TFRinex::handleCancel() {
    m_cancelled = true;
}

void TFRinex::showChoice(const zev::rinex::ExportChoice& choice) {
    // The blockers stop setCurrentText and setChecked from calling handleChoiceChanged again.
    // EditPais needs no blocker, because textEdited is emitted only on user edits.
    const QSignalBlocker blockVersion(m_ui->ComboVersao);
    const QSignalBlocker blockNames(m_ui->CheckNomesLongos);
    const bool rinex3 = choice.version == zev::rinex::RinexVersion::V3;
    m_ui->ComboVersao->setCurrentText(QString::fromStdString(versionText(choice.version)));
    m_ui->CheckNomesLongos->setChecked(choice.longNames);
    m_ui->EditPais->setText(QString::fromStdString(choice.country));
    m_ui->CheckNomesLongos->setEnabled(rinex3);
    m_ui->EditPais->setEnabled(rinex3 && choice.longNames);
    setWindowTitle(captionFor(choice.version));
}

// A country of fewer than three letters is not remembered: the last whole one stays.
void TFRinex::handleChoiceChanged() {
    zev::rinex::ExportChoice choice = zev::rinex::readExportChoice();
    // Index 1 means V3; any other index means V2.
    choice.version = m_ui->ComboVersao->currentIndex() == 1 ? zev::rinex::RinexVersion::V3
                                                            : zev::rinex::RinexVersion::V2;
    choice.longNames = m_ui->CheckNomesLongos->isChecked();
    // Typing "br" gives "BR", which has size 2, so the stored country is left unchanged.
    const QString country = m_ui->EditPais->text().toUpper();
    if (country.size() == 3) {
        choice.country = country.toStdString();
    }
    zev::rinex::rememberExportChoice(choice);
    // The export under way keeps the version it started with.
    m_ui->LabelProximaExportacao->setVisible(true);
    // showChoice overwrites EditPais with the stored country, so the typed text and the cursor
    // position are saved first and restored afterwards.
    const int cursor = m_ui->EditPais->cursorPosition();
    showChoice(choice);
    m_ui->EditPais->setText(country);
    m_ui->EditPais->setCursorPosition(cursor);
}

void TFRinex::processPendingInput() {
    m_ui->Label1->setText(QString::number(m_epochs));
    // Pending clicks are delivered here, so handleCancel may run inside this call.
    QApplication::processEvents();
    m_sinceInput.restart();
}

// Windows need the process's QApplication on the calling thread.
std::unique_ptr<zev::rinex::EntryWindow> zev::rinex::openEntryWindow() {
    // In a host with no application object or only a QCoreApplication, the cast yields null and no
    // window is made.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return nullptr;
    }
    return std::make_unique<TFRinex>();
}
