// Imports of many files as one batch: what they store beside imports one by
// one, and what a process killed during a batch leaves behind.

#include "app/core/streams.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"
#include "app/tracks/batch_import.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/gpx_parser.hpp"
#include "app/tracks/kml_parser.hpp"
#include "tests/app/stations/zip_fixtures.hpp"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <iterator>
#include <random>
#include <set>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qov;

namespace {

struct TrackImportBatchTest : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override { ASSERT_TRUE(setUpStorageRoot(dir.path())); }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.path() + "/files/" + name;
        QDir().mkpath(dir.path() + "/files");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

// A route of `points` named points with times, so that what it stores does
// not depend on when it was imported.
QByteArray routeGpx(int n, int points) {
    QByteArray out = "<gpx><rte><name>Route " + QByteArray::number(n) + "</name>";
    for (int i = 0; i < points; ++i) {
        out += "<rtept lat=\"46." + QByteArray::number(n % 1000 + 100) + QByteArray::number(i) + "\" lon=\"-2." +
               QByteArray::number(i) + "\"><time>2024-05-01T10:" + QByteArray::number(10 + i) +
               ":00Z</time><name>P" + QByteArray::number(i) + "</name></rtept>";
    }
    return out + "</rte></gpx>";
}

bool importInto(TrackStore& store, const QString& path) {
    if (GpxParser::isGpxFile(path)) {
        GpxParser parser(path, &store);
        parser.parse();
        return !parser.hasError();
    }
    KmlParser parser(path, &store);
    parser.unarchiveAndParse();
    return !parser.hasError();
}

// When a run of imports began and ended, in ms since the epoch.
struct ImportRun {
    qint64 from = 0, to = 0;
};

// The GPX times the imports of `run` stamped read as seconds after the
// first of them, "<import time>+N s": a KML line carries no times of its own,
// so its points get the time of their import, a second apart. Times written
// in the files (long before the run) stay. `stamped` counts the masked
// times, and each document's first one must lie within the run.
QString maskImportTimes(const QString& gpx, const ImportRun& run, int& stamped) {
    static const QRegularExpression time("<time>(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)</time>");
    QString out;
    int last = 0;
    qint64 first = -1;
    for (auto it = time.globalMatch(gpx); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qint64 at = QDateTime::fromString(m.captured(1), Qt::ISODate).toMSecsSinceEpoch();
        // Written to the second: a stamp may read up to a second before the run.
        if (at < run.from - 1000) continue;
        if (first < 0) {
            first = at;
            EXPECT_LE(first, run.to) << "stamped after its import";
        }
        out += gpx.mid(last, m.capturedStart() - last) +
               QString("<time><import time>+%1 s</time>").arg((at - first) / 1000);
        last = m.capturedEnd();
        ++stamped;
    }
    return out + gpx.mid(last);
}

// Every listed entry of a store: kind, folder, name and the entry as GPX,
// the times its imports stamped masked.
QStringList describe(FileTrackStore& store, const QString& scratch, const ImportRun& run, int& stamped) {
    QStringList out;
    const std::pair<const char*, std::vector<TrackEntrySharedPtr>> kinds[] = {
        {"route", store.routes()}, {"track", store.tracks()}, {"collection", store.wayPointCollections()}};
    for (const auto& kind : kinds) {
        for (const auto& e : kind.second) {
            QString gpx;
            try {
                FileOutputStream file(scratch, false);
                file.open("w");
                FileTrackEntry(e->path(), e->name(), e->type()).writeGpx(file);
                file.close();
                QFile in(scratch);
                in.open(QIODevice::ReadOnly);
                gpx = maskImportTimes(QString::fromUtf8(in.readAll()), run, stamped);
            } catch (const QovException& error) {
                gpx = "(" + error.message() + ")";
            }
            out << QString("%1 %2 \"%3\"\n%4").arg(kind.first, lastPathComponentOrSelf(e->path()), e->name(), gpx);
        }
    }
    // A folder named after the time of its import differs from run to run.
    return out.replaceInStrings(QRegularExpression("\\b\\d{13}\\.tdir"), "<time>.tdir");
}

} // namespace

// The same files imported one by one and as one batch store the same
// entries, in the same order, with the same content, and a file that fails
// costs the batch only that file (and what that file's import removes).
TEST_F(TrackImportBatchTest, ABatchStoresWhatImportsOneByOneStore) {
    const QStringList files = {
        write("two-tracks.gpx",
              "<gpx><wpt lat=\"46.5\" lon=\"-2.5\"><name>Buoy</name></wpt><wpt lat=\"46.6\" lon=\"-2.6\"><name>Rock</name>"
              "</wpt><trk><name>Morning</name><trkseg><trkpt lat=\"46.1\" lon=\"-2.1\"><time>2024-05-01T08:00:00Z</time>"
              "</trkpt><trkpt lat=\"46.2\" lon=\"-2.2\"><time>2024-05-01T08:05:00Z</time></trkpt></trkseg></trk>"
              "<trk><name>Evening</name><trkseg><trkpt lat=\"47.1\" lon=\"-3.1\"><time>2024-05-01T18:00:00Z</time>"
              "</trkpt><trkpt lat=\"47.2\" lon=\"-3.2\"><time>2024-05-01T18:05:00Z</time></trkpt></trkseg></trk></gpx>"),
        write("route.gpx", routeGpx(1, 4)),
        write("nothing.gpx", "<gpx></gpx>"),
        write("leg.kml", "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
                         "<Placemark><name>Leg</name><LineString><coordinates>-2,46 -2.1,46.1 -2.2,46.3</coordinates>"
                         "</LineString></Placemark><Placemark><name>Mark</name><Point><coordinates>-2.4,46.4"
                         "</coordinates></Point></Placemark></Document></kml>"),
        // The first route is whole before the document breaks off.
        write("cut.gpx", routeGpx(2, 3).replace("</gpx>", "") + "<rte><name>Cut</name><rtept lat=\"46\""),
        write("second-route.gpx", routeGpx(3, 2)),
    };
    const QString oneByOne = dir.path() + "/one/importdb";
    const QString batched = dir.path() + "/batch/importdb";
    std::vector<bool> okOneByOne, okBatched;
    ImportRun runOneByOne, runBatched;
    runOneByOne.from = QDateTime::currentMSecsSinceEpoch();
    {
        FileTrackStore store(oneByOne);
        for (const QString& f : files) okOneByOne.push_back(importInto(store, f));
    }
    runOneByOne.to = runBatched.from = QDateTime::currentMSecsSinceEpoch();
    {
        FileTrackStore store(batched);
        TrackImportBatch batch(store);
        for (const QString& f : files) importInto(batch, f);
        EXPECT_TRUE(store.routes().empty()) << "nothing is listed before the commit";
        batch.discard();
        // As the import job runs them: several files at once.
        int reported = 0;
        for (const auto& outcome : BatchImport(store, files).run([&](int file, int count) {
                 EXPECT_EQ(file, ++reported);
                 EXPECT_EQ(count, files.size());
             }))
            okBatched.push_back(outcome.ok);
        EXPECT_EQ(reported, files.size());
    }
    runBatched.to = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(okBatched, okOneByOne);
    EXPECT_EQ(okBatched, (std::vector<bool>{true, true, false, true, false, true}));

    FileTrackStore a(oneByOne);
    FileTrackStore b(batched);
    // No point carries the time of its import (the KML line's points were
    // given none, and export writes none for them): any stamp would start
    // within its run; all else agrees.
    int stampedOneByOne = 0, stampedBatched = 0;
    const QStringList expected = describe(a, dir.path() + "/a.gpx", runOneByOne, stampedOneByOne);
    const QStringList got = describe(b, dir.path() + "/b.gpx", runBatched, stampedBatched);
    EXPECT_EQ(got.join("\n").toStdString(), expected.join("\n").toStdString());
    EXPECT_EQ(stampedOneByOne, 0);
    EXPECT_EQ(stampedBatched, 0);
    // Routes (the GPX tracks and routes, the KML line), then the collections.
    ASSERT_EQ(b.routes().size(), 6u);
    EXPECT_EQ(b.routes()[0]->name(), "Morning");
    EXPECT_EQ(b.routes()[5]->name(), "Route 3");
    EXPECT_EQ(b.wayPointCollections().size(), 2u);
    EXPECT_TRUE(expected.join("\n").contains("Buoy"));
}

// A process killed at any moment of a batch import, while it reads and
// writes files or while it commits, leaves every route either listed and
// whole (its track file, its named points) or not listed at all, and loses
// none that a commit had finished.
TEST_F(TrackImportBatchTest, AKilledBatchLeavesNoHalfRoute) {
    constexpr int kFiles = 4000;
    constexpr int kPoints = 3;
    QStringList files;
    for (int i = 0; i < kFiles; ++i) files << write(QString("r%1.gpx").arg(i), routeGpx(i, kPoints));
    const QString base = dir.path() + "/importdb";
    std::mt19937 random(7);
    int next = 0;
    size_t committed = 0;
    int runnerRoundsListed = 0;
    for (int round = 0; round < 16 && next < kFiles; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            auto* store = new FileTrackStore(base);
            if (round % 2 == 1) {
                // As the import job runs them: several files at once,
                // listed in their order every few hundred entries.
                auto* import = new BatchImport(*store, files.mid(next));
                // Called before the file's entries may be committed: the
                // call after a commit tells of the file before.
                import->run([&](int file, int) {
                    const int done = next + file - 2;
                    if (file > 1 && (file - 1) % int(TrackImportBatch::kCommitEvery) == 0 &&
                        ::write(pipeFds[1], &done, sizeof done) != sizeof done)
                        ::_exit(1);
                });
                ::_exit(0);
            }
            auto* batch = new TrackImportBatch(*store);
            for (int i = next; i < kFiles; ++i) {
                importInto(*batch, files[i]);
                // Small commits, so that kills land in them too.
                if (i % 7 == 6) {
                    batch->commit();
                    const int done = i;
                    if (::write(pipeFds[1], &done, sizeof done) != sizeof done) ::_exit(1);
                }
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        // Each round first waits for the child's first commit, so that every
        // round gets somewhere however slow the machine (a sanitizer build);
        // the kill then lands at a random moment of what follows. The job's
        // runner commits rarely: its kills come later.
        int lastCommitted = -1;
        if (int n = 0; ::read(pipeFds[0], &n, sizeof n) == sizeof n) lastCommitted = n;
        const int longest = round % 2 == 1 ? 600000 : 60000;
        ::usleep(useconds_t(std::uniform_int_distribution<int>(5000, longest)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (int n = 0; ::read(pipeFds[0], &n, sizeof n) == sizeof n;) lastCommitted = n;
        ::close(pipeFds[0]);

        FileTrackStore store(base);
        const auto routes = store.routes();
        std::set<QString> names;
        int highest = -1;
        for (const auto& e : routes) {
            ASSERT_TRUE(names.insert(e->name()).second) << "listed twice: " << e->name().toStdString();
            const int n = e->name().mid(6).toInt();
            highest = std::max(highest, n);
            FileTrackEntry files(e->path(), e->name(), 0);
            ASSERT_EQ(files.segments().size(), 1u) << e->name().toStdString();
            const EditableRouteSharedPtr route = files.loadRoute();
            ASSERT_EQ(route->size(), kPoints) << e->name().toStdString();
            ASSERT_TRUE(route->routeWaypoints());
            ASSERT_EQ(route->routeWaypoints()->size(), kPoints) << e->name().toStdString();
            EXPECT_EQ(route->routeWaypoints()->at(kPoints - 1)->name(), QString("P%1").arg(kPoints - 1));
        }
        EXPECT_GE(highest, lastCommitted) << "round " << round << ": a finished commit was lost";
        EXPECT_GE(routes.size(), committed);
        if (round % 2 == 1 && routes.size() > committed) ++runnerRoundsListed;
        committed = routes.size();
        next = std::max(next, highest + 1);
    }
    EXPECT_GT(committed, 20u) << "the children imported files";
    EXPECT_GT(runnerRoundsListed, 0) << "the job's runner committed before a kill";
}

// Every file of a choice is imported or named with its reason, whatever its
// letter case, its extension or the lack of one, and whatever stands at
// its path: a folder, a link, a link to nothing, a loop of links, a file
// gone since it was chosen. A name without an extension goes by what the
// file holds; a name with another extension is refused by its name.
TEST_F(TrackImportBatchTest, EachFileOfAChoiceIsImportedOrNamedWithItsReason) {
    const QString folder = dir.path() + "/files";
    const QByteArray route = routeGpx(7, 2);
    const QByteArray placemarks = "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
                                  "<Placemark><name>Mark</name><Point><coordinates>-2.4,46.4</coordinates></Point>"
                                  "</Placemark><Placemark><name>Rock</name><Point><coordinates>-2.5,46.5"
                                  "</coordinates></Point></Placemark></Document></kml>";
    const QByteArray line = "<kml><Placemark><name>Line</name><LineString><coordinates>-2,46 -2.1,46.1"
                            "</coordinates></LineString></Placemark></kml>";
    auto gzipped = [&](const QString& name, const QByteArray& bytes) {
        FileOutputStream out(folder + "/" + name, true);
        out.open("w");
        out.writeByteArray(bytes.constData(), bytes.size());
        out.close();
    };
    auto zipped = [&](const QString& name, const QByteArray& bytes) {
        EXPECT_FALSE(qovtest::makeZipBytes(folder + "/" + name, {{"doc.kml", bytes}}).isEmpty());
    };
    auto link = [&](const QString& name, const QString& target) {
        EXPECT_TRUE(QFile::link(target, folder + "/" + name)) << name.toStdString();
    };
    QDir().mkpath(folder);
    const QString unsupported = "Unsupported file format. Only GPX and KML files are supported for import.";
    const QString cannotOpen = "Error opening file " + folder + "/";
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        // The outcome's summary when it is imported, else its error, where
        // "@" stands for the file's path.
        const char* imported;
        const char* error;
    } cases[] = {
        {"UPPER.GPX", [&](const QString& n) { write(n, route); }, "Imported 1 route.", nullptr},
        {"Packed.GPX.GZ", [&](const QString& n) { gzipped(n, route); }, "Imported 1 route.", nullptr},
        {"MARKS.KML", [&](const QString& n) { write(n, placemarks); }, "Imported 2 waypoints.", nullptr},
        {"LINE.KMZ", [&](const QString& n) { zipped(n, line); }, "Imported 1 route.", nullptr},
        {"gpx-without-extension", [&](const QString& n) { write(n, route); }, "Imported 1 route.", nullptr},
        {"kml-without-extension", [&](const QString& n) { write(n, placemarks); }, "Imported 2 waypoints.", nullptr},
        {"kml-with-prefix", [&](const QString& n) {
             write(n, "<?xml version=\"1.0\"?><!-- exported --><k:kml xmlns:k=\"http://www.opengis.net/kml/2.2\">"
                      "<k:Placemark><k:Point><k:coordinates>1,2</k:coordinates></k:Point></k:Placemark></k:kml>");
         }, "Imported 1 waypoint.", nullptr},
        {"kmz-without-extension", [&](const QString& n) { zipped(n, line); }, "Imported 1 route.", nullptr},
        {"gzip-without-extension", [&](const QString& n) { gzipped(n, route); }, "Imported 1 route.", nullptr},
        {"ends-in-a-dot.", [&](const QString& n) { write(n, route); }, "Imported 1 route.", nullptr},
        {"link-to-a-route", [&](const QString& n) { link(n, folder + "/UPPER.GPX"); }, "Imported 1 route.", nullptr},
        {"page", [&](const QString& n) { write(n, "<html><body>route</body></html>"); }, nullptr, "unsupported"},
        {"empty", [&](const QString& n) { write(n, ""); }, nullptr, "unsupported"},
        {"route.txt", [&](const QString& n) { write(n, route); }, nullptr, "unsupported"},
        {"trips.gpx", [&](const QString& n) { QDir().mkpath(folder + "/" + n); }, nullptr, "This is a folder, not a file."},
        {"to-nothing.gpx", [&](const QString& n) { link(n, folder + "/nothing-here.gpx"); }, nullptr, "cannot open"},
        {"loop", [&](const QString& n) { link(n, folder + "/loop"); }, nullptr, "cannot open"},
        {"gone.kml", [&](const QString& n) { QFile::remove(write(n, line)); }, nullptr, "cannot open"},
    };
    QStringList files;
    for (const auto& c : cases) {
        c.make(QString::fromLatin1(c.name));
        files << folder + "/" + c.name;
    }
    FileTrackStore store(dir.path() + "/importdb");
    const std::vector<BatchImport::Outcome> outcomes = BatchImport(store, files).run();
    ASSERT_EQ(outcomes.size(), std::size(cases));
    int routes = 0, waypoints = 0;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const auto& c = cases[i];
        const BatchImport::Outcome& o = outcomes[i];
        if (c.imported) {
            EXPECT_TRUE(o.ok) << c.name << ": " << o.error.toStdString();
            EXPECT_EQ(o.counts.text().toStdString(), c.imported) << c.name;
            routes += o.counts.routes;
            waypoints += o.counts.waypoints;
            continue;
        }
        EXPECT_FALSE(o.ok) << c.name;
        const QString error = QString::fromLatin1(c.error);
        const QString expected = error == "unsupported" ? unsupported
                                 : error == "cannot open" ? cannotOpen + c.name
                                                          : error;
        EXPECT_EQ(o.error.toStdString(), expected.toStdString()) << c.name;
        EXPECT_FALSE(o.counts.any()) << c.name;
    }
    // What the outcomes count is what the store lists.
    FileTrackStore reopened(dir.path() + "/importdb");
    EXPECT_EQ(int(reopened.routes().size()), routes);
    int listedWaypoints = 0;
    for (const auto& entry : reopened.wayPointCollections()) {
        if (reopened.isDefaultWayPointCollection(entry)) continue;
        listedWaypoints += FileTrackEntry(entry->path(), entry->name(), entry->type()).loadAlongRoute()->size();
    }
    EXPECT_EQ(listedWaypoints, waypoints);
}

// A logger that lists its newest segment first: the imported track keeps
// the file's order of segments and points, one by one and in a batch, though
// the later segment's times are the earlier ones.
TEST_F(TrackImportBatchTest, SegmentsKeepTheFilesOrderWhateverTheirTimes) {
    const QString file =
        write("newest-first.gpx",
              "<gpx><trk><name>Log</name>"
              "<trkseg><trkpt lat=\"46.3\" lon=\"-2.3\"><time>2024-05-02T09:00:00Z</time></trkpt>"
              "<trkpt lat=\"46.4\" lon=\"-2.4\"><time>2024-05-02T09:05:00Z</time></trkpt></trkseg>"
              "<trkseg><trkpt lat=\"46.1\" lon=\"-2.1\"><time>2024-05-01T08:00:00Z</time></trkpt>"
              "<trkpt lat=\"46.2\" lon=\"-2.2\"><time>2024-05-01T08:05:00Z</time></trkpt></trkseg></trk></gpx>");
    const QString expected = "2024-05-02T09:00:00Z 2024-05-02T09:05:00Z 2024-05-01T08:00:00Z 2024-05-01T08:05:00Z";
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batch" : "one by one");
        FileTrackStore store(dir.path() + (batched ? "/batch/importdb" : "/one/importdb"));
        if (batched) {
            const auto outcomes = BatchImport(store, {file}).run([](int, int) {});
            ASSERT_EQ(outcomes.size(), 1u);
            ASSERT_TRUE(outcomes.front().ok);
        } else {
            ASSERT_TRUE(importInto(store, file));
        }
        const std::vector<TrackEntrySharedPtr> routes = store.routes();
        ASSERT_EQ(routes.size(), 1u);
        const TrackEntrySharedPtr& e = routes.front();
        QStringList times;
        for (const auto& segment : FileTrackEntry(e->path(), e->name(), e->type()).segmentEntries()) {
            const TrackSharedPtr track = segment->loadTrack();
            for (const TrackPoint& p : track->points)
                times << QDateTime::fromMSecsSinceEpoch(track->startTime + p.timeOffset, Qt::UTC).toString(Qt::ISODate);
        }
        EXPECT_EQ(times.join(QLatin1Char(' ')).toStdString(), expected.toStdString());
    }
}
