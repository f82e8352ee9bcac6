/*
 * A Qt dialog that reads the receiver's parameter record over a serial link session, shows it
 * across tabs and writes back only what the user changed. Showing the dialog builds the port and
 * session. A deferred activation then connects, reads the record and displays it under the
 * firmware version rules. The state of every entry is snapshotted after display, and `edited`
 * compares against that snapshot. On apply the record is read again and the serial number checked;
 * the changed entries are merged over the fresh fields with `gathered`, then the bytes are written
 * and shown again. `m_busy` marks a running transfer: exit, abort and the timer only close the
 * window once it is clear, and `transfersEnded` must follow each transfer sequence.
 */
#include "util/parameters/parameters_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <cmath>
#include <optional>

#include "ui_parameters_window.h"
#include "util/serial/device_name.h"
#include "util/shell/settings.h"

namespace zev::util {

namespace {

namespace params = parameters;

constexpr std::uint32_t kBaudRate = 115200;
// Width of both the latitude and the longitude fields, in whole micro-degrees, so up to 999 999
// 999.
constexpr int kLatitudeDigits = 9;
constexpr int kAltitudeDigits = 7;
constexpr int kAveragingDigits = 3;
// Highest base station id written; `gathered` clamps a larger entry, so 2000 becomes 1023.
constexpr std::uint16_t kLastBaseStation = 1023;
// Written over the maintenance word in the file ID when the tab changes, so that word does not
// survive in the record by accident.
const QString kNoMaintenanceWord = QStringLiteral("ZEV-1");

// Values are the tab indices of `abAbas` in order; `setCurrentIndex`, `setTabVisible` and the tab
// checks rely on that order.
enum Tab { Recording, Information, Dictionary, Differential, Identification };

// Texts of the record are 8-bit characters; the window keeps them as Latin-1.
QString fromRecord(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toRecord(const QString& text) {
    // Characters outside Latin-1 have no byte; Qt's `toLatin1` turns each one into '?'.
    return text.toLatin1().toStdString();
}

QString twoDigits(long value) {
    // At least two digits, zero padded: 5 gives "05", 123 stays "123".
    return QString::asprintf("%.2ld", value);
}

unsigned numberIn(const QLineEdit* field) {
    // `toUInt` gives 0 for empty or non-numeric text, so a blank field reads as 0.
    return field->text().toUInt();
}

// The number of a masked field: its digits without the decimal point, a position left blank
// counting as 0.
double digitsIn(const QLineEdit* field) {
    // With an input mask, the display text shows unfilled positions as blanks. For example, "12
    // .5" becomes "120.5", then "1205" once the point is removed, which gives 1205.
    QString digits = field->displayText();
    digits.replace(QLatin1Char(' '), QLatin1Char('0'));
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return digits.toDouble();
}

bool isAlphanumeric(QChar c) {
    // `isLetterOrNumber` alone would accept accented Latin-1 letters; the `< 128` test keeps only
    // ASCII letters and digits.
    return c.unicode() < 128 && c.isLetterOrNumber();
}

// `epochs` of `interval` seconds as the duration fields show them.
QString durationText(std::uint16_t epochs, std::uint8_t interval) {
    // For example, 360 epochs at 5 s make 1800 s, shown as "003000". Lengths of 100 h or more are
    // shown capped at "990000".
    return fromRecord(params::durationDigits(params::shownDuration(epochs, interval)));
}

// What an entry holds, to compare with what it held when the record was displayed; nothing
// for a widget that holds no field.
std::optional<QString> entryState(const QWidget* widget) {
    // Plain text of a line edit; masked fields compare their text as well.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return line->text();
    }
    if (const auto* choice = qobject_cast<const QComboBox*>(widget)) {
        // Both index and text are kept, so a typed change in an editable combo counts even when
        // its index stays the same.
        return QString::number(choice->currentIndex()) + QLatin1Char(' ') + choice->currentText();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return QString::number(static_cast<int>(button->isChecked()));
    }
    // Labels and containers give nothing, so they never enter the snapshot.
    return std::nullopt;
}

}  // namespace

// The link's messages go to the window: status line, progress bar, error dialogs.
class TFParametros::Reporter final : public link::LinkReporter {
  public:
    explicit Reporter(TFParametros& window) : m_window(window) {}

    // Beeps, then blocks in a modal dialog until it is dismissed.
    void showError(std::string_view message) override {
        QApplication::beep();
        QMessageBox::critical(
            &m_window, QApplication::applicationName(),
            QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    }
    void showStatus(std::string_view text) override {
        m_window.m_ui->faStatus->setText(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        // Paints at once instead of waiting for the event loop, so the status shows while a
        // transfer runs between its `processEvents` calls.
        m_window.m_ui->faStatus->repaint();
    }
    void showProgress(int percent) override { m_window.m_ui->fbProgresso->setValue(percent); }

  private:
    TFParametros& m_window;
};

// `m_reporter` holds a reference to this window and is owned by it, so the reporter never outlives
// the window it writes to.
TFParametros::TFParametros(QWidget* parent, PortFactory makePort)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::TFParametros>()),
      m_makePort(std::move(makePort)),
      m_reporter(std::make_unique<Reporter>(*this)) {
    m_ui->setupUi(this);
    // Matches the percentages that `showProgress` receives.
    m_ui->fbProgresso->setRange(0, 100);
    // Text fields and numeric fields, the duration fields included: they take digits only, since
    // `parseDuration` ignores separators.
    for (QLineEdit* field :
         {m_ui->baIdentificacao, m_ui->bcProjeto, m_ui->bdOperador, m_ui->caPrefixoCurto,
          m_ui->cfPrefixoLongo, m_ui->clPrefixoLinha, m_ui->cnPrefixoArea, m_ui->afAnguloCorte,
          m_ui->agMaximoPdop, m_ui->ahMinimoSatelites, m_ui->beAlturaAntena, m_ui->cbDuracaoCurto,
          m_ui->cgDuracaoLongo, m_ui->dhTempoMedia, m_ui->djTaxa, m_ui->dlIdentificacaoBase}) {
        field->installEventFilter(this);
    }
    connectSignals();
}

TFParametros::~TFParametros() = default;

void TFParametros::connectSignals() {
    // Each tick advances `m_ticks`, the clock that the session reads for its timeouts.
    connect(&m_timer, &QTimer::timeout, this, &TFParametros::handleTick);
    connect(m_ui->ffSair, &QPushButton::clicked, this, &TFParametros::handleExit);
    connect(m_ui->feAplicar, &QPushButton::clicked, this, &TFParametros::handleApply);
    connect(m_ui->fdRestaurar, &QPushButton::clicked, this, &TFParametros::handleRestore);
    connect(m_ui->abAbas, &QTabWidget::currentChanged, this, &TFParametros::handleTabChanged);
    // `activated` fires only on a choice made by the user, so setting the index while displaying
    // does not convert the durations.
    connect(m_ui->aiIntervalo, &QComboBox::activated, this, &TFParametros::handleIntervalChosen);
    connect(m_ui->cbDuracaoCurto, &QLineEdit::editingFinished, this,
            [this] { convertDuration(m_ui->cbDuracaoCurto, m_ui->ccEpocasCurto); });
    connect(m_ui->cgDuracaoLongo, &QLineEdit::editingFinished, this,
            [this] { convertDuration(m_ui->cgDuracaoLongo, m_ui->chEpocasLongo); });
    connect(m_ui->bjSomGeral, &QCheckBox::toggled, this, &TFParametros::handleGeneralSoundToggled);
    // Each point kind excludes the other of its group; "Marco" of the long press alone allows
    // automatic collection.
    const auto exclusive = [this](QCheckBox* box, QCheckBox* other) {
        connect(box, &QCheckBox::toggled, this, [other](bool on) {
            if (on) {
                other->setChecked(false);
            }
        });
    };
    exclusive(m_ui->cdMarcoCurto, m_ui->cePontoCurto);
    exclusive(m_ui->cePontoCurto, m_ui->cdMarcoCurto);
    exclusive(m_ui->ciMarcoLongo, m_ui->cjPontoLongo);
    exclusive(m_ui->cjPontoLongo, m_ui->ciMarcoLongo);
    // Automatic collection follows "Marco" of the long press on every change; `displayDictionary`
    // sets it explicitly because no signal fires when the state is unchanged.
    connect(m_ui->ciMarcoLongo, &QCheckBox::toggled, m_ui->ckColetaAutomatica,
            &QWidget::setEnabled);
    connect(m_ui->dkGerarRtcm, &QCheckBox::toggled, this, &TFParametros::handleRtcmToggled);
    connect(m_ui->djTaxa, &QLineEdit::editingFinished, this, &TFParametros::handleRateLeft);
    connect(m_ui->dfAutomatica, &QRadioButton::toggled, this,
            &TFParametros::handleBasePositionToggled);
    // `textEdited` fires only for typing, not for `setText`, so displaying a record never marks
    // the serial number as edited.
    connect(m_ui->fcNumeroSerie, &QLineEdit::textEdited, this, [this] { m_serialEdited = true; });
}

// Returning true consumes the key. Only keys that produce one printable character are checked;
// everything else reaches the field.
bool TFParametros::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (text.size() != 1 || !text[0].isPrint()) {
        return false;  // editing and navigation keys, backspace included
    }
    // Texts take letters and digits, numbers digits only; other keys are ignored.
    const bool textField = watched == m_ui->baIdentificacao || watched == m_ui->bcProjeto ||
                           watched == m_ui->bdOperador || watched == m_ui->caPrefixoCurto ||
                           watched == m_ui->cfPrefixoLongo || watched == m_ui->clPrefixoLinha ||
                           watched == m_ui->cnPrefixoArea;
    // For example, 'a' is rejected in a number field, and '-' or a space is rejected in every
    // filtered field.
    const bool accepted = textField ? isAlphanumeric(text[0]) : text[0].isDigit();
    return !accepted;
}

void TFParametros::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shows that come from the window system, such as restoring from minimized, must not start a
    // new session.
    if (event->spontaneous()) {
        return;
    }
    UtilSettings settings;
    // When the saved index names no port, `m_portName` keeps its previous value.
    if (const auto name = serial::portNameForIndex(settings.serialPort())) {
        m_portName = *name;
    }
    // The old session is destroyed before `m_port` is replaced, because the session holds a
    // reference to the port.
    m_session.reset();
    m_port = m_makePort();
    m_session = std::make_unique<link::Session>(
        *m_port, [this] { return m_ticks; }, [] { QCoreApplication::processEvents(); },
        *m_reporter);
    m_session->begin(serial::resolveDeviceName(m_portName, settings.device().toStdString()));
    // Reset after `begin`, so the first transfer counts its ticks from zero.
    m_ticks = 0;
    // Tabs stay hidden until a record is read; `handleTabChanged` uses this to ignore the index
    // change made just below.
    m_ui->abAbas->setVisible(false);
    m_ui->abAbas->setCurrentIndex(Recording);
    m_ui->faStatus->setText(QStringLiteral("Aguardando conexão..."));
    m_ui->fbProgresso->setValue(0);
    m_ui->fdRestaurar->setEnabled(false);
    m_ui->feAplicar->setEnabled(false);
    m_ui->fcNumeroSerie->setVisible(false);
    m_serialEdited = false;
    // Activation: once the window is up.
    QTimer::singleShot(0, this, &TFParametros::activate);
}

void TFParametros::activate() {
    // The timer already running means activation has already happened for this session.
    if (!m_session || m_session->aborted() || m_timer.isActive()) {
        return;
    }
    m_timer.start(kTick);
    // Returns the controls to their full state; `applyVersionDisplay` hides or disables them again
    // for the version being read.
    m_ui->grCurto->setVisible(true);
    m_ui->grLinhas->setVisible(true);
    m_ui->grAreas->setVisible(true);
    m_ui->ciMarcoLongo->setEnabled(true);
    m_ui->cjPontoLongo->setEnabled(true);
    m_ui->bhTipoAntena->setEnabled(true);

    // While busy, neither ticks nor exit close the window; an abort is handled by `transfersEnded`
    // once the read returns.
    m_busy = true;
    std::optional<link::ParameterRecord> record;
    if (m_session->connect()) {
        record = m_session->untilDone([this] { return m_session->link().ReadParameters(); });
    }
    // A read that failed without an abort leaves the tabs hidden and Apply off, with only exit
    // available.
    if (!transfersEnded() || !record) {
        return;
    }
    m_record = *record;
    display(params::readFields(m_record));
    m_ui->fdRestaurar->setEnabled(true);
    m_ui->abAbas->setVisible(true);
}

// Clears the busy flag and closes the window if an abort was raised during the transfer; returns
// false when it has closed.
bool TFParametros::transfersEnded() {
    m_busy = false;
    if (m_session->aborted()) {
        finish();
        return false;
    }
    return true;
}

void TFParametros::handleTick() {
    ++m_ticks;
    // While transfers run, their loop closes the window once they have stopped.
    if (m_session && m_session->aborted() && !m_busy) {
        finish();
    }
}

void TFParametros::handleExit() {
    if (m_session) {
        // The abort only signals; a running transfer sees it in its loop, and `transfersEnded`
        // then closes the window.
        m_session->link().raiseAbort();
    }
    if (!m_busy) {
        finish();
    }
}

// Escape and the close button go through the same path, so the dialog never closes under a running
// transfer.
void TFParametros::reject() {
    handleExit();
}

void TFParametros::finish() {
    // Busy during `end`, so a tick handled inside its event pumping does not call `finish` again.
    m_busy = true;
    // The K goes out while the timer still ticks: it is the clock of the echo's timeout.
    if (m_session) {
        m_session->end();
    }
    m_timer.stop();
    m_busy = false;
    QDialog::done(QDialog::Rejected);
}

void TFParametros::display(const params::Fields& read) {
    // A copy, so the version rules change only what is shown and used as the base for restoring,
    // never the fields passed in.
    params::Fields fields = read;
    params::applyVersionRules(fields, m_session->link().firmwareVersion());
    m_shown = fields;
    // Kept to check on apply that the same receiver is still on the line.
    m_serialNumber = fields.serialNumber;
    m_ui->fcNumeroSerie->setText(fromRecord(fields.serialNumber));
    m_serialEdited = false;
    displayRecording(fields);
    displayInformation(fields);
    displayDictionary(fields);
    displayDifferential(fields);
    displayIdentification(fields);
    applyVersionDisplay();
    // Last, so programmatic changes made while displaying (such as recording sound cleared with
    // general sound) are part of the snapshot and never count as edits.
    rememberDisplayed();
}

void TFParametros::rememberDisplayed() {
    m_displayedEntries.clear();
    // Every descendant of the tabs, including tabs that are hidden, so hidden fields keep their
    // read values.
    for (const QWidget* widget : m_ui->abAbas->findChildren<QWidget*>()) {
        if (const auto state = entryState(widget)) {
            m_displayedEntries.insert(widget, *state);
        }
    }
}

// Entries missing from the snapshot count as edited, so every entry of the tab is written after a
// restore.
void TFParametros::forgetDisplayed(const QWidget* tab) {
    for (const QWidget* widget : tab->findChildren<QWidget*>()) {
        m_displayedEntries.remove(widget);
    }
}

bool TFParametros::edited(std::initializer_list<const QWidget*> entries) const {
    return std::any_of(entries.begin(), entries.end(), [this](const QWidget* entry) {
        const auto displayed = m_displayedEntries.find(entry);
        // An entry absent from the snapshot counts as edited; any entry of a group that differs
        // counts for the whole group.
        return displayed == m_displayedEntries.end() || entryState(entry) != *displayed;
    });
}

void TFParametros::displayRecording(const params::Fields& f) {
    // Values outside 1 to 3 check none of these, and `gathered` then keeps the value as read.
    m_ui->aaPosProcessamento->setChecked(f.recordingType == 1);
    m_ui->abTempoReal->setChecked(f.recordingType == 2);
    m_ui->acAmbos->setChecked(f.recordingType == 3);
    m_ui->adContinua->setChecked(f.recordingMode == 1);
    m_ui->aeDuranteColeta->setChecked(f.recordingMode == 0);
    m_ui->afAnguloCorte->setText(twoDigits(f.elevationCutoff));
    m_ui->agMaximoPdop->setText(twoDigits(f.maximumPdop));
    m_ui->ahMinimoSatelites->setText(twoDigits(f.minimumSatellites));
    const auto interval = params::intervalIndex(f.interval);
    // An interval the window does not offer leaves no choice; `gathered` then writes
    // `kIntervalWithoutChoice`, and apply converts the durations to it.
    m_ui->aiIntervalo->setCurrentIndex(interval ? static_cast<int>(*interval) : -1);
    m_ui->ajPerdaCiclos->setChecked(f.alarm == 1);
    m_ui->akMinimoSatelites->setChecked(f.alarm == 0);
    m_ui->alSemAlarme->setChecked(f.alarm == 2);
}

void TFParametros::displayInformation(const params::Fields& f) {
    m_ui->baIdentificacao->setText(fromRecord(f.fileId));
    m_ui->bbAAMMDD->setChecked(f.dateInNames);
    m_ui->bcProjeto->setText(fromRecord(f.project));
    m_ui->bdOperador->setText(fromRecord(f.operatorName));
    // Four digits, zero padded: 85 mm shows as "0085".
    m_ui->beAlturaAntena->setText(QString::asprintf("%.4u", unsigned{f.antennaHeight}));
    m_ui->bfVertical->setChecked(f.heightMeasurement == 2);
    m_ui->bgInclinada->setChecked(f.heightMeasurement == 1);
    m_ui->bhTipoAntena->setCurrentText(fromRecord(f.antennaType));
    m_ui->bjSomGeral->setChecked(f.generalSound);
    m_ui->biSomGravacao->setChecked(f.recordingSound);
    // `setChecked` does not emit `toggled` when the state is unchanged, so the dependent box is
    // updated directly.
    handleGeneralSoundToggled(f.generalSound);
}

void TFParametros::displayDictionary(const params::Fields& f) {
    m_ui->caPrefixoCurto->setText(fromRecord(f.shortPressPrefix));
    m_ui->cfPrefixoLongo->setText(fromRecord(f.longPressPrefix));
    m_ui->clPrefixoLinha->setText(fromRecord(f.linePrefix));
    m_ui->cnPrefixoArea->setText(fromRecord(f.areaPrefix));
    // At the interval of these fields, which may be one the window offers no choice for.
    showDuration(m_ui->cbDuracaoCurto, m_ui->ccEpocasCurto, {f.shortPressEpochs, f.interval});
    showDuration(m_ui->cgDuracaoLongo, m_ui->chEpocasLongo, {f.longPressEpochs, f.interval});
    m_ui->cdMarcoCurto->setChecked(f.shortPressKind == params::PointKind::Marco);
    m_ui->cePontoCurto->setChecked(f.shortPressKind == params::PointKind::Ponto);
    m_ui->ciMarcoLongo->setChecked(f.longPressKind == params::PointKind::Marco);
    m_ui->cjPontoLongo->setChecked(f.longPressKind == params::PointKind::Ponto);
    m_ui->ckColetaAutomatica->setEnabled(m_ui->ciMarcoLongo->isChecked());
    m_ui->ckColetaAutomatica->setChecked(f.automaticCollection);
    m_ui->cmColetarLinhas->setChecked(f.collectLines);
    m_ui->coColetarAreas->setChecked(f.collectAreas);
    m_ui->cpZerar->setChecked(f.resetCounters);
}

// Filled whatever the version: outside 110 to 129 their tab is hidden and, left untouched, they
// go back as read.
void TFParametros::displayDifferential(const params::Fields& f) {
    m_ui->diVelocidade->setCurrentIndex(
        f.correctionSpeed < params::kCorrectionSpeeds.size() ? int{f.correctionSpeed} : -1);
    m_ui->djTaxa->setText(twoDigits(f.correctionRate));
    m_ui->dlIdentificacaoBase->setText(QString::asprintf("%.4u", unsigned{f.baseStationId}));
    // The magnitude goes in the digits and the sign in the hemisphere combo, where index 1 means
    // south or west. A value too wide for nine digits shows as zeros.
    m_ui->daLatitude->setText(
        fromRecord(params::wholeDigits(std::fabs(f.baseLatitude), kLatitudeDigits)));
    m_ui->dbHemisferioLat->setCurrentIndex(f.baseLatitude < 0 ? 1 : 0);
    m_ui->dcLongitude->setText(
        fromRecord(params::wholeDigits(std::fabs(f.baseLongitude), kLatitudeDigits)));
    m_ui->ddHemisferioLong->setCurrentIndex(f.baseLongitude < 0 ? 1 : 0);
    m_ui->deAltitude->setText(fromRecord(params::wholeDigits(f.baseAltitude, kAltitudeDigits)));
    m_ui->dhTempoMedia->setText(
        fromRecord(params::wholeDigits(f.averagingMinutes, kAveragingDigits)));
    m_ui->dfAutomatica->setChecked(f.baseAutomatic);
    m_ui->dgManual->setChecked(!f.baseAutomatic);
    m_ui->dkGerarRtcm->setChecked(f.generateRtcm);
    // Called directly because the toggles above may not change state and so emit nothing.
    enableDifferentialFields();
}

void TFParametros::displayIdentification(const params::Fields& f) {
    const std::uint8_t version = m_session->link().firmwareVersion();
    const std::string_view model = link::receiverModel(version);
    // An unknown model leaves the field blank; otherwise it shows the model and its memory in
    // megabytes.
    m_ui->eaModelo->setText(
        model.empty()
            ? QString()
            : QStringLiteral("%1 (%2Mb)")
                  .arg(QString::fromLatin1(model.data(), static_cast<qsizetype>(model.size())))
                  .arg(link::memoryMegabytes(m_session->link().memorySize())));
    // Version 125 is shown as "1.25".
    m_ui->ebVersaoFirmware->setText(QString::asprintf("%1.2f", version / 100.0));
    m_ui->ecNumeroSerie->setText(fromRecord(f.serialNumber));
}

void TFParametros::applyVersionDisplay() {
    const params::VersionRules rules = params::versionRules(m_session->link().firmwareVersion());
    m_ui->abAbas->setTabVisible(Differential, rules.differentialTab);
    m_ui->grCurto->setVisible(rules.featureGroups);
    m_ui->grLinhas->setVisible(rules.featureGroups);
    m_ui->grAreas->setVisible(rules.featureGroups);
    m_ui->grLongo->setTitle(rules.featureGroups
                                ? QStringLiteral("Pontos com toque longo (vermelho)")
                                : QStringLiteral("Coleta de ponto"));
    m_ui->ciMarcoLongo->setEnabled(rules.featureGroups);
    m_ui->cjPontoLongo->setEnabled(rules.featureGroups);
    m_ui->bhTipoAntena->setEnabled(rules.featureGroups);
    // Apply is only ever disabled here; `setWritingEnabled` and `handleTabChanged` are what enable
    // it.
    if (!rules.writable) {
        m_ui->feAplicar->setEnabled(false);
    }
}

std::uint8_t TFParametros::chosenInterval() const {
    const int index = m_ui->aiIntervalo->currentIndex();
    // No choice (index -1) maps to `kIntervalWithoutChoice`.
    return params::intervalForChoice(index < 0 ? std::nullopt : std::optional<std::size_t>(index));
}

TFParametros::CountedDuration& TFParametros::countedIn(const QLineEdit* field) {
    // Any field other than the short-press duration maps to the long-press one.
    return field == m_ui->cbDuracaoCurto ? m_shortPress : m_longPress;
}

void TFParametros::showDuration(QLineEdit* field, QLabel* epochsLabel, CountedDuration duration) {
    // Stores the exact epochs and their interval, so later conversions start from these and not
    // from the rounded text.
    countedIn(field) = duration;
    field->setText(durationText(duration.epochs, duration.interval));
    epochsLabel->setText(QString::number(duration.epochs));
}

void TFParametros::convertDuration(QLineEdit* field, QLabel* epochsLabel) {
    const CountedDuration counted = countedIn(field);
    const std::uint8_t interval = chosenInterval();
    // A field left as shown, or not holding six digits, keeps the length counted.
    const auto typed = field->text() == durationText(counted.epochs, counted.interval)
                           ? std::nullopt
                           : params::parseDuration(toRecord(field->text()));
    // Typed "000100" at 5 s gives 60 s, so 12 epochs. Untyped, 360 epochs at 5 s moved to 10 s
    // keep their 1800 s as 180 epochs.
    const std::uint16_t epochs =
        typed ? params::epochsFor(typed->totalSeconds(), interval)
              : params::epochsAtInterval(counted.epochs, counted.interval, interval);
    showDuration(field, epochsLabel, {epochs, interval});
}

void TFParametros::convertDurations() {
    convertDuration(m_ui->cbDuracaoCurto, m_ui->ccEpocasCurto);
    convertDuration(m_ui->cgDuracaoLongo, m_ui->chEpocasLongo);
}

// Both durations keep their length when the interval changes, whether or not their field was
// edited.
void TFParametros::handleIntervalChosen() {
    convertDurations();
}

void TFParametros::handleGeneralSoundToggled(bool on) {
    // Recording sound cannot stay on without general sound.
    if (!on) {
        m_ui->biSomGravacao->setChecked(false);
    }
    m_ui->biSomGravacao->setEnabled(on);
}

void TFParametros::handleRtcmToggled(bool on) {
    // RTCM switched on with a zero rate gets the rate "01".
    if (on && numberIn(m_ui->djTaxa) == 0) {
        m_ui->djTaxa->setText(QStringLiteral("01"));
    }
    enableDifferentialFields();
}

void TFParametros::handleRateLeft() {
    // Leaving the rate at 0 switches RTCM off, so neither path leaves RTCM on with a zero rate.
    if (numberIn(m_ui->djTaxa) == 0) {
        m_ui->dkGerarRtcm->setChecked(false);
    }
}

void TFParametros::handleBasePositionToggled() {
    enableDifferentialFields();
}

void TFParametros::enableDifferentialFields() {
    // Every differential entry depends on RTCM; the position fields are for a manual base, and the
    // averaging time is for an automatic one.
    const bool rtcm = m_ui->dkGerarRtcm->isChecked();
    const bool automatic = m_ui->dfAutomatica->isChecked();
    for (QWidget* field :
         std::initializer_list<QWidget*>{m_ui->dfAutomatica, m_ui->dgManual, m_ui->diVelocidade,
                                         m_ui->djTaxa, m_ui->dlIdentificacaoBase}) {
        field->setEnabled(rtcm);
    }
    for (QWidget* field :
         std::initializer_list<QWidget*>{m_ui->daLatitude, m_ui->dbHemisferioLat, m_ui->dcLongitude,
                                         m_ui->ddHemisferioLong, m_ui->deAltitude}) {
        field->setEnabled(rtcm && !automatic);
    }
    m_ui->dhTempoMedia->setEnabled(rtcm && automatic);
}

void TFParametros::setWritingEnabled(bool enabled) {
    const bool writable = params::versionRules(m_session->link().firmwareVersion()).writable;
    m_ui->feAplicar->setEnabled(enabled && writable);
    // Identification has no defaults to restore, so Restore stays off there.
    m_ui->fdRestaurar->setEnabled(enabled && m_ui->abAbas->currentIndex() != Identification);
}

void TFParametros::handleTabChanged(int index) {
    // Tabs hidden means no record is displayed; this also ignores the index change made in
    // `showEvent`.
    if (!m_session || m_ui->abAbas->isHidden()) {
        return;  // no record shown yet
    }
    // The serial number entry is open only until the tab changes.
    m_ui->fcNumeroSerie->setVisible(false);
    if (m_ui->baIdentificacao->text() == kMaintenanceWord) {
        m_ui->baIdentificacao->setText(kNoMaintenanceWord);
    }
    m_ui->feAplicar->setEnabled(params::versionRules(m_session->link().firmwareVersion()).writable);
    m_ui->fdRestaurar->setEnabled(index != Identification);
}

void TFParametros::mouseDoubleClickEvent(QMouseEvent* event) {
    QDialog::mouseDoubleClickEvent(event);
    // Only a double click on the dialog itself, not on a child widget, reaches this handler.
    if (m_ui->baIdentificacao->text() == kMaintenanceWord) {
        m_ui->fcNumeroSerie->setVisible(true);
    }
}

void TFParametros::handleRestore() {
    // Current entries are merged over the shown fields first, so edits on other tabs survive the
    // redisplay below.
    params::Fields fields = gathered(m_shown);
    switch (m_ui->abAbas->currentIndex()) {
        case Recording:
            params::restoreRecordingDefaults(fields);
            displayRecording(fields);
            break;
        case Information:
            params::restoreInformationDefaults(fields, m_serialNumber,
                                               m_session->link().firmwareVersion());
            displayInformation(fields);
            break;
        case Dictionary:
            params::restoreDictionaryDefaults(fields);
            displayDictionary(fields);
            break;
        case Differential:
            params::restoreDifferentialDefaults(fields);
            displayDifferential(fields);
            break;
        // Identification and any other tab restore nothing and leave the snapshot as it is.
        default:
            return;
    }
    forgetDisplayed(m_ui->abAbas->currentWidget());
    applyVersionDisplay();
    setWritingEnabled(true);
}

// `f` is the base, either the shown fields or the freshly read ones. Only entries whose state
// differs from the snapshot replace a field, so untouched fields keep their base value and
// `writeFields` leaves their bytes alone.
params::Fields TFParametros::gathered(params::Fields f) const {
    if (m_serialEdited) {
        f.serialNumber = toRecord(m_ui->fcNumeroSerie->text());
    }
    // No choice writes the interval of no choice.
    f.interval = chosenInterval();
    f.shortPressEpochs = m_shortPress.epochs;
    f.longPressEpochs = m_longPress.epochs;
    const auto take = [this](std::initializer_list<const QWidget*> entries, auto& field,
                             const auto& value) {
        if (edited(entries)) {
            field = value();
        }
    };
    const auto text = [](const QLineEdit* entry) {
        return [entry] { return toRecord(entry->text()); };
    };
    const auto number = [](const QLineEdit* entry) { return [entry] { return numberIn(entry); }; };
    const auto checked = [](const QAbstractButton* entry) {
        return [entry] { return entry->isChecked(); };
    };
    const auto& ui = *m_ui;

    take({ui.bhTipoAntena}, f.antennaType,
         [&] { return toRecord(ui.bhTipoAntena->currentText()); });
    take({ui.beAlturaAntena}, f.antennaHeight,
         [&] { return static_cast<std::uint16_t>(numberIn(ui.beAlturaAntena)); });
    take({ui.bfVertical, ui.bgInclinada}, f.heightMeasurement, [&] {
        return static_cast<std::uint8_t>(ui.bfVertical->isChecked()    ? 2
                                         : ui.bgInclinada->isChecked() ? 1
                                                                       : 0);
    });
    // With none of the three checked, the read recording type is kept.
    if (ui.aaPosProcessamento->isChecked() || ui.abTempoReal->isChecked() ||
        ui.acAmbos->isChecked()) {
        take({ui.aaPosProcessamento, ui.abTempoReal, ui.acAmbos}, f.recordingType, [&] {
            return static_cast<std::uint8_t>(ui.aaPosProcessamento->isChecked() ? 1
                                             : ui.abTempoReal->isChecked()      ? 2
                                                                                : 3);
        });
    }
    // Likewise, a mode that no button shows is kept.
    if (ui.adContinua->isChecked() || ui.aeDuranteColeta->isChecked()) {
        take({ui.adContinua, ui.aeDuranteColeta}, f.recordingMode,
             [&] { return static_cast<std::uint8_t>(ui.adContinua->isChecked() ? 1 : 0); });
    }
    take({ui.bbAAMMDD}, f.dateInNames, checked(ui.bbAAMMDD));
    take({ui.baIdentificacao}, f.fileId, text(ui.baIdentificacao));
    take({ui.bcProjeto}, f.project, text(ui.bcProjeto));
    take({ui.bdOperador}, f.operatorName, text(ui.bdOperador));
    take({ui.afAnguloCorte}, f.elevationCutoff, [&] { return ui.afAnguloCorte->text().toInt(); });
    take({ui.ahMinimoSatelites}, f.minimumSatellites, number(ui.ahMinimoSatelites));
    take({ui.agMaximoPdop}, f.maximumPdop, number(ui.agMaximoPdop));
    take({ui.caPrefixoCurto}, f.shortPressPrefix, text(ui.caPrefixoCurto));
    take({ui.cfPrefixoLongo}, f.longPressPrefix, text(ui.cfPrefixoLongo));
    take({ui.clPrefixoLinha}, f.linePrefix, text(ui.clPrefixoLinha));
    take({ui.cnPrefixoArea}, f.areaPrefix, text(ui.cnPrefixoArea));
    take({ui.biSomGravacao}, f.recordingSound, checked(ui.biSomGravacao));
    take({ui.bjSomGeral}, f.generalSound, checked(ui.bjSomGeral));
    const auto kind = [](const QCheckBox* marco, const QCheckBox* ponto) {
        return [marco, ponto] {
            return marco->isChecked()   ? params::PointKind::Marco
                   : ponto->isChecked() ? params::PointKind::Ponto
                                        : params::PointKind::None;
        };
    };
    take({ui.cdMarcoCurto, ui.cePontoCurto}, f.shortPressKind,
         kind(ui.cdMarcoCurto, ui.cePontoCurto));
    take({ui.ciMarcoLongo, ui.cjPontoLongo}, f.longPressKind,
         kind(ui.ciMarcoLongo, ui.cjPontoLongo));
    take({ui.cmColetarLinhas}, f.collectLines, checked(ui.cmColetarLinhas));
    take({ui.coColetarAreas}, f.collectAreas, checked(ui.coColetarAreas));
    // Neither cycle slips nor "no alarm" checked gives 0, the minimum-satellites alarm.
    take({ui.ajPerdaCiclos, ui.akMinimoSatelites, ui.alSemAlarme}, f.alarm, [&] {
        return static_cast<std::uint8_t>(ui.ajPerdaCiclos->isChecked() ? 1
                                         : ui.alSemAlarme->isChecked() ? 2
                                                                       : 0);
    });
    take({ui.ckColetaAutomatica}, f.automaticCollection, checked(ui.ckColetaAutomatica));
    take({ui.cpZerar}, f.resetCounters, checked(ui.cpZerar));
    // With no speed chosen, the read index is kept.
    if (ui.diVelocidade->currentIndex() >= 0) {
        take({ui.diVelocidade}, f.correctionSpeed,
             [&] { return static_cast<std::uint8_t>(ui.diVelocidade->currentIndex()); });
    }
    take({ui.djTaxa}, f.correctionRate,
         [&] { return static_cast<std::uint8_t>(numberIn(ui.djTaxa)); });
    take({ui.dlIdentificacaoBase}, f.baseStationId, [&] {
        return static_cast<std::uint16_t>(
            std::min<unsigned>(numberIn(ui.dlIdentificacaoBase), kLastBaseStation));
    });
    const auto signedDigits = [](const QLineEdit* digits, const QComboBox* hemisphere) {
        return [digits, hemisphere] {
            // Hemisphere index 1 makes the value negative, as the record codes south and west.
            return digitsIn(digits) * (hemisphere->currentIndex() == 1 ? -1 : 1);
        };
    };
    take({ui.daLatitude, ui.dbHemisferioLat}, f.baseLatitude,
         signedDigits(ui.daLatitude, ui.dbHemisferioLat));
    take({ui.dcLongitude, ui.ddHemisferioLong}, f.baseLongitude,
         signedDigits(ui.dcLongitude, ui.ddHemisferioLong));
    take({ui.deAltitude}, f.baseAltitude, [&] { return digitsIn(ui.deAltitude); });
    // Whole minutes only; a fractional value as read is kept unless the field is edited.
    take({ui.dhTempoMedia}, f.averagingMinutes,
         [&] { return static_cast<double>(numberIn(ui.dhTempoMedia)); });
    take({ui.dkGerarRtcm}, f.generateRtcm, checked(ui.dkGerarRtcm));
    // The manual button being checked gives false; both buttons are listed, so a change to either
    // counts.
    take({ui.dfAutomatica, ui.dgManual}, f.baseAutomatic, checked(ui.dfAutomatica));
    return f;
}

void TFParametros::handleApply() {
    // Repeated clicks during a transfer and clicks after a failed start do nothing.
    if (m_busy || !m_session) {
        return;
    }
    m_busy = true;
    m_ui->fcNumeroSerie->setVisible(false);
    // The receiver's current bytes are the base, so whatever the window does not change is written
    // back exactly as the receiver now holds it.
    const auto read = m_session->untilDone([this] { return m_session->link().ReadParameters(); });
    if (!read) {
        transfersEnded();
        return;
    }
    m_record = *read;
    const params::Fields fresh = params::readFields(m_record);
    if (fresh.serialNumber != m_serialNumber) {
        // Another receiver is on the line: nothing of this one is written to it.
        m_session->link().raiseAbort();
        m_reporter->showError(kCommunicationError.toStdString());
        transfersEnded();
        return;
    }
    setWritingEnabled(false);
    // Any duration still counted at an old or unlisted interval is moved to the interval that
    // `gathered` will write, keeping its length.
    convertDurations();
    // From version 200 on the window shows, and writes, a "ZEV-A" antenna and a "Marco".
    params::Fields shown = fresh;
    params::applyVersionRules(shown, m_session->link().firmwareVersion());
    params::writeFields(gathered(shown), m_record);

    // Tabs are hidden during the write so entries cannot change while the transfer pumps events.
    m_ui->abAbas->setVisible(false);
    // Every attempt, confirmed or not, shows the record as it was sent.
    m_session->untilDone([this] {
        const bool written = m_session->link().WriteParameters(m_record);
        // Redisplaying also refreshes the snapshot and `m_serialNumber`, so a serial number
        // written here becomes the one checked next time.
        display(params::readFields(m_record));
        return written;
    });
    if (!transfersEnded()) {
        return;
    }
    // Apply stays off after a write until a tab change or a restore enables it again.
    m_ui->fdRestaurar->setEnabled(m_ui->abAbas->currentIndex() != Identification);
    m_ui->abAbas->setVisible(true);
}

}  // namespace zev::util
