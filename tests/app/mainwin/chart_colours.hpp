#pragma once

// Where the demo chart's land and deep water lie in the window of a first
// start (800 x 600, the demo view at zoom 11), and their colours in the day
// style's constants.

#include <QColor>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QString>

#include <cmath>

namespace qov::test {

// Web Mercator with 512-pixel tiles, as the map draws, relative to the centre.
inline QPoint demoViewPixel(double lat, double lon) {
    const double centreLat = 54.50, centreLon = 10.30, zoom = 11, width = 800, height = 600;
    const double world = 512 * std::pow(2.0, zoom);
    auto project = [world](double la, double lo, double& x, double& y) {
        const double r = la * M_PI / 180;
        x = (lo + 180) / 360 * world;
        y = (1 - std::log(std::tan(r) + 1 / std::cos(r)) / M_PI) / 2 * world;
    };
    double x, y, cx, cy;
    project(lat, lon, x, y);
    project(centreLat, centreLon, cx, cy);
    return QPoint(int(std::lround(x - cx + width / 2)), int(std::lround(y - cy + height / 2)));
}

// Land north of the harbour's shore, and the deep water band in the south.
inline QPoint demoLandPixel() { return demoViewPixel(54.55, 10.234); }
inline QPoint demoWaterPixel() { return demoViewPixel(54.46, 10.372); }

// A colour constant of the plain day style ("@c_LANDA" and the like).
inline QColor dayStyleColour(const QString& assets, const QString& constant) {
    QFile file(assets + QStringLiteral("/styles/plain/nautical-v6.json"));
    if (!file.open(QIODevice::ReadOnly)) return QColor();
    const QJsonObject constants =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("constants")).toObject();
    return QColor(constants.value(constant).toString());
}

} // namespace qov::test
