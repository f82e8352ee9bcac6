/*
 * Draws an SVG resource into a transparent pixmap sized for the screen's pixel ratio.
 */
#include "util/shell/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zev::util {

QPixmap renderPicture(const QString& resource, QSize size, qreal devicePixelRatio) {
    // For example, a 480×300 size at ratio 2 gives a 960×600 pixmap that Qt still lays out as
    // 480×300.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return pixmap;
}

}  // namespace zev::util
