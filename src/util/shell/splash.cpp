/*
 * A fixed-size frameless splash window that renders its picture for the target screen and centres
 * itself on that screen.
 */
#include "util/shell/splash.h"

#include "ui_splash.h"
#include "util/shell/pictures.h"

#include <QGuiApplication>
#include <QScreen>

namespace zev::util {

namespace {
constexpr QSize kSplashSize(480, 300);
}

TFEntrada::TFEntrada(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_ui(std::make_unique<Ui::TFEntrada>()) {
    m_ui->setupUi(this);
    setFixedSize(kSplashSize);
}

TFEntrada::~TFEntrada() = default;

void TFEntrada::showCentred(const QWidget* over) {
    // Falls back to the primary screen when over is null or is not yet on a screen.
    QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    m_ui->picture->setPixmap(
        renderPicture(kSplashPicture, kSplashSize, screen->devicePixelRatio()));
    QRect frame(QPoint(0, 0), kSplashSize);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
    show();
    // repaint paints at once instead of waiting for the event loop, so the splash is drawn before
    // the caller goes on.
    repaint();
}

}  // namespace zev::util
