// The GUI halves of sharing and synchronisation: the address prompt, the
// folder choice, the result boxes, a cancelled share, and the sync boxes,
// against a server on 127.0.0.1.

#include "app/trackscreens/track_share_ui.hpp"
#include "tests/app/tracks/tracks_ui_fixture.hpp"
#include "tests/support/http_test_server.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

using namespace qov;
using namespace trackui;
using qovtest::HttpTestServer;

namespace {

const char* const kOk = "<r><mdff_status>0</mdff_status></r>";

class TrackShareUiTest : public TracksUiTest {
protected:
    void SetUp() override {
        TracksUiTest::SetUp();
        util = new TrackExporterUtil(&window);
        util->setUploadUrl(QString::fromStdString(server.url("/up")));
    }
    bool waitIdle() { return waitUntil([this] { return !util->isRunning(); }); }
    QString downloads() const { return QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0); }
    HttpTestServer server;
    TrackExporterUtil* util = nullptr;
};

} // namespace

TEST_F(TrackShareUiTest, TheAddressPromptDecidesWhetherAnythingIsUploaded) {
    server.setReply("/up", HttpTestServer::Reply::ok(kOk));
    auto entry = track("trip", 4);
    {
        ModalAnswerer answer; // cancelled
        util->shareEntries({entry}, false);
        ASSERT_EQ(answer.boxes.size(), 1u);
        EXPECT_EQ(answer.boxes[0].title, "Missing Email");
    }
    {
        ModalAnswerer answer;
        answer.textAnswers.push_back({true, "not an address"});
        util->shareEntries({entry}, false);
        ASSERT_EQ(answer.boxes.size(), 2u);
        EXPECT_EQ(answer.boxes[1].title, "Invalid email address");
        EXPECT_EQ(answer.boxes[1].text, "Please enter a valid email address.");
    }
    runFor(100); // nothing may be uploaded within the period
    EXPECT_EQ(server.requestCount("/up"), 0u);
    EXPECT_FALSE(util->isRunning());
    EXPECT_EQ(AppOptions::instance().email(), "");

    ModalAnswerer answer;
    answer.textAnswers.push_back({true, "me@example.com"});
    util->shareEntries({entry}, false);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitUntil([&] { return answer.boxes.size() == 2; }));
    EXPECT_EQ(answer.boxes[1].title, "Track Export Done");
    EXPECT_EQ(answer.boxes[1].text, "1 uploaded successfully.\n");
    EXPECT_EQ(server.requestCount("/up"), 1u);
    EXPECT_EQ(AppOptions::instance().email(), "me@example.com");

    // A stored address asks nothing; a failed upload is titled as an error.
    server.setReply("/up", HttpTestServer::Reply::ok("<r><mdff_status>4</mdff_status></r>"));
    util->shareEntries({entry}, true);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitUntil([&] { return answer.boxes.size() == 3; }));
    EXPECT_EQ(answer.boxes[2].title, "Track Export Error");
}

TEST_F(TrackShareUiTest, FolderExportGoesToTheDefaultOrTheDownloadsFolder) {
    AppOptions::instance().setExportToDisk(true);
    ASSERT_FALSE(downloads().isEmpty());
    ASSERT_TRUE(downloads().startsWith(qgetenv("HOME"))); // never the developer's own
    auto entry = track("Trip 1", 4);
    {
        ModalAnswerer answer;
        answer.questionAnswers.push_back(true); // "Ok"
        util->shareEntries({entry}, false);
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(waitUntil([&] { return answer.boxes.size() == 2; }));
        EXPECT_EQ(answer.boxes[0].title, "Export To Folder");
        EXPECT_TRUE(answer.boxes[0].text.startsWith("Selected items will be exported to folder : "));
        EXPECT_EQ(answer.boxes[1].title, "Track Export Done");
        EXPECT_TRUE(QFileInfo(AppOptions::instance().exportsFolder() + "/Trip 1-0.gpx").isFile());
    }
    ModalAnswerer answer;
    answer.questionAnswers.push_back(false); // "Change Folder", then the folder dialog is cancelled
    util->shareEntries({entry}, false);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitUntil([&] { return answer.boxes.size() == 3; }));
    EXPECT_EQ(answer.boxes[1].kind, "file");
    EXPECT_EQ(answer.boxes[1].title, "Select Folder");
    EXPECT_TRUE(QFileInfo(downloads() + "/Trip 1-0.gpx").isFile());
}

// Where no Downloads folder exists yet (a fresh account, a desktop without
// one), the folder dialog opens on the home folder, not on the folder the
// program happened to start in; a cancel still exports into the Downloads
// location, made for it.
TEST_F(TrackShareUiTest, TheFolderDialogOpensOnTheHomeFolderWhenThereIsNoDownloadsFolder) {
    AppOptions::instance().setExportToDisk(true);
    ASSERT_FALSE(downloads().isEmpty());
    ASSERT_TRUE(downloads().startsWith(qgetenv("HOME")));
    ASSERT_TRUE(QDir(downloads()).removeRecursively());
    ASSERT_FALSE(QFileInfo::exists(downloads()));
    auto entry = track("Trip 1", 4);
    ModalAnswerer answer;
    answer.questionAnswers.push_back(false); // "Change Folder", then the folder dialog is cancelled
    util->shareEntries({entry}, false);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitUntil([&] { return answer.boxes.size() == 3; }));
    ASSERT_EQ(answer.boxes[1].kind, "file");
    EXPECT_EQ(answer.boxes[1].text, QDir::homePath());
    EXPECT_EQ(answer.boxes[2].title, "Track Export Done");
    EXPECT_TRUE(QFileInfo(downloads() + "/Trip 1-0.gpx").isFile());
}

// A logout or termination signal closes the window under the folder
// question: its run loop ends without an answer, which reads as "Change
// Folder", and the folder dialog's as a cancel, whose fallback is the
// Downloads folder. Nothing is exported into it as the program ends.
TEST_F(TrackShareUiTest, AFolderChoiceThatTheWindowsCloseEndedExportsNothing) {
    AppOptions::instance().setExportToDisk(true);
    ASSERT_FALSE(downloads().isEmpty());
    auto entry = track("Trip 1", 4);
    window.show();
    QStringList seen;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        seen << modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            window.close();
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::NoRole) b->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    });
    closer.start();
    util->shareEntries({entry}, false);
    closer.stop();
    EXPECT_EQ(seen, (QStringList{"Export To Folder", "Select Folder"}));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(QFileInfo::exists(downloads() + "/Trip 1-0.gpx"));
    EXPECT_FALSE(QFileInfo::exists(AppOptions::instance().exportsFolder() + "/Trip 1-0.gpx"));
}

TEST_F(TrackShareUiTest, ACancelledShareShowsNoBoxAndALaterShareIsNotCancelled) {
    AppOptions::instance().setEmail("me@example.com");
    server.setReply("/up", HttpTestServer::Reply::ok(kOk).delay(400));
    auto a = track("a", 4);
    auto b = track("b", 4);
    ModalAnswerer answer;
    util->shareEntries({a, b}, false);
    emit util->progressDialog()->canceled();
    ASSERT_TRUE(waitIdle());
    // The upload in flight, if any, is answered or dropped: nothing comes of it.
    EXPECT_TRUE(waitUntil([&] { return server.openCount() == 0; }, 10000));
    runFor(100); // nothing may come of the cancelled share within the period
    EXPECT_TRUE(answer.boxes.empty());
    EXPECT_LE(server.requestCount("/up"), 1u); // at most the one in flight, never the next

    emit util->progressDialog()->canceled(); // no worker left to reach
    util->shareEntries({b}, false);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitUntil([&] { return !answer.boxes.empty(); }));
    EXPECT_EQ(answer.titles(), QStringList({"Track Export Done"}));
}

TEST_F(TrackShareUiTest, SyncShowsItsSummaryOrTheListError) {
    auto* sync = new SyncAllObjectsUtil(&window, QString::fromStdString(server.url("/list")), store.get());
    server.setReply("/list", HttpTestServer::Reply::ok("objects\nkind,id,url\n").delay(200));
    ModalAnswerer answer;
    sync->startSync(false);
    EXPECT_TRUE(sync->progressDialog()->isVisible());
    EXPECT_EQ(sync->progressDialog()->windowTitle(), "Syncing routes, tracks, waypoints from server...");
    sync->startSync(false); // one at a time
    ASSERT_TRUE(waitUntil([&] { return !answer.boxes.empty(); }));
    EXPECT_EQ(server.requestCount("/list"), 1u);
    EXPECT_EQ(answer.boxes[0].title, "Sync Finished.");
    EXPECT_EQ(answer.boxes[0].text, "0 Success, 0 Ignored (Already Present), 0 Failed");
    ASSERT_TRUE(waitUntil([&] { return !sync->isRunning(); }));

    server.setReply("/list", HttpTestServer::Reply::withStatus(500, "down"));
    sync->startSync(true);
    ASSERT_TRUE(waitUntil([&] { return answer.boxes.size() == 2; }));
    EXPECT_EQ(answer.boxes[1].title, "Sync Finished.");
    EXPECT_TRUE(answer.boxes[1].text.endsWith("500")) << answer.boxes[1].text.toStdString();
    EXPECT_TRUE(store->tracks().empty());
}
