/*
 * Turns a waypoint's icon name into an asset path, replacing earlier names first so that "default"
 * ends up as the empty name and gets the default marker.
 */
#include "app/tracks/waypoint_icon_names.hpp"

#include "app/core/file_utils.hpp"

#include <QRegularExpression>

namespace qov {

QString currentWaypointIconName(const QString& iconName) {
    struct Renamed {
        const char* before;
        const char* now;
    };
    static const Renamed renamed[] = {{"default", ""}, {"fish", "fishing"}, {"dive", "diving"}, {"marina", "harbour"}};
    for (const Renamed& r : renamed)
        if (iconName == QLatin1String(r.before)) return QString::fromLatin1(r.now);
    return iconName;
}

QString waypointIconAssetPath(const QString& iconName) {
    const QString name = currentWaypointIconName(iconName);
    if (name.isEmpty()) return nautImageAsset(QStringLiteral("darkred_marker"));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // A slash, a dot or more than 64 characters gives an empty path, so a stored name cannot lead
    // into another folder.
    if (!plain.match(name).hasMatch()) return QString();
    if (name.endsWith(QLatin1String("_marker"))) return nautImageAsset(name);
    return symbolIconAsset(name);
}

} // namespace qov
