#include "rinex/tfrinex.h"

#include <QApplication>
#include <QFileDialog>
#include <QScreen>

#include "ui_tfrinex.h"

namespace {
// The scan hands the window its input at most this often, so that it stays responsive without
// slowing the conversion.
constexpr qint64 kInputIntervalMs = 40;
}  // namespace

TFRinex::TFRinex(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      m_ui(std::make_unique<Ui::TFRinex>()) {
    m_ui->setupUi(this);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &TFRinex::handleCancel);
}

TFRinex::~TFRinex() = default;

std::string TFRinex::chooseLog() {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Arquivo a exportar para Rinex 2"))
        .toStdString();
}

void TFRinex::start(const std::string& logPath) {
    m_ui->GroupBox1->setTitle(QString::fromStdString(logPath));
    m_ui->ProgressBar1->setValue(0);
    m_ui->Label1->setText(QStringLiteral("0"));
    m_cancelled = false;
    m_epochs = 0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    show();
    processPendingInput();
}

void TFRinex::finish() {
    close();
}

void TFRinex::percentDone(int percent) {
    m_ui->ProgressBar1->setValue(percent);
}

void TFRinex::epochCounted(std::uint32_t count) {
    m_epochs = count;
}

bool TFRinex::cancelRequested() {
    if (!m_sinceInput.isValid() || m_sinceInput.elapsed() >= kInputIntervalMs) {
        processPendingInput();
    }
    return m_cancelled;
}

void TFRinex::handleCancel() {
    m_cancelled = true;
}

void TFRinex::processPendingInput() {
    m_ui->Label1->setText(QString::number(m_epochs));
    QApplication::processEvents();
    m_sinceInput.restart();
}

// Windows need the process's QApplication on the calling thread.
std::unique_ptr<zev::rinex::EntryWindow> zev::rinex::openEntryWindow() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return nullptr;
    }
    return std::make_unique<TFRinex>();
}
