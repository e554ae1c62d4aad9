/*
 * Draws the wizard's pictures with QPainter at run time. Three helpers draw a folded data sheet, a
 * right-pointing arrow and a shaded cylinder, each scaled from the rectangle or thickness it is
 * given. draw_emblem places the three from left to right, as fractions of one square side. The
 * watermark and the icon paint a vertical gradient, from k_light at the top to k_deep at the
 * bottom, under the emblem. The header image puts the emblem alone on a transparent square.
 */
#include "apps/veltwiz/wizard_images.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor k_deep(18, 52, 110);
const QColor k_light(72, 132, 214);
const QColor k_paper(246, 244, 236);
const QColor k_amber(236, 160, 40);

// A database cylinder with its top at `top`, `width` wide and `height` high.
void draw_cylinder(QPainter& painter, QRectF box, const QColor& body) {
    // The lid ellipse is 28% as tall as the box is wide. Its centre line sits lid/2 below the top
    // and the bottom rim's centre sits lid/2 above the bottom, so the outline stays inside `box`.
    const qreal lid = box.width() * 0.28;
    QPainterPath path;
    path.moveTo(box.left(), box.top() + lid / 2);
    path.lineTo(box.left(), box.bottom() - lid / 2);
    // Qt counts angles counterclockwise from three o'clock with y pointing down, so a start of 180
    // and a sweep of 180 trace the front half of the bottom rim, through its lowest point.
    path.arcTo(QRectF(box.left(), box.bottom() - lid, box.width(), lid), 180, 180);
    path.lineTo(box.right(), box.top() + lid / 2);
    path.arcTo(QRectF(box.left(), box.top(), box.width(), lid), 0, 180);
    QLinearGradient shade(box.topLeft(), box.topRight());
    shade.setColorAt(0, body.lighter(135));
    shade.setColorAt(0.5, body);
    shade.setColorAt(1, body.darker(140));
    painter.setPen(QPen(body.darker(170), box.width() / 40));
    painter.setBrush(shade);
    painter.drawPath(path);
    painter.setBrush(body.lighter(160));
    painter.drawEllipse(QRectF(box.left(), box.top(), box.width(), lid));
    // Two bands: the stored rows.
    painter.setBrush(Qt::NoBrush);
    for (int band = 1; band <= 2; ++band) {
        // The bands split the body between the two rim centre lines into thirds. With width and
        // height 100, lid is 28 and the bands sit 14 + 24 and 14 + 48 below the top.
        const qreal y = box.top() + lid / 2 + (box.height() - lid) * band / 3.0;
        // drawArc takes sixteenths of a degree, unlike arcTo above, so both angles are multiplied
        // by 16. Only the front half of each band is drawn, like the bottom rim.
        painter.drawArc(QRectF(box.left(), y - lid / 2, box.width(), lid), 180 * 16, 180 * 16);
    }
}

// A dump sheet with a folded corner and lines of data.
void draw_sheet(QPainter& painter, QRectF box) {
    const qreal fold = box.width() * 0.3;
    QPainterPath path;
    path.moveTo(box.topLeft());
    path.lineTo(box.right() - fold, box.top());
    path.lineTo(box.right(), box.top() + fold);
    path.lineTo(box.bottomRight());
    path.lineTo(box.bottomLeft());
    path.closeSubpath();
    painter.setPen(QPen(QColor(90, 90, 90), box.width() / 30));
    painter.setBrush(k_paper);
    painter.drawPath(path);
    painter.setBrush(QColor(210, 206, 190));
    QPainterPath corner;
    corner.moveTo(box.right() - fold, box.top());
    corner.lineTo(box.right() - fold, box.top() + fold);
    corner.lineTo(box.right(), box.top() + fold);
    corner.closeSubpath();
    painter.drawPath(corner);
    painter.setPen(QPen(QColor(120, 120, 120), box.width() / 22));
    for (int line = 0; line < 5; ++line) {
        const qreal y = box.top() + fold + box.height() * 0.12 * (line + 0.6);
        const qreal end = box.right() - box.width() * (line % 2 ? 0.3 : 0.15);
        painter.drawLine(QPointF(box.left() + box.width() * 0.15, y), QPointF(end, y));
    }
}

// An arrow from `from` to `to`.
void draw_arrow(QPainter& painter, QPointF from, QPointF to, qreal thickness) {
    painter.setPen(QPen(k_amber, thickness, Qt::SolidLine, Qt::RoundCap));
    // The shaft stops 1.2 thicknesses short of `to`, so its round cap ends inside the head. The
    // head is built along x only, so it always points right, and callers pass two points on one
    // row, from left to right.
    painter.drawLine(from, QPointF(to.x() - thickness * 1.2, to.y()));
    QPainterPath head;
    head.moveTo(to);
    head.lineTo(to.x() - thickness * 2.4, to.y() - thickness * 1.6);
    head.lineTo(to.x() - thickness * 2.4, to.y() + thickness * 1.6);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(k_amber);
    painter.drawPath(head);
}

// The emblem in a square of side `side` at `origin`.
void draw_emblem(QPainter& painter, QPointF origin, qreal side) {
    // The sheet takes 4% to 40% of the side across. With side 136 at x 14, that is x 19.44 to
    // 68.4. The arrow fills the gap up to 60%, and the cylinder takes 62% to 96%.
    draw_sheet(painter,
               QRectF(origin.x() + side * 0.04, origin.y() + side * 0.12, side * 0.36, side * 0.5));
    draw_arrow(painter, QPointF(origin.x() + side * 0.42, origin.y() + side * 0.42),
               QPointF(origin.x() + side * 0.6, origin.y() + side * 0.42), side * 0.055);
    draw_cylinder(
        painter,
        QRectF(origin.x() + side * 0.62, origin.y() + side * 0.2, side * 0.34, side * 0.56),
        QColor(52, 110, 190));
}

}  // namespace

QPixmap wizard_watermark() {
    // As tall as the page area of the sheet, so that the band reaches the button row.
    constexpr int height = 414;
    QPixmap pixmap(164, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, k_light);
    sky.setColorAt(1, k_deep);
    painter.fillRect(pixmap.rect(), sky);
    // Faint rows of data drifting down the band.
    painter.setPen(QPen(QColor(255, 255, 255, 28), 3));
    for (int row = 0; row < 19; ++row) {
        // The rows are 21 pixels apart from y 18, so the last of the 19 sits at 396, inside the
        // height of 414. The modulo terms stagger the ends: row 1 runs from x 51 to 127 and row 2
        // from 38 to 144.
        const int y = 18 + row * 21;
        painter.drawLine(14 + (row * 37) % 50, y, 150 - (row * 23) % 40, y);
    }
    draw_emblem(painter, QPointF(14, 120), 136);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 268, 164, 30), Qt::AlignCenter, QStringLiteral("Veltrane"));
    font.setPixelSize(11);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(220, 230, 250));
    painter.drawText(QRectF(0, 296, 164, 20), Qt::AlignCenter,
                     QStringLiteral("Oracle dump to MySQL"));
    return pixmap;
}

QPixmap wizard_header_image() {
    QPixmap pixmap(49, 49);
    // A new QPixmap's contents are undefined, and the emblem covers only part of the square, so
    // the pixmap is cleared to transparent first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_emblem(painter, QPointF(0, 2), 49);
    return pixmap;
}

QIcon wizard_icon() {
    QIcon icon;
    for (int side : {16, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QLinearGradient sky(0, 0, 0, side);
        sky.setColorAt(0, k_light);
        sky.setColorAt(1, k_deep);
        painter.setBrush(sky);
        painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.18, side * 0.18);
        draw_emblem(painter, QPointF(0, side * 0.04), side);
        // The painting must end before the pixmap is added to the icon, because the painter would
        // otherwise end only when it leaves scope, after addPixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
