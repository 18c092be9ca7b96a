#pragma once

// What the program keeps of a running anchor watch and route guidance, so
// that a start after the program ended while one ran (a crash, a kill, a
// power cut, or a quit without switching it off) can say so and offer it
// again: the anchor's position and the radius, and the route's points with
// the names guidance calls them by. One small text file in the storage
// root, rewritten whole (temp file and rename) whenever either mode starts,
// sets its anchor or stops; absent while neither runs. GUI thread.
//
// The file, one record a line, numbers in the C locale:
//   anchor <longitude> <latitude> <radius metres>     (nan: not yet set)
//   route <point count>
//   <longitude> <latitude> <percent-encoded name, empty when unnamed>   (count lines)

#include "app/tracks/route_assistance.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <optional>
#include <vector>

namespace qov {

struct KeptAnchorWatch {
    double longitude = 0; // NaN while the watch waits for its first fix
    double latitude = 0;
    double radiusMetres = 0;
};

struct KeptRouteGuidance {
    struct Point {
        double longitude = 0;
        double latitude = 0;
        QString name; // the waypoint's name; empty for a point guidance does not call
    };
    std::vector<Point> points;

    // The route's points and the names of its assist points.
    static KeptRouteGuidance of(RouteAugmentedWithAssistance& route);
    // A route for guidance again: the same points, assist points and
    // remaining distances; null when fewer than two points are kept.
    RouteAugmentedWithAssistanceSharedPtr rebuild() const;
    // The last named point (where guidance leads), or empty.
    QString destination() const;
};

struct KeptLiveModes {
    std::optional<KeptAnchorWatch> anchor;
    std::optional<KeptRouteGuidance> route;
    bool empty() const { return !anchor && !route; }
};

class QOV_EXPORT LiveModeKeeper {
public:
    // The file "livemodes.txt" in the storage root.
    static QString defaultPath();
    explicit LiveModeKeeper(QString path = defaultPath());

    // What the file holds; nothing when there is no file. A damaged file
    // gives what could be read and the reason in `damage`: an anchor or a
    // route point off the globe (a latitude beyond ±90°, a longitude beyond
    // ±180°) is damage, as is an anchor radius that is not above zero and
    // a number that does not read.
    KeptLiveModes read(QString* damage = nullptr) const;
    // Writes the modes (removes the file when there are none); an empty
    // text on success, else why not. Never writes through a link.
    QString write(const KeptLiveModes& modes) const;

    const QString& path() const { return file; }

private:
    QString file;
};

} // namespace qov
