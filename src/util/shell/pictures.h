// The program's pictures (SVG resources below ":/shell/pictures"), drawn at a given size.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace zev::util {

inline const QString kSplashPicture = QStringLiteral(":/shell/pictures/splash.svg");
inline const QString kAboutPicture = QStringLiteral(":/shell/pictures/about.svg");

// The picture drawn to fill `size` (in device-independent pixels) at the screen's pixel ratio.
QPixmap renderPicture(const QString& resource, QSize size, qreal devicePixelRatio);

}  // namespace zev::util
