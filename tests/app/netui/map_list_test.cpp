/*
 * Checks how the text of a map list becomes rows and what a click on a row does to the main
 * window. The parser is called directly on byte strings. The dialog tests go the whole way: a
 * builder fetches the list from the fake server, the dialog appears later from the event loop, and
 * a click hands id, name and url to the fake host, which records them. Waiting for the dialog or
 * the box is therefore part of each fetch. The centre-after-load flag is global to the process, so
 * the fixture clears it on both sides of a test.
 */
#include "app/netui/map_list.hpp"

#include "engine/globals/chart_settings.hpp"
#include "net_ui_fixture.hpp"

#include <QListWidget>
#include <QPointer>

#include <gtest/gtest.h>

using namespace qov;
using qovtest::FakeHost;
using qovtest::ModalAnswerer;
using Reply = qovtest::HttpTestServer::Reply;

namespace {

// The members are name, id and url in that order, while the host is later called with the id
// first, so this row reaches it as "charts", "dodiradod" and the asset url.
const MapListRow kBuiltIn{"dodiradod", "charts", "asset://styles/dodiradod.json"};

// Skips hidden dialogs, so one that was closed but still awaits deletion does not count as open.
// Gives null when there is none.
MapListDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<MapListDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

} // namespace

TEST(MapListParse, RowsOfTheFile) {
    // The commas of the header decide how many lines make up a row; the names in it do not matter.
    // With "name,id,url,extra" a row takes four lines and the fourth is dropped, while with "name"
    // each line is a row whose id and url stay empty.
    const struct {
        const char* text;
        MapListRows rows; // after the built-in row
    } cases[] = {
        {"name,id,url\nA\na\nhttp://a\nB\nb\nhttp://b\n", {{"A", "a", "http://a"}, {"B", "b", "http://b"}}},
        {"name,id,url,extra\nA\na\nu\nskip\nB\nb\nv\nskip\n", {{"A", "a", "u"}, {"B", "b", "v"}}},
        {"name\nA\nB\n", {{"A", "", ""}, {"B", "", ""}}},
        {"n,i,u\nA\na\nu\nB\nb\n", {{"A", "a", "u"}}},                 // the cut-short row is dropped
        {"n,i,u\r\nA\r\na\r\nu", {{"A", "a", "u"}}},                   // CRLF, a last line without LF
        {"n,i,u\nA\n\nu\n", {{"A", "", "u"}}},                          // an empty line is a line
        {",,\nA\na\nu\n", {{"A", "a", "u"}}},                           // empty names count as columns
        {"\nA\nB\n", {{"A", "", ""}, {"B", "", ""}}},                   // an empty header is one column
        {"", {}},
        {"n,i,u\n", {}},
        {"n,i,u\n\xC3\x98resund\no\nu\n", {{"\xC3\x98resund", "o", "u"}}}, // UTF-8 kept as it is
    };
    for (const auto& c : cases) {
        // The built-in row comes first whatever the text holds, so an empty text must give exactly
        // one row.
        MapListRows expected{kBuiltIn};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(parseMapList(QByteArray(c.text)), expected) << c.text;
    }
}

namespace {

class MapListTest : public qovtest::NetUiTest {
protected:
    void SetUp() override {
        NetUiTest::SetUp();
        host.window.show();
        // Cleared so that the check for true after a click proves that the click set it.
        navgl::setCenterAfterSourceLoaded(false);
    }
    void TearDown() override {
        // The dialog is a child of host.window. It goes first, before the base class runs pending
        // events and takes the server settings away.
        if (MapListDialog* d = openDialog()) delete d;
        navgl::setCenterAfterSourceLoaded(false);
        NetUiTest::TearDown();
    }
    void serveList(Reply reply) {
        // The handler keeps its own copy of the reply, since the parameter is gone by the time a
        // request comes in.
        server.setHandler([reply](const qovtest::HttpTestServer::Request& req) -> std::optional<Reply> {
            if (req.path == "/stores/get_static_file/" && req.target.find("maplist.txt") != std::string::npos)
                return reply;
            return std::nullopt;
        });
    }
    FakeHost host;
    // Polls while a modal box runs its own event loop; without it a box would block the test.
    ModalAnswerer answers;
};

} // namespace

TEST_F(MapListTest, AFetchedListOpensItsDialogAndARowReplacesTheChartSource) {
    serveList(Reply::ok("name,id,url\n\xC3\x98resund Test\ntestcharts\nhttp://127.0.0.1/style.json\n"));
    MapTestScreenBuilder builder(&host.window, &host);
    builder.fetchMapList();
    // The list crosses threads in a queued signal.
    ASSERT_TRUE(qovtest::waitFor([] { return openDialog() != nullptr; }));
    // A QPointer turns null when its object is destroyed, which is how the test later sees that
    // the click got rid of the dialog.
    QPointer<MapListDialog> dialog = openDialog();
    EXPECT_EQ(dialog->parentWidget(), &host.window);
    EXPECT_EQ(dialog->windowTitle(), "MAPLIST.txt");
    EXPECT_EQ(dialog->minimumSize(), QSize(400, 300));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    QListWidget* list = dialog->list();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "dodiradod");
    EXPECT_EQ(list->item(1)->text(), QString::fromUtf8("\xC3\x98resund Test")); // decoded once
    // The user data is the index into the parsed rows: 0 is the built-in row, so the first fetched
    // row has 1.
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(list->item(1)->font().weight(), 75);
    EXPECT_EQ(list->spacing(), 5);

    emit list->itemClicked(list->item(1));
    EXPECT_EQ(host.marineArgs, QStringList({"testcharts", QString::fromUtf8("\xC3\x98resund Test"),
                                            "http://127.0.0.1/style.json"}));
    EXPECT_TRUE(navgl::getCenterAfterSourceLoaded());
    EXPECT_EQ(host.restarts, 1);
    // Runs deferred deletions too, which plain event processing may leave waiting.
    qovtest::runPending(2000, qovtest::Deletes::Flush);
    EXPECT_TRUE(dialog.isNull());

    // The built-in row restores the built-in source.
    builder.fetchMapList();
    ASSERT_TRUE(qovtest::waitFor([] { return openDialog() != nullptr; }));
    emit openDialog()->list()->itemClicked(openDialog()->list()->item(0));
    EXPECT_EQ(host.marineArgs, QStringList({"charts", "dodiradod", "asset://styles/dodiradod.json"}));
    // The count runs on from the first click, so one restart for each click makes two.
    EXPECT_EQ(host.restarts, 2);
    EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(MapListTest, AFailedFetchShowsTheError) {
    serveList(Reply::withStatus(404, "<html/>"));
    MapTestScreenBuilder builder(&host.window, &host);
    builder.fetchMapList();
    ASSERT_TRUE(qovtest::waitFor([&] { return !answers.boxes.empty(); }));
    EXPECT_EQ(answers.boxes[0].title, "Error");
    EXPECT_TRUE(answers.boxes[0].error);
    EXPECT_FALSE(answers.boxes[0].text.isEmpty());
    EXPECT_EQ(openDialog(), nullptr);

    // An empty reply gives the built-in row alone.
    serveList(Reply::ok(""));
    // The same builder is used again, so this also shows that a failed fetch does not stop the
    // next one.
    builder.fetchMapList();
    ASSERT_TRUE(qovtest::waitFor([] { return openDialog() != nullptr; }));
    EXPECT_EQ(openDialog()->list()->count(), 1);
}
