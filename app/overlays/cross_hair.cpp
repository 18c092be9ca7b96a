/*
 * Shows where the centre of the map is, as a painted cross-hair and as a coordinate label. The
 * cross-hair depends only on its own size and the colour scheme. The label is sized once from a
 * long sample text, and on each frame its text is compared with the current map centre and
 * replaced only when it differs.
 */
#include "app/overlays/cross_hair.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/shell/map_window.hpp"
#include "qtapi/qnav_map.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <cstdio>
#include <exception>

namespace qov {

CrossHairView::CrossHairView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize CrossHairView::preferredSize() const {
    // With a radius of 15 and ticks of 9 the side is 2 x 24 + 2 = 50. The centre is then at 25 and
    // the ticks run from 1 to 10 and from 40 to 49, inside the widget.
    const int side = 2 * (openRadius + tickLength) + 2;
    return QSize(side, side);
}

void CrossHairView::paintEvent(QPaintEvent*) {
    try {
        QPainter painter(this);
        QPen pen = painter.pen();
        // Black reads on the day chart, the dusk chart's text colour on the
        // dark one.
        pen.setColor(AppOptions::instance().isDuskColourScheme() ? QColor(0xD8, 0xD8, 0xD8) : QColor(Qt::black));
        pen.setWidth(penWidth);
        // A flat cap ends each tick exactly at r; a square one would reach half the pen's width
        // into the open centre.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const int cx = width() / 2;
        const int cy = height() / 2;
        const int r = openRadius;
        const int o = openRadius + tickLength;
        // Four ticks around an open centre: nothing is drawn within r of the
        // centre, so a sounding or a symbol there stays readable.
        painter.drawLine(cx + r, cy, cx + o, cy);
        painter.drawLine(cx - o, cy, cx - r, cy);
        painter.drawLine(cx, cy - o, cx, cy - r);
        painter.drawLine(cx, cy + r, cx, cy + o);
    } catch (const std::exception& e) {
        warningFormatted("CrossHairView::paintEvent: %s", e.what());
    }
}

// ---------------------------------------------------------------------------

LatLonBarController::LatLonBarController(QWidget* parent, MapWindow* mapWidget)
    : mapWidget(mapWidget), bar(new QLabel(QStringLiteral("99d 99m 99.999s,99d 99m 99.999s"), parent)) {
    bar->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    bar->setStyleSheet(QStringLiteral("QLabel { border:1px solid #000000;border-radius:2px;background-color : "
                                      "#FFFFFF; color : #800517;font-weight:bold; font-size:16pt; }"));
    bar->show();
    // Measured after the style sheet is set and the label shown, so that the bold 16 point font
    // counts and not the default one.
    const QRect bounds = QFontMetrics(bar->font()).boundingRect(bar->text());
    labelWidth = bounds.right() - bounds.left() + 1;
    labelHeight = bounds.bottom() - bounds.top() + 1;
    // Replaces the sample text at once if there is a map; otherwise the sample stays until a later
    // frame finds one.
    updateText();
}

LatLonBarController::~LatLonBarController() {
    bar->setParent(nullptr);
    delete bar;
}

std::pair<bool, int> LatLonBarController::layoutBand(const QRect& mapRect, int y) {
    const int left = (mapRect.right() - mapRect.left() + 1) / 2 - labelWidth / 2;
    // Five pixels stay free above the label, and the reported height of labelHeight + 10 leaves
    // five below it.
    bar->setGeometry(left, y + 5, labelWidth, labelHeight);
    return {false, labelHeight + 10};
}

void LatLonBarController::updateText() {
    if (!mapWidget || !mapWidget->map) return;
    const QNav::Coordinate centre = mapWidget->map->coordinate();
    const AppOptions& options = AppOptions::instance();
    const QString text = options.formatLatitude(centre.first) + QLatin1Char(',') + options.formatLongitude(centre.second);
    // While the map stands still the text is the same, and skipping it saves the label a new
    // layout and repaint.
    if (text != bar->text()) {
        bar->setText(text);
        ++changes;
    }
}

} // namespace qov
