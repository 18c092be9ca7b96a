#pragma once

// Where the image of a waypoint's icon name lives in the assets. A waypoint
// carries its icon name as its description: the names of the icon list
// ("styles/wpticons.txt"), an empty name for the default marker, and the
// names that earlier versions stored ("default", "fish", "dive", "marina"),
// which show the image of the icon that took their place.

#include "engine/base/export.hpp"

#include <QString>

namespace qov {

// The list's name for an icon name: an earlier name becomes the one that
// replaced it ("default" the empty name); any other name stays as it is.
QOV_EXPORT QString currentWaypointIconName(const QString& iconName);

// The image of an icon name, relative to the assets folder: the empty name
// the default marker ("styles/naut_images/darkred_marker.png"), a name
// ending in "_marker" a marker image of "styles/naut_images/", any other an
// icon of "styles/naut_images/imak/". A name that is not a plain file name
// (letters, digits, '_' and '-') gives an empty path.
QOV_EXPORT QString waypointIconAssetPath(const QString& iconName);

} // namespace qov
