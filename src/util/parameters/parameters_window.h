// The parameters window: reads the receiver's parameter record when it is activated, shows it
// in five tabs, applies the field rules while the user edits, and writes the record back after
// a fresh read that proves the same receiver is still on the line. It owns its serial port
// only while shown and sends K when it closes.
#pragma once

#include <QDialog>
#include <QHash>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "util/link/link.h"
#include "util/link/session.h"
#include "util/parameters/parameter_record.h"
#include "util/serial/device_name.h"
#include "util/serial/serial_port.h"

class QLabel;
class QLineEdit;

namespace Ui {
class TFParametros;
}

namespace zev::util {

class TFParametros : public QDialog {
    Q_OBJECT

  public:
    using PortFactory = std::function<std::unique_ptr<serial::SerialPort>()>;

    static constexpr std::chrono::milliseconds kTick{100};
    static inline const QString kCommunicationError = QStringLiteral("Erro de comunicação !!!");
    // Typed into the identification field, it lets a double click on the window show the
    // serial-number field.
    static inline const QString kMaintenanceWord = QStringLiteral("kwplrbd");

    explicit TFParametros(QWidget* parent = nullptr,
                          PortFactory makePort = &serial::makeSystemPort);
    ~TFParametros() override;

  public slots:
    // Escape and the title bar's close button act as "Sair": the abort flag, then the window
    // closes once a running transfer has stopped.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void handleTick();
    void handleExit();
    void handleApply();
    void handleRestore();
    void handleTabChanged(int index);
    void handleIntervalChosen();
    void handleGeneralSoundToggled(bool on);
    void handleRtcmToggled(bool on);
    void handleRateLeft();
    void handleBasePositionToggled();

  private:
    class Reporter;

    void connectSignals();
    void activate();
    // Ends a run of transfers; false when the connection was aborted meanwhile, the window
    // then closed.
    bool transfersEnded();
    // K once where the receiver still answers, the port closed, the window closed.
    void finish();

    void display(const parameters::Fields& fields);
    void displayRecording(const parameters::Fields& fields);
    void displayInformation(const parameters::Fields& fields);
    void displayDictionary(const parameters::Fields& fields);
    void displayDifferential(const parameters::Fields& fields);
    void displayIdentification(const parameters::Fields& fields);
    void applyVersionDisplay();
    // The fields the user edited since the record was displayed, over `base` for the others:
    // an entry that cannot hold the record's value leaves it as read unless it is edited.
    parameters::Fields gathered(parameters::Fields base) const;
    // What the entries hold once the record is displayed; a restored tab forgets its entries,
    // so that its defaults are taken as edited.
    void rememberDisplayed();
    void forgetDisplayed(const QWidget* tab);
    bool edited(std::initializer_list<const QWidget*> entries) const;
    std::uint8_t chosenInterval() const;

    // A duration as the receiver counts it: whole epochs of the interval they were counted at.
    // Its field may show less (99:00:00 at most), so the length comes from here until the
    // user types another.
    struct CountedDuration {
        std::uint16_t epochs = 0;
        std::uint8_t interval = 0;
    };
    CountedDuration& countedIn(const QLineEdit* field);
    void showDuration(QLineEdit* field, QLabel* epochs, CountedDuration duration);
    // Converts a duration field again at the chosen interval and shows its epochs.
    void convertDuration(QLineEdit* field, QLabel* epochs);
    void convertDurations();
    void enableDifferentialFields();
    void setWritingEnabled(bool enabled);

    std::unique_ptr<Ui::TFParametros> m_ui;
    PortFactory m_makePort;
    std::unique_ptr<serial::SerialPort> m_port;
    std::unique_ptr<Reporter> m_reporter;
    std::unique_ptr<link::Session> m_session;
    QTimer m_timer;
    std::uint32_t m_ticks = 0;
    std::string m_portName = "Com1";
    // The serial number read at this connection: a different one at apply time means another
    // receiver is on the line.
    std::string m_serialNumber;
    link::ParameterRecord m_record{};  // as last read or written
    parameters::Fields m_shown;        // the record as last displayed
    QHash<const QWidget*, QString> m_displayedEntries;
    CountedDuration m_shortPress;
    CountedDuration m_longPress;
    bool m_serialEdited = false;
    // Transfers run (their loops close the window once aborted), or the window is closing.
    bool m_busy = false;
};

}  // namespace zev::util
