/*
 * Builds the Qt progress window and the factory that picks either the window or a silent progress.
 * Both rest on one test: the application object is a QApplication and the caller is on its thread.
 * The factory runs the test first and returns VWaitSilent when it fails. VProgressBarZEVInit
 * repeats the test and throws instead, and the window can only be built from such a guard object.
 * Text and bar are repainted at once rather than left for an event loop.
 */
#include "zevconv/progress_window/progress_window.h"

#include <QApplication>
#include <QScreen>
#include <QThread>

#include "ui_progress_window.h"
#include "zevconv/errors/errors.h"

namespace zev::conv {
namespace {

// qobject_cast gives null when there is no application or when it is only a QCoreApplication.
QApplication* widgetApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

bool windowsAllowedHere() {
    const QApplication* application = widgetApplication();
    return application != nullptr && QThread::currentThread() == application->thread();
}

QString fromLocal(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QPoint CentredOrigin(QSize screen, QSize window) {
    // For example, a 1920x1080 screen and the 320x90 window give the corner (800, 495).
    return {(screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2};
}

VProgressBarZEVInit::VProgressBarZEVInit() {
    if (!windowsAllowedHere()) {
        throw VXProgressBarZEVException("Can't register VProgressBarZEV class");
    }
}

VProgressBarZEV::VProgressBarZEV(const VProgressBarZEVInit& /*registration*/)
    : m_ui(std::make_unique<Ui::VProgressBarZEV>()) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        throw VXProgressBarZEVException("Can't create window");
    }
    m_ui->setupUi(this);
    setWindowTitle(QString());
    resize(kProgressWindowSize);
    move(CentredOrigin(screen->geometry().size(), kProgressWindowSize));
    show();
}

VProgressBarZEV::~VProgressBarZEV() = default;

void VProgressBarZEV::SetText(std::string_view text) {
    m_ui->m_text->setText(fromLocal(text));
    m_ui->m_text->repaint();
}

QString VProgressBarZEV::text() const {
    return m_ui->m_text->text();
}

int VProgressBarZEV::progress() const {
    return m_ui->m_bar->value();
}

void VProgressBarZEV::showTitle(std::string_view text) {
    setWindowTitle(fromLocal(text));
}

void VProgressBarZEV::showProgress(int percent) {
    m_ui->m_bar->setValue(percent);
    m_ui->m_bar->repaint();
}

std::unique_ptr<VWaitAbstract> CreateConversionProgress(std::string_view textLine) {
    if (!windowsAllowedHere()) {
        return std::make_unique<VWaitSilent>();
    }
    const VProgressBarZEVInit registration;
    auto window = std::make_unique<VProgressBarZEV>(registration);
    window->SetText(textLine);
    return window;
}

}  // namespace zev::conv
