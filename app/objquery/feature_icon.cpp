/*
 * Chooses and draws the small icon for a found feature. makeFeatureIcon branches on the geometry
 * kind, and the point, line and area helpers either load a named symbol from the assets or draw a
 * sample from the feature's own values. Named symbols all pass through readNamedSymbol, which
 * checks the name before it builds a path. The `made` flag travels through the helpers and tells
 * the caller whether the icon is to be used.
 */
#include "app/objquery/feature_icon.hpp"

#include "app/objquery/feature_summary.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "engine/chart/arc_instruction.hpp"

#include <QDir>
#include <QImage>
#include <QPixmap>

#include <cmath>

namespace qov::objquery {
namespace {

constexpr uint32_t fishingPointOutline = 0xFF000000u;
constexpr uint32_t fishingPointFill = 0xFFFFA07Au;
constexpr uint32_t transparentWhite = 0x00FFFFFFu;

void addPixmap(QIcon& icon, const QPixmap& pixmap, bool& made) {
    icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    made = true;
}

// Dash values come from tile data: a length that is not a positive finite
// number would give the pen no usable pattern, so it is drawn as the
// default of 2.
float usableDashValue(float v) {
    return std::isfinite(v) && v > 0.0f ? v : 2.0f;
}

// Keeps the pen width between 1 and the icon's side: 0.3 and NaN become 1, and 50 becomes 32. An
// infinite width also becomes 1, because the finite test comes first.
float usableLineWidth(float w) {
    if (!std::isfinite(w) || w < 1.0f) return 1.0f;
    return w > float(featureIconSize) ? float(featureIconSize) : w;
}

// The first source that applies settles the matter, even when it yields no picture. A feature
// whose named symbol file is missing, for instance, does not fall back to its arc or station
// symbol.
void makePointIcon(const navgl::NearbyFeature& f, QIcon& icon, bool& made, const QString& assets, qreal ratio) {
    if (f.hasIconName()) {
        loadNamedIcon(assets, f.iconName(), icon, made);
        return;
    }
    if (f.hasArcInstruction()) {
        int32_t radius = 0, arcColour = 0, outlineColour = 0;
        float start = 0, end = 0, outlineWidth = 0, arcWidth = 0, leg = 0;
        if (f.arcInstructionValues(radius, arcColour, outlineColour, start, end, outlineWidth, arcWidth, leg)) {
            const QImage arc = navgl::drawArcImage(radius, uint32_t(arcColour), uint32_t(outlineColour), start, end,
                                                   outlineWidth, arcWidth, leg);
            // A null arc image adds nothing and leaves `made` false, so the entry has no icon.
            if (!arc.isNull()) addPixmap(icon, QPixmap::fromImage(arc), made);
        }
        return;
    }
    if (isStationFeature(f)) {
        // A station that is neither a tide nor a current station takes the third symbol.
        const char* name = f.isTideStation() ? "tide" : f.isCurrentStation() ? "current" : "actcurr";
        loadNamedIcon(assets, name, icon, made);
        return;
    }
    if (f.isFishingPoint()) {
        QPixmap pixmap;
        createCircleSwatch(featureIconSize, featureIconSize, fishingPointOutline, fishingPointFill, 2.0f, pixmap, ratio);
        addPixmap(icon, pixmap, made);
    }
}

void makeLineIcon(const navgl::NearbyFeature& f, QIcon& icon, bool& made, const QString& assets, qreal ratio) {
    if (f.hasIconName()) {
        loadNamedIcon(assets, f.iconName(), icon, made);
        return;
    }
    // Without a symbol or a colour there is nothing to sample, and `made` stays false.
    if (!f.hasColor()) return;
    QPixmap pixmap;
    // The dash lengths are made usable even for a solid line, so the swatch always receives
    // positive finite numbers.
    createLineSwatch(transparentWhite, featureIconSize, featureIconSize, f.color(), usableLineWidth(f.lineWidth()),
                     f.isDashed(), usableDashValue(f.dashLength()), usableDashValue(f.gapLength()), pixmap, ratio);
    addPixmap(icon, pixmap, made);
}

void makeAreaIcon(const navgl::NearbyFeature& f, QIcon& icon, bool& made, const QString& assets, qreal ratio) {
    const bool hasColour = f.hasColor();
    const bool hasPattern = f.hasIconName();
    if (!hasColour && !hasPattern) return;
    // The pattern is a named symbol like any other, stored scrambled; one
    // that cannot be read leaves the fill alone.
    QImage pattern;
    // The result can be ignored because readNamedSymbol resets the image first: after a failure
    // `pattern` is null.
    if (hasPattern) readNamedSymbol(assets, f.iconName(), pattern);
    QPixmap pixmap;
    createFillSwatch(hasColour, hasColour ? f.color() : 0u, pattern, featureIconSize, featureIconSize, pixmap, ratio);
    addPixmap(icon, pixmap, made);
}

} // namespace

QString namedIconPath(const QString& assetsFolder, const std::string& name) {
    return assetFilePath(assetsFolder, symbolIconAsset(QString::fromStdString(name)));
}

bool readNamedSymbol(const QString& assetsFolder, const std::string& name, QImage& image) {
    // Clearing first means that no early return can leave the caller with an image from a previous
    // read.
    image = QImage();
    // Names come from tile data: one that could leave the symbol folder is
    // treated as a missing file.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    // The name must have passed the test above before it becomes part of a path.
    const QString path = namedIconPath(assetsFolder, name);
    if (!fileExists(path)) return false;
    bool ok = false;
    const QByteArray bytes = readScrambledFile(path, &ok);
    if (!ok) return false;
    // QImage::fromData gives a null image for bytes it cannot decode. The function still returns
    // true then, so callers must test the image as well.
    image = QImage::fromData(bytes);
    return true;
}

void loadNamedIcon(const QString& assetsFolder, const std::string& name, QIcon& icon, bool& made) {
    QImage image;
    if (!readNamedSymbol(assetsFolder, name, image)) return;
    // The null test only guards the pixmap; `made` is set below in either case.
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    made = true;
}

void makeFeatureIcon(const navgl::NearbyFeature& feature, QIcon& icon, bool& made, const QString& assetsFolder,
                     qreal pixelRatio) {
    made = false;
    // Kind 0 is a point, 1 a line and 2 an area. Any other kind leaves the icon untouched and
    // `made` false.
    switch (feature.geometryKind()) {
    case 0: makePointIcon(feature, icon, made, assetsFolder, pixelRatio); break;
    case 1: makeLineIcon(feature, icon, made, assetsFolder, pixelRatio); break;
    case 2: makeAreaIcon(feature, icon, made, assetsFolder, pixelRatio); break;
    default: break;
    }
}

} // namespace qov::objquery
