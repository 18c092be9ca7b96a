/*
 * Exercises the weather downloads at two levels: the JSON parsers called directly with text, and
 * whole fetches run against a loopback HTTP server. A fetch test sets up the server's reply and
 * the local copy, starts the utility, and collects its signals and error texts through lambdas.
 * Counting comes last: first the answer, then the end of the worker, then the pending events, so a
 * second answer would still be seen. The fixture also records the tile cache purges, which are
 * expected only when a newly fetched description replaces one with another stamp or none. The
 * coefficient download tests build on the same fixture.
 */
#include "app/core/app_options.hpp"
#include "app/core/file_utils.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/weather/grib_tileset_json.hpp"
#include "app/weather/lake_temp_json.hpp"
#include "app/weather/tile_cache_purge.hpp"
#include "app/weather/wmm_download.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/net/net_test_util.hpp"
#include "tests/app/stations/zip_fixtures.hpp"
#include "tests/support/cancelled_download.hpp"
#include "tests/support/http_test_server.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace {

using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;
using qov::weather::GetGribTilesetJsonUtil;
using qov::weather::GetGribTilesetJsonWorker;
using qov::weather::GetLakeTempJsonUtil;
using qov::weather::GetLakeTempJsonWorker;
using qov::weather::TimeRcolTcol;
using qov::weather::TimeRcolTcolVecSharedPtr;

// The times in the test documents are offsets from this value, so an entry can be put exactly on
// the edge of the forecast window.
constexpr int64_t kNow = 1766000000; // the injected "now"

// The parameter is taken by value because the bytes are scrambled in place; the caller's text
// stays readable for later comparison. The size is passed explicitly, so a zero byte in the result
// does not cut the string short.
std::string scrambled(QByteArray text) {
    qov::scrambleBytes(text);
    return std::string(text.constData(), size_t(text.size()));
}

// Builds a description with two wind entries an hour apart: a first time of kNow + 60 gives
// 1766000060 and 1766003660, both inside the window. The arg calls run one after another, so the
// stamp must not itself hold a marker such as %2, which the next call would fill in.
QByteArray tilesetText(const char* stamp, int64_t firstTime) {
    return QStringLiteral(R"({"updateTime":"%1","tiles":["http://x/{z}/{x}/{y}.pbf"],)"
                          R"("predcolmap":[["%2","w0","d0"],["%3","w1","d1"]]})")
        .arg(QString::fromLatin1(stamp))
        .arg(firstTime)
        .arg(firstTime + 3600)
        .toUtf8();
}

// ----- The tileset description

// Every forecast type names its colour map, source and tileset file; the
// numbers outside 0 to 5 name nothing.
TEST(TilesetJson, EachForecastTypeNamesItsSourceFileAndColourMap) {
    // Types 2 to 5 share one source and one tileset file and differ only in the colour map key, so
    // a single description carries several column lists. The rows for -1 and 6 sit just outside
    // the valid range on either side.
    const struct {
        int type;
        const char* colourMap;
        const char* source;
        const char* tileset;
    } cases[] = {
        {-1, "", "", ""},
        {0, "predcolmap", "wind_source_grib", "qov_predtiles.json"},
        {1, "predcolmap", "wave_source_grib", "qov_wavetiles.json"},
        {2, "predcolmap_prec", "pptg_source_grib", "qov_pptgtiles.json"},
        {3, "predcolmap_pres", "pptg_source_grib", "qov_pptgtiles.json"},
        {4, "predcolmap_temp", "pptg_source_grib", "qov_pptgtiles.json"},
        {5, "predcolmap_gust", "pptg_source_grib", "qov_pptgtiles.json"},
        {6, "", "", ""},
    };
    qov::test::TempStorage storage;
    ASSERT_TRUE(storage.prepared);
    const qov::AppOptions& o = qov::AppOptions::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(qov::weather::predictionColumnMapKey(c.type), QString::fromLatin1(c.colourMap));
        EXPECT_EQ(qov::predictionTypeColourMap(c.type), QString::fromLatin1(c.colourMap));
        EXPECT_EQ(qov::AppOptions::weatherSourceName(c.type), QString::fromLatin1(c.source));
        EXPECT_EQ(qov::predictionTypeSourceId(c.type), QString::fromLatin1(c.source));
        const QString tileset = QFileInfo(o.weatherTilesetJsonPath(c.type)).fileName();
        // For a type without a tileset the path's file name is replaced by an empty string before
        // comparing, so this line does not fix what weatherTilesetJsonPath returns for -1 or 6.
        // The next check does require an empty name from predictionTypeTilesetFile.
        EXPECT_EQ(*c.tileset ? tileset : QString(), QString::fromLatin1(c.tileset));
        EXPECT_EQ(qov::predictionTypeTilesetFile(c.type), QString::fromLatin1(c.tileset));
        // The expected answer is derived from the source column: true for 2 to 5, false for -1, 0,
        // 1 and 6.
        EXPECT_EQ(qov::isPptgPredictionType(c.type), std::string(c.source) == "pptg_source_grib");
    }
}

TEST(TilesetJson, ParsesTheTypesColumnsWithinTheForecastWindow) {
    // The markers become, in order, kNow - 1, kNow, kNow + 10, kNow + 270000, kNow + 270001 and
    // kNow + 20. %2 occurs in both the wind and the pressure list, and one arg call fills both
    // places.
    const QByteArray doc = QStringLiteral(
        R"({"updateTime":"run-7","predcolmap":[["%1","old","x"],["%2","w1","d1"],null,7,["%3"],)"
        R"(["%4","w2"],["%5","far","x"],["%6","back","x"]],)"
        R"("predcolmap_pres":[["%2","p1"]],"predcolmap_gust":{}})")
        .arg(kNow - 1).arg(kNow).arg(kNow + 10).arg(kNow + 270000).arg(kNow + 270001).arg(kNow + 20)
        .toUtf8();
    // The current time is passed in, which lets both window edges be tested: an entry at kNow and
    // one at kNow + 270000 are kept, while kNow + 270001 is already too late.
    const TimeRcolTcolVecSharedPtr wind = GetGribTilesetJsonWorker::parseTilesetJson(doc, 0, kNow);
    ASSERT_TRUE(wind);
    EXPECT_EQ("run-7", wind->second);
    // The past entry and the short, null and non-array entries are skipped;
    // the entry past the window ends the scan although an earlier time follows.
    const std::vector<TimeRcolTcol> expected = {TimeRcolTcol{kNow, "w1", "d1"},
                                                TimeRcolTcol{kNow + 270000, "w2", ""}};
    // The entry at kNow + 270000 has only two fields and is kept with an empty last column; the
    // one at kNow + 10 has a time alone and is dropped.
    EXPECT_EQ(expected, *wind->first);

    // Type 3 reads its own list, predcolmap_pres, from the same document, so the wind entries must
    // not show up here.
    const auto pressure = GetGribTilesetJsonWorker::parseTilesetJson(doc, 3, kNow);
    ASSERT_TRUE(pressure);
    EXPECT_EQ((std::vector<TimeRcolTcol>{TimeRcolTcol{kNow, "p1", ""}}), *pressure->first);

    // A null result means that the document has no usable list for the type, which is different
    // from an empty list. In the shared document predcolmap_prec is absent (type 2),
    // predcolmap_gust is an object instead of an array (type 5), and type 6 has no key at all.
    struct Case {
        const char* name;
        QByteArray text;
        int type;
    } nulls[] = {
        {"not json", "<html>maintenance</html>", 0},
        {"an array", "[1,2]", 0},
        {"empty object", "{}", 0},
        {"no array for the type", doc, 2},
        {"not an array for the type", doc, 5},
        {"type out of range", doc, 6},
    };
    for (const Case& c : nulls) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(GetGribTilesetJsonWorker::parseTilesetJson(c.text, c.type, kNow));
    }

    // Every entry in the past: a valid, empty list; a stamp that is not a text reads empty.
    const auto past = GetGribTilesetJsonWorker::parseTilesetJson(
        QByteArray(R"({"updateTime":5,"predcolmap":[["100","a","b"]]})"), 0, kNow);
    // The list pointer has to be checked before its contents: null would mean an unusable
    // document, whereas here the only entry, at time 100, was merely skipped as past.
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->first->empty());
    EXPECT_EQ("", past->second);
}

// A bad time throws, while a bad structure returns null, so code that calls the parser has two
// kinds of refusal to handle. The first document has a valid time written as a JSON number instead
// of a string; the second has a string with a letter in it.
TEST(TilesetJson, ATimeThatIsNotADigitStringRefusesTheDocument) {
    for (const char* doc : {R"({"predcolmap":[[1766000000,"w","d"]]})", R"({"predcolmap":[["17x","w","d"]]})"}) {
        SCOPED_TRACE(doc);
        EXPECT_THROW(GetGribTilesetJsonWorker::parseTilesetJson(QByteArray(doc), 0, kNow), qov::QovException);
    }
}

// A description that names a member twice in one object is damaged: which
// of the two counts differs from reader to reader (the map reads the same
// text), and Qt's reader loses memory on it. Both readers refuse it; the same
// members once each read.
TEST(TilesetJson, RepeatedMembersRefuseTheDescription) {
    // In the first case the later predcolmap is a valid list with an entry at kNow + 100. A reader
    // that simply kept the last value would succeed, so the null result shows that the repetition
    // itself is what refuses the text.
    const struct {
        const char* name;
        const char* text;
    } repeated[] = {
        {"the column map twice", R"({"updateTime":"u","predcolmap":"x","predcolmap":[["1766000100","w","d"]]})"},
        {"an object replaced", R"({"updateTime":{"a":1},"updateTime":"u","predcolmap":[]})"},
        {"repeated deep inside", R"({"updateTime":"u","tiles":[{"a":{"b":1,"b":2}}],"predcolmap":[]})"},
        {"the stamp twice", R"({"updateTime":"u","updateTime":"v","predcolmap":[]})"},
    };
    for (const auto& c : repeated) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(GetGribTilesetJsonWorker::parseTilesetJson(QByteArray(c.text), 0, kNow));
        EXPECT_FALSE(GetLakeTempJsonWorker::parseLakeTempJson(QByteArray(c.text)));
    }
    // The member b occurs twice here too, but in two separate objects, which is allowed. The check
    // must therefore track names per object and not over the whole document.
    const QByteArray once =
        R"({"updateTime":"u","tiles":[{"a":{"b":1}},{"a":{"b":2}}],"predcolmap":[["1766000100","w","d"]]})";
    const auto tileset = GetGribTilesetJsonWorker::parseTilesetJson(once, 0, kNow);
    ASSERT_TRUE(tileset);
    EXPECT_EQ(1u, tileset->first->size());
    EXPECT_EQ("u", tileset->second);
    ASSERT_TRUE(GetLakeTempJsonWorker::parseLakeTempJson(once));
}

TEST(LakeTempJson, ParsesNonEmptyObjectsOnly) {
    // Only an empty or non-object document is refused. A missing updateTime is accepted and reads
    // as an empty stamp, as the second document shows.
    const auto ok = GetLakeTempJsonWorker::parseLakeTempJson(R"({"updateTime":"u1","tiles":[]})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(1, ok->first);
    EXPECT_EQ("u1", ok->second);
    EXPECT_EQ("", GetLakeTempJsonWorker::parseLakeTempJson(R"({"tiles":[]})")->second);
    for (const char* bad : {"[]", "{}", "", "<html></html>"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(GetLakeTempJsonWorker::parseLakeTempJson(bad));
    }
}

// ----- Fetches against the loopback server

struct Purge {
    // Compared with weatherSourceStorePath for the forecast type, so a purge of the right source
    // in the wrong store is noticed.
    QString database;
    QString source;
    // Taken inside the purger call itself. The tests require it to be true although the fetch runs
    // through a worker.
    bool onGuiThread = false;
};

// Gives each test its own storage, server and purge record. The purger is a process-wide hook, so
// it is installed in SetUp and taken out again in TearDown.
class WeatherFetch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        qovtest::useFakeServer(server, 5000);
        // The hook captures this fixture and appends to purges, which is why it must not stay
        // installed once the test is over.
        qov::weather::setTileCachePurger([this](const QString& db, const QString& source) {
            purges.push_back({db, source, QThread::currentThread() == qApp->thread()});
        });
    }
    void TearDown() override {
        // Replaced by an empty function before the remaining events run, so no purger holding a
        // pointer to this fixture is left behind for the next test.
        qov::weather::setTileCachePurger({});
        qovtest::runPending();
    }
    static void writeCopy(const QString& path, const QByteArray& text) {
        qov::writeScrambledTextFile(path, QString::fromUtf8(text));
    }
    // A copy that is absent or cannot be read comes back as "<missing>", so the case tables can
    // expect "no copy" with the same comparison they use for contents.
    static QByteArray readCopy(const QString& path) {
        bool ok = false;
        const QString text = qov::readScrambledTextFile(path, &ok);
        return ok ? text.toUtf8() : QByteArray("<missing>");
    }

    // Declared first and therefore destroyed last, so the storage is still there while the server
    // shuts down.
    qov::test::TempStorage storage;
    HttpTestServer server;
    std::vector<Purge> purges;
};

// Answers are counted instead of flagged, so that a fetch which reports twice, or reports both a
// list and an error, fails the test.
struct TilesetOutcome {
    int lists = 0;
    int errorStatuses = 0;
    TimeRcolTcolVecSharedPtr list;
    QStringList errors;
};

// The local copy stands in only when the transfer itself fails: a truncated reply with a copy
// succeeds with the stamp run-1. A reply that arrives whole but cannot be read is an error even
// though a good copy exists, and that copy stays untouched.
TEST_F(WeatherFetch, TilesetRepliesGoodTruncatedAndHtml) {
    const QString copy = qov::AppOptions::instance().weatherTilesetJsonPath(0);
    // The two texts differ in stamp and times but both have two entries inside the window, so the
    // list length is 2 whichever of them is used, and the stamp tells which one it was.
    const QByteArray good = tilesetText("run-2", kNow + 60);
    const QByteArray previous = tilesetText("run-1", kNow + 120);
    struct Case {
        const char* name;
        Reply reply;
        // No value means that no copy is on disk when the fetch starts, as on a first download.
        std::optional<QByteArray> copyBefore;
        bool succeeds;
        const char* error;         // expected error text; "*" any non-empty text
        const char* stamp;         // of the list on success
        QByteArray copyAfter;
        // One purge is expected when the stamp changes from run-1 to run-2 or when there was no
        // copy before. With run-2 already on disk, or when falling back to the copy, the cached
        // tiles still match and none is expected.
        int purgesExpected;
    } cases[] = {
        {"good, first download", Reply::ok(scrambled(good)), std::nullopt, true, "", "run-2", good, 1},
        {"good, new run", Reply::ok(scrambled(good)), previous, true, "", "run-2", good, 1},
        {"good, same run", Reply::ok(scrambled(good)), good, true, "", "run-2", good, 0},
        {"truncated, copy kept", Reply::ok(scrambled(good)).truncated(40), previous, true, "", "run-1", previous, 0},
        {"truncated, no copy", Reply::ok(scrambled(good)).truncated(40), std::nullopt, false, "*", "", "<missing>", 0},
        {"html page", Reply::ok("<html>maintenance</html>"), previous, false, "Wind Grib Json is invalid.", "",
         previous, 0},
        {"unscrambled json", Reply::ok(good.toStdString()), previous, false, "Wind Grib Json is invalid.", "",
         previous, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left its copy behind; each case has to start from exactly the
        // state its row describes.
        QFile::remove(copy);
        if (c.copyBefore) writeCopy(copy, *c.copyBefore);
        purges.clear();
        server.setReply("/weather/wind/qov_predtiles.json", c.reply);

        // Declared before the utility, so it is destroyed after it: the lambdas below write into
        // it by reference.
        TilesetOutcome out;
        GetGribTilesetJsonUtil util(nullptr, 0);
        // The window is measured from this clock. With the real time the fixed entries would
        // sooner or later count as past and the expected length of 2 would no longer hold.
        util.clock = [] { return kNow; };
        // Takes the place of the message box, which would otherwise wait for a user, and keeps the
        // text for the checks below.
        util.showError = [&out](const QString& title, const QString& text) {
            EXPECT_EQ("Error", title);
            out.errors << text;
        };
        // The signal is overloaded, so the wanted signature has to be named for the connection to
        // compile.
        QObject::connect(&util, qOverload<TimeRcolTcolVecSharedPtr>(&GetGribTilesetJsonUtil::predictionTimeColumnArray),
                         [&out](TimeRcolTcolVecSharedPtr list) {
                             ++out.lists;
                             out.list = list;
                         });
        QObject::connect(&util, &GetGribTilesetJsonUtil::tilesetErrorStatus, [&out](int status) {
            EXPECT_EQ(1, status);
            ++out.errorStatuses;
        });
        // Put in place before execute, so that it covers the worker started there.
        qovtest::WorkerWatch<GetGribTilesetJsonWorker> workers;
        util.execute();
        // Waits for either kind of answer; waiting for a list alone would run into the time limit
        // in the failing cases.
        ASSERT_TRUE(qovtest::waitFor([&] { return out.lists + out.errorStatuses > 0; }));
        // A second answer would come before the worker is gone.
        EXPECT_TRUE(workers.waitUntilAllDestroyed());
        // Delivers what is still queued, so that a late signal or purge is counted before the
        // totals are compared.
        qovtest::runPending();

        EXPECT_EQ(c.succeeds ? 1 : 0, out.lists);
        EXPECT_EQ(c.succeeds ? 0 : 1, out.errorStatuses);
        if (c.succeeds) {
            ASSERT_TRUE(out.list);
            EXPECT_EQ(c.stamp, out.list->second);
            // This holds for the fallback too: the list then comes from the previous copy, with
            // entries at kNow + 120 and kNow + 3720.
            EXPECT_EQ(2u, out.list->first->size());
            EXPECT_TRUE(out.errors.isEmpty());
        } else {
            ASSERT_EQ(1, out.errors.size());
            if (std::string(c.error) == "*") {
                EXPECT_FALSE(out.errors[0].isEmpty());
            } else {
                EXPECT_EQ(c.error, out.errors[0]);
            }
        }
        EXPECT_EQ(c.copyAfter, readCopy(copy));
        // The count is asserted before the loop, because a loop over an empty record would pass
        // without checking anything.
        ASSERT_EQ(size_t(c.purgesExpected), purges.size());
        for (const Purge& p : purges) {
            EXPECT_TRUE(p.onGuiThread);
            EXPECT_EQ("wind_source_grib", p.source);
            EXPECT_EQ(qov::AppOptions::instance().weatherSourceStorePath(0), p.database);
        }
    }
}

// A reply that parsed but cannot be kept is an error, and nothing is purged.
TEST_F(WeatherFetch, ACopyThatCannotBeWrittenIsAnError) {
    const QString copy = qov::AppOptions::instance().weatherTilesetJsonPath(2);
    ASSERT_TRUE(QDir().mkpath(copy)); // a folder where the copy goes
    // An empty column list is valid, so the reply passes the parser and the only step left to fail
    // is storing the copy.
    server.setReply("/weather/pptg/qov_predtiles.json",
                    Reply::ok(scrambled(R"({"updateTime":"p1","predcolmap_prec":[]})")));
    QStringList errors;
    int statuses = 0, lists = 0;
    // No clock is injected here: the list in the reply is empty, so no time has to be filtered.
    GetGribTilesetJsonUtil util(nullptr, 2);
    util.showError = [&errors](const QString&, const QString& text) { errors << text; };
    QObject::connect(&util, &GetGribTilesetJsonUtil::tilesetErrorStatus, [&statuses](int) { ++statuses; });
    QObject::connect(&util, qOverload<TimeRcolTcolVecSharedPtr>(&GetGribTilesetJsonUtil::predictionTimeColumnArray),
                     [&lists](TimeRcolTcolVecSharedPtr) { ++lists; });
    qovtest::WorkerWatch<GetGribTilesetJsonWorker> workers;
    util.execute();
    ASSERT_TRUE(qovtest::waitFor([&] { return statuses + lists > 0; }));
    EXPECT_TRUE(workers.waitUntilAllDestroyed()); // no second answer follows
    qovtest::runPending();
    EXPECT_EQ(1, statuses);
    EXPECT_EQ(0, lists);
    ASSERT_EQ(1, errors.size());
    // The prefix belongs to the failed file access. A parser refusal would have given a text about
    // invalid JSON instead.
    EXPECT_TRUE(errors[0].startsWith("Error opening file:")) << errors[0].toStdString();
    EXPECT_TRUE(purges.empty());
}

TEST_F(WeatherFetch, CancelledTilesetFetchEndsWithoutAnswer) {
    // The delay leaves time for the cancel to come before the reply does.
    server.setReply("/weather/wave/qov_predtiles.json", Reply::ok(scrambled(tilesetText("r", kNow))).delay(300));
    int answers = 0;
    {
        // The utility stays alive until the end of this block. If it were destroyed earlier, its
        // signals would be disconnected and a missing answer would prove nothing about cancel.
        GetGribTilesetJsonUtil util(nullptr, 1);
        QObject::connect(&util, qOverload<TimeRcolTcolVecSharedPtr>(&GetGribTilesetJsonUtil::predictionTimeColumnArray),
                         [&answers](TimeRcolTcolVecSharedPtr) { ++answers; });
        QObject::connect(&util, &GetGribTilesetJsonUtil::tilesetErrorStatus, [&answers](int) { ++answers; });
        qovtest::WorkerWatch<GetGribTilesetJsonWorker> workers;
        util.execute();
        util.cancel();
        // The slow reply is answered (or dropped) and the worker goes: no answer comes of it.
        EXPECT_TRUE(qovtest::waitFor([&] { return server.openCount() == 0; }));
        EXPECT_TRUE(workers.waitUntilAllDestroyed());
        // Longer than the reply's delay of 300, so an answer caused by the late reply would fall
        // within this wait.
        qovtest::runFor(800); // nothing may be answered within the period
    }
    EXPECT_EQ(0, answers);
    // A cancelled fetch leaves no copy on disk either, so the next fetch does not find a
    // description that was never reported.
    EXPECT_EQ("<missing>", readCopy(qov::AppOptions::instance().weatherTilesetJsonPath(1)));
}

struct LakeOutcome {
    // Holds every answer in order, so that one comparison with a one-element vector checks both
    // the number of answers and the result.
    std::vector<bool> answers;
    QStringList errors;
};

// Two descriptions are fetched but a single signal reports them, and it is true only if both are
// available. The halves are still handled separately: when the vector reply is an HTML page, the
// raster description is taken over and its tiles are purged although the whole fetch fails.
TEST_F(WeatherFetch, LakeTemperatureFetchAnswersOnceForBothKinds) {
    const QString raster = "/weather/surface_temperature_raster/myinfo.json";
    const QString vector = "/weather/surface_temperature_vector/myinfo.json";
    const QByteArray r1 = R"({"updateTime":"r1","tiles":["a"]})";
    const QByteArray v1 = R"({"updateTime":"v1","tiles":["b"]})";
    struct Case {
        const char* name;
        Reply rasterReply, vectorReply;
        bool copies;       // both local copies r1/v1 present before
        bool succeeds;
        // Written in alphabetical order, because the recorded purges are sorted before they are
        // compared.
        QStringList purgedSources;
        QStringList reasons; // each failed fetch's reason, said after the message
    } cases[] = {
        {"both new", Reply::ok(scrambled(r1)), Reply::ok(scrambled(v1)), false, true,
         {"qov_lake_temp_raster", "qov_lake_temp_vector"}, {}},
        {"same stamps", Reply::ok(scrambled(r1)), Reply::ok(scrambled(v1)), true, true, {}, {}},
        {"vector html", Reply::ok(scrambled(r1)), Reply::ok("<html/>"), false, false, {"qov_lake_temp_raster"},
         {"The lake temperature description is invalid."}},
        {"offline with copies", Reply::withStatus(500), Reply::ok(scrambled(v1)).truncated(5), true, true, {}, {}},
        {"offline without copies", Reply::withStatus(500), Reply::withStatus(503), false, false, {}, {" 500", " 503"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both copies go before each case, since a successful case stores new ones that would
        // serve the offline cases as a fallback.
        for (int kind : {0, 1}) QFile::remove(qov::AppOptions::instance().lakeTempJsonPath(kind));
        if (c.copies) {
            writeCopy(qov::AppOptions::instance().lakeTempJsonPath(0), r1);
            writeCopy(qov::AppOptions::instance().lakeTempJsonPath(1), v1);
        }
        purges.clear();
        server.setReply(raster.toStdString(), c.rasterReply);
        server.setReply(vector.toStdString(), c.vectorReply);

        LakeOutcome out;
        GetLakeTempJsonUtil util;
        // Title and text are joined so one comparison covers both: the title "Error" gives the
        // first "Error: " of the expected beginning.
        util.showError = [&out](const QString& title, const QString& text) { out.errors << title + ": " + text; };
        QObject::connect(&util, &GetLakeTempJsonUtil::lakeTempTileSetFetched,
                         [&out](bool succ) { out.answers.push_back(succ); });
        qovtest::WorkerWatch<GetLakeTempJsonWorker> workers;
        util.execute();
        ASSERT_TRUE(qovtest::waitFor([&] { return !out.answers.empty(); }));
        EXPECT_TRUE(workers.waitUntilAllDestroyed()); // no second answer follows
        qovtest::runPending();

        EXPECT_EQ(std::vector<bool>{c.succeeds}, out.answers);
        if (c.succeeds) {
            EXPECT_EQ(QStringList(), out.errors);
        } else {
            ASSERT_EQ(1, out.errors.size());
            EXPECT_TRUE(out.errors[0].startsWith("Error: Error Fetching Lake Temp Json. ")) << out.errors[0].toStdString();
            // Each reason is looked for anywhere in the single message, so the order in which the
            // two fetches fail does not matter. With statuses 500 and 503 both numbers must
            // appear.
            for (const QString& reason : c.reasons) {
                EXPECT_TRUE(out.errors[0].contains(reason)) << out.errors[0].toStdString();
            }
        }
        QStringList purged;
        for (const Purge& p : purges) {
            EXPECT_TRUE(p.onGuiThread);
            purged << p.source;
        }
        // The two fetches may finish in either order, so the order of their purges is not part of
        // what is checked.
        purged.sort();
        EXPECT_EQ(c.purgedSources, purged);
        // With copies present the served stamps are the same or the transfer failed, so in both
        // cases the copies must still hold r1 and v1.
        if (c.copies) {
            EXPECT_EQ(r1, readCopy(qov::AppOptions::instance().lakeTempJsonPath(0)));
            EXPECT_EQ(v1, readCopy(qov::AppOptions::instance().lakeTempJsonPath(1)));
        }
    }
}

// ----- The coefficient download

struct WmmOutcome {
    // The two flags keep the last answer only; this count shows whether there was exactly one.
    int count = 0;
    bool succ = false;
    bool force = false;
    QStringList errors;
};

class WmmDownload : public WeatherFetch {
protected:
    void SetUp() override {
        // The base set-up comes first because it checks the storage and installs the server on
        // which the rest relies.
        WeatherFetch::SetUp();
        cofPath = qov::AppOptions::instance().wmmCoefficientsPath();
        // A real coefficient file, read from the path in QOV_WMM_COF. It must not be empty, or the
        // comparisons with the installed file would say nothing.
        cof = qovtest::readAll(QStringLiteral(QOV_WMM_COF));
        ASSERT_FALSE(cof.isEmpty());
    }
    // The same scratch name is used again for each archive; that works because the result is the
    // archive's bytes and not a path.
    QByteArray zip(const qovtest::ZipEntries& entries) {
        return qovtest::makeZipBytes(storage.dir.filePath("scratch.zip"), entries);
    }
    // Runs one download to its end and returns what was reported. The expectations inside are the
    // non-fatal kind because a fatal assertion cannot be used in a function that returns a value.
    WmmOutcome run(bool force) {
        WmmOutcome out;
        qov::weather::DownloadWmmCoeffsUtil util;
        util.showError = [&out](const QString& title, const QString& text) {
            EXPECT_EQ("Error fetching Geo Magnetic Model", title);
            out.errors << text;
        };
        QObject::connect(&util, &qov::weather::DownloadWmmCoeffsUtil::wmmCoeffsRefreshed, [&out](bool s, bool f) {
            ++out.count;
            out.succ = s;
            out.force = f;
        });
        qovtest::WorkerWatch<qov::DownloadAndUnzipWorker> workers;
        util.execute(force);
        // The result is not checked here: if the time runs out, the caller sees a count of 0 and a
        // success flag of false.
        qovtest::waitFor([&] { return out.count > 0; }, 20000);
        EXPECT_TRUE(workers.waitUntilAllDestroyed()); // no second answer follows
        qovtest::runPending();
        return out;
    }
    // The path is registered without its query, so the reply does not depend on which file is
    // asked for. The first test below checks that name in the recorded request.
    void serve(const Reply& reply) { server.setReply("/stores/get_static_file/", reply); }

    QString cofPath;
    QByteArray cof;
};

TEST_F(WmmDownload, PresentFileIsUsedAndRefreshAlwaysFetches) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cofPath).path()));
    // This text is no coefficient file. Without a forced refresh the presence of the file is
    // enough, and its contents are not examined.
    qovtest::writeAll(cofPath, "old coefficients");
    WmmOutcome out = run(false);
    EXPECT_EQ(1, out.count);
    EXPECT_TRUE(out.succ);
    EXPECT_FALSE(out.force);
    // Success was reported without any request, so the file on disk alone answered it.
    EXPECT_EQ(0u, server.requests().size());

    serve(Reply::ok(qovtest::toStd(zip({{"WMM.COF", cof}}))));
    out = run(true);
    EXPECT_EQ(1, out.count);
    EXPECT_TRUE(out.succ);
    EXPECT_TRUE(out.force);
    EXPECT_EQ(QStringList(), out.errors);
    EXPECT_EQ(cof, qovtest::readAll(cofPath));
    // The server's record spans both runs, so a total of one also confirms that only the forced
    // run went out.
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ("wmm.zip", QUrlQuery(QUrl(QString::fromStdString(server.requests()[0].target)))
                             .queryItemValue("f").toStdString());
}

// A failure reported after Cancel was pressed shows no box.
TEST_F(WmmDownload, AFailureAfterCancelShowsNoBox) {
    qovtest::expectNoBoxForAFailureAfterCancel<qov::weather::DownloadWmmCoeffsUtil>(&qov::weather::DownloadWmmCoeffsUtil::wmmCoeffsRefreshed);
}

// Whatever else the archive holds, the coefficient file alone reaches the
// geomag folder.
TEST_F(WmmDownload, RefreshInstallsTheCoefficientFileAlone) {
    // The archive includes an entry in nested folders, so the listing below also shows that no
    // folder is created from an archive path.
    serve(Reply::ok(qovtest::toStd(zip({{"geoidarr.txt", "12.5\n-3.25\n"},
                                        {"opts", "x=1"},
                                        {"sub/dir/evil.sh", "#!/bin/sh\nrm -rf ~\n"},
                                        {"WMM.COF", cof}}))));
    const WmmOutcome out = run(true);
    EXPECT_TRUE(out.succ);
    EXPECT_EQ(QStringList(), out.errors);
    EXPECT_EQ(cof, qovtest::readAll(cofPath));
    // Hidden entries and folders are listed too, so a leftover temporary file would make this
    // fail.
    EXPECT_EQ(QStringList({"WMM.COF"}), QDir(qov::AppOptions::instance().geomagFolder())
                                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(WmmDownload, ABadDownloadIsAnErrorAndKeepsTheFilesInPlace) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cofPath).path()));
    // Installed once for the whole table. No case restores it, so each one relies on the cases
    // before it having left the file alone.
    qovtest::writeAll(cofPath, cof);
    QByteArray damaged = cof;
    // The search includes the line break, and adding 1 keeps that break in place, so only the
    // start of the coefficient line is overwritten. An x then stands where its second index was.
    damaged.replace(damaged.indexOf("\n  1  0") + 1, 20, "  1  x  nonsense here");
    const QByteArray goodZip = zip({{"WMM.COF", cof}});
    // A g(1,0) ten times the Earth's: it parses, and gave declinations of 84 degrees.
    QByteArray implausible = cof;
    // The space given up before the minus sign makes room for the extra digit, so the columns keep
    // their places and only the value changes. The edit depends on the reference file holding
    // exactly this text.
    implausible.replace("  1  0  -29351.8", "  1  0 -293518.0");
    const QByteArray bomb = zip({{"WMM.COF", QByteArray(64 << 20, '\0')}});
    // The 67108864 zero bytes pack to less than 256 KiB, far below the 66 MiB limit on the
    // download. Only the check on the unpacked size can therefore refuse this archive.
    ASSERT_LT(bomb.size(), 256 * 1024);
    qovtest::ZipEntries many{{"WMM.COF", cof}};
    // Together with the good coefficient file this makes 2001 entries. The archive is refused even
    // though the file it is needed for is present and valid.
    for (int i = 0; i < 2000; ++i) many.append({QStringLiteral("x/%1").arg(i), "x"});
    const QString unzip = QStringLiteral("An error occured during unzip. ");
    const QString isDamaged = QStringLiteral("The downloaded Geo Magnetic Model is damaged.");
    struct Case {
        const char* name;
        Reply reply;
        QString message; // how the message begins; empty: any text
    } cases[] = {
        {"truncated archive", Reply::ok(qovtest::toStd(goodZip)).truncated(size_t(goodZip.size() / 2)), QString()},
        {"html page", Reply::ok("<html>maintenance</html>"), unzip + "The file is not a readable zip archive."},
        {"status 500", Reply::withStatus(500, "down"), QString()},
        {"no WMM.COF inside", Reply::ok(qovtest::toStd(zip({{"readme.txt", "x"}}))), unzip + "The archive lacks WMM.COF."},
        {"damaged WMM.COF", Reply::ok(qovtest::toStd(zip({{"WMM.COF", damaged}}))), isDamaged},
        {"implausible main field", Reply::ok(qovtest::toStd(zip({{"WMM.COF", implausible}}))), isDamaged},
        {"zip bomb: 64 MiB of zeros", Reply::ok(qovtest::toStd(bomb)), unzip + "The archive entry WMM.COF unpacks to"},
        {"2000 entries", Reply::ok(qovtest::toStd(zip(many))), unzip + "The archive "},
        {"a gigabyte", Reply::streamed(std::size_t(1) << 30, true),
         QStringLiteral("The download was refused: it is larger than 66 MiB, more than such a file can be.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.reply);
        const WmmOutcome out = run(true);
        EXPECT_EQ(1, out.count);
        EXPECT_FALSE(out.succ);
        EXPECT_TRUE(out.force);
        ASSERT_EQ(1, out.errors.size());
        // Checked separately because an empty expected message matches any text in the next line,
        // even an empty one.
        EXPECT_FALSE(out.errors[0].isEmpty());
        EXPECT_TRUE(out.errors[0].startsWith(c.message)) << out.errors[0].toStdString();
        // Compared byte for byte: a failed refresh must neither remove nor partly overwrite the
        // coefficients already in use.
        EXPECT_EQ(cof, qovtest::readAll(cofPath));
        EXPECT_FALSE(QFile::exists(qov::AppOptions::instance().geoidFilePath()));
        EXPECT_EQ(QStringList({"WMM.COF"}),
                  QDir(qov::AppOptions::instance().geomagFolder())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

} // namespace
