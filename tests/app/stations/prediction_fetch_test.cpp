/*
 * Checks how tide and current predictions are requested, parsed and cached, with a local HTTP
 * server playing the station service. The first tests need no server: they pin the date windows in
 * two time zones and the parameter names sent for different station types. The others use a
 * fixture whose fetch() runs one worker to its end and returns what it reported. Replies given as
 * a list are used up in order and the cache file outlives a single fetch, so the order of fetches
 * within a test matters.
 */
#include "app/net/request_builder.hpp"
#include "app/stations/prediction_fetch.hpp"
#include "app/stations/weather_db_paths.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/stations/tz_scope.hpp"
#include "tests/app/stations/station_test_server.hpp"
#include "tests/app/stations/worker_harness.hpp"
#include "tests/support/file_identity.hpp"
#include "tests/support/http_test_server.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using qov::WeatherDbPaths;
using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

class RequestWindows : public ::testing::TestWithParam<const char*> {};

// The end date is the begin date plus 1, 6 or 30 days: 30 March plus 6 is 5 April, plus 30 is 29
// April. Berlin changes to summer time on 31 March 2024, so its windows contain a 23-hour day,
// which must not shift a date.
TEST_P(RequestWindows, NoonOnThirtiethOfMarch) {
    // Has to come before noon is computed, because Qt::LocalTime reads the zone in force at that
    // moment.
    qovtest::TimeZoneScope zone(GetParam());
    const int64_t noon = QDateTime(QDate(2024, 3, 30), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch();
    struct Case {
        int period;
        const char* end;
    } cases[] = {{qov::Daily, "2024-03-31"}, {qov::Weekly, "2024-04-05"}, {qov::Monthly, "2024-04-29"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        QString begin, end;
        qov::predictionRequestDates(noon, c.period, &begin, &end);
        EXPECT_EQ("2024-03-30", begin);
        EXPECT_EQ(QString::fromLatin1(c.end), end);
        // Passing noon keeps the worker's dates independent of the day the test runs, and they
        // must agree with those of the free function.
        qov::GetPredictionData worker("X", c.period, false, 0, noon);
        EXPECT_EQ("2024-03-30", worker.beginDate());
        EXPECT_EQ(QString::fromLatin1(c.end), worker.endDate());
    }
}

INSTANTIATE_TEST_SUITE_P(TimeZones, RequestWindows, ::testing::Values("UTC", "Europe/Berlin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // slash in "Europe/Berlin" can't be used.
                             return std::string(info.param) == "UTC" ? std::string("UTC") : std::string("Berlin");
                         });

TEST(PredictionRequest, ParametersByKind) {
    auto keys = [](const qov::ParamList& params) {
        QStringList out;
        for (const auto& p : *params) out << p.first;
        return out;
    };
    const qov::ServerRequestBuilder& builder = qov::ServerRequestBuilder::instance();
    // Signed lists are sorted by key, the signature last.
    EXPECT_EQ(QStringList({"app", "begindate", "enddate", "i", "lang", "rand", "stationid", "stationinfo", "sig"}),
              keys(builder.stationParams("A", "2024-01-01", "2024-01-02", qov::predictionKindWord(0))));
    // The same two dates are passed for type 2, but they are left out of the request.
    EXPECT_EQ(QStringList({"app", "i", "lang", "rand", "stationid", "stationinfo", "sig"}),
              keys(builder.stationParams("A", "2024-01-01", "2024-01-02", qov::predictionKindWord(2))));
    EXPECT_EQ("currentsprediction", qov::predictionKindWord(1));
}

const char kGoodReply[] = "<data><item><date>2024-03-30</date><time>1:00 PM</time><pred>4.5</pred>"
                          "<highlow>H</highlow></item></data>";

struct FetchReport {
    int count = 0;
    bool err = false;
    QString message;
    int code = 0;
    qov::PredictionContainerSharedPtr container;
};

// Points the app at the test server for the length of one test. TearDown undoes this before the
// server member is destroyed, so no later test is left with the address of a server that has gone.
class PredictionFetch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        qovtest::useStationServer(server);
    }
    void TearDown() override { qovtest::resetStationServer(); }

    FetchReport fetch(const QString& id, bool useCache, int type = 0, bool cancel = false) {
        auto report = std::make_shared<FetchReport>();
        auto* worker = new qov::GetPredictionData(id, qov::Weekly, useCache, type);
        QObject::connect(worker, &qov::GetPredictionData::predictionDataParsed, qApp,
                         [report](qov::PredictionContainerSharedPtr c, bool err, const QString& m, int code) {
                             ++report->count;
                             report->err = err;
                             report->message = m;
                             report->code = code;
                             report->container = c;
                         },
                         Qt::QueuedConnection);
        // Counted before the run, so the wait below reacts to this fetch's request and not to
        // those of earlier fetches in the same test.
        const std::size_t asked = server.requests().size();
        qovtest::runWorker(worker, 20000, [this, worker, cancel, asked] {
            if (cancel) {
                // Cancelled while the server holds the request.
                qovtest::waitFor([this, asked] { return server.requests().size() > asked; });
                worker->cancel();
            }
        });
        return *report;
    }
    // A missing cache file reads as empty, which is how the cancel test sees that nothing was
    // stored.
    QByteArray cached(const QString& id) {
        QFile f(WeatherDbPaths::instance().predictionCacheFilePath(id));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lists temporary files still in the weather folder. The tests expect none after a success, a
    // failure or a cancelled request.
    QStringList tempLeftovers() {
        return QDir(WeatherDbPaths::instance().marineWeatherFolder()).entryList({"*.tmp"}, QDir::Files);
    }

    qov::test::TempStorage storage;
    HttpTestServer server;
};

TEST_F(PredictionFetch, DownloadParsesAndCaches) {
    server.setReply("/stores/get_marine_station/", Reply::ok(kGoodReply));
    FetchReport r = fetch("9414290", false);
    EXPECT_EQ(1, r.count);
    ASSERT_FALSE(r.err) << r.message.toStdString();
    EXPECT_EQ(-1, r.code);
    ASSERT_TRUE(r.container);
    ASSERT_EQ(1u, r.container->highLowTidePredictions()->size());
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ("POST", server.requests()[0].method);
    EXPECT_EQ("application/x-www-form-urlencoded", server.requests()[0].header("content-type"));
    const QUrlQuery form(QString::fromStdString(server.requests()[0].body));
    EXPECT_EQ("9414290", form.queryItemValue("stationid"));
    EXPECT_EQ("tideprediction", form.queryItemValue("stationinfo"));
    EXPECT_TRUE(form.hasQueryItem("sig"));
    // The cache holds the reply byte for byte, not a form written back from the parsed data.
    EXPECT_EQ(QByteArray(kGoodReply), cached("9414290"));
    EXPECT_EQ(QStringList(), tempLeftovers());

    // Reading the cache gives the reply again and leaves the file alone.
    const QString cacheFile = WeatherDbPaths::instance().predictionCacheFilePath("9414290");
    const qovtest::FileIdentity before = qovtest::fileIdentity(cacheFile);
    // Reads from the cache this time: the server's request count must stay at 1.
    r = fetch("9414290", true);
    ASSERT_FALSE(r.err);
    EXPECT_EQ(1u, r.container->highLowTidePredictions()->size());
    EXPECT_EQ(1u, server.requests().size());
    EXPECT_EQ(before, qovtest::fileIdentity(cacheFile)) << "the cache is not written again";
}

// The first reply fills the cache, then three kinds of failure follow: an HTTP error, well-formed
// XML that carries an error text, and a body that isn't XML. The last two arrive as ordinary
// successful replies, so the HTTP status alone can't decide whether a reply may replace the cached
// one.
TEST_F(PredictionFetch, FailuresKeepTheCachedReply) {
    server.setReplies("/stores/get_marine_station/",
                      {Reply::ok(kGoodReply), Reply::withStatus(500, "oops"), Reply::ok("<data><error>Down</error></data>"),
                       Reply::ok("<html>not xml")});
    ASSERT_FALSE(fetch("A1", false).err);
    FetchReport r = fetch("A1", false);
    EXPECT_TRUE(r.err);
    EXPECT_EQ(0, r.code);
    EXPECT_TRUE(r.message.endsWith(" 500")) << r.message.toStdString();
    r = fetch("A1", false);
    EXPECT_TRUE(r.err);
    // The service's own error text is passed on as the message.
    EXPECT_EQ("Down", r.message);
    r = fetch("A1", false);
    EXPECT_TRUE(r.err);
    EXPECT_FALSE(r.container);
    EXPECT_EQ(QByteArray(kGoodReply), cached("A1"));
    EXPECT_EQ(QStringList(), tempLeftovers());

    // B2 was not fetched before, so asking for its cached data is reported as an error with a
    // message of its own.
    r = fetch("B2", true);
    EXPECT_TRUE(r.err);
    EXPECT_EQ("Cached data does not exist for this station.", r.message);
}

TEST_F(PredictionFetch, CurrentStationsUseTheCurrentReply) {
    server.setReply("/stores/get_marine_station/",
                    Reply::ok("<r><item type=\"ebb\"><timeStamp>2024-03-30T10:00:00Z</timeStamp><CS>1</CS></item></r>"));
    FetchReport r = fetch("ACT0001", false, 2);
    ASSERT_FALSE(r.err) << r.message.toStdString();
    // The list of the other kind is null rather than empty, so code that reads a container must
    // check the pointer first.
    EXPECT_FALSE(r.container->highLowTidePredictions());
    ASSERT_EQ(1u, r.container->currentPredictions()->size());
}

TEST_F(PredictionFetch, CancelledRequestReportsAndCachesNothing) {
    // The delay of 1000 ms leaves time for the cancel to arrive while the request is still open.
    server.setReply("/stores/get_marine_station/", Reply::ok(kGoodReply).delay(1000));
    FetchReport r = fetch("C3", false, 0, true);
    EXPECT_EQ(0, r.count);
    EXPECT_EQ(QByteArray(), cached("C3"));
    EXPECT_EQ(QStringList(), tempLeftovers());
}

// The id becomes part of the cache file's path, so ids with a slash or a leading dot, and the
// empty id, are refused. The check comes before any network use, as the request count of 0 shows.
TEST_F(PredictionFetch, UnsafeStationIdsAreRefused) {
    for (const char* id : {"../evil", "a/b", ".x", ""}) {
        SCOPED_TRACE(id);
        FetchReport r = fetch(QString::fromLatin1(id), false);
        EXPECT_TRUE(r.err);
        EXPECT_TRUE(r.message.startsWith("Invalid station id:"));
    }
    EXPECT_EQ(0u, server.requests().size());
}

} // namespace
