// The firmware-update window: lists the ".ZEF" images of a folder (the program's current
// directory at first), asks the user to prepare the receiver the image is for, and installs
// it through the parallel-port programmer or the serial loader, with a status line and a
// progress bar. "Sair", Esc and closing the window raise its abort flag, which stops an
// update at its next step; once the receiver's program is erased they ask first, the update
// going on meanwhile. A failed update closes the window.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/portio/port_io.h"
#include "util/firmware/update.h"
#include "util/serial/device_name.h"

class QMessageBox;

namespace Ui {
class TFprog;
}

namespace zev::util {

class TFprog : public QDialog {
    Q_OBJECT

  public:
    using ParallelPorts = std::function<std::unique_ptr<platform::PortIo>()>;
    using SerialPorts = std::function<std::unique_ptr<serial::SerialPort>()>;

    // The ports are made for each update and released when it ends.
    explicit TFprog(ParallelPorts parallelPorts = platform::makeSystemPortIo,
                    SerialPorts serialPorts = serial::makeSystemPort, QWidget* parent = nullptr);
    ~TFprog() override;

    QString imageFolder() const { return m_folder; }
    // Lists the images of `folder`.
    void setImageFolder(const QString& folder);
    // The serial device the "ZEV-A" path opens, from the settings when the window was shown.
    const std::string& serialDevice() const { return m_serialDevice; }

  protected:
    // Clears the abort flag, shows "Aguardando..." and an empty bar, takes the serial port
    // from the settings and lists the images again.
    void showEvent(QShowEvent* event) override;

  public slots:
    // "Sair", Esc and the close button all end here.
    void reject() override;

  private slots:
    void handleImageChosen();
    void handleInstall();
    void handleChooseFolder();

  private:
    class Host;

    void connectSignals();
    void setIdle(bool idle);
    bool confirmed(const firmware::Instructions& instructions);
    // Asks whether to stop a write that would leave the receiver without firmware; the
    // update goes on until the answer.
    void askToStopWrite();
    void stopAndClose();
    void install(const std::filesystem::path& image);

    std::unique_ptr<Ui::TFprog> m_ui;
    std::unique_ptr<Host> m_host;
    ParallelPorts m_parallelPorts;
    SerialPorts m_serialPorts;
    QString m_folder;
    int m_portNumber = 1;  // COM1 to COM4
    std::string m_serialDevice;
    bool m_installing = false;
    QPointer<QMessageBox> m_stopQuestion;
};

}  // namespace zev::util
