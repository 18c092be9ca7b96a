/*
 * Carries an anchor watch and route guidance over a restart as lines of text. of() flattens the
 * live route into points and names, write() saves them, read() parses and checks them, and
 * rebuild() makes a route of them again. The keeper holds nothing but the path, so each read or
 * write stands on its own. The writing and parsing sides must change together, or a read can
 * report damage in a file just written.
 */
#include "app/trackmanager/live_mode_keeper.hpp"

#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"
#include "app/tracks/editable_route.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace qov {

namespace {

// 17 significant digits bring a double back exactly, so saving again and again does not shift a
// position. readNumber compares against this very spelling of NaN.
QString number(double value) {
    return std::isnan(value) ? QStringLiteral("nan") : QString::number(value, 'g', 17);
}

// QString::toDouble reads the C locale whatever the process locale is.
bool readNumber(const QString& text, double& value) {
    if (text == QLatin1String("nan")) {
        value = std::nan("");
        return true;
    }
    // The finite test refuses infinity and other spellings of NaN. On failure value has been
    // overwritten all the same.
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

// A place on the globe: what the fixes and the store's routes hold.
bool onGlobe(double longitude, double latitude) {
    // Both limits are included. NaN fails the comparisons, so a route point may not be NaN, and
    // the anchor check has to admit it separately.
    return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0;
}

} // namespace

KeptRouteGuidance KeptRouteGuidance::of(RouteAugmentedWithAssistance& route) {
    KeptRouteGuidance kept;
    EditableRoute& points = route.editableRoute();
    const DoubleVector& lons = points.longitudes();
    const DoubleVector& lats = points.latitudes();
    for (int i = 0; i < points.size(); ++i) {
        const PoiSharedPtr waypoint = points.waypointOfPoint(i);
        kept.points.push_back({lons[i], lats[i], waypoint ? waypoint->name() : QString()});
    }
    return kept;
}

RouteAugmentedWithAssistanceSharedPtr KeptRouteGuidance::rebuild() const {
    if (points.size() < 2) return nullptr;
    RouteAugmentedWithAssistanceSharedPtr route = makeRouteAugmentedWithAssistance();
    for (const Point& p : points) route->editableRoute().appendPoint(p.longitude, p.latitude);
    route->buildEdgeIndex();
    // The index passed is the place in the kept list, so all points, unnamed ones too, are
    // appended first in that order. Names on the first and last of five points pass 0 and 4.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!points[i].name.isEmpty())
            route->addAssistPoint(points[i].longitude, points[i].latitude, points[i].name, int(i));
    route->computeAssistDistances();
    return route;
}

QString KeptRouteGuidance::destination() const {
    for (auto it = points.rbegin(); it != points.rend(); ++it)
        if (!it->name.isEmpty()) return it->name;
    return QString();
}

QString LiveModeKeeper::defaultPath() { return storageRoot() + QStringLiteral("/livemodes.txt"); }

LiveModeKeeper::LiveModeKeeper(QString path) : file(std::move(path)) {}

KeptLiveModes LiveModeKeeper::read(QString* damage) const {
    KeptLiveModes modes;
    // isFile() follows links, hence the second test. A folder or a link reads as no modes, without
    // damage.
    if (!QFileInfo(file).isFile() || QFileInfo(file).isSymLink()) return modes;
    // Returns a copy of what is complete so far: a good anchor line before a broken route still
    // gives the anchor. On success the caller's damage text is left untouched.
    auto bad = [&](const QString& why) {
        if (damage) *damage = why;
        return modes;
    };
    // A record of a few thousand route points is far below this.
    constexpr std::int64_t kMaxBytes = std::int64_t(16) << 20;
    bool ok = false;
    navgl::util::WholeFileRead read = navgl::util::WholeFileRead::Failed;
    const QString text = readTextFile(file, &ok, kMaxBytes, &read);
    if (!ok) return bad(navgl::util::wholeFileReadProblem(read, kMaxBytes));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(' '));
        if (f.value(0) == QLatin1String("anchor") && f.size() == 4) {
            KeptAnchorWatch anchor;
            // A watch waiting for its first fix has no position yet. A
            // radius of zero or below (no settings entry takes one) would
            // sound the alarm at every fix.
            if (!readNumber(f[1], anchor.longitude) || !readNumber(f[2], anchor.latitude) ||
                !readNumber(f[3], anchor.radiusMetres) || !(anchor.radiusMetres > 0) ||
                !(onGlobe(anchor.longitude, anchor.latitude) ||
                  (std::isnan(anchor.longitude) && std::isnan(anchor.latitude))))
                return bad(QStringLiteral("unreadable anchor line"));
            modes.anchor = anchor;
        } else if (f.value(0) == QLatin1String("route") && f.size() == 2) {
            bool ok = false;
            const int count = f[1].toInt(&ok);
            // The count must fit the lines left, which keeps lines[++i] inside the list: with four
            // lines and the route at index 1, a count of 3 is refused.
            if (!ok || count < 2 || count > lines.size() - i - 1) return bad(QStringLiteral("unreadable route"));
            KeptRouteGuidance route;
            for (int k = 0; k < count; ++k) {
                // The split keeps empty fields, so "8.5 47.25 " for an unnamed point still has
                // three parts. Advancing i here makes the outer loop resume after the points.
                const QStringList p = lines[++i].split(QLatin1Char(' '));
                KeptRouteGuidance::Point point;
                if (p.size() != 3 || !readNumber(p[0], point.longitude) || !readNumber(p[1], point.latitude) ||
                    !onGlobe(point.longitude, point.latitude))
                    return bad(QStringLiteral("unreadable route point"));
                point.name = QUrl::fromPercentEncoding(p[2].toUtf8());
                route.points.push_back(point);
            }
            // Stored only once all its points have been read, so a broken route is dropped whole.
            modes.route = std::move(route);
        } else {
            return bad(QStringLiteral("unknown line"));
        }
    }
    return modes;
}

QString LiveModeKeeper::write(const KeptLiveModes& modes) const {
    const QFileInfo standing(file);
    if (!nonRegularEntryKind(file).isEmpty())
        return QStringLiteral("something other than a file stands at ") + file;
    if (modes.empty()) {
        if (standing.exists() && !QFile::remove(file)) return QStringLiteral("could not remove ") + file;
        return QString();
    }
    QString text;
    if (const auto& a = modes.anchor)
        text += QStringLiteral("anchor ") + number(a->longitude) + QLatin1Char(' ') + number(a->latitude) +
                QLatin1Char(' ') + number(a->radiusMetres) + QLatin1Char('\n');
    if (const auto& r = modes.route) {
        text += QStringLiteral("route ") + QString::number(r->points.size()) + QLatin1Char('\n');
        // Percent encoding keeps a name one field on one line, whatever spaces or line breaks it
        // holds: "Old Port" becomes "Old%20Port".
        for (const auto& p : r->points)
            text += number(p.longitude) + QLatin1Char(' ') + number(p.latitude) + QLatin1Char(' ') +
                    QString::fromLatin1(QUrl::toPercentEncoding(p.name)) + QLatin1Char('\n');
    }
    QSaveFile out(file);
    const QByteArray bytes = text.toUtf8();
    // If the open or the write falls short, the commit is not reached and QSaveFile discards its
    // temporary file, leaving the earlier record in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !commitWhole(out))
        return QStringLiteral("could not write ") + file + QStringLiteral(": ") + out.errorString();
    return QString();
}

} // namespace qov
