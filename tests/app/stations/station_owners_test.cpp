/*
 * Runs the prediction fetch and the favorites store as a caller would and checks the boxes,
 * questions and results that come out. A Seen object stands in for the user: attached to an
 * owner's prompts, it records what is shown and gives the prepared answer. Results arrive by
 * signal, so a test starts an operation, waits for the expected count and then compares the
 * record. Steps within a test build on each other, as later ones need the cache or the favorite
 * that earlier ones left.
 */
#include "app/stations/prediction_fetch.hpp"
#include "app/stations/station_owners.hpp"
#include "app/stations/weather_db_paths.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/stations/station_test_server.hpp"
#include "tests/support/http_test_server.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

namespace {

using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

// Waits for `done`, then runs what the answer queued: a second box or
// result would be among it.
void waitAndRun(const std::function<bool()>& done) {
    EXPECT_TRUE(qovtest::waitFor(done));
    qovtest::runPending();
}

struct Seen {
    QStringList messages; // "title|text"
    QStringList questions;
    bool answer = false;
    // The callbacks keep a pointer to this object, so it has to stay in place while the owner can
    // still prompt.
    void attach(qov::StationPrompts& p) {
        p.showMessage = [this](const QString& t, const QString& x, bool) { messages << t + "|" + x; };
        p.askYesNo = [this](const QString& t, const QString&) {
            questions << t;
            const bool a = answer;
            answer = false; // the second offer is answered No
            return a;
        };
    }
};

TEST(PredictionOwner, FailureOffersTheCachedReply) {
    qov::test::TempStorage storage;
    HttpTestServer server;
    qovtest::useStationServer(server);
    // One good reply, then a 503. The first fetch below goes to another path and leaves both in
    // the queue, so their order has to match the second and third fetch.
    server.setReplies("/stores/get_marine_station/",
                      {Reply::ok("<d><item><date>2024-01-01</date><pred>1</pred></item></d>"),
                       Reply::withStatus(503, "busy")});
    qov::GetPredictionDataUtil owner(nullptr, "S1", 0);
    Seen seen;
    seen.attach(owner.prompts);
    int retrieved = 0;
    QObject::connect(&owner, &qov::GetPredictionDataUtil::predictionDataRetrieved, [&](auto) { ++retrieved; });

    // No cache yet: a failure shows the box and asks nothing.
    qovtest::useStationServer(server, "/nothing");
    owner.fetchPredictions(qov::Daily, false);
    waitAndRun([&] { return !seen.messages.isEmpty(); });
    ASSERT_EQ(1, seen.messages.size());
    EXPECT_TRUE(seen.messages[0].startsWith("Error|Error:"));
    EXPECT_EQ(QStringList(), seen.questions);

    qovtest::useStationServer(server);
    owner.fetchPredictions(qov::Weekly, false);
    waitAndRun([&] { return retrieved == 1; });
    EXPECT_EQ(1, retrieved);

    // Now the server fails and the user takes the cached reply.
    seen.messages.clear();
    seen.answer = true;
    owner.fetchPredictions(qov::Weekly, false);
    waitAndRun([&] { return retrieved == 2; });
    // The server answered 503, so this second result comes from the cache. The box with the status
    // is still shown, once, beside the question.
    EXPECT_EQ(2, retrieved);
    EXPECT_EQ(QStringList({"View Cached Data?"}), seen.questions);
    ASSERT_EQ(1, seen.messages.size());
    EXPECT_TRUE(seen.messages[0].endsWith(" 503")) << seen.messages[0].toStdString();
    qovtest::resetStationServer();
}

TEST(FavoritesOwner, MessagesAndResults) {
    qov::test::TempStorage storage;
    qov::WeatherDbOperUtil owner;
    Seen seen;
    seen.attach(owner.prompts);
    std::vector<qov::FavoriteStationCollectionSharedPtr> results;
    QObject::connect(&owner, &qov::WeatherDbOperUtil::weatherDbOperFinishedSucc,
                     [&](qov::FavoriteStationCollectionSharedPtr c) { results.push_back(c); });

    owner.loadFavorites();
    // Compared without a wait: the box has to be up before loadFavorites returns.
    EXPECT_EQ(QStringList({"Info|You have not added any favorites."}), seen.messages);

    owner.addFavorite(qov::makeStationEntry("A", "a", 1, 2, 0));
    waitAndRun([&] { return results.size() == 1; });
    EXPECT_EQ(QStringList({"Info|You have not added any favorites.", "Success|Add to favorites successfull."}),
              seen.messages);

    // The same station again, under another name: no second success, and the
    // list as it is; a station without a name is named by its id.
    seen.messages.clear();
    owner.addFavorite(qov::makeStationEntry("A", "Kiel Lighthouse", 1, 2, 0));
    EXPECT_TRUE(qovtest::waitFor([&] { return results.size() == 2; }));
    owner.addFavorite(qov::makeStationEntry("A", "", 1, 2, 0));
    EXPECT_TRUE(qovtest::waitFor([&] { return results.size() == 3; }));
    EXPECT_EQ(QStringList({"Info|Kiel Lighthouse is already one of your favorites.",
                           "Info|A is already one of your favorites."}),
              seen.messages);
    // Repeats deliver the list too, one result per call. The match goes by the id "A", so one
    // station remains and keeps its first name.
    ASSERT_EQ(3u, results.size());
    ASSERT_TRUE(results[2]);
    ASSERT_EQ(1u, results[2]->stations()->size());
    EXPECT_EQ(QStringLiteral("a"), (*results[2]->stations())[0]->stationName());
    // Leaves the first result alone, so the deletion's list lands at index 1.
    results.resize(1);

    seen.messages.clear();
    owner.deleteFavorite(qov::makeStationEntry("A", "a", 1, 2, 0));
    waitAndRun([&] { return results.size() == 2; });
    ASSERT_EQ(2u, results.size());
    // Deleting the last favorite hands over an empty list, not a null pointer, and shows no box.
    EXPECT_FALSE(results[1]->hasStations());
    EXPECT_EQ(QStringList(), seen.messages);

    owner.addFavorite(nullptr);
    waitAndRun([&] { return !seen.messages.isEmpty(); });
    EXPECT_EQ(QStringList({"Error|Incorrect API Usage: stationEntry not set in addStationAndSave"}), seen.messages);
    // A null entry ends in the error box alone; no result is added.
    EXPECT_EQ(2u, results.size());
}

} // namespace
