// The serial-port dialog: the port Com1 to Com4 stored in "Porta Serial", or another device
// (a port the system reports or a typed path) stored in "Dispositivo".
#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <memory>

namespace Ui {
class TFSerial;
}

namespace zev::util {

class TFSerial : public QDialog {
    Q_OBJECT

  public:
    explicit TFSerial(QWidget* parent = nullptr);
    ~TFSerial() override;

  protected:
    // Shows the stored choices; a stored port outside 0 to 3 leaves no port selected.
    void showEvent(QShowEvent* event) override;

  private slots:
    void handleConfirm();

  private:
    void connectSignals();
    void listDevices(const QString& stored);

    std::unique_ptr<Ui::TFSerial> m_ui;
    QButtonGroup m_ports;
};

}  // namespace zev::util
