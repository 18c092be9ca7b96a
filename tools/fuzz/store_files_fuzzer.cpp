// libFuzzer target over the files of the storage root that the program reads
// back at a start or when a list opens, as a damaged disk, another version,
// a server or a user's hand may have left them:
//   0 the account's object list (the synchronisation's server reply), each
//     item then looked up in a store as the synchronisation does
//   1 a segment file of a route or track ("<start ms>.trk")
//   2 the route point index of a route ("rpindex.txt.gz")
//   3 the route's waypoints ("routepoints.txt.gz")
//   4 a waypoint collection's (or a route's along-route) waypoints
//     ("alongroute.txt.gz")
//   5 the simplified-track cache of an entry ("<key>.deun")
//   6 the kept live modes ("livemodes.txt")
//   7 the single-instance lock file
// For 1 to 5 a sound entry folder (two segments, a route point index, route
// waypoints, along-route waypoints and a simplified-track cache, written by
// the store's own writers) is copied for each input and the one file
// replaced; the entry is then opened as the route manager, the track screens,
// route guidance and the export open it.
//
// Input: byte 0 picks the file (bits 0 to 2), whether the rest is the file's
// bytes or, for the compressed files, its text, compressed here as the
// writer compresses it (bit 3), and the kind of the entry (bits 4 and 5:
// route, track, waypoint collection; 3 is a route as well). The rest is the
// file.
//
// Besides the sanitizers it checks: a reader refuses a file only with the
// store's own exception and a message; a segment and a route give only
// points with a position; guidance on an entry gives a route or says why
// not; an entry that opens writes a GPX document that is whole; an object
// list gives no more items than it has records, and a key that names a
// folder names one inside its kind's folder; live modes read whole are
// written and read back the same; the lock is taken whatever the file holds
// and the file then holds the process id.

#include "app/core/app_log.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/guidance/route_assist_preparation.hpp"
#include "app/trackmanager/account_sync.hpp"
#include "app/trackmanager/live_mode_keeper.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/track.hpp"
#include "launcher/single_instance_guard.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

using qovfuzz::fault;
using qovfuzz::scratch;
using qovfuzz::writeFile;

// Runs a reader; a refusal must be the store's exception with a message.
template <typename F>
bool refusedSoundly(const char* what, F&& read) {
    try {
        read();
        return false;
    } catch (const qov::QovException& e) {
        if (e.message().isEmpty()) fault(what, "refused without a message");
        return true;
    } catch (const std::exception& e) {
        fault(what, std::string("threw an exception the store does not throw: ") + e.what());
    } catch (...) {
        fault(what, "threw something that is no exception");
    }
}

QString folderOf(const char* name) { return scratch().filePath(QString::fromLatin1(name)); }

void copyFolder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to)) fault("cannot make", to.toStdString());
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files)) {
        if (!QFile::copy(f.filePath(), QDir(to).filePath(f.fileName()))) fault("cannot copy", f.filePath().toStdString());
    }
}

qov::PoiCollectionSharedPtr waypoints(const char* prefix, double lon, double lat, int count) {
    auto collection = std::make_shared<qov::PoiCollection>();
    for (int i = 0; i < count; ++i) {
        collection->add(qov::makePoi(i % 2 ? qov::PoiType::WithAltitude : qov::PoiType::Generic, lat + 0.01 * i,
                                     lon + 0.01 * i, QString::fromLatin1(prefix) + QString::number(i),
                                     i % 2 ? 12.5 : std::nan(""), QString()));
    }
    return collection;
}

// The sound entry of each kind, written once by the store's writers.
const QString& templateEntry(int type) {
    static QString folders[3];
    QString& folder = folders[type];
    if (!folder.isEmpty()) return folder;
    folder = folderOf("templates") + QLatin1Char('/') + QString::number(type) + QStringLiteral("/1709640000000.tdir");
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder)) fault("no template folder");
    qov::FileTrackEntry entry(folder, QStringLiteral("Bay & back"), type);
    // A route of several segments is an imported track with gaps, drawn
    // without the cache: routes and collections get one segment here.
    const int segmentCount = type == qov::entryTypeCode(qov::EntryType::Track) ? 2 : 1;
    for (int s = 0; s < segmentCount; ++s) {
        qov::Track track;
        track.startTime = 1709640000000LL + 600000LL * s;
        for (int i = 0; i < 6; ++i) {
            track.addPoint(-122.4 + 0.001 * i + 0.01 * s, 47.6 + 0.0007 * i, 3.0 * i, 2.5, 1000LL * i);
        }
        entry.appendSegment(track);
    }
    qov::IntVector indices;
    indices.append(0);
    indices.append(5);
    indices.append(11);
    entry.saveRoutePoints(indices, waypoints("Mark ", -122.4, 47.6, 3));
    qov::writeAlongRouteWaypointsFile(waypoints("Along ", -122.35, 47.62, 4), folder);
    (void)entry.simplifiedTrack(false, true);
    if (!QFileInfo::exists(entry.simplifiedCachePath(false))) fault("no simplified-track cache written");
    return folder;
}

// A stored entry as route guidance takes it (as the store operations give it).
class EntrySource final : public qov::RouteAssistSource {
public:
    explicit EntrySource(const qov::FileTrackEntry& e) : entry(e) {}
    bool isRoute() const override { return entry.type() == qov::entryTypeCode(qov::EntryType::Route); }
    std::vector<int> loadRoute(qov::EditableRoute& route) const override {
        std::vector<int> parts = entry.loadRouteInto(route);
        if (!isRoute() || parts.size() < 2) parts.clear();
        return parts;
    }
    std::shared_ptr<std::vector<double>> simplifiedPoints() const override {
        try {
            return std::make_shared<std::vector<double>>(qov::FileTrackEntry(entry).simplifiedTrack(true, false)->coordinates);
        } catch (...) {
            return nullptr;
        }
    }
    qov::PoiCollectionSharedPtr waypointCollection() const override { return entry.loadAlongRoute(); }

private:
    qov::FileTrackEntry entry;
};

void guidance(const qov::FileTrackEntry& entry) {
    for (const bool autopilot : {false, true}) {
        qov::RouteAssistForTrackEntry preparation(std::make_shared<EntrySource>(entry), autopilot);
        refusedSoundly("the guidance preparation", [&] { preparation.execute(); });
        if (preparation.failed()) {
            if (preparation.errorMessage().isEmpty()) fault("guidance preparation failed without a message");
            continue;
        }
        const qov::RouteAugmentedWithAssistanceSharedPtr route = preparation.result();
        if (!route) fault("guidance preparation gave no route and no message");
        const qov::PoiCollectionSharedPtr assist = route->routeWaypoints();
        for (int k = 0; assist && k < assist->size(); ++k) {
            (void)route->distanceToEnd(k);
            (void)route->distanceFromFirst(k);
        }
        if (autopilot && route->waypointIdentifiers()) (void)route->waypointIdentifiers()->size();
    }
}

void entryFile(int reader, int type, const QByteArray& bytes) {
    const QString folder = folderOf("entry") + QStringLiteral("/1709640000000.tdir");
    copyFolder(templateEntry(type), folder);
    qov::FileTrackEntry entry(folder, QStringLiteral("Bay & back"), type);
    const std::vector<QString> segments = entry.segments();
    if (segments.empty()) fault("the template entry has no segments");
    QString file;
    switch (reader) {
    case 1: file = segments.front(); break;
    case 2: file = QDir(folder).filePath(QStringLiteral("rpindex.txt.gz")); break;
    case 3: file = qov::routeWaypointsPath(folder); break;
    case 4: file = qov::alongRouteWaypointsPath(folder); break;
    default: file = entry.simplifiedCachePath(false); break;
    }
    writeFile(file, bytes);

    for (const qov::TrackStoreEntrySharedPtr& segment : entry.segmentEntries()) {
        refusedSoundly("a segment", [&] {
            QString damage;
            const qov::TrackSharedPtr track = segment->loadTrack(&damage);
            for (const qov::TrackPoint& p : track->points) {
                if (!p.hasValidPosition()) fault("a segment gave a point without a position");
            }
        });
    }
    refusedSoundly("the damage check", [&] { (void)entry.damage(); });
    refusedSoundly("the route", [&] {
        const qov::EditableRouteSharedPtr route = entry.loadRoute();
        (void)route->debugText();
        for (int i = 0; i < route->size(); ++i) {
            const double lon = route->longitudes()[i], lat = route->latitudes()[i];
            if (!(std::fabs(lat) <= 90.0 && std::fabs(lon) <= 180.0)) fault("a route gave a point without a position");
            (void)route->waypointOfPoint(i);
        }
    });
    guidance(entry);
    refusedSoundly("the route points", [&] { (void)entry.loadRoutePoints(); });
    refusedSoundly("the along-route waypoints", [&] { (void)entry.loadAlongRoute(); });
    refusedSoundly("the simplified track", [&] {
        const qov::SimplifiedTrackSharedPtr simplified = entry.simplifiedTrack(false, false);
        if (simplified->coordinates.size() % 2 != 0) fault("a simplified track of half a point");
        for (const int start : simplified->pieceStarts) {
            if (start <= 0 || start >= simplified->pointCount()) fault("a piece that starts outside the track");
        }
    });
    const QString gpx = folderOf("export.gpx");
    bool written = false;
    const bool refused = refusedSoundly("the export", [&] {
        qov::FileOutputStream out(gpx, false);
        out.open("w");
        try {
            entry.writeGpx(out);
        } catch (const qov::TrackEmptyException&) {
        }
        out.close();
        written = true;
    });
    if (!refused && written && QFileInfo(gpx).size() > 0 && !qov::isWholeXmlDocument(gpx)) fault("an export is no whole GPX document");
}

void objectList(const QByteArray& bytes) {
    static qov::FileTrackStore* store = [] {
        const QString base = folderOf("syncstore");
        QDir().mkpath(base);
        return new qov::FileTrackStore(base);
    }();
    const QString text = QString::fromUtf8(bytes);
    const std::vector<qov::SyncUrlTriplet> objects = qov::parseSyncObjectList(text);
    if (objects.size() > static_cast<std::size_t>(text.count(QLatin1Char('\n')) + 1)) fault("more items than lines");
    for (const qov::SyncUrlTriplet& object : objects) {
        const int kind = std::get<0>(object);
        if (kind < -1 || kind > 2) fault("an item of no kind");
        const QString key = QString::fromUtf8(std::get<1>(object));
        for (int k = 0; k < 3; ++k) {
            QString folder;
            refusedSoundly("the key lookup", [&] { (void)store->entryExistsForKey(key, k, &folder); });
            if (folder.isEmpty()) continue;
            const QString parent = QDir::cleanPath(QFileInfo(folder).absolutePath());
            if (!parent.startsWith(QDir::cleanPath(folderOf("syncstore")) + QLatin1Char('/'))) {
                fault("a key names a folder outside the store:", folder.toStdString());
            }
        }
    }
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void liveModes(const QByteArray& bytes) {
    const QString path = writeFile(folderOf("livemodes.txt"), bytes);
    const qov::LiveModeKeeper keeper(path);
    QString damage;
    const qov::KeptLiveModes modes = keeper.read(&damage);
    if (modes.route) {
        (void)modes.route->destination();
        if (const auto route = modes.route->rebuild()) (void)route->editableRoute().size();
    }
    if (!damage.isEmpty() || modes.empty()) return;
    const QString problem = keeper.write(modes);
    if (!problem.isEmpty()) fault("live modes could not be written:", problem.toStdString());
    QString again;
    const qov::KeptLiveModes back = keeper.read(&again);
    if (!again.isEmpty()) fault("written live modes read as damaged:", again.toStdString());
    if (bool(back.anchor) != bool(modes.anchor) || bool(back.route) != bool(modes.route)) {
        fault("written live modes read as other modes");
    }
    if (modes.anchor &&
        (!same(back.anchor->longitude, modes.anchor->longitude) || !same(back.anchor->latitude, modes.anchor->latitude) ||
         !same(back.anchor->radiusMetres, modes.anchor->radiusMetres))) {
        fault("a written anchor reads differently");
    }
    if (modes.route) {
        if (back.route->points.size() != modes.route->points.size()) fault("a written route reads differently");
        for (std::size_t i = 0; i < modes.route->points.size(); ++i) {
            const auto& a = modes.route->points[i];
            const auto& b = back.route->points[i];
            if (a.longitude != b.longitude || a.latitude != b.latitude || a.name != b.name) {
                fault("a written route point reads differently:", a.name.toStdString());
            }
        }
    }
}

void lockFile(const QByteArray& bytes) {
    const QString folder = folderOf("keys");
    QDir().mkpath(folder);
    const QString key = QStringLiteral("seabrim-fuzz");
    const QString path = writeFile(QDir(folder).filePath(key + QStringLiteral(".lock")), bytes);
    qov::SingleInstanceGuard guard(folder, key);
    if (guard.otherInstanceRunning()) fault("a lock file held by no one counts as another instance");
    if (!guard.claimInstance()) fault("the lock could not be taken:", guard.failureText().toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fault("the lock file does not read");
    if (file.readAll() != QByteArray::number(qint64(::getpid())) + '\n') fault("the lock file does not hold the process id");
    guard.releaseInstance();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qovfuzz::coreApplicationWithQuietOutput("store_files_fuzzer");
    (void)qovfuzz::storageRootInScratch();
    // Damaged files are told on standard error.
    const qovfuzz::QuietStderr quiet;
    const int reader = data[0] & 7;
    const bool compress = (data[0] & 8) != 0;
    const int type = ((data[0] >> 4) & 3) % 3;
    QByteArray body(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if (compress && reader >= 1 && reader <= 5) body = qovfuzz::gzipped(body);
    switch (reader) {
    case 0: objectList(body); break;
    case 6: liveModes(body); break;
    case 7: lockFile(body); break;
    default: entryFile(reader, type, body); break;
    }
    return 0;
}
