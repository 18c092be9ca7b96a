#pragma once

// The small picture shown next to a found feature's summary line: its point
// symbol, its light-sector arc, a sample of its line or of its area fill.

#include "engine/base/nearby_feature.hpp"

#include <QIcon>
#include <QImage>
#include <QString>

#include <string>

namespace qov::objquery {

// Side of every feature icon in logical pixels.
constexpr int featureIconSize = 32;

// "styles/naut_images/imak/" + name + ".png" under the assets folder ("/"
// added when the folder lacks one), in native separators.
QString namedIconPath(const QString& assetsFolder, const std::string& name);

// Reads the named symbol image through readScrambledFile and decodes it.
// False when the name could leave the symbol folder or the file is missing
// or unreadable; true otherwise, with a null `image` for bytes that are no
// image.
bool readNamedSymbol(const QString& assetsFolder, const std::string& name, QImage& image);

// Adds the named (scrambled) symbol image to the icon and sets `made`. A
// missing or unreadable file leaves both unchanged; bytes that are no image
// still set `made`, the icon then holds no picture.
void loadNamedIcon(const QString& assetsFolder, const std::string& name, QIcon& icon, bool& made);

// Sets `made` false, then adds at most one pixmap for the feature: symbol,
// arc, station symbol or fishing point circle for points, symbol or line
// sample for lines, a sample of the fill with the named pattern over it for
// areas. `made` tells whether one was added. The circle and the samples are
// drawn for a screen of `pixelRatio` device pixels per logical pixel
// (iconPixelRatio of the widget that shows them), at the same logical size on
// every screen.
void makeFeatureIcon(const navgl::NearbyFeature& feature, QIcon& icon, bool& made, const QString& assetsFolder,
                     qreal pixelRatio);

} // namespace qov::objquery
