/*
 * Implements the update window. The image list, the install button and the folder choice lead to
 * handleInstall, which confirms the receiver's instructions and runs installImage through install,
 * with ports made for that call. The private Host routes the update's status, progress, messages
 * and event pumping to the window. Closing goes through reject, which raises the abort flag unless
 * an erased receiver is being written; in that case a non-modal question decides. m_installing,
 * the withoutFirmware flag and the abort flag are the state these paths share.
 */
#include "util/firmware/tfprog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QScopeGuard>
#include <exception>

#include "ui_tfprog.h"
#include "util/firmware/firmware_image.h"
#include "util/serial/device_name.h"
#include "util/shell/settings.h"

namespace zev::util {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The window as the update's host: its status line, bar, message boxes, abort flag and
// event loop.
class TFprog::Host : public firmware::UpdateHost {
  public:
    explicit Host(TFprog& window) : m_window(window) {}

    void beep() override { QApplication::beep(); }
    void showStatus(std::string_view text) override {
        m_window.m_ui->status->setText(fromUtf8(text));
    }
    // UpdateHost::setProgress calls this only when the percentage changes.
    void showProgress(int percent) override { m_window.m_ui->progress->setValue(percent); }
    void showMessage(std::string_view message) override {
        QMessageBox box(QMessageBox::NoIcon, m_window.windowTitle(), fromUtf8(message),
                        QMessageBox::Ok, &m_window);
        // exec() blocks the update until OK is pressed, while its local event loop keeps the
        // window alive.
        box.exec();
    }
    void pumpEvents() override { QApplication::processEvents(); }

  private:
    TFprog& m_window;
};

TFprog::TFprog(ParallelPorts parallelPorts, SerialPorts serialPorts, QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::TFprog>()),
      m_host(std::make_unique<Host>(*this)),
      m_parallelPorts(std::move(parallelPorts)),
      m_serialPorts(std::move(serialPorts)),
      m_folder(QDir::currentPath()) {
    m_ui->setupUi(this);
    connectSignals();
}

TFprog::~TFprog() = default;

void TFprog::connectSignals() {
    connect(m_ui->images, &QListWidget::itemClicked, this, &TFprog::handleImageChosen);
    connect(m_ui->install, &QPushButton::clicked, this, &TFprog::handleInstall);
    connect(m_ui->chooseFolder, &QPushButton::clicked, this, &TFprog::handleChooseFolder);
    // Closing a QDialog ends in reject, so the exit button takes the same path as Esc.
    connect(m_ui->exit, &QPushButton::clicked, this, &QWidget::close);
}

void TFprog::setImageFolder(const QString& folder) {
    m_folder = folder;
    m_ui->folder->setText(QDir::toNativeSeparators(folder));
    m_ui->images->clear();
    const QString pattern = QLatin1Char('*') + fromUtf8(firmware::kImageExtension);
    // Only files matching the image extension are listed, sorted by name; install stays off until
    // an item is clicked.
    m_ui->images->addItems(QDir(folder).entryList({pattern}, QDir::Files, QDir::Name));
    m_ui->install->setEnabled(false);
}

void TFprog::showEvent(QShowEvent* event) {
    m_host->clearAbort();
    m_ui->status->setText(fromUtf8(firmware::kWaitingStatus));
    m_ui->progress->setValue(0);
    const UtilSettings settings;
    // A stored port outside COM1 to COM4 keeps the previous one.
    if (const int port = settings.serialPort(); port >= 0 && port < serial::kPortChoices) {
        m_portNumber = port + 1;
    }
    m_serialDevice = serial::resolveDeviceName("COM" + std::to_string(m_portNumber),
                                               settings.device().toStdString());
    setImageFolder(m_folder);
    QDialog::showEvent(event);
}

void TFprog::reject() {
    // Between the erase and verification, closing only asks; at any other time it raises the abort
    // flag and closes.
    if (m_installing && m_host->withoutFirmware()) {
        askToStopWrite();
        return;
    }
    stopAndClose();
}

void TFprog::stopAndClose() {
    m_host->raiseAbort();
    QDialog::reject();
}

void TFprog::askToStopWrite() {
    // A repeated close request while the box is open does nothing; the QPointer turns null once
    // the box, deleted on close, is gone.
    if (m_stopQuestion != nullptr) {
        return;
    }
    m_stopQuestion =
        new QMessageBox(QMessageBox::Warning, windowTitle(), fromUtf8(firmware::kStopWriteQuestion),
                        QMessageBox::Yes | QMessageBox::No, this);
    m_stopQuestion->setAttribute(Qt::WA_DeleteOnClose);
    m_stopQuestion->button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    m_stopQuestion->button(QMessageBox::No)->setText(QStringLiteral("Não"));
    m_stopQuestion->setDefaultButton(QMessageBox::No);
    // Only "Sim" stops the update; "Não", or the box being closed when the write ends, leaves it
    // running.
    connect(m_stopQuestion, &QMessageBox::finished, this, [this, question = m_stopQuestion.data()] {
        if (question->clickedButton() == question->button(QMessageBox::Yes)) {
            stopAndClose();
        }
    });
    // Not exec(): the write goes on while the user decides.
    m_stopQuestion->open();
}

void TFprog::handleImageChosen() {
    m_ui->install->setEnabled(true);
    m_ui->status->setText(fromUtf8(firmware::kWaitingStatus));
    m_ui->progress->setValue(0);
}

void TFprog::setIdle(bool idle) {
    m_ui->images->setEnabled(idle);
    m_ui->install->setEnabled(idle);
    m_ui->chooseFolder->setEnabled(idle);
}

bool TFprog::confirmed(const firmware::Instructions& instructions) {
    QMessageBox box(QMessageBox::Question, fromUtf8(instructions.title),
                    fromUtf8(instructions.text), QMessageBox::Ok | QMessageBox::Cancel, this);
    return box.exec() == QMessageBox::Ok;
}

void TFprog::handleInstall() {
    const QListWidgetItem* chosen = m_ui->images->currentItem();
    if (chosen == nullptr) {
        return;
    }
    const std::filesystem::path image = QDir(m_folder).filePath(chosen->text()).toStdU16String();
    const firmware::ImageKind kind = firmware::imageKind(image);
    // A name that selects no receiver is ignored without a message.
    if (kind == firmware::ImageKind::None) {
        return;
    }
    setIdle(false);
    if (confirmed(kind == firmware::ImageKind::Zev1 ? firmware::kZev1Instructions
                                                    : firmware::kZevAInstructions)) {
        try {
            install(image);
        } catch (const std::exception& error) {
            QApplication::beep();
            QMessageBox::critical(this, windowTitle(), QString::fromUtf8(error.what()));
        }
        if (m_host->withoutFirmware()) {
            QApplication::beep();
            QMessageBox::warning(this, windowTitle(), fromUtf8(firmware::kWithoutFirmwareStatus));
        }
    }
    setIdle(true);
    // A failed update raised the abort flag: the window closes, as after "Sair".
    if (m_host->aborted() && isVisible()) {
        // close() goes through reject again; with m_installing now false, it closes at once.
        close();
    }
}

// The ports live for this update only: they are released before anything else is shown.
void TFprog::install(const std::filesystem::path& image) {
    const auto parallel = m_parallelPorts();
    const auto serialPort = m_serialPorts();
    m_installing = true;
    // Made after the ports, so it runs before they are destroyed, and it runs even when
    // installImage throws.
    const auto ended = qScopeGuard([this] {
        m_installing = false;
        // A question about a write that has ended no longer applies.
        if (m_stopQuestion != nullptr) {
            // done() reports No, so the answer handler stops nothing.
            m_stopQuestion->done(QMessageBox::No);
        }
    });
    firmware::installImage(
        image, {.parallel = *parallel, .serial = *serialPort, .serialDevice = m_serialDevice},
        *m_host);
}

void TFprog::handleChooseFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, windowTitle(), m_folder);
    // An empty string means the dialog was cancelled; the folder stays as it was.
    if (!folder.isEmpty()) {
        setImageFolder(folder);
    }
}

}  // namespace zev::util
