#include "util/shell/serial_dialog.h"

#include "ui_serial_dialog.h"
#include "util/serial/device_name.h"
#include "util/shell/settings.h"

#include <QLineEdit>

namespace zev::util {

TFSerial::TFSerial(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFSerial>()) {
    m_ui->setupUi(this);
    m_ports.addButton(m_ui->com1, 0);
    m_ports.addButton(m_ui->com2, 1);
    m_ports.addButton(m_ui->com3, 2);
    m_ports.addButton(m_ui->com4, 3);
    m_ui->device->lineEdit()->setPlaceholderText(QStringLiteral("Porta escolhida acima"));
    connectSignals();
}

TFSerial::~TFSerial() = default;

void TFSerial::connectSignals() {
    connect(m_ui->confirm, &QPushButton::clicked, this, &TFSerial::handleConfirm);
    connect(m_ui->cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSerial::showEvent(QShowEvent* event) {
    const UtilSettings settings;
    if (QAbstractButton* stored = m_ports.button(settings.serialPort())) {
        stored->setChecked(true);
    } else if (QAbstractButton* checked = m_ports.checkedButton()) {
        // An exclusive group never unchecks its last button by itself.
        m_ports.setExclusive(false);
        checked->setChecked(false);
        m_ports.setExclusive(true);
    }
    listDevices(settings.device());
    QDialog::showEvent(event);
}

// The empty first entry stands for the port chosen above.
void TFSerial::listDevices(const QString& stored) {
    m_ui->device->clear();
    m_ui->device->addItem(QString());
    for (const std::string& device : serial::detectedDevices()) {
        m_ui->device->addItem(QString::fromStdString(device));
    }
    m_ui->device->setCurrentText(stored);
}

// With no port selected (the stored value was out of range) the stored port stays as it was.
void TFSerial::handleConfirm() {
    UtilSettings settings;
    if (const int port = m_ports.checkedId(); port >= 0) {
        settings.setSerialPort(port);
    }
    settings.setDevice(m_ui->device->currentText().trimmed());
    accept();
}

}  // namespace zev::util
