// Opening the route manager over a store of 1,000 routes and 100 tracks
// (routes of one 500-point segment, tracks of five 1,000-point segments),
// on the offscreen platform.
//
// "list" is the dialog made and shown with its first paint done: what the
// user waits for. "marks" is the time from the start until the damage marks
// of the routes tab are all in (read on a worker). "before" is the listing
// as it was done with every segment read on the GUI thread ahead of the
// rows (the store's damage() for each route and track, then the dialog).
// Each run starts with every segment file's time moved on, so every segment
// is read again, as on the first opening in a process. Runs alternate;
// medians of the runs, in ms, and the ratio to the 50 ms limit.
//   route_manager_benchmark [RUNS [ROOT]]   (default 7 runs; ROOT: a new
//                                            storage root that keeps the
//                                            store, for a look in the program)

#include "app/core/storage_root.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackscreens/route_manager_dialog.hpp"
#include "app/trackscreens/track_view_host.hpp"
#include "tests/support/wait.hpp"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace qov;

namespace {

constexpr int kRoutes = 1000;
constexpr int kTracks = 100;
constexpr int kRoutePoints = 500;
constexpr double kLimitMs = 50.0;

struct NoHost : TrackViewHost {
    void centerMapOn(double, double) override {}
    void addSimplifiedTrackArray(std::shared_ptr<std::vector<SimplifiedTrackSharedPtr>>) override {}
    void animateTrackEntriesOnMap(const std::vector<TrackEntrySharedPtr>&) override {}
    void addWayPointsOverlay(PoiCollectionSharedPtr, bool, TrackEntrySharedPtr) override {}
    bool selectWaypointInOverlay(int) override { return false; }
    bool isRouteEditingOn() const override { return false; }
    void startRouteEditing(TrackEntrySharedPtr, EditableRouteSharedPtr, bool) override {}
    void startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr) override {}
    void anchorAlarmActionBody(double, double, bool) override {}
    void clearAction() override {}
};

Track line(int points, int seed) {
    Track t;
    t.startTime = 1000 + seed;
    for (int i = 0; i < points; ++i)
        t.append(TrackPoint(54.3 + i * 1e-4 + seed * 1e-6, 10.1 + (i % 50) * 1e-4, 1.0f, 1000 + seed + i * 1000LL, 0, 1));
    return t;
}

double ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Moves every segment's time on, so that the next look at it reads it.
void touchSegments(FileTrackStore& store, int run) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000 + run);
    for (const auto& list : {store.routes(), store.tracks()})
        for (const TrackEntrySharedPtr& e : list)
            for (const QString& file : FileTrackEntry(e->path(), e->name(), e->type()).segments()) {
                QFile f(file);
                if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(when, QFileDevice::FileModificationTime))
                    std::fprintf(stderr, "cannot touch %s\n", qPrintable(file));
            }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    if (runs < 1 || argc > 3) {
        std::fprintf(stderr, "bad argument: %s\nusage: route_manager_benchmark [RUNS [ROOT]]\n", argv[argc > 3 ? 3 : 1]);
        return 2;
    }
    QTemporaryDir temporary;
    const QString rootPath = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    if (argc > 2 && QDir(rootPath).exists()) {
        std::fprintf(stderr, "bad argument: %s (the storage root must be new)\n", argv[2]);
        return 2;
    }
    if (rootPath.isEmpty() || !QDir().mkpath(rootPath) || !prepareDeviceContext(rootPath)) {
        std::fprintf(stderr, "no storage root\n");
        return 1;
    }
    FileTrackStore store(rootPath + "/importdb");
    for (int i = 0; i < kRoutes; ++i) {
        EditableRouteSharedPtr route = makeEditableRoute(false);
        for (int p = 0; p < kRoutePoints; ++p) route->appendPoint(10.1 + (p % 50) * 1e-3, 54.3 + p * 1e-3 + i * 1e-5);
        if (!store.saveNewRoute(*route, QString("Route %1").arg(i))) std::fprintf(stderr, "route %d not saved\n", i);
    }
    for (int i = 0; i < kTracks; ++i) {
        auto e = store.createTrackEntry(QString("Track %1").arg(i));
        for (int s = 0; s < 5; ++s) store.appendTrackSegment(e, line(1000, i * 10 + s), s == 4);
    }
    auto services = std::make_shared<TrackUiServices>(TrackUiServices::standard());
    services->store = [&store]() -> FileTrackStore& { return store; };
    services->promptGpsProviderMissing = [](QWidget*) { return false; };
    setTrackUiServices(services);
    NoHost host;
    QWidget window;

    std::vector<double> before, list, marks;
    int touched = 0;
    for (int run = 0; run < runs; ++run) {
        {
            touchSegments(store, ++touched);
            const auto t0 = std::chrono::steady_clock::now();
            int damaged = 0;
            for (const auto& entries : {store.routes(), store.tracks()})
                for (const TrackEntrySharedPtr& e : entries)
                    damaged += !FileTrackEntry(e->path(), e->name(), e->type()).damage().isEmpty();
            auto* d = new RouteManagerDialog(&window, &host);
            d->show();
            QCoreApplication::processEvents();
            before.push_back(ms(t0, std::chrono::steady_clock::now()));
            if (damaged) std::fprintf(stderr, "%d damaged entries\n", damaged);
            qovtest::waitForSignal(d->routesTab(), &RouteMangerTabCommon::damageMarksShown);
            delete d;
        }
        {
            touchSegments(store, ++touched);
            const auto t0 = std::chrono::steady_clock::now();
            auto* d = new RouteManagerDialog(&window, &host);
            qovtest::SignalCounter shown(d->routesTab(), &RouteMangerTabCommon::damageMarksShown);
            d->show();
            QCoreApplication::processEvents();
            list.push_back(ms(t0, std::chrono::steady_clock::now()));
            if (d->routesTab()->list()->count() != kRoutes || d->tracksTab()->list()->count() != kTracks)
                std::fprintf(stderr, "rows missing: %d routes, %d tracks\n", d->routesTab()->list()->count(), d->tracksTab()->list()->count());
            if (!shown.wait()) std::fprintf(stderr, "the damage marks never came\n");
            marks.push_back(ms(t0, std::chrono::steady_clock::now()));
            delete d;
        }
    }
    setTrackUiServices(nullptr);
    if (std::getenv("QOV_BENCH_VERBOSE"))
        for (int i = 0; i < runs; ++i) std::printf("run %d: before %.1f list %.1f marks %.1f\n", i, before[i], list[i], marks[i]);
    std::printf("Route manager at %d routes and %d tracks, medians of %d runs (goal: list within %.0f ms)\n", kRoutes,
                kTracks, runs, kLimitMs);
    std::printf("before (segments read first) %8.1f ms\n", median(before));
    std::printf("list shown                   %8.1f ms   %.2f of the limit, %.2fx faster than before\n", median(list),
                median(list) / kLimitMs, median(before) / std::max(median(list), 1e-6));
    std::printf("damage marks in              %8.1f ms\n", median(marks));
    return 0;
}
