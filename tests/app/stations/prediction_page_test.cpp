/*
 * Drives the prediction page and its dialog much as a user would and reads back table texts,
 * button names and messages. Server replies are prepared first, then a page is built for a
 * station, and the fixture's fetch() requests the daily predictions and waits for the outcome.
 * Messages that would be shown to the user are collected in a list instead, so a failed request
 * ends the wait with its text. The time zone and the depth unit affect the whole process, so they
 * are set before the page is built and put back afterwards.
 */
#include "app/core/app_options.hpp"
#include "app/stations/prediction_fetch.hpp"
#include "app/stations/prediction_page.hpp"
#include "app/stations/station_owners.hpp"
#include "tests/app/core/temp_storage.hpp"
#include "tests/app/stations/station_test_server.hpp"
#include "tests/app/stations/tz_scope.hpp"
#include "tests/support/http_test_server.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <functional>

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using qovtest::HttpTestServer;
using Reply = HttpTestServer::Reply;

QStringList row(const QTableWidget* t, int r) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("<none>"));
    return out;
}

// Also checks the font weight of each header it finds, so comparing the texts tests the style too.
// A column without a header item gives an empty string.
QStringList headers(const QTableWidget* t) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) {
        const QTableWidgetItem* h = t->horizontalHeaderItem(c);
        out << (h ? h->text() : QString());
        if (h) {
            EXPECT_EQ(75, h->data(Qt::FontRole).value<QFont>().weight()) << out.back().toStdString();
        }
    }
    return out;
}

// Searches nested children as well and lists them in child order, so the comparisons also pin the
// order of the buttons.
QStringList buttonNames(const QWidget* w) {
    QStringList out;
    for (const QPushButton* b : w->findChildren<QPushButton*>()) out << b->text();
    return out;
}

// Heights with a fraction, one above and one below zero, show which way the digits are cut before
// the unit is converted.
const char* kHighLowReply =
    "<?xml version=\"1.0\"?><datainfo><stationname>Port</stationname><data>"
    "<item><date>2024/03/30</date><day>Sat</day><time>03:12 AM</time><pred>152.9</pred><highlow>H</highlow></item>"
    "<item><date>2024/03/30</date><day>Sat</day><time>09:40 AM</time><pred>-20.7</pred><highlow>L</highlow></item>"
    "</data></datainfo>";

// The slack item has no CD element, which makes the table fill in a placeholder for the direction.
const char* kCurrentReply =
    "<?xml version=\"1.0\"?><currentpredictionsinfo><stationName>Gate</stationName><unit>knots</unit>"
    "<item type=\"flood\"><timeStamp>2024-03-30T23:30:00Z</timeStamp><CS>3.2</CS><CD>65</CD></item>"
    "<item type=\"slack\"><timeStamp>2024-03-31T05:07:00Z</timeStamp><CS>0</CS></item>"
    "</currentpredictionsinfo>";

class PredictionPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage.prepared);
        qovtest::useStationServer(server);
    }
    void TearDown() override {
        qovtest::resetStationServer();
        // AppOptions is a single shared instance, so a unit left over from one test would change
        // the heights shown in the next.
        qov::AppOptions::instance().setDepthUnit(0);
    }
    // Fetches the daily predictions of the station through the page and
    // waits until the table has been filled (or a message came).
    void fetch(qov::PredictionDataListWidget& page) {
        // The owner is created ahead of the request so that its message prompt can be replaced and
        // its signal connected before anything can arrive.
        page.ensurePredictionOwner()->prompts.showMessage = [this](const QString& t, const QString& x, bool) {
            messages << t + "|" + x;
        };
        bool filled = false;
        QObject::connect(page.predictionOwner(), &qov::GetPredictionDataUtil::predictionDataRetrieved,
                         [&](auto) { filled = true; });
        page.retrievePredictions(qov::Daily);
        // Either outcome ends the wait. On a failure the assertion below then prints the collected
        // messages instead of just reporting that the table was not filled.
        qovtest::waitFor([&] { return filled || !messages.isEmpty(); });
        ASSERT_TRUE(filled) << messages.join(";").toStdString();
    }
    qov::test::TempStorage storage;
    HttpTestServer server;
    QStringList messages;
};

TEST_F(PredictionPage, HighLowTableFromServerReplyInEachDepthUnitAndZone) {
    struct Case {
        const char* zone;
        int depthUnit;
        QStringList high;
        QStringList low;
        QString caption;
    };
    // The reply's centimetres lose their fraction before conversion: 152.9 becomes 152, shown as
    // 1.52 m or 152 / 30.48 = 4.99 ft, where the full value would give 5.02 ft. Likewise -20.7
    // becomes -20, so -0.20 m or -0.66 ft; the cut goes towards zero. The times are the station's
    // own and stay the same in both zones.
    const Case cases[] = {
        {"UTC", 1, {"03/30", "Sat", "03:12AM", "1.52H"}, {"03/30", "Sat", "09:40AM", "-0.20L"}, "Height in m, Time in LST/LDT"},
        {"Europe/Berlin", 0, {"03/30", "Sat", "03:12AM", "4.99H"}, {"03/30", "Sat", "09:40AM", "-0.66L"}, "Height in ft, Time in LST/LDT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        qovtest::TimeZoneScope zone(c.zone);
        qov::AppOptions::instance().setDepthUnit(c.depthUnit);
        // Set again on each pass, because one reply serves one fetch.
        server.setReplies("/stores/get_marine_station/", {Reply::ok(kHighLowReply)});
        qov::PredictionDataListWidget page(qov::makeStationEntry("9414290", "Port", -122.4, 37.8, 0));
        fetch(page);
        const QTableWidget* t = page.table();
        ASSERT_EQ(2, t->rowCount());
        EXPECT_EQ(QStringList({"Date", "Day", "Time", "Height"}), headers(t));
        EXPECT_EQ(c.high, row(t, 0));
        EXPECT_EQ(c.low, row(t, 1));
        EXPECT_FALSE(t->item(0, 3)->flags() & Qt::ItemIsEditable);
        EXPECT_EQ(QAbstractItemView::NoSelection, t->selectionMode());
        bool captionFound = false;
        for (const QLabel* l : page.findChildren<QLabel*>()) captionFound |= l->text() == c.caption;
        EXPECT_TRUE(captionFound) << c.caption.toStdString();
    }
}

TEST_F(PredictionPage, CurrentTableShowsSlackAndMissingDirection) {
    // With the zone set to UTC, the table shows the clock times of the reply's "Z" stamps
    // unchanged, 23:30 and 05:07.
    qovtest::TimeZoneScope zone("UTC");
    server.setReplies("/stores/get_marine_station/", {Reply::ok(kCurrentReply)});
    qov::PredictionDataListWidget page(qov::makeStationEntry("SFB1201", "Gate", -122.4, 37.8, 1));
    fetch(page);
    const QTableWidget* t = page.table();
    ASSERT_EQ(2, t->rowCount());
    EXPECT_EQ(QStringList({"Date", "Time", "Speed", "Direction"}), headers(t));
    EXPECT_EQ(QStringList({"03/30", "23:30", "3.20", "65.00"}), row(t, 0));
    EXPECT_EQ(QStringList({"03/31", "05:07", "(Slack)", "--"}), row(t, 1));
}

TEST_F(PredictionPage, EmptyReplyLeavesHeadersAndNoRowsAndAnEmptyPointerChangesNothing) {
    // A well-formed reply without items counts as a success: fetch() requires the retrieved
    // signal, not a message.
    server.setReplies("/stores/get_marine_station/",
                      {Reply::ok("<?xml version=\"1.0\"?><datainfo><data></data></datainfo>")});
    qov::PredictionDataListWidget page(qov::makeStationEntry("9414290", "Port", 0, 0, 0));
    fetch(page);
    EXPECT_EQ(0, page.table()->rowCount());
    EXPECT_EQ(QStringList({"Date", "Day", "Time", "Height"}), headers(page.table()));
    // A null container must leave the table as it is, with its four columns.
    page.predictionDataRetrieved(nullptr);
    EXPECT_EQ(4, page.table()->columnCount());
}

TEST_F(PredictionPage, ButtonsByStationKind) {
    // At type 0, the ids starting with NL_ and GB_ get no Monthly button. The same GB_0001 at type
    // 1 does get one, so the id matters together with the type. The type 2 station offers no
    // period to choose at all.
    const struct {
        const char* id;
        int type;
        QStringList buttons;
    } cases[] = {
        {"9414290", 0, {"Daily", "Weekly", "Monthly", "Favorite"}},
        {"NL_HOEK", 0, {"Daily", "Weekly", "Favorite"}},
        {"GB_0001", 0, {"Daily", "Weekly", "Favorite"}},
        {"GB_0001", 1, {"Daily", "Weekly", "Monthly", "Favorite"}},
        {"ACT1234", 2, {"Favorite"}},
    };
    for (const auto& c : cases) {
        qov::PredictionDataListWidget page(qov::makeStationEntry(c.id, "S", 0, 0, c.type));
        EXPECT_EQ(c.buttons, buttonNames(&page)) << c.id << " " << c.type;
        EXPECT_EQ(nullptr, page.predictionOwner()) << "nothing is fetched at construction";
    }
}

TEST_F(PredictionPage, FavoriteButtonStoresTheStationThroughTheStoreWorker) {
    qov::PredictionDataListWidget page(qov::makeStationEntry("SFB1201", "Gate", -122.5, 37.75, 1));
    // Replaced before the click, so that the result of the save lands in the list the test waits
    // on.
    page.ensureFavoritesOwner()->prompts.showMessage = [this](const QString& t, const QString& x, bool) {
        messages << t + "|" + x;
    };
    QPushButton* favorite = nullptr;
    for (QPushButton* b : page.findChildren<QPushButton*>())
        if (b->text() == "Favorite") favorite = b;
    ASSERT_NE(nullptr, favorite);
    favorite->click();
    qovtest::waitFor([&] { return !messages.isEmpty(); });
    EXPECT_EQ(QStringList({"Success|Add to favorites successfull."}), messages);

    // A separate loader reads the favorites back, so the check rests on what was stored and not on
    // anything the page still holds.
    qov::WeatherDbOperUtil loader;
    qov::FavoriteStationCollectionSharedPtr loaded;
    // Connected before the load is started, so the result can't be missed.
    QObject::connect(&loader, &qov::WeatherDbOperUtil::weatherDbOperFinishedSucc, [&](auto c) { loaded = c; });
    loader.loadFavorites();
    qovtest::waitFor([&] { return loaded != nullptr; });
    ASSERT_TRUE(loaded);
    ASSERT_EQ(1u, loaded->stations()->size());
    const auto& s = loaded->stations()->front();
    EXPECT_EQ("SFB1201", s->stationId());
    EXPECT_EQ("Gate", s->stationName());
    EXPECT_EQ(1, s->catalogType());
}

TEST_F(PredictionPage, DialogFetchesDailyAtOnceAndCancelCloses) {
    server.setReplies("/stores/get_marine_station/", {Reply::ok(kHighLowReply)});
    QWidget parent;
    // The minimum size expected below equals three quarters of the parent, cut to whole pixels:
    // 801 * 3 / 4 = 600.75 gives 600, and 601 * 3 / 4 = 450.75 gives 450.
    parent.resize(801, 601);
    // QPointer becomes null when the dialog is destroyed, which is how the end of the test sees
    // the deletion.
    QPointer<qov::PredictionDataDialog> dialog =
        qov::showPredictionDataDialog(&parent, qov::makeStationEntry("9414290", "Port", 0, 0, 0));
    ASSERT_TRUE(dialog);
    EXPECT_EQ("Port", dialog->windowTitle());
    EXPECT_EQ(QSize(600, 450), dialog->minimumSize());
    EXPECT_EQ(Qt::WindowModal, dialog->windowModality());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    // No button has been pressed, so an owner at this point means that the dialog started the
    // request itself.
    ASSERT_NE(nullptr, dialog->page()->predictionOwner()) << "the daily request has started";
    qovtest::waitFor([&] { return dialog->page()->table()->rowCount() == 2; });
    EXPECT_EQ(2, dialog->page()->table()->rowCount());
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_NE(std::string::npos, server.requests()[0].body.find("tideprediction"));
    QPushButton* cancel = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Cancel") cancel = b;
    ASSERT_NE(nullptr, cancel);
    cancel->click();
    qovtest::waitFor([&] { return dialog.isNull(); }, 2000);
    // Deletions put off with deleteLater may not be carried out while events are merely being
    // processed in a wait, so any still pending are delivered here before the final check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "the dialog is deleted when closed";
}

} // namespace
