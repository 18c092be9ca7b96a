/*
 * Follows a chart search from the XML reply to the downloaded charts. First comes the parser
 * alone: errors, fields, dropped results and the merging of download keys. Then a search runs
 * through SearchQuadUtil against a local server, where either the host gets the results or the
 * user gets a box. Last come the two views on the results, the list dialog and the overlay with
 * its markers, which move the map or start a download. Replies and deletions arrive through the
 * event loop, so the tests have to run it before they look.
 */
#include "app/netui/chart_search.hpp"
#include "app/core/display_text.hpp"

#include "net_ui_fixture.hpp"

#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace qov;
using qovtest::FakeHost;
using qovtest::ModalAnswerer;
using Reply = qovtest::HttpTestServer::Reply;

namespace {

QString q(const QString& body) { return "<Q>" + body + "</Q>"; }
// x is the longitude and y the latitude; the points that centre the map have them the other way
// round.
QString centre(const QString& x, const QString& y) {
    return "<XCENTROID>" + x + "</XCENTROID><YCENTROID>" + y + "</YCENTROID>";
}

SearchResultsSharedPtr parse(const QString& text, bool* okOut = nullptr, QString* messageOut = nullptr) {
    bool ok = true;
    QString message;
    SearchResultsSharedPtr r = parseSearchResults(text, ok, message);
    if (okOut) *okOut = ok;
    if (messageOut) *messageOut = message;
    return r;
}

} // namespace

TEST(SearchResultsParse, ErrorsOfTheReply) {
    const struct {
        // An error element counts below the root as well, and it wins over valid results beside
        // it: in the third row the chart at 1, 2 is lost. Text that is not complete XML, the empty
        // reply included, gets one fixed message.
        const char* xml;
        const char* message;
    } cases[] = {
        {"<error>No such chart</error>", "No such chart"},
        {"<error/>", "Empty Error Tag."},
        {"<r><a><error/></a><Q><XCENTROID>1</XCENTROID><YCENTROID>2</YCENTROID></Q></r>", "Empty Error Tag."},
        {"<r><x><error>deep</error></x></r>", "deep"},
        {"<r><Q", "XML Parsing error for search results."},
        {"", "XML Parsing error for search results."},
    };
    for (const auto& c : cases) {
        bool ok = true;
        QString message;
        // A failure gives null; a sound reply without usable results gives an empty list instead.
        EXPECT_EQ(parse(c.xml, &ok, &message), nullptr) << c.xml;
        EXPECT_FALSE(ok) << c.xml;
        EXPECT_EQ(message, c.message) << c.xml;
    }
    // An error element whose first child is no text counts as no error.
    bool ok = true;
    auto r = parse("<r><error><b>x</b></error>" + q("<CN>A</CN>" + centre("1", "2")) + "</r>", &ok);
    EXPECT_TRUE(ok);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size(), 1u);
}

TEST(SearchResultsParse, FieldsOfAResult) {
    bool ok = true;
    // Three results, one of them nested deeper, and the first with other elements between its
    // fields that must not upset them. The last lies at 0, 0, which is a valid place.
    auto r = parse("<results>" +
                       q("<CN>Harbour</CN><SC>25000</SC>" + centre("10.25", "54.5") + "<ST>x</ST><F/><POLYGON>p</POLYGON>"
                         "<DOWNLOAD_DSNS><keydsn key=\"US_1\" dsn=\"7_1_1\"/><keydsn key=\"US_2\" dsn=\"\"/>"
                         "<keydsn dsn=\"7_3_3\"/><keydsn key=\"US_1\" dsn=\"7_9_9\"/></DOWNLOAD_DSNS>") +
                       "<deeper>" + q("<CN>Bay</CN><SC>big</SC>" + centre("-70", "41")) + "</deeper>" +
                       q("<CN>Empty keys</CN>" + centre("0", "0") + "<DOWNLOAD_DSNS/>") + "</results>",
                   &ok);
    ASSERT_TRUE(ok);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->size(), 3u);
    const SearchResult& harbour = *(*r)[0];
    EXPECT_EQ(harbour.name(), "Harbour");
    EXPECT_DOUBLE_EQ(harbour.xCentroid(), 10.25);
    EXPECT_DOUBLE_EQ(harbour.yCentroid(), 54.5);
    EXPECT_DOUBLE_EQ(harbour.scale(), 25000);
    // Four pairs go in and two stay. US_1 is there twice with different dsn values, and both are
    // kept: repeats are settled later, by collectDownloadKeys().
    ASSERT_NE(harbour.downloadKeys(), nullptr);
    // The pair with an empty dsn and the one without key are left out.
    EXPECT_EQ(*harbour.downloadKeys(), (ChartKeyPairs{{"US_1", "7_1_1"}, {"US_1", "7_9_9"}}));
    EXPECT_EQ(searchResultText(harbour), isolatedText(QStringLiteral("Harbour")) + QStringLiteral(" 1:25000"));

    EXPECT_TRUE(std::isnan((*r)[1]->scale())); // a scale that is no number
    // Without a usable scale the text is the name and the blank behind it, with no "1:" part.
    EXPECT_EQ(searchResultText(*(*r)[1]), isolatedText(QStringLiteral("Bay")) + QLatin1Char(' '));
    EXPECT_EQ((*r)[1]->downloadKeys(), nullptr);
    // Null, not an empty list, both for a missing DOWNLOAD_DSNS and for an empty one, so one check
    // on the pointer covers both.
    EXPECT_EQ((*r)[2]->downloadKeys(), nullptr); // no keydsn at all
}

TEST(SearchResultsParse, ResultsWithoutAUsableCentroidAreDropped) {
    // Both coordinates must be there, be finite and keep the latitude within 90 degrees, with the
    // limits themselves allowed. "nan" and "inf" need their own rule because Qt reads them as
    // numbers.
    const struct {
        QString fields;
        bool kept;
    } cases[] = {
        {centre("10", "20"), true},
        {"<XCENTROID>10</XCENTROID>", false},
        {"<YCENTROID>10</YCENTROID>", false},
        {centre("abc", "20"), false},
        {centre("10", "nan"), false},
        {centre("nan", "10"), false},
        {centre("inf", "10"), false},
        {centre("10", "91"), false},
        {centre("10", "-90.5"), false},
        {centre("180", "90"), true},
        {centre("-180", "-90"), true},
        // A later value overwrites an earlier one, good or bad.
        {centre("abc", "20") + "<XCENTROID>11</XCENTROID>", true},
        {centre("10", "20") + "<YCENTROID>x</YCENTROID>", false},
    };
    for (const auto& c : cases) {
        bool ok = true;
        auto r = parse("<r>" + q("<CN>A</CN>" + c.fields) + "</r>", &ok);
        ASSERT_TRUE(ok) << c.fields.toStdString();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->size(), c.kept ? 1u : 0u) << c.fields.toStdString();
        if (c.kept) {
            EXPECT_TRUE(std::isfinite((*r)[0]->yCentroid()));
            EXPECT_LE(std::fabs((*r)[0]->yCentroid()), 90.0);
        }
    }
}

TEST(SearchResultsParse, DownloadKeysOfSeveralResults) {
    // Without keys the list is not set at all, which gives the null pointer that the parser leaves
    // for such results.
    auto result = [](ChartKeyPairs keys) {
        auto r = std::make_shared<MapSearchResult>();
        if (!keys.empty()) r->setDownloadKeys(std::make_shared<ChartKeyPairs>(std::move(keys)));
        return std::shared_ptr<SearchResult>(r);
    };
    const std::vector<std::shared_ptr<SearchResult>> results = {
        result({{"US_1", "a"}, {"US_2", "b"}, {"US_1", "c"}}),
        result({}),
        result({{"US_2", "d"}, {"US_3", "e"}}),
    };
    // With true the first pair of a key wins, across results too: US_1 keeps "a" over "c" and US_2
    // keeps "b" over "d". With false the pairs are simply strung together, 3 + 0 + 2 = 5.
    EXPECT_EQ(*collectDownloadKeys(results, true), (ChartKeyPairs{{"US_1", "a"}, {"US_2", "b"}, {"US_3", "e"}}));
    EXPECT_EQ(collectDownloadKeys(results, false)->size(), 5u);
    EXPECT_TRUE(collectDownloadKeys({}, true)->empty());
}

// ---------------------------------------------------------------------------

namespace {

// The host records what reaches the map, and answers records the message boxes and replies to
// them, so no test waits for a person.
class ChartSearchTest : public qovtest::NetUiTest {
protected:
    void SetUp() override {
        NetUiTest::SetUp();
        host.window.show();
    }
    // Runs a search and waits until the front end has shown something.
    void searchFor(SearchQuadUtil& util, const QString& text) {
        // Counted before the search, so that boxes and results of an earlier one do not end the
        // wait at once.
        const std::size_t boxes = answers.boxes.size(), shown = host.shown.size();
        util.search(text);
        qovtest::waitFor([&] { return answers.boxes.size() > boxes || host.shown.size() > shown; });
    }
    FakeHost host;
    ModalAnswerer answers;
};

} // namespace

TEST_F(ChartSearchTest, ResultsGoToTheMap) {
    server.setReply("/stores/searchmarine",
                    Reply::ok("<r>" + q("<CN>Harbour</CN>" + centre("10.3", "54.5")).toStdString() + "</r>"));
    SearchQuadUtil util(nullptr, &host);
    searchFor(util, QStringLiteral("Harbour"));
    EXPECT_TRUE(answers.boxes.empty());
    ASSERT_EQ(host.shown.size(), 1u);
    ASSERT_EQ(host.shown[0]->size(), 1u);
    EXPECT_EQ((*host.shown[0])[0]->name(), "Harbour");
    EXPECT_FALSE(util.progress()->isVisible());
    EXPECT_EQ(util.progress()->windowTitle(), "Searching");
    const auto request = server.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(QUrlQuery(QString::fromStdString(request.body)).queryItemValue("fname"), "Harbour");
}

TEST_F(ChartSearchTest, WhatTheUserIsTold) {
    // Rows two and three hold a result that the parser drops, one without latitude and one at 95
    // degrees, so the user hears the same as with an empty reply. The last row has that same empty
    // reply, but its empty search text gets a message of its own.
    const struct {
        Reply reply;
        QString text;
        const char* title;
        const char* message; // null: any
    } cases[] = {
        {Reply::ok("<r/>"), "x", "No charts found",
         "No charts were found for this query. Please use different text query."},
        {Reply::ok("<r>" + q("<CN>A</CN><XCENTROID>1</XCENTROID>").toStdString() + "</r>"), "x", "No charts found",
         nullptr},
        {Reply::ok("<r>" + q("<CN>A</CN>" + centre("1", "95")).toStdString() + "</r>"), "x", "No charts found",
         nullptr},
        {Reply::ok("<error/>"), "x", "Error", "Empty Error Tag."},
        {Reply::ok("<error>Try later</error>"), "x", "Error", "Try later"},
        {Reply::ok("not xml"), "x", "Error", "XML Parsing error for search results."},
        {Reply::withStatus(500, "<html/>"), "x", "Error", nullptr},
        {Reply::ok("<r/>"), "", "Empty Search Text", "Please enter a valid map or feature name to search."},
    };
    // One util serves the whole table, so a failed search must leave it fit for the next.
    SearchQuadUtil util(nullptr, &host);
    for (const auto& c : cases) {
        server.setReply("/stores/searchmarine", c.reply);
        answers.boxes.clear();
        searchFor(util, c.text);
        ASSERT_EQ(answers.boxes.size(), 1u) << c.title;
        EXPECT_EQ(answers.boxes[0].title, c.title);
        EXPECT_TRUE(answers.boxes[0].error);
        if (c.message) {
            EXPECT_EQ(answers.boxes[0].text, c.message);
        }
    }
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(ChartSearchTest, AskingForTheText) {
    server.setReply("/stores/searchmarine", Reply::ok("<r>" + q("<CN>B</CN>" + centre("1", "2")).toStdString() + "</r>"));
    SearchQuadUtil util(nullptr, &host);
    answers.cancelInput = true;
    util.askAndSearch();
    qovtest::runFor(100); // nothing may be asked within the period
    EXPECT_EQ(server.requests().size(), 0u);

    answers.cancelInput = false;
    answers.inputText = QStringLiteral("Bay");
    util.askAndSearch();
    ASSERT_TRUE(qovtest::waitFor([&] { return !host.shown.empty(); }));
    EXPECT_EQ(QUrlQuery(QString::fromStdString(server.requests().back().body)).queryItemValue("fname"), "Bay");
}

TEST_F(ChartSearchTest, ACancelledSecondSearchReachesNothing) {
    server.setReply("/stores/searchmarine", Reply::ok("<r>" + q("<CN>A</CN>" + centre("1", "2")).toStdString() + "</r>"));
    SearchQuadUtil util(nullptr, &host);
    qovtest::WorkerWatch<ChartSearcher> searchers;
    searchFor(util, QStringLiteral("first"));
    ASSERT_EQ(host.shown.size(), 1u);
    // The Cancel that follows comes when the searcher it would stop is gone, and must not reach
    // the deleted object.
    ASSERT_TRUE(searchers.waitUntilDestroyed(1)); // the first searcher is deleted by now
    emit util.progress()->canceled();

    server.setReply("/stores/searchmarine",
                    Reply::ok("<r>" + q("<CN>A</CN>" + centre("1", "2")).toStdString() + "</r>").delay(300));
    util.search(QStringLiteral("second"));
    // Waits for the second request to arrive, so that Cancel hits a search under way and not one
    // still to be sent. The reply is held back 300 ms and the later 800 ms wait outlasts it.
    ASSERT_TRUE(qovtest::waitFor([&] { return server.requestCount("/stores/searchmarine") == 2; }));
    emit util.progress()->canceled(); // the user's Cancel
    EXPECT_FALSE(util.progress()->isVisible());
    // The slow reply is answered (or its request dropped): nothing comes of it.
    EXPECT_TRUE(qovtest::waitFor([&] { return server.openCount() == 0; }));
    qovtest::runFor(800); // nothing may come of the cancelled search within the period
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_TRUE(answers.boxes.empty());
    emit util.progress()->canceled();
}

TEST_F(ChartSearchTest, TheResultsListMovesTheMap) {
    bool ok = true;
    QString message;
    auto results = parseSearchResults("<r>" + q("<CN>Harbour</CN><SC>25000</SC>" + centre("10.3", "54.5")) +
                                          q("<CN>Bay</CN>" + centre("-70", "41")) + "</r>",
                                      ok, message);
    ASSERT_TRUE(ok);
    // A QPointer turns null when its object is deleted. The dialog deletes itself on closing, so
    // isNull() below stands for closed and gone.
    QPointer<SearchResultsDialog> dialog = new SearchResultsDialog(results, &host, &host.window);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Search Results");
    EXPECT_EQ(dialog->minimumSize(), QSize(400, 300));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog->viewOnMapButton()->text(), "View On Map");
    QListWidget* list = dialog->list();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->spacing(), 5);
    EXPECT_EQ(list->item(0)->text(), isolatedText(QStringLiteral("Harbour")) + QStringLiteral(" 1:25000"));
    EXPECT_EQ(list->item(1)->text(), isolatedText(QStringLiteral("Bay")) + QLatin1Char(' '));
    for (int i = 0; i < 2; ++i) {
        // The row carries its index into the results, and a click goes by this number.
        EXPECT_EQ(list->item(i)->data(Qt::UserRole).toInt(), i);
        EXPECT_EQ(list->item(i)->font().weight(), 75);
        EXPECT_EQ(list->item(i)->font().pointSize(), 12);
        EXPECT_EQ(list->item(i)->textAlignment(), int(Qt::AlignVCenter));
    }
    emit list->itemClicked(list->item(1));
    ASSERT_EQ(host.centres.size(), 1u);
    EXPECT_EQ(host.centres[0], QPointF(41, -70));
    // Deletion on close is deferred to the event loop, so it has to be flushed before isNull() can
    // be true.
    qovtest::runPending(2000, qovtest::Deletes::Flush);
    EXPECT_TRUE(dialog.isNull());

    // An entry outside the list only closes; "View On Map" closes.
    dialog = new SearchResultsDialog(results, &host, &host.window);
    dialog->show();
    auto* stray = new QListWidgetItem("stray");
    // 7 is outside the two results, so the number has to be checked before use: the dialog closes
    // and the map stays where it was. The list owns the item once it is added.
    stray->setData(Qt::UserRole, 7);
    dialog->list()->addItem(stray);
    emit dialog->list()->itemClicked(stray);
    qovtest::runPending(2000, qovtest::Deletes::Flush);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(host.centres.size(), 1u);
    dialog = new SearchResultsDialog(results, &host, &host.window);
    dialog->show();
    dialog->viewOnMapButton()->click();
    qovtest::runPending(2000, qovtest::Deletes::Flush);
    EXPECT_TRUE(dialog.isNull());
}

// ---------------------------------------------------------------------------

namespace {

// For a press or a move the button is NoButton, and only the set of held buttons tells left from
// right. A release names the left button, and tap() passes it with none held.
QMouseEvent mouseEvent(QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
    const QPointF p(x, y);
    return QMouseEvent(type, p, p, p, type == QEvent::MouseButtonRelease ? Qt::LeftButton : Qt::NoButton,
                       buttons, Qt::NoModifier);
}

class SearchOverlayTest : public ChartSearchTest {
protected:
    void SetUp() override {
        ChartSearchTest::SetUp();
        serveZipCharts();
        bool ok = true;
        QString message;
        QString eight;
        for (int i = 0; i < 8; ++i)
            eight += QStringLiteral("<keydsn key=\"US_%1\" dsn=\"7_%1_40\"/>").arg(i);
        results = parseSearchResults(
            "<r>" + q("<CN>Harbour</CN>" + centre("10.3", "54.5") +
                      "<DOWNLOAD_DSNS><keydsn key=\"US_0\" dsn=\"7_0_40\"/><keydsn key=\"US_0\" dsn=\"x\"/>"
                      "</DOWNLOAD_DSNS>") +
                q("<CN>Coast</CN>" + centre("11", "55") + "<DOWNLOAD_DSNS>" + eight + "</DOWNLOAD_DSNS>") +
                q("<CN>Nothing</CN>" + centre("12", "56")) + "</r>",
            ok, message);
        ASSERT_TRUE(ok);
        ASSERT_EQ(results->size(), 3u);
    }
    // A press and a release; true when the overlay consumed the release.
    bool tap(SearchResultsOverlay& overlay, int x, int y, Qt::MouseButtons buttons = Qt::LeftButton, int dx = 0) {
        // The press and the move are not consumed, so the map below can still be dragged; only the
        // release decides. With dx 30 the move stops 15 to the right and the release comes at 30.
        EXPECT_FALSE(overlay.onMouseEvent(0, mouseEvent(QEvent::MouseButtonPress, x, y, buttons)));
        EXPECT_FALSE(overlay.onMouseEvent(1, mouseEvent(QEvent::MouseMove, x + dx / 2, y, buttons)));
        return overlay.onMouseEvent(2, mouseEvent(QEvent::MouseButtonRelease, x + dx, y, Qt::NoButton));
    }
    SearchResultsSharedPtr results;
};

} // namespace

TEST_F(SearchOverlayTest, ButtonsMarkersAndTheBand) {
    {
        // Kept in a scope of its own, because what the destructor takes back is checked after it.
        SearchResultsOverlay overlay(&host, results);
        EXPECT_EQ(host.markers, results);
        ASSERT_EQ(host.centres.size(), 1u); // the first result
        EXPECT_EQ(host.centres[0], QPointF(54.5, 10.3));
        EXPECT_EQ(overlay.reSearchButton()->text(), "RE-SEARCH");
        EXPECT_EQ(overlay.reSearchButton()->font().weight(), 75);
        EXPECT_EQ(overlay.listButton()->styleSheet(),
                  "border:1px solid #000000;border-radius:2px;background-color:#FFFFFF;");
        EXPECT_EQ(overlay.closeButton()->parentWidget(), &host.window);
        EXPECT_TRUE(overlay.listButton()->isVisible());

        const OverlayBand band = overlay.layoutBand(QRect(0, 0, 801, 600), 44);
        EXPECT_FALSE(band.moveControls);
        EXPECT_EQ(band.height, 45);
        // Half of 801 is 400 in whole numbers. The buttons are 35, 210 and 35 wide with gaps of 5,
        // which makes 290, so the row starts at 400 - 145 = 255. The top is 5 below the 44 passed
        // in.
        EXPECT_EQ(overlay.listButton()->geometry(), QRect(400 - 145, 49, 35, 35));
        EXPECT_EQ(overlay.reSearchButton()->geometry(), QRect(400 - 105, 49, 210, 35));
        EXPECT_EQ(overlay.closeButton()->geometry(), QRect(400 + 110, 49, 35, 35));
        EXPECT_EQ(overlay.closeButton()->iconSize(), QSize(35, 35));

        overlay.reSearchButton()->click();
        EXPECT_EQ(host.searches, 1);
        overlay.closeButton()->click();
        EXPECT_EQ(host.removals, 1);
        overlay.listButton()->click();
        SearchResultsDialog* list = host.window.findChild<SearchResultsDialog*>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->list()->count(), 3);
        // Closed and deleted here, since its "View On Map" button would otherwise be found in the
        // window by the last check.
        list->close();
        qovtest::runPending(2000, qovtest::Deletes::Flush);
    }
    EXPECT_EQ(host.markers, nullptr); // the overlay took its markers with it
    EXPECT_TRUE(host.window.findChildren<QPushButton*>().isEmpty());
}

TEST_F(SearchOverlayTest, OnlyALeftTapOnAMarkerDownloads) {
    SearchResultsOverlay overlay(&host, results);
    EXPECT_FALSE(tap(overlay, 10, 50, Qt::RightButton));        // right button
    EXPECT_FALSE(tap(overlay, 10, 50, Qt::LeftButton, 30));     // a drag
    EXPECT_FALSE(tap(overlay, 60, 50));                         // no marker there
    EXPECT_FALSE(tap(overlay, 10, 50, Qt::LeftButton | Qt::RightButton));
    EXPECT_EQ(overlay.downloadUtil(), nullptr);
    EXPECT_EQ(server.requests().size(), 0u);

    // The first result: its two keys are one chart.
    EXPECT_TRUE(tap(overlay, 14, 46));
    ASSERT_TRUE(qovtest::waitFor([&] { return host.successfulDownloads == 1; }, 20000));
    EXPECT_EQ(answers.titles(), QStringList({"Success"}));
    EXPECT_TRUE(MapIndex::instance()->contains("US_0"));
    // Both pairs have the key US_0, and the first one gives the name: 7_0_40, not "x".
    EXPECT_EQ(MapIndex::instance()->entries()[0].name, "7_0_40");

    // The second: eight charts, one already here, six per job.
    answers.boxes.clear();
    // Declines the offer to go on, which stops the download after one job. Of the eight charts
    // US_0 is in the index already; of the seven left six are fetched, which makes seven in the
    // index and one still to get.
    answers.answerYes = false;
    EXPECT_TRUE(tap(overlay, 110, 50));
    ASSERT_TRUE(qovtest::waitFor([&] { return host.successfulDownloads == 2; }, 20000));
    EXPECT_EQ(answers.titles(), QStringList({"Too many map quads", "Success", "Download Remaining Charts?"}));
    EXPECT_EQ(answers.boxes[2].text, "You still have 1 charts left for download. Continue downloading them?");
    EXPECT_EQ(MapIndex::instance()->count(), 7);

    // The third has no keys: nothing to download.
    answers.boxes.clear();
    // Consumed although there is nothing to fetch: hitting the marker is enough.
    EXPECT_TRUE(tap(overlay, 210, 50));
    qovtest::waitFor([&] { return !answers.boxes.empty(); }, 5000);
    qovtest::runFor(100); // and no other box
    EXPECT_EQ(answers.titles(), QStringList({"All Charts Exist"}));
}
