#include "util/parameters/parameters_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <cmath>

#include "ui_parameters_window.h"
#include "util/serial/device_name.h"
#include "util/shell/settings.h"

namespace zev::util {

namespace {

namespace params = parameters;

constexpr std::uint32_t kBaudRate = 115200;
constexpr int kLatitudeDigits = 9;
constexpr int kAltitudeDigits = 7;
constexpr int kAveragingDigits = 3;
constexpr std::uint16_t kLastBaseStation = 1023;
const QString kNoMaintenanceWord = QStringLiteral("ZEV-1");

enum Tab { Recording, Information, Dictionary, Differential, Identification };

// Texts of the record are 8-bit characters; the window keeps them as Latin-1.
QString fromRecord(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toRecord(const QString& text) {
    return text.toLatin1().toStdString();
}

QString twoDigits(long value) {
    return QString::asprintf("%.2ld", value);
}

unsigned numberIn(const QLineEdit* field) {
    return field->text().toUInt();
}

// The number of a masked field: its digits without the decimal point, a position left blank
// counting as 0.
double digitsIn(const QLineEdit* field) {
    QString digits = field->displayText();
    digits.replace(QLatin1Char(' '), QLatin1Char('0'));
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return digits.toDouble();
}

bool isAlphanumeric(QChar c) {
    return c.unicode() < 128 && c.isLetterOrNumber();
}

}  // namespace

// The link's messages go to the window: status line, progress bar, error dialogs.
class TFParametros::Reporter final : public link::LinkReporter {
  public:
    explicit Reporter(TFParametros& window) : m_window(window) {}

    void showError(std::string_view message) override {
        QApplication::beep();
        QMessageBox::critical(
            &m_window, QApplication::applicationName(),
            QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    }
    void showStatus(std::string_view text) override {
        m_window.m_ui->faStatus->setText(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        m_window.m_ui->faStatus->repaint();
    }
    void showProgress(int percent) override { m_window.m_ui->fbProgresso->setValue(percent); }

  private:
    TFParametros& m_window;
};

TFParametros::TFParametros(QWidget* parent, PortFactory makePort)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::TFParametros>()),
      m_makePort(std::move(makePort)),
      m_reporter(std::make_unique<Reporter>(*this)) {
    m_ui->setupUi(this);
    m_ui->fbProgresso->setRange(0, 100);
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
    connect(&m_timer, &QTimer::timeout, this, &TFParametros::handleTick);
    connect(m_ui->ffSair, &QPushButton::clicked, this, &TFParametros::handleExit);
    connect(m_ui->feAplicar, &QPushButton::clicked, this, &TFParametros::handleApply);
    connect(m_ui->fdRestaurar, &QPushButton::clicked, this, &TFParametros::handleRestore);
    connect(m_ui->abAbas, &QTabWidget::currentChanged, this, &TFParametros::handleTabChanged);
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
    connect(m_ui->ciMarcoLongo, &QCheckBox::toggled, m_ui->ckColetaAutomatica,
            &QWidget::setEnabled);
    connect(m_ui->dkGerarRtcm, &QCheckBox::toggled, this, &TFParametros::handleRtcmToggled);
    connect(m_ui->djTaxa, &QLineEdit::editingFinished, this, &TFParametros::handleRateLeft);
    connect(m_ui->dfAutomatica, &QRadioButton::toggled, this,
            &TFParametros::handleBasePositionToggled);
    connect(m_ui->fcNumeroSerie, &QLineEdit::textEdited, this, [this] { m_serialEdited = true; });
}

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
    const bool accepted = textField ? isAlphanumeric(text[0]) : text[0].isDigit();
    return !accepted;
}

void TFParametros::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    UtilSettings settings;
    if (const auto name = serial::portNameForIndex(settings.serialPort())) {
        m_portName = *name;
    }
    m_link.reset();
    m_port = m_makePort();
    m_link = std::make_unique<link::Link>(
        *m_port, [this] { return m_ticks; }, [] { QCoreApplication::processEvents(); },
        *m_reporter);
    m_link->beginConnection(serial::resolveDeviceName(m_portName, settings.device().toStdString()));
    m_ticks = 0;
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
    if (!m_link || m_link->aborted() || m_timer.isActive()) {
        return;
    }
    m_timer.start(kTick);
    m_ui->grCurto->setVisible(true);
    m_ui->grLinhas->setVisible(true);
    m_ui->grAreas->setVisible(true);
    m_ui->ciMarcoLongo->setEnabled(true);
    m_ui->cjPontoLongo->setEnabled(true);
    m_ui->bhTipoAntena->setEnabled(true);

    m_busy = true;
    const bool connected = repeatUntilDone([this] { return m_link->RequestStatus(); }) &&
                           repeatUntilDone([this] { return m_link->ReadParameters(); });
    m_busy = false;
    if (!connected) {
        return;
    }
    display(params::readFields(m_link->parameters()));
    m_ui->fdRestaurar->setEnabled(true);
    m_ui->abAbas->setVisible(true);
}

bool TFParametros::repeatUntilDone(const std::function<bool()>& transfer) {
    while (!transfer()) {
        if (m_link->aborted()) {
            return false;
        }
    }
    return !m_link->aborted();
}

void TFParametros::handleTick() {
    ++m_ticks;
    if (m_link && m_link->aborted()) {
        finish();
    }
}

void TFParametros::handleExit() {
    if (m_link) {
        m_link->Exit();
    }
    if (!m_timer.isActive()) {
        finish();  // never activated: nothing will tick
    }
}

void TFParametros::reject() {
    handleExit();
}

void TFParametros::finish() {
    m_timer.stop();
    if (m_link) {
        m_link->endConnection(true);
    }
    QDialog::done(QDialog::Rejected);
}

void TFParametros::display(const params::Fields& read) {
    params::Fields fields = read;
    params::applyVersionRules(fields, m_link->firmwareVersion());
    m_shown = fields;
    m_serialNumber = fields.serialNumber;
    m_ui->fcNumeroSerie->setText(fromRecord(fields.serialNumber));
    m_serialEdited = false;
    displayRecording(fields);
    displayInformation(fields);
    displayDictionary(fields);
    displayDifferential(fields);
    displayIdentification(fields);
    applyVersionDisplay();
}

void TFParametros::displayRecording(const params::Fields& f) {
    m_ui->aaPosProcessamento->setChecked(f.recordingType == 1);
    m_ui->abTempoReal->setChecked(f.recordingType == 2);
    m_ui->acAmbos->setChecked(f.recordingType == 3);
    m_ui->adContinua->setChecked(f.recordingMode == 1);
    m_ui->aeDuranteColeta->setChecked(f.recordingMode == 0);
    m_ui->afAnguloCorte->setText(twoDigits(f.elevationCutoff));
    m_ui->agMaximoPdop->setText(twoDigits(f.maximumPdop));
    m_ui->ahMinimoSatelites->setText(twoDigits(f.minimumSatellites));
    const auto interval = params::intervalIndex(f.interval);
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
    m_ui->beAlturaAntena->setText(QString::asprintf("%.4u", unsigned{f.antennaHeight}));
    m_ui->bfVertical->setChecked(f.heightMeasurement == 2);
    m_ui->bgInclinada->setChecked(f.heightMeasurement == 1);
    m_ui->bhTipoAntena->setCurrentText(fromRecord(f.antennaType));
    m_ui->bjSomGeral->setChecked(f.generalSound);
    m_ui->biSomGravacao->setChecked(f.recordingSound);
    handleGeneralSoundToggled(f.generalSound);
}

void TFParametros::displayDictionary(const params::Fields& f) {
    // At the interval of these fields, which may be one the window offers no choice for.
    const auto showDuration = [&](QLineEdit* field, QLabel* label, std::uint16_t epochs) {
        field->setText(
            fromRecord(params::durationDigits(params::shownDuration(epochs, f.interval))));
        label->setText(QString::number(epochs));
    };
    m_ui->caPrefixoCurto->setText(fromRecord(f.shortPressPrefix));
    m_ui->cfPrefixoLongo->setText(fromRecord(f.longPressPrefix));
    m_ui->clPrefixoLinha->setText(fromRecord(f.linePrefix));
    m_ui->cnPrefixoArea->setText(fromRecord(f.areaPrefix));
    showDuration(m_ui->cbDuracaoCurto, m_ui->ccEpocasCurto, f.shortPressEpochs);
    showDuration(m_ui->cgDuracaoLongo, m_ui->chEpocasLongo, f.longPressEpochs);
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

// Shown whatever the version, so that a write gives back the differential settings as read.
void TFParametros::displayDifferential(const params::Fields& f) {
    m_ui->diVelocidade->setCurrentIndex(
        f.correctionSpeed < params::kCorrectionSpeeds.size() ? int{f.correctionSpeed} : -1);
    m_ui->djTaxa->setText(twoDigits(f.correctionRate));
    m_ui->dlIdentificacaoBase->setText(QString::asprintf("%.4u", unsigned{f.baseStationId}));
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
    enableDifferentialFields();
}

void TFParametros::displayIdentification(const params::Fields& f) {
    const std::uint8_t version = m_link->firmwareVersion();
    const std::string_view model = link::receiverModel(version);
    m_ui->eaModelo->setText(
        model.empty()
            ? QString()
            : QStringLiteral("%1 (%2Mb)")
                  .arg(QString::fromLatin1(model.data(), static_cast<qsizetype>(model.size())))
                  .arg(link::memoryMegabytes(m_link->memorySize())));
    m_ui->ebVersaoFirmware->setText(QString::asprintf("%1.2f", version / 100.0));
    m_ui->ecNumeroSerie->setText(fromRecord(f.serialNumber));
}

void TFParametros::applyVersionDisplay() {
    const params::VersionRules rules = params::versionRules(m_link->firmwareVersion());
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
    if (!rules.writable) {
        m_ui->feAplicar->setEnabled(false);
    }
}

std::uint8_t TFParametros::chosenInterval() const {
    const int index = m_ui->aiIntervalo->currentIndex();
    return params::intervalForChoice(index < 0 ? std::nullopt : std::optional<std::size_t>(index));
}

std::uint16_t TFParametros::epochsOf(const QLineEdit* field) const {
    const auto typed = params::parseDuration(toRecord(field->text()));
    // A field not holding six digits keeps what it showed last.
    const auto& shown =
        field == m_ui->cbDuracaoCurto ? m_shown.shortPressEpochs : m_shown.longPressEpochs;
    return typed ? params::epochsFor(typed->totalSeconds(), chosenInterval()) : shown;
}

void TFParametros::convertDuration(QLineEdit* field, QLabel* epochsLabel) {
    const std::uint16_t epochs = epochsOf(field);
    (field == m_ui->cbDuracaoCurto ? m_shown.shortPressEpochs : m_shown.longPressEpochs) = epochs;
    field->setText(
        fromRecord(params::durationDigits(params::shownDuration(epochs, chosenInterval()))));
    epochsLabel->setText(QString::number(epochs));
}

void TFParametros::convertDurations() {
    convertDuration(m_ui->cbDuracaoCurto, m_ui->ccEpocasCurto);
    convertDuration(m_ui->cgDuracaoLongo, m_ui->chEpocasLongo);
}

void TFParametros::handleIntervalChosen() {
    convertDurations();
}

void TFParametros::handleGeneralSoundToggled(bool on) {
    if (!on) {
        m_ui->biSomGravacao->setChecked(false);
    }
    m_ui->biSomGravacao->setEnabled(on);
}

void TFParametros::handleRtcmToggled(bool on) {
    if (on && numberIn(m_ui->djTaxa) == 0) {
        m_ui->djTaxa->setText(QStringLiteral("01"));
    }
    enableDifferentialFields();
}

void TFParametros::handleRateLeft() {
    if (numberIn(m_ui->djTaxa) == 0) {
        m_ui->dkGerarRtcm->setChecked(false);
    }
}

void TFParametros::handleBasePositionToggled() {
    enableDifferentialFields();
}

void TFParametros::enableDifferentialFields() {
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
    const bool writable = params::versionRules(m_link->firmwareVersion()).writable;
    m_ui->feAplicar->setEnabled(enabled && writable);
    m_ui->fdRestaurar->setEnabled(enabled && m_ui->abAbas->currentIndex() != Identification);
}

void TFParametros::handleTabChanged(int index) {
    if (!m_link || m_ui->abAbas->isHidden()) {
        return;  // no record shown yet
    }
    m_ui->fcNumeroSerie->setVisible(false);
    if (m_ui->baIdentificacao->text() == kMaintenanceWord) {
        m_ui->baIdentificacao->setText(kNoMaintenanceWord);
    }
    m_ui->feAplicar->setEnabled(params::versionRules(m_link->firmwareVersion()).writable);
    m_ui->fdRestaurar->setEnabled(index != Identification);
}

void TFParametros::mouseDoubleClickEvent(QMouseEvent* event) {
    QDialog::mouseDoubleClickEvent(event);
    if (m_ui->baIdentificacao->text() == kMaintenanceWord) {
        m_ui->fcNumeroSerie->setVisible(true);
    }
}

void TFParametros::handleRestore() {
    params::Fields fields = gathered(m_shown);
    switch (m_ui->abAbas->currentIndex()) {
        case Recording:
            params::restoreRecordingDefaults(fields);
            displayRecording(fields);
            break;
        case Information:
            params::restoreInformationDefaults(fields, m_serialNumber, m_link->firmwareVersion());
            displayInformation(fields);
            break;
        case Dictionary:
            params::restoreDictionaryDefaults(fields);
            m_shown.shortPressEpochs = fields.shortPressEpochs;
            m_shown.longPressEpochs = fields.longPressEpochs;
            displayDictionary(fields);
            break;
        case Differential:
            params::restoreDifferentialDefaults(fields);
            displayDifferential(fields);
            break;
        default:
            return;
    }
    applyVersionDisplay();
    setWritingEnabled(true);
}

params::Fields TFParametros::gathered(params::Fields f) const {
    if (m_serialEdited) {
        f.serialNumber = toRecord(m_ui->fcNumeroSerie->text());
    }
    f.interval = chosenInterval();
    f.antennaType = toRecord(m_ui->bhTipoAntena->currentText());
    f.antennaHeight = static_cast<std::uint16_t>(numberIn(m_ui->beAlturaAntena));
    f.heightMeasurement = m_ui->bfVertical->isChecked()    ? 2
                          : m_ui->bgInclinada->isChecked() ? 1
                                                           : 0;
    if (m_ui->aaPosProcessamento->isChecked() || m_ui->abTempoReal->isChecked() ||
        m_ui->acAmbos->isChecked()) {
        f.recordingType = m_ui->aaPosProcessamento->isChecked() ? 1
                          : m_ui->abTempoReal->isChecked()      ? 2
                                                                : 3;
    }
    if (m_ui->adContinua->isChecked() || m_ui->aeDuranteColeta->isChecked()) {
        f.recordingMode = m_ui->adContinua->isChecked() ? 1 : 0;
    }
    f.dateInNames = m_ui->bbAAMMDD->isChecked();
    f.fileId = toRecord(m_ui->baIdentificacao->text());
    f.project = toRecord(m_ui->bcProjeto->text());
    f.operatorName = toRecord(m_ui->bdOperador->text());
    f.elevationCutoff = m_ui->afAnguloCorte->text().toInt();
    f.minimumSatellites = numberIn(m_ui->ahMinimoSatelites);
    f.maximumPdop = numberIn(m_ui->agMaximoPdop);
    f.shortPressEpochs = epochsOf(m_ui->cbDuracaoCurto);
    f.longPressEpochs = epochsOf(m_ui->cgDuracaoLongo);
    f.shortPressPrefix = toRecord(m_ui->caPrefixoCurto->text());
    f.longPressPrefix = toRecord(m_ui->cfPrefixoLongo->text());
    f.linePrefix = toRecord(m_ui->clPrefixoLinha->text());
    f.areaPrefix = toRecord(m_ui->cnPrefixoArea->text());
    f.recordingSound = m_ui->biSomGravacao->isChecked();
    f.generalSound = m_ui->bjSomGeral->isChecked();
    const auto kind = [](const QCheckBox* marco, const QCheckBox* ponto) {
        return marco->isChecked()   ? params::PointKind::Marco
               : ponto->isChecked() ? params::PointKind::Ponto
                                    : params::PointKind::None;
    };
    f.shortPressKind = kind(m_ui->cdMarcoCurto, m_ui->cePontoCurto);
    f.longPressKind = kind(m_ui->ciMarcoLongo, m_ui->cjPontoLongo);
    f.collectLines = m_ui->cmColetarLinhas->isChecked();
    f.collectAreas = m_ui->coColetarAreas->isChecked();
    f.alarm = m_ui->ajPerdaCiclos->isChecked() ? 1 : m_ui->alSemAlarme->isChecked() ? 2 : 0;
    f.automaticCollection = m_ui->ckColetaAutomatica->isChecked();
    f.resetCounters = m_ui->cpZerar->isChecked();
    if (const int speed = m_ui->diVelocidade->currentIndex(); speed >= 0) {
        f.correctionSpeed = static_cast<std::uint8_t>(speed);
    }
    f.correctionRate = static_cast<std::uint8_t>(numberIn(m_ui->djTaxa));
    f.baseStationId = static_cast<std::uint16_t>(
        std::min<unsigned>(numberIn(m_ui->dlIdentificacaoBase), kLastBaseStation));
    f.baseLatitude =
        digitsIn(m_ui->daLatitude) * (m_ui->dbHemisferioLat->currentIndex() == 1 ? -1 : 1);
    f.baseLongitude =
        digitsIn(m_ui->dcLongitude) * (m_ui->ddHemisferioLong->currentIndex() == 1 ? -1 : 1);
    f.baseAltitude = digitsIn(m_ui->deAltitude);
    f.averagingMinutes = numberIn(m_ui->dhTempoMedia);
    f.generateRtcm = m_ui->dkGerarRtcm->isChecked();
    f.baseAutomatic = m_ui->dfAutomatica->isChecked();
    return f;
}

void TFParametros::handleApply() {
    if (m_busy || !m_link) {
        return;
    }
    m_busy = true;
    m_ui->fcNumeroSerie->setVisible(false);
    if (!repeatUntilDone([this] { return m_link->ReadParameters(); })) {
        m_busy = false;
        return;
    }
    const params::Fields fresh = params::readFields(m_link->parameters());
    if (fresh.serialNumber != m_serialNumber) {
        // Another receiver is on the line: nothing of this one is written to it.
        m_busy = false;
        m_link->raiseAbort();
        m_reporter->showError(kCommunicationError.toStdString());
        return;
    }
    setWritingEnabled(false);
    convertDurations();
    params::writeFields(gathered(fresh), m_link->parameters());

    m_ui->abAbas->setVisible(false);
    while (!m_link->aborted()) {
        const bool written = m_link->WriteParameters();
        display(params::readFields(m_link->parameters()));
        if (written) {
            break;
        }
    }
    m_busy = false;
    if (m_link->aborted()) {
        return;
    }
    m_ui->fdRestaurar->setEnabled(m_ui->abAbas->currentIndex() != Identification);
    m_ui->abAbas->setVisible(true);
}

}  // namespace zev::util
