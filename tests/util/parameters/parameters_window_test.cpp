// The parameters window against the simulated receiver on a pseudo-terminal: what it shows
// for each firmware version, its field rules and defaults, and the record it writes, read back
// from the simulator's saved record file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest/QTest>
#include <cmath>
#include <memory>

#include "format/le.h"
#include "format/parameter_layout.h"
#include "sim/receiver/running_receiver.h"
#include "test_support.h"
#include "util/parameters/odd_parameter_records.h"
#include "util/parameters/parameters_window.h"
#include "util/shell/settings.h"
#include "util/shell/window_test_helpers.h"

namespace zev::util {
namespace {

namespace layout = parameter_layout;
using Bytes = std::vector<std::uint8_t>;
using Record = sim::ParameterRecord;

// Indices of the tab widget's pages, used with setCurrentIndex and isTabVisible. The order must
// match the window's tab order.
enum Tab { Recording, Information, Dictionary, Differential, Identification };

// Takes the text by value and removes every dot, so a coordinate entry can be compared digit for
// digit whatever punctuation it shows.
QString digitsOnly(QString text) {
    return text.remove(QLatin1Char('.'));
}

// Fixture with one window per test. The window is built with a port factory that keeps a raw
// pointer to the port it makes, so tests can check that the port was closed. Each test starts a
// simulated receiver with start() or open() before the window reads anything.
class ParametersWindowTest : public ::testing::Test {
  protected:
    // Starts a receiver holding `record` and opens the window on it; true once the record is
    // shown.
    bool open(std::uint8_t version, const Record& record = sim::plausibleParameterRecord()) {
        // One receiver per call. Tests that loop over cases reset the old one before opening
        // again.
        start(test::unpacedReceiver({.firmwareVersion = version}), record);
        window.show();
        // Waits up to 10 s for the tab widget to stop being hidden, which is taken as the record
        // having been read and shown.
        return QTest::qWaitFor([&] { return !tabs()->isHidden(); }, 10000);
    }

    // Starts a receiver holding `record`, as the port of the settings.
    void start(sim::ReceiverOptions options,
               const Record& record = sim::plausibleParameterRecord()) {
        // The record goes to a file in the scratch directory, the simulator is pointed at it, and
        // closeAndSaved reads the same file back to see what was committed.
        recordFile = test::scratchDir() / "record.bin";
        test::writeBytes(recordFile, Bytes(record.begin(), record.end()));
        options.parameterFile = recordFile;
        receiver = std::make_unique<test::RunningReceiver>(options);
        // The device path is put in the settings before the window connects, so start must come
        // before show() or exec().
        UtilSettings().setDevice(QString::fromStdString((*receiver)->devicePath()));
    }

    // Leaves with "Sair", then stops the receiver; the record it saved last.
    Record closeAndSaved() {
        button("ffSair")->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }, 5000));
        // The file is read only after the receiver is stopped.
        receiver->stop();
        const Bytes saved = test::readBytes(recordFile);
        Record record{};
        // A file of the wrong size fails the check. Copying the smaller length keeps the copy
        // inside both buffers, and a short file leaves the rest of the value-initialised record at
        // zero.
        EXPECT_EQ(saved.size(), record.size());
        std::copy_n(saved.begin(), std::min(saved.size(), record.size()), record.begin());
        return record;
    }

    // Frames the receiver acknowledged, letters only.
    std::string commands() {
        std::string letters;
        // Frames logged as not acknowledged are skipped and the first character of each remaining
        // frame is kept. A repeated exchange therefore shows as repeated letters, as in "JGJGMCK".
        for (const std::string& frame : (*receiver)->frameLog()) {
            if (frame.find("not acknowledged") == std::string::npos) {
                letters += frame.front();
            }
        }
        return letters;
    }

    template <typename T>
    T* child(const char* name) {
        // Searches all descendants by object name. A missing widget fails the test with its name
        // in the message.
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
    QCheckBox* check(const char* name) { return child<QCheckBox>(name); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QTabWidget* tabs() { return child<QTabWidget>("abAbas"); }
    // A line edit of that name is preferred and a label is the fallback, so one helper reads both
    // editable fields and read-only displays such as the model and status.
    QString text(const char* name) {
        if (auto* line = window.findChild<QLineEdit*>(QString::fromLatin1(name))) {
            return line->text();
        }
        return child<QLabel>(name)->text();
    }

    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices. It is
    // emitted by hand so the window runs its handler for a chosen interval, including the duration
    // conversion.
    void chooseInterval(int index) {
        auto* interval = child<QComboBox>("aiIntervalo");
        interval->setCurrentIndex(index);
        emit interval->activated(index);
    }

    // Tests that leave the window open are closed with "Sair", so the port is released before the
    // fixture is destroyed. Tests that already closed it skip this.
    void TearDown() override {
        if (window.isVisible()) {
            button("ffSair")->click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }, 5000));
        }
    }

    std::filesystem::path recordFile;
    std::unique_ptr<test::RunningReceiver> receiver;
    // Valid only while the window owns the port. It is set each time the factory runs.
    serial::SerialPort* port = nullptr;  // the window's port, while it keeps it
    TFParametros window{nullptr, [this] {
                            auto made = serial::makeSystemPort();
                            port = made.get();
                            return made;
                        }};
};

TEST_F(ParametersWindowTest, ShowsTheRecordAsEachFirmwareVersionAllows) {
    struct Case {
        std::uint8_t version;
        QString model;
        QString firmware;
        bool differentialTab;
        bool featureGroups;
        QString longPressTitle;
        bool writable;
    };
    const QString longPress = QStringLiteral("Pontos com toque longo (vermelho)");
    for (const Case& c : {
             // Version 250 shows no model name, and it is the only case where Aplicar stays off on
             // the Information tab.
             Case{115, "ZEV-1e (2Mb)", "1.15", true, true, longPress, true},
             Case{150, "ZEV-1 (2Mb)", "1.50", false, true, longPress, true},
             Case{210, "ZEV-A (2Mb)", "2.10", false, false, "Coleta de ponto", true},
             Case{250, "", "2.50", false, false, "Coleta de ponto", false},
         }) {
        // The version is widened to int so the trace prints a number rather than a uint8_t
        // character.
        SCOPED_TRACE(int{c.version});
        ASSERT_TRUE(open(c.version));
        EXPECT_EQ(text("eaModelo"), c.model);
        EXPECT_EQ(text("ebVersaoFirmware"), c.firmware);
        EXPECT_EQ(text("ecNumeroSerie"), "00001234");
        EXPECT_EQ(text("edVersaoSoftware"), "1.61");
        EXPECT_EQ(tabs()->isTabVisible(Differential), c.differentialTab);
        // Each of the three groups is visible exactly when the case has featureGroups.
        EXPECT_NE(child<QGroupBox>("grCurto")->isHidden(), c.featureGroups);
        EXPECT_NE(child<QGroupBox>("grLinhas")->isHidden(), c.featureGroups);
        EXPECT_NE(child<QGroupBox>("grAreas")->isHidden(), c.featureGroups);
        EXPECT_EQ(child<QGroupBox>("grLongo")->title(), c.longPressTitle);
        EXPECT_EQ(check("ciMarcoLongo")->isEnabled(), c.featureGroups);
        EXPECT_TRUE(check("ciMarcoLongo")->isChecked());
        EXPECT_EQ(child<QComboBox>("bhTipoAntena")->currentText(),
                  c.featureGroups ? "MVK-GEO1" : "ZEV-A");

        // The record of the simulator, field by field.
        EXPECT_EQ(child<QComboBox>("aiIntervalo")->currentText(), "05");
        EXPECT_EQ(text("afAnguloCorte"), "10");
        EXPECT_EQ(text("agMaximoPdop"), "10");
        EXPECT_EQ(text("ahMinimoSatelites"), "05");
        // The identification is shown padded with spaces to its width.
        EXPECT_EQ(text("baIdentificacao"), "PONTO   ");
        EXPECT_EQ(text("beAlturaAntena"), "0000");
        EXPECT_EQ(text("cbDuracaoCurto"), "000020");
        // 20 s at the record's 5 s interval is 4 epochs. The long duration 003000 reads as hhmmss,
        // so 1800 s at 5 s gives the 360 below.
        EXPECT_EQ(text("ccEpocasCurto"), "4");
        EXPECT_EQ(text("cgDuracaoLongo"), "003000");
        EXPECT_EQ(text("chEpocasLongo"), "360");
        EXPECT_EQ(text("cfPrefixoLongo"), "Estatico");
        EXPECT_EQ(text("dhTempoMedia"), "015");
        EXPECT_FALSE(check("dkGerarRtcm")->isChecked());
        // The rate field is disabled because RTCM generation is off in the record.
        EXPECT_FALSE(edit("djTaxa")->isEnabled()) << "differential fields follow RTCM";
        EXPECT_TRUE(child<QRadioButton>("aaPosProcessamento")->isChecked());

        // With nothing edited, Aplicar is off on the first tab and turns on with the Information
        // tab unless the firmware is not writable. This is why the other tests switch to
        // Information before applying.
        EXPECT_FALSE(button("feAplicar")->isEnabled());
        EXPECT_TRUE(button("fdRestaurar")->isEnabled());
        // The serial-number entry stays hidden outside maintenance.
        EXPECT_FALSE(edit("fcNumeroSerie")->isVisibleTo(&window));
        tabs()->setCurrentIndex(Information);
        EXPECT_EQ(button("feAplicar")->isEnabled(), c.writable);
        tabs()->setCurrentIndex(Identification);
        // Restaurar is off on the Identification tab.
        EXPECT_FALSE(button("fdRestaurar")->isEnabled());

        button("ffSair")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }, 5000));
        // Below version 200 the status exchange is repeated with RTS/CTS.
        const std::string opening = c.version < 200 ? "JGJG" : "JG";
        EXPECT_EQ(commands(), opening + "MCK") << "read once, then K at the close";
        // Destroys the receiver before the next case starts one on the same window.
        receiver.reset();
    }
}

TEST_F(ParametersWindowTest, EscapeLeavesAsSairDoes) {
    // Escape must close the window, close the port, and send the same closing command as "Sair"
    // does.
    ASSERT_TRUE(open(120));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }, 1000));
    EXPECT_FALSE(port->isOpen());
    receiver->stop();
    EXPECT_EQ(commands(), "JGJGMCK");
}

// The close button while a record is on the line, run as the program runs the window: the
// transfer stops, the window's loop ends and its port is closed within a second, without the
// communication error.
TEST_F(ParametersWindowTest, ClosingInTheMiddleOfATransferEndsItWithinASecond) {
    struct Case {
        std::string transfer;
        std::uint32_t baudRate;  // slow enough for the read to be caught under way
        QString status;
        bool apply;
    };
    for (const Case& c : {Case{"read", 2400, "Lendo parametros...", false},
                          Case{"write", 0, "Gravando parametros...", true}}) {
        SCOPED_TRACE(c.transfer);
        // No open() here. The window is driven by exec() below, as the program runs it.
        start({.firmwareVersion = 120, .baudRate = c.baudRate});
        bool applied = false;
        QElapsedTimer sinceClose;
        QStringList messages;
        // Each action from a timer of its own: the poll's slot is not entered again while an
        // action it started runs.
        QTimer poll;
        // Every 5 ms the poll does three things. It accepts any message box, keeping its text so
        // an error fails the test. In the write case it clicks Aplicar once the record shows. It
        // closes the window once the status names the transfer and the progress bar has moved, and
        // starts timing at that moment.
        QObject::connect(&poll, &QTimer::timeout, &window, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messages << box->text();
                QTimer::singleShot(0, box, &QMessageBox::accept);
            }
            if (c.apply && !applied && !tabs()->isHidden()) {
                applied = true;
                tabs()->setCurrentIndex(Information);
                QTimer::singleShot(0, button("feAplicar"), &QPushButton::click);
            }
            if (!sinceClose.isValid() && text("faStatus") == c.status &&
                child<QProgressBar>("fbProgresso")->value() > 0) {
                sinceClose.start();
                QTimer::singleShot(0, &window, &QWidget::close);
            }
        });
        poll.start(5);
        // Runs the window's own modal loop, which returns only when the window is closed.
        window.exec();
        // The time from the close request to the end of the loop.
        const qint64 elapsed = sinceClose.elapsed();
        poll.stop();
        ASSERT_TRUE(sinceClose.isValid()) << "the transfer was not seen under way";
        EXPECT_LT(elapsed, 1000);
        EXPECT_FALSE(port->isOpen());
        EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
        receiver->stop();
        const Bytes saved = test::readBytes(recordFile);
        const Record original = sim::plausibleParameterRecord();
        // Neither the interrupted read nor the interrupted write may change the saved record.
        EXPECT_EQ(saved, Bytes(original.begin(), original.end())) << "nothing committed";
        receiver.reset();
    }
}

TEST_F(ParametersWindowTest, OddRecordValuesAreShownAsTheirFieldsAllow) {
    Record record = sim::plausibleParameterRecord();
    // 60000 epochs at 60 s is 1000 hours, which does not fit the six hhmmss digits. The duration
    // shows 990000 while the epoch count keeps 60000.
    record[layout::kInterval] = 60;
    le::putU16(record, layout::kLongPressEpochs, 60000);
    // The sign goes to the hemisphere box, so -12345678 shows as 012345678 with S.
    le::putF64(record, layout::kBaseLatitude, -12345678);
    le::putF64(record, layout::kBaseLongitude, 1e10);  // wider than its field
    le::putF64(record, layout::kBaseAltitude, NAN);
    ASSERT_TRUE(open(120, record));
    EXPECT_EQ(text("cgDuracaoLongo"), "990000");
    EXPECT_EQ(text("chEpocasLongo"), "60000");
    EXPECT_EQ(digitsOnly(text("daLatitude")), "012345678");
    EXPECT_EQ(child<QComboBox>("dbHemisferioLat")->currentText(), "S");
    // A longitude of 1e10 and a NaN altitude both show as zeros, and the longitude hemisphere
    // shows L.
    EXPECT_EQ(digitsOnly(text("dcLongitude")), "000000000");
    EXPECT_EQ(child<QComboBox>("ddHemisferioLong")->currentText(), "L");
    EXPECT_EQ(digitsOnly(text("deAltitude")), "0000000");
}

TEST_F(ParametersWindowTest, IntervalOutsideTheChoicesSelectsNoneAndWritesOne) {
    Record record = sim::plausibleParameterRecord();
    // 7 s is not one of the interval choices. The latitude and correction rate are set so the
    // differential area has bytes that must come back unchanged.
    record[layout::kInterval] = 7;
    le::putF64(record, layout::kBaseLatitude, -12345678);
    record[layout::kCorrectionRate] = 9;
    ASSERT_TRUE(open(200, record));
    EXPECT_EQ(child<QComboBox>("aiIntervalo")->currentIndex(), -1);
    // 4 epochs of 7 s give 28 s, shown as 000028.
    EXPECT_EQ(text("cbDuracaoCurto"), "000028") << "4 epochs of the record's 7 s";
    tabs()->setCurrentIndex(Information);
    button("feAplicar")->click();
    const Record saved = closeAndSaved();
    // With no choice selected, the interval is written as 1 and the short epochs become 28,
    // keeping the 28 s.
    EXPECT_EQ(saved[layout::kInterval], 1);
    EXPECT_EQ(le::u16(saved, layout::kShortPressEpochs), 28) << "the same 28 s, at 1 s";
    // A receiver without the differential tab gets its differential settings back as read.
    EXPECT_TRUE(std::equal(record.begin() + layout::kCorrectionSpeed,
                           record.begin() + layout::kCommandAreaLength,
                           saved.begin() + layout::kCorrectionSpeed));
}

TEST_F(ParametersWindowTest, ApplyWritesTheEditedFieldsAndKeepsTheRest) {
    const Record original = sim::plausibleParameterRecord();
    ASSERT_TRUE(open(120, original));
    tabs()->setCurrentIndex(Differential);
    edit("baIdentificacao")->setText("OBRA1");
    edit("bcProjeto")->setText("Estrada");
    child<QComboBox>("bhTipoAntena")->setCurrentText("OUTRA");
    chooseInterval(10);  // 30 s: 20 s become one epoch, 30 min sixty
    check("dkGerarRtcm")->setChecked(true);
    child<QRadioButton>("dgManual")->setChecked(true);
    edit("daLatitude")->setText("012345678");
    child<QComboBox>("dbHemisferioLat")->setCurrentIndex(1);  // S
    edit("dcLongitude")->setText("045123456");
    child<QComboBox>("ddHemisferioLong")->setCurrentIndex(1);  // O
    edit("deAltitude")->setText("0812345");
    edit("djTaxa")->setText("05");
    edit("dlIdentificacaoBase")->setText("0515");
    button("feAplicar")->click();
    // The window stays open after a successful apply and shows the record as written.
    EXPECT_FALSE(tabs()->isHidden());
    EXPECT_EQ(text("baIdentificacao"), "OBRA1   ") << "shown padded once written";
    const Record saved = closeAndSaved();

    Record expected = original;
    le::putText(expected, layout::kFileId, layout::kFileIdWidth, "OBRA1", ' ');
    le::putText(expected, layout::kProject, layout::kProjectWidth, "Estrada", ' ');
    le::putText(expected, layout::kAntennaType, layout::kAntennaTypeWidth, "OUTRA");
    // 20 s at 30 s becomes 1 epoch, and 1800 s at 30 s becomes 60 epochs.
    expected[layout::kInterval] = 30;
    le::putU16(expected, layout::kShortPressEpochs, 1);
    le::putU16(expected, layout::kLongPressEpochs, 60);
    expected[layout::kCorrectionRate] = 5;
    le::putU16(expected, layout::kBaseStationId, 515);
    // The record keeps the coordinates as the typed digits with the hemisphere as sign: 012345678
    // with S becomes -12345678, and altitude 0812345 becomes 812345.
    le::putF64(expected, layout::kBaseLatitude, -12345678);
    le::putF64(expected, layout::kBaseLongitude, -45123456);
    le::putF64(expected, layout::kBaseAltitude, 812345);
    expected[layout::kGenerateRtcm] = 1;
    expected[layout::kBaseAutomatic] = 0;
    // The command area: a typed base with its two settings.
    EXPECT_EQ(saved[layout::kCommandAreaLength], 55);
    EXPECT_EQ(le::rawText(saved, layout::kCommands + 4, 8), std::string_view("UGPS-B\x03\x1A", 8));
    // Degrees to radians, with pi taken from acos(-1).
    const double degree = std::acos(-1.0) / 180;
    // The command area holds the same base position as metres and radians: 812345 becomes 812.345,
    // and -12.345678 degrees becomes -12.345678 times pi/180.
    EXPECT_DOUBLE_EQ(le::f64(saved, layout::kCommands + 12), 812.345);
    EXPECT_DOUBLE_EQ(le::f64(saved, layout::kCommands + 20), -12.345678 * degree);
    EXPECT_DOUBLE_EQ(le::f64(saved, layout::kCommands + 28), -45.123456 * degree);
    EXPECT_EQ(Bytes(saved.begin() + 239, saved.begin() + 247),
              (Bytes{0x01, 0x5B, 0xA4, 0x02, 0x01, 0x05, 0x08, 0x01}));
    // The command area was checked piece by piece above, so it is copied into the expected record.
    // The loop then compares every other byte and names the offset of any difference.
    std::copy(saved.begin() + layout::kCommandAreaLength, saved.begin() + layout::kCommandsEnd,
              expected.begin() + layout::kCommandAreaLength);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(saved[i], expected[i]) << "offset " << i;
    }
    EXPECT_EQ(commands(), "JGJGMCMCFDLK") << "fresh read, write, commit, end";
}

TEST_F(ParametersWindowTest, ValuesBeyondTheEntriesGoBackAsReadWhenOnlyTheProjectChanges) {
    for (const int version : {120, 150}) {
        // Every odd record at both versions: changing only the project must write back every other
        // byte exactly as read, including values the entries cannot display.
        for (const auto& [name, record] : test::oddParameterRecords()) {
            SCOPED_TRACE(name + " at version " + std::to_string(version));
            ASSERT_TRUE(open(static_cast<std::uint8_t>(version), record));
            tabs()->setCurrentIndex(Information);
            edit("bcProjeto")->setText("Obra");
            button("feAplicar")->click();
            Record expected = record;
            le::putText(expected, layout::kProject, layout::kProjectWidth, "Obra", ' ');
            EXPECT_EQ(test::differingOffsets(closeAndSaved(), expected),
                      std::vector<std::size_t>{});
            // Each case gets a receiver of its own.
            receiver.reset();
        }
    }
}

TEST_F(ParametersWindowTest, AnotherReceiverFoundAtApplyGetsNothingWritten) {
    ASSERT_TRUE(open(200));
    Record other = sim::plausibleParameterRecord();
    // The receiver's serial number changes after the window has read it, so the read made at apply
    // finds another unit.
    le::putText(other, layout::kSerialNumber, layout::kSerialNumberWidth, "00009999");
    (*receiver)->replaceParameters(other);
    QString message;
    // The error box is accepted as soon as it shows, letting the window go on and close.
    whenModalShows<QMessageBox>([&message](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    tabs()->setCurrentIndex(Information);
    button("feAplicar")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }, 5000));
    EXPECT_EQ(message, "Erro de comunicação !!!");
    receiver->stop();
    EXPECT_EQ(commands(), "JGMCMCK") << "no F, D or L";
    const Record original = sim::plausibleParameterRecord();
    // The saved record is byte for byte the one the receiver started with.
    EXPECT_EQ(test::readBytes(recordFile), Bytes(original.begin(), original.end()));
}

TEST_F(ParametersWindowTest, WriteWhoseChecksumComesBackWrongIsRepeatedWithoutCommit) {
    ASSERT_TRUE(open(200));
    (*receiver)->setFaults({.wrongRecordChecksums = 1});
    edit("bdOperador")->setText("Ana");
    tabs()->setCurrentIndex(Information);
    button("feAplicar")->click();
    const Record saved = closeAndSaved();
    EXPECT_EQ(commands(), "JGMCMCFDFDLK");
    // The operator is padded with spaces to its field width.
    EXPECT_EQ(le::rawText(saved, layout::kOperator, layout::kOperatorWidth), "Ana             ");
}

TEST_F(ParametersWindowTest, RestoreOffersEachTabsDefaults) {
    Record record = sim::plausibleParameterRecord();
    record[layout::kInterval] = 30;
    ASSERT_TRUE(open(120, record));
    // Each restore must turn Aplicar on, since it changes fields.
    const auto restore = [&](Tab tab) {
        tabs()->setCurrentIndex(tab);
        button("fdRestaurar")->click();
        EXPECT_TRUE(button("feAplicar")->isEnabled());
    };

    restore(Dictionary);  // durations at the record's 30 s
    EXPECT_EQ(text("caPrefixoCurto"), "Ponto");
    EXPECT_EQ(text("cfPrefixoLongo"), "Estatico");
    EXPECT_EQ(text("clPrefixoLinha"), "Linha");
    EXPECT_EQ(text("cnPrefixoArea"), "Area");
    // The default short duration at the record's 30 s interval is 30 s, one epoch. The long one is
    // 1800 s, sixty epochs.
    EXPECT_EQ(text("cbDuracaoCurto"), "000030");
    EXPECT_EQ(text("ccEpocasCurto"), "1");
    EXPECT_EQ(text("cgDuracaoLongo"), "003000");
    EXPECT_EQ(text("chEpocasLongo"), "60");
    EXPECT_TRUE(check("cePontoCurto")->isChecked());
    EXPECT_TRUE(check("ciMarcoLongo")->isChecked());
    EXPECT_FALSE(check("ckColetaAutomatica")->isChecked());

    restore(Recording);
    EXPECT_EQ(child<QComboBox>("aiIntervalo")->currentText(), "05");
    // Restoring the interval to 05 does not reconvert the durations.
    EXPECT_EQ(text("cbDuracaoCurto"), "000030") << "durations wait for the next conversion";
    EXPECT_TRUE(child<QRadioButton>("akMinimoSatelites")->isChecked());

    // The project typed here is cleared by the restore, and the identification defaults to the
    // serial number.
    edit("bcProjeto")->setText("X");
    restore(Information);
    EXPECT_EQ(text("baIdentificacao"), "00001234");
    EXPECT_EQ(text("bcProjeto"), "");
    EXPECT_EQ(child<QComboBox>("bhTipoAntena")->currentText(), "MVK-GEO1");

    restore(Differential);
    EXPECT_TRUE(check("dkGerarRtcm")->isChecked());
    EXPECT_TRUE(child<QRadioButton>("dfAutomatica")->isChecked());
    EXPECT_EQ(text("dhTempoMedia"), "015");
    EXPECT_EQ(text("dlIdentificacaoBase"), "0001");
    EXPECT_EQ(child<QComboBox>("diVelocidade")->currentText(), "9600");
    // The base coordinates are disabled while the base is automatic, and the averaging time is
    // enabled.
    EXPECT_FALSE(edit("daLatitude")->isEnabled()) << "automatic base";
    EXPECT_TRUE(edit("dhTempoMedia")->isEnabled());
}

TEST_F(ParametersWindowTest, RestoredDefaultsAreWrittenOverValuesTheirEntriesCouldNotShow) {
    // A latitude too wide for its entry shows as the zeros of the default.
    ASSERT_TRUE(open(120, test::oddParameterRecords().front().record));
    EXPECT_EQ(digitsOnly(text("daLatitude")), "000000000");
    tabs()->setCurrentIndex(Differential);
    button("fdRestaurar")->click();
    button("feAplicar")->click();
    const Record saved = closeAndSaved();
    // The four bytes from the correction speed up to offset 164 take the defaults.
    EXPECT_EQ(Bytes(saved.begin() + layout::kCorrectionSpeed, saved.begin() + 164),
              (Bytes{2, 1, 1, 0}));
    EXPECT_EQ(le::f64(saved, layout::kBaseLatitude), 0);
    EXPECT_EQ(le::f64(saved, layout::kBaseLongitude), 0);
    EXPECT_EQ(le::f64(saved, layout::kBaseAltitude), 0);
    EXPECT_EQ(saved[layout::kGenerateRtcm], 1);
    EXPECT_EQ(saved[layout::kBaseAutomatic], 1);
    // The saved averaging time reads back as the 15 minutes shown by dhTempoMedia's default.
    EXPECT_DOUBLE_EQ(parameters::readFields(saved).averagingMinutes, 15);
}

TEST_F(ParametersWindowTest, FieldRules) {
    ASSERT_TRUE(open(120));
    // Keys: letters and digits in texts, digits in numbers.
    edit("bdOperador")->clear();
    // Hyphen, underscore and space are refused in a text field, and letters in a number field.
    QTest::keyClicks(edit("bdOperador"), "Jo-a_o 1");
    EXPECT_EQ(text("bdOperador"), "Joao1");
    edit("agMaximoPdop")->clear();
    QTest::keyClicks(edit("agMaximoPdop"), "a7");
    EXPECT_EQ(text("agMaximoPdop"), "7");

    // Turning the general sound off unchecks and disables the recording sound. Turning it on again
    // only re-enables it.
    check("bjSomGeral")->setChecked(false);
    EXPECT_FALSE(check("biSomGravacao")->isChecked());
    EXPECT_FALSE(check("biSomGravacao")->isEnabled());
    check("bjSomGeral")->setChecked(true);
    EXPECT_TRUE(check("biSomGravacao")->isEnabled());

    // The short marker and short point exclude each other. The long point does the same with the
    // long marker and also disables automatic collection.
    check("cdMarcoCurto")->setChecked(true);
    EXPECT_FALSE(check("cePontoCurto")->isChecked());
    check("cjPontoLongo")->setChecked(true);
    EXPECT_FALSE(check("ciMarcoLongo")->isChecked());
    EXPECT_FALSE(check("ckColetaAutomatica")->isEnabled());

    // Turning RTCM on lifts a zero rate to 01. A rate of 0 finished later turns RTCM back off.
    edit("djTaxa")->setText("00");
    check("dkGerarRtcm")->setChecked(true);
    EXPECT_EQ(text("djTaxa"), "01");
    EXPECT_TRUE(edit("djTaxa")->isEnabled());
    edit("djTaxa")->setText("0");
    emit edit("djTaxa")->editingFinished();
    EXPECT_FALSE(check("dkGerarRtcm")->isChecked());

    // Durations keep their length across an interval change, in whole epochs.
    chooseInterval(6);  // 10 s
    EXPECT_EQ(text("cbDuracaoCurto"), "000020");
    EXPECT_EQ(text("ccEpocasCurto"), "2");
    // 000125 is 1 min 25 s, or 85 s. Whole 10 s epochs give 8, shown as 80 s, which is 000120.
    edit("cbDuracaoCurto")->setText("000125");
    emit edit("cbDuracaoCurto")->editingFinished();
    EXPECT_EQ(text("cbDuracaoCurto"), "000120");
    EXPECT_EQ(text("ccEpocasCurto"), "8");

    // The maintenance word opens the serial-number field; a tab change takes it away.
    edit("baIdentificacao")->setText("kwplrbd");
    // The double click on the window with the maintenance word entered opens the serial-number
    // field.
    QTest::mouseDClick(&window, Qt::LeftButton);
    EXPECT_TRUE(edit("fcNumeroSerie")->isVisibleTo(&window));
    tabs()->setCurrentIndex(Dictionary);
    EXPECT_FALSE(edit("fcNumeroSerie")->isVisibleTo(&window));
    EXPECT_EQ(text("baIdentificacao"), "ZEV-1");
}

TEST_F(ParametersWindowTest, SerialNumberTypedInMaintenanceIsWritten) {
    ASSERT_TRUE(open(150));
    edit("baIdentificacao")->setText("kwplrbd");
    QTest::mouseDClick(&window, Qt::LeftButton);
    edit("fcNumeroSerie")->clear();
    QTest::keyClicks(edit("fcNumeroSerie"), "A77");
    // The maintenance word is replaced in the identification before applying.
    edit("baIdentificacao")->setText("PONTO");
    tabs()->setCurrentIndex(Information);
    button("feAplicar")->click();
    const Record saved = closeAndSaved();
    // The typed serial is written padded with spaces to 8 characters.
    EXPECT_EQ(le::rawText(saved, layout::kSerialNumber, 8), "A77     ");
}

}  // namespace
}  // namespace zev::util
