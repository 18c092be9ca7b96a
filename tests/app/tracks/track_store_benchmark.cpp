// The cost of one change to the file track store at 100 and at 10,000
// entries: create a track, rename it, import a one-route GPX file, delete an
// entry, and reopen the store; then 10,000 GPX files imported into an empty
// store.
//
// "before" is the same work with every index file written whole after each
// change, which is what each change cost before the index kept a journal;
// "now" is the store as it is: an import is a batch (TrackImportBatch), as
// the import job runs it, of one file for the single change and of all
// 10,000 files for the many. "one by one" is the 10,000 files imported each
// on its own with the journal, which flushes each route's files and its
// index record before the next file. Reopening "before" also looks for the
// leftovers of an interrupted save beside each folder, as opening did.
// Medians of the single changes, in ms.
// Every change flushes its files to the disk: on a disk whose flush is slow
// that cost comes on top; run with TMPDIR on a tmpfs to see the store's own.
//   track_store_benchmark [--no-before]   (--no-before skips the slow
//                                           10,000-import runs of "before"
//                                           and "one by one")
//   track_store_benchmark --imports-only   (the 10,000 imports alone)

#include "app/core/streams.hpp"
#include "app/core/storage_root.hpp"
#include "app/tracks/batch_import.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/gpx_parser.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace qov;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString writeGpx(const QString& folder, int i) {
    const QString path = folder + QString("/r%1.gpx").arg(i);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QString("<gpx><rte><name>Route %1</name><rtept lat=\"46.1\" lon=\"-2.1\"><name>A</name></rtept>"
                    "<rtept lat=\"46.2\" lon=\"-2.2\"><name>B</name></rtept></rte></gpx>")
                .arg(i)
                .toUtf8());
    return path;
}

bool import(TrackStore& store, const QString& gpx) {
    GpxParser parser(gpx, &store);
    parser.parse();
    return !parser.hasError();
}

// One file as the import job stores it now: a batch of one.
bool importAsBatch(FileTrackStore& store, const QString& gpx) {
    TrackImportBatch batch(store);
    const bool ok = import(batch, gpx);
    batch.commit();
    return ok;
}

struct Mode {
    const char* name;
    bool rewriteWhole;
};

// n routes and n tracks, listed in their index files, each with its folder.
void fill(const QString& base, int n) {
    QDir().mkpath(base);
    for (const char* kind : {"routedb", "trackdb"}) {
        const bool routes = std::strcmp(kind, "routedb") == 0;
        FileOutputStream out(base + (routes ? "/myroutes.txt" : "/mytracks.txt"), true);
        out.open("w");
        writeLine(out, QStringLiteral("dir,name"));
        for (int i = 0; i < n; ++i) {
            const QString key = QString("fill%1.tdir").arg(i);
            QDir().mkpath(base + "/" + kind + "/" + key);
            writeLine(out, key);
            writeLine(out, QString("Fill %1").arg(i));
        }
        out.close();
    }
}

// Fills a store with n routes and n tracks, then times each kind of change.
std::map<std::string, double> singleChanges(int n, bool rewriteWhole, const QString& gpxFolder) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/importdb";
    fill(base, n);
    std::map<std::string, double> out;
    {
        FileTrackStore store(base);
        auto after = [&] {
            if (rewriteWhole) store.compactIndexes();
        };
        constexpr int kRuns = 41;
        std::vector<double> create, rename, remove, imported;
        std::vector<TrackEntrySharedPtr> made;
        for (int i = 0; i < kRuns; ++i) {
            auto t = Clock::now();
            made.push_back(store.createTrackEntry(QString("Timed %1").arg(i)));
            after();
            create.push_back(msSince(t));
        }
        for (int i = 0; i < kRuns; ++i) {
            auto t = Clock::now();
            store.renameEntry(made[size_t(i)], QString("Renamed %1").arg(i));
            after();
            rename.push_back(msSince(t));
        }
        for (int i = 0; i < kRuns; ++i) {
            const QString gpx = gpxFolder + QString("/r%1.gpx").arg(i);
            auto t = Clock::now();
            if (!(rewriteWhole ? import(store, gpx) : importAsBatch(store, gpx))) std::fprintf(stderr, "import failed\n");
            after();
            imported.push_back(msSince(t));
        }
        for (int i = 0; i < kRuns; ++i) {
            auto t = Clock::now();
            store.deleteEntry(made[size_t(i)]);
            after();
            remove.push_back(msSince(t));
        }
        out["create"] = median(create);
        out["rename"] = median(rename);
        out["import"] = median(imported);
        out["delete"] = median(remove);
    }
    std::vector<double> reopen;
    for (int i = 0; i < 9; ++i) {
        auto t = Clock::now();
        FileTrackStore store(base);
        const auto routes = store.routes();
        const auto tracks = store.tracks();
        if (tracks.size() < size_t(n) || routes.size() < size_t(n)) std::fprintf(stderr, "entries missing\n");
        // Before, opening looked for the leftovers of an interrupted save
        // beside every route and track folder, one by one.
        if (rewriteWhole) {
            for (const auto& e : routes) FileTrackEntry::recoverInterruptedSave(e->path());
            for (const auto& e : tracks) FileTrackEntry::recoverInterruptedSave(e->path());
        }
        reopen.push_back(msSince(t));
    }
    out["reopen"] = median(reopen);
    return out;
}

enum class Many { RewriteWhole, OneByOne, Batch };

double manyImports(int count, Many how, const QString& gpxFolder) {
    QTemporaryDir dir;
    FileTrackStore store(dir.path() + "/importdb");
    auto t = Clock::now();
    if (how == Many::Batch) {
        // As the import job runs a choice of many files.
        QStringList files;
        for (int i = 0; i < count; ++i) files << gpxFolder + QString("/r%1.gpx").arg(i);
        for (const auto& outcome : BatchImport(store, files).run())
            if (!outcome.ok) std::fprintf(stderr, "import failed\n");
    } else {
        for (int i = 0; i < count; ++i) {
            if (!import(store, gpxFolder + QString("/r%1.gpx").arg(i))) std::fprintf(stderr, "import failed\n");
            if (how == Many::RewriteWhole) store.compactIndexes();
        }
    }
    const double ms = msSince(t);
    if (store.routes().size() != size_t(count)) std::fprintf(stderr, "routes missing\n");
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    bool before = true;
    bool singles = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-before") == 0) {
            before = false;
        } else if (std::strcmp(argv[i], "--imports-only") == 0) {
            singles = false;
            before = false;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    QTemporaryDir root;
    setUpStorageRoot(root.path());
    const QString gpxFolder = root.path() + "/gpx";
    QDir().mkpath(gpxFolder);
    constexpr int kImports = 10000;
    for (int i = 0; i < kImports; ++i) writeGpx(gpxFolder, i);

    const Mode modes[] = {{"before", true}, {"now", false}};
    std::map<std::string, std::map<int, std::map<std::string, double>>> figures;
    for (const Mode& m : modes)
        for (int n : {100, 10000})
            if (singles) figures[m.name][n] = singleChanges(n, m.rewriteWhole, gpxFolder);

    if (singles) std::printf("One change, median ms (goal: at 10,000 entries within 2x of 100)\n");
    if (singles) std::printf("%-8s %12s %12s %12s %12s %8s  %s\n", "change", "before@100", "before@10k", "now@100", "now@10k",
                "ratio", "goal met");
    for (const char* op : {"create", "rename", "import", "delete", "reopen"}) {
        if (!singles) break;
        const double b1 = figures["before"][100][op], b2 = figures["before"][10000][op];
        const double n1 = figures["now"][100][op], n2 = figures["now"][10000][op];
        const double ratio = n1 > 0 ? n2 / n1 : 0;
        std::printf("%-8s %12.3f %12.3f %12.3f %12.3f %8.2f  %s\n", op, b1, b2, n1, n2, ratio,
                    std::strcmp(op, "reopen") == 0 ? "(reads every entry)" : ratio <= 2.0 ? "yes" : "no");
    }
    const double now = manyImports(kImports, Many::Batch, gpxFolder);
    const double oneByOne = before ? manyImports(kImports, Many::OneByOne, gpxFolder) : -1;
    const double old = before ? manyImports(kImports, Many::RewriteWhole, gpxFolder) : -1;
    auto seconds = [](double ms) { return ms < 0 ? std::string("(skipped)") : std::to_string(ms / 1000).substr(0, 6) + " s"; };
    std::printf("\n10,000 GPX imports into an empty store (goal: < 5 s)\n");
    std::printf("before %s   one by one %s   now (one batch) %s   %s\n", seconds(old).c_str(),
                seconds(oneByOne).c_str(), seconds(now).c_str(), now < 5000 ? "goal met" : "goal not met");
    return 0;
}
