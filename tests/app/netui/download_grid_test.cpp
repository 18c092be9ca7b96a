#include "app/net/map_downloader.hpp"
#include "app/netui/download_grid.hpp"

#include "app/core/worker_thread.hpp"
#include "engine/globals/download_grid.hpp"
#include "net_ui_fixture.hpp"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <functional>

using namespace qov;
using qovtest::FakeHost;
using qovtest::ModalAnswerer;
using Reply = qovtest::HttpTestServer::Reply;

namespace {

const QString kTooMany6 =
    "The app will sync the first 6 quads that currently do not exist on your device. You will be prompted to "
    "download the remaining afer the current download job finishes.\n Tap \"Ok\" to continue.";

QString leftText(int n) {
    return QStringLiteral("You still have %1 charts left for download. Continue downloading them?").arg(n);
}

class MapDownloadUtilTest : public qovtest::NetUiTest {
protected:
    void SetUp() override {
        NetUiTest::SetUp();
        serveZipCharts();
    }
    // Runs one owner's call and waits until the utility has told its owner
    // the outcome (or `ms` passed).
    void run(MapDownloadUtil& util, const ChartKeyPairs& maps, int ms = 20000) {
        QObject::connect(&util, &MapDownloadUtil::onDownloadFinish, [this](bool s) { finishes.push_back(s); });
        util.downloadMaps(maps);
        qovtest::waitFor([&] { return !finishes.empty(); }, ms);
        qovtest::runPending();
    }
    FakeHost host;
    ModalAnswerer answers;
    std::vector<bool> finishes;
};

} // namespace

TEST_F(MapDownloadUtilTest, EightChartsGoAsSixThenTwo) {
    MapDownloadUtil util(&host.window, true, 6);
    run(util, charts(8));
    ASSERT_EQ(answers.titles(), QStringList({"Too many map quads", "Success", "Download Remaining Charts?", "Success"}));
    EXPECT_EQ(answers.boxes[0].text, kTooMany6);
    EXPECT_FALSE(answers.boxes[0].error);
    EXPECT_EQ(answers.boxes[1].text, "Map downloaded successfully.");
    EXPECT_EQ(answers.boxes[2].text, leftText(2));
    EXPECT_EQ(finishes, std::vector<bool>({true}));
    EXPECT_EQ(MapIndex::instance()->count(), 8);
    EXPECT_EQ(qovtest::readAll(MapIndex::topDir() + "charts/US_7.db"), chartStoreOf("US_7"));
    EXPECT_TRUE(util.remainingCharts().empty());
    ASSERT_NE(util.progress(), nullptr);
    EXPECT_FALSE(util.progress()->isVisible());
    EXPECT_EQ(util.progress()->windowTitle(), "Downloading ");
    EXPECT_EQ(util.progress()->minimumSize(), QSize(400, 300));
}

TEST_F(MapDownloadUtilTest, FourteenChartsGoAsSixSixAndTwo) {
    MapDownloadUtil util(&host.window, true, 6);
    run(util, charts(14), 40000);
    ASSERT_EQ(answers.titles(),
              QStringList({"Too many map quads", "Success", "Download Remaining Charts?", "Too many map quads", "Success",
                           "Download Remaining Charts?", "Success"}));
    EXPECT_EQ(answers.boxes[2].text, leftText(8));
    EXPECT_EQ(answers.boxes[3].text, kTooMany6);
    EXPECT_EQ(answers.boxes[5].text, leftText(2));
    EXPECT_EQ(finishes, std::vector<bool>({true}));
    EXPECT_EQ(MapIndex::instance()->count(), 14);
}

TEST_F(MapDownloadUtilTest, ChartsOnTheDeviceAreLeftOut) {
    for (const auto& [key, dsn] : charts(3)) MapIndex::instance()->addMap(key, dsn);
    {
        MapDownloadUtil util(&host.window, true, 6);
        run(util, charts(3), 500);
        EXPECT_EQ(answers.titles(), QStringList({"All Charts Exist"}));
        EXPECT_EQ(answers.boxes[0].text, "All the charts shown on this screen exist on your device.");
        EXPECT_TRUE(finishes.empty());
        EXPECT_EQ(util.progress(), nullptr);
        EXPECT_EQ(server.requests().size(), 0u);
    }
    // Two new charts beside three present ones fit in one job.
    answers.boxes.clear();
    MapDownloadUtil util(&host.window, true, 2);
    run(util, charts(5));
    EXPECT_EQ(answers.titles(), QStringList({"Success"}));
    EXPECT_EQ(finishes, std::vector<bool>({true}));
    EXPECT_EQ(server.requestCount("/stores/get_new_map_file_marine/"), 4u);
}

TEST_F(MapDownloadUtilTest, WithoutSkippingTheFirstChartsGoFirst) {
    for (const auto& [key, dsn] : charts(1)) MapIndex::instance()->addMap(key, dsn);
    MapDownloadUtil util(&host.window, false, 2);
    answers.answerYes = false;
    run(util, charts(3));
    EXPECT_EQ(answers.titles(), QStringList({"Too many map quads", "Success", "Download Remaining Charts?"}));
    EXPECT_TRUE(answers.boxes[0].text.startsWith("The app will sync the first 2 quads"));
    EXPECT_EQ(answers.boxes[2].text, leftText(1));
    // Declining still counts as success.
    EXPECT_EQ(finishes, std::vector<bool>({true}));
    EXPECT_EQ(util.remainingCharts(), (ChartKeyPairs{{"US_2", "7_2_40"}}));
    EXPECT_FALSE(MapIndex::instance()->contains("US_2"));
}

TEST_F(MapDownloadUtilTest, APartFailureIsReportedOnce) {
    failing.insert("US_1");
    MapDownloadUtil util(&host.window, true, 6);
    run(util, charts(3));
    // Every part is answered: no second report comes.
    EXPECT_TRUE(qovtest::waitFor([&] { return server.openCount() == 0; }));
    qovtest::runFor(300); // nothing may be reported a second time within the period
    ASSERT_EQ(answers.titles(), QStringList({"Download Error"}));
    EXPECT_TRUE(answers.boxes[0].error);
    EXPECT_FALSE(answers.boxes[0].text.isEmpty());
    EXPECT_EQ(finishes, std::vector<bool>({false}));
    EXPECT_TRUE(MapIndex::instance()->contains("US_0"));
    EXPECT_FALSE(MapIndex::instance()->contains("US_1"));
    EXPECT_FALSE(MapIndex::instance()->contains("US_2"));
    // A second report of the same job's end changes nothing.
    util.multiErrorUpdate("late", 3);
    util.multiAllMapsDownloaded("late");
    EXPECT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(finishes.size(), 1u);
}

TEST_F(MapDownloadUtilTest, CancellingASecondJobTouchesNothingOfTheFirst) {
    MapDownloadUtil util(&host.window, true, 6);
    qovtest::WorkerWatch<MultiMapDownloader> workers;
    run(util, charts(1));
    ASSERT_EQ(finishes, std::vector<bool>({true}));
    // The first worker is gone; its cancel connection must be too.
    ASSERT_TRUE(workers.waitUntilDestroyed(1));
    emit util.progress()->canceled();

    delayMs = 400;
    const std::size_t boxes = answers.boxes.size();
    util.downloadMaps(charts(2, "EU_"));
    ASSERT_TRUE(qovtest::waitFor([&] { return server.requestCount("/stores/get_new_map_file_marine/") >= 3; }));
    ASSERT_TRUE(util.progress()->isVisible());
    emit util.progress()->canceled(); // the user's Cancel
    ASSERT_TRUE(qovtest::waitFor([&] { return !util.progress()->isVisible(); }));
    // The slow parts are answered (or dropped): nothing comes of them.
    EXPECT_TRUE(qovtest::waitFor([&] { return server.openCount() == 0; }));
    qovtest::runFor(1200); // nothing may come of the cancelled job within the period
    EXPECT_EQ(answers.boxes.size(), boxes); // no message after a cancel
    EXPECT_EQ(finishes.size(), 1u);         // and no signal
    EXPECT_FALSE(MapIndex::instance()->contains("EU_1"));
    emit util.progress()->canceled(); // both workers gone
}

// ---------------------------------------------------------------------------

// A worker that runs until it is told to finish (as the converter waits for
// its answer).
class CancelProbe : public QObject {
    Q_OBJECT
public slots:
    void doWork() {}
signals:
    void finished();
};

// The converter's Cancel: the progress dialog that the grid reuses for job
// after job reaches only the job that is running.
TEST(WorkerCancel, CancelReachesTheWorkerOnlyUntilItFinishes) {
    QWidget parent;
    QProgressDialog dialog(&parent);
    std::atomic<int> firstCancels{0}, secondCancels{0};
    const auto startJob = [&dialog](CancelProbe* probe, std::function<void()> cancel) {
        const auto job = WorkerThread::create(probe, std::move(cancel));
        job->cancelOn(&dialog, &QProgressDialog::canceled);
        job->start();
        return job;
    };

    // A worker says finished on its own thread, as the converter does.
    const auto finish = [](CancelProbe* probe) {
        QMetaObject::invokeMethod(probe, [probe] { emit probe->finished(); });
    };

    auto* first = new CancelProbe;
    QPointer<CancelProbe> firstWatch(first);
    const auto firstJob = startJob(first, [&] { ++firstCancels; });
    emit dialog.canceled();
    EXPECT_EQ(firstCancels, 1);
    finish(first);
    ASSERT_TRUE(qovtest::waitFor([&] { return !firstWatch; }, 5000, qovtest::Deletes::Flush));
    emit dialog.canceled();
    EXPECT_EQ(firstCancels, 1);

    auto* second = new CancelProbe;
    QPointer<CancelProbe> secondWatch(second);
    const auto secondJob = startJob(second, [&] { ++secondCancels; });
    emit dialog.canceled();
    EXPECT_EQ(firstCancels, 1);
    EXPECT_EQ(secondCancels, 1);
    // Once the worker has gone, its connection has gone with it.
    finish(second);
    ASSERT_TRUE(qovtest::waitFor([&] { return !secondWatch; }, 5000, qovtest::Deletes::Flush));
    emit dialog.canceled();
    EXPECT_EQ(secondCancels, 1);

    // A cancel that ends the worker at once is fine.
    auto* third = new CancelProbe;
    const auto thirdJob = startJob(third, [third] { emit third->finished(); });
    QPointer<QThread> thirdThread(third->thread());
    emit dialog.canceled();
    emit dialog.canceled();
    EXPECT_TRUE(thirdJob->cancelled());
    EXPECT_FALSE(thirdJob->running());
    ASSERT_TRUE(qovtest::waitFor([&] { return !thirdThread; }, 5000, qovtest::Deletes::Flush));
}

// ---------------------------------------------------------------------------

namespace {

class DownloadGridTest : public qovtest::NetUiTest {
protected:
    void SetUp() override {
        NetUiTest::SetUp();
        navgl::clearSelectedQuads();
        // The map toggles the cell under the point; here x names the cell.
        host.onGridClick = [](double x, double) {
            const std::string cell = "7_" + std::to_string(int(x)) + "_40";
            if (!navgl::deselectQuad(cell)) navgl::selectQuad(cell);
        };
        host.window.show();
    }
    void TearDown() override {
        navgl::clearSelectedQuads();
        NetUiTest::TearDown();
    }
    FakeHost host;
    ModalAnswerer answers;
};

} // namespace

TEST_F(DownloadGridTest, OpeningShowsTheGridAndMarksChartsOnTheDevice) {
    MapIndex::instance()->addMap("DEMO_7_67_40", "7_67_40");
    navgl::selectQuad("7_1_40"); // a selection of an earlier grid
    {
        DownloadGridController grid(&host);
        EXPECT_EQ(host.gridSource, std::vector<bool>({true}));
        EXPECT_EQ(host.restarts, 1);
        EXPECT_TRUE(navgl::isQuadDownloaded("7_67_40"));
        EXPECT_FALSE(navgl::isQuadSelected("7_1_40"));
        EXPECT_EQ(grid.hint()->text(), "Tap on the tile to select");
        EXPECT_EQ(grid.hint()->parentWidget(), &host.window);
        EXPECT_TRUE(grid.hint()->isVisible());
        EXPECT_EQ(grid.button()->text(), "Press To Download");
        EXPECT_FALSE(grid.button()->isVisible());
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(grid.button()->graphicsEffect());
        ASSERT_NE(effect, nullptr);
        EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);

        const OverlayBand band = grid.layoutBand(QRect(0, 0, 800, 600), 30);
        EXPECT_TRUE(band.moveControls);
        EXPECT_EQ(band.height, 44);
        EXPECT_EQ(grid.hint()->geometry(), QRect(0, 30, 800, 44));
        EXPECT_EQ(grid.button()->geometry(), QRect(0, 30, 800, 44));
    }
    // Closing switches the grid off and restarts the map.
    EXPECT_EQ(host.gridSource, std::vector<bool>({true, false}));
    EXPECT_EQ(host.restarts, 2);
    EXPECT_TRUE(host.window.findChildren<QLabel*>().isEmpty());
    EXPECT_TRUE(host.window.findChildren<QPushButton*>().isEmpty());
}

// The band's words on windows from the usual width down to a 640 x 480
// screen at scale 2: whole at every width, at 20 points where they fit, the
// hint wrapping before its font gives way below a readable size.
TEST_F(DownloadGridTest, TheBandsWordsShowWholeAtEveryWindowWidth) {
    DownloadGridController grid(&host);
    QFont twenty = grid.hint()->font();
    twenty.setPointSize(20);
    const int fullPx = QFontInfo(twenty).pixelSize();
    const struct {
        int width;
        bool failed;     // the hint says the grid could not be loaded
        bool fullHint;   // the hint keeps its 20 points
    } cases[] = {
        // The hint first: a grid that failed keeps saying so.
        {800, false, true},  {427, false, true}, {320, false, false}, {800, true, true},
        {640, true, true},   {427, true, false}, {320, true, false},  {240, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.failed ? " failed" : " hint"));
        if (c.failed) grid.gridSourceFailed(QStringLiteral("gone"));
        grid.layoutBand(QRect(0, 0, c.width, 600), 0);
        QLabel* hint = grid.hint();
        hint->ensurePolished();
        EXPECT_EQ(hint->text(), c.failed ? downloadGridFailedText() : downloadGridHintText());
        const QRect inside = hint->contentsRect();
        const QRect needed = hint->fontMetrics().boundingRect(inside, Qt::AlignCenter | Qt::TextWordWrap, hint->text());
        EXPECT_TRUE(inside.contains(needed)) << needed.width() << "x" << needed.height() << " in " << inside.width()
                                             << "x" << inside.height();
        EXPECT_GE(hint->font().pixelSize(), 10);
        if (c.fullHint) {
            EXPECT_EQ(hint->font().pixelSize(), fullPx);
        } else {
            EXPECT_LT(hint->font().pixelSize(), fullPx);
        }

        QPushButton* button = grid.button();
        button->ensurePolished();
        EXPECT_GE(button->width() - 8, button->fontMetrics().horizontalAdvance(button->text()));
        EXPECT_GE(button->height(), button->fontMetrics().height());
        if (c.width >= 427) {
            EXPECT_EQ(button->font().pixelSize(), fullPx);
        }
    }
}

TEST_F(DownloadGridTest, SelectingACellPulsesTheButtonAndDeselectingStopsIt) {
    DownloadGridController grid(&host);
    EXPECT_TRUE(grid.onTap(3, 9));
    ASSERT_EQ(host.gridClicks.size(), 1u);
    EXPECT_EQ(host.gridClicks[0], QPointF(3, 9));
    EXPECT_FALSE(grid.hint()->isVisible());
    EXPECT_TRUE(grid.button()->isVisible());
    QPropertyAnimation* pulse = grid.pulse();
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pulse->targetObject(), grid.button()->graphicsEffect());
    EXPECT_EQ(pulse->propertyName(), "opacity");
    EXPECT_DOUBLE_EQ(pulse->startValue().toDouble(), 0.2);
    EXPECT_DOUBLE_EQ(pulse->endValue().toDouble(), 0.8);
    EXPECT_EQ(pulse->duration(), 2000);
    EXPECT_EQ(pulse->loopCount(), -1);

    EXPECT_TRUE(grid.onTap(4, 9)); // a second cell: still pulsing
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(grid.onTap(3, 9));
    EXPECT_TRUE(grid.onTap(4, 9)); // the last one deselected
    EXPECT_TRUE(grid.hint()->isVisible());
    EXPECT_FALSE(grid.button()->isVisible());
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Stopped);

    // A tap where the map finds no cell is consumed too.
    host.onGridClick = nullptr;
    EXPECT_TRUE(grid.onTap(-5, -5));
}

TEST_F(DownloadGridTest, PressingTheButtonConvertsAndDownloads) {
    serveZipCharts();
    server.setReply("/stores/marine_dsn_to_map_id",
                    Reply::ok("<r><keydsn key=\"US_3\" dsn=\"7_3_40\"/><keydsn key=\"US_4\" dsn=\"7_4_40\"/></r>"));
    DownloadGridController grid(&host);
    grid.prepareDownload(); // nothing selected: nothing happens
    EXPECT_EQ(grid.progress(), nullptr);

    grid.onTap(3, 0);
    grid.onTap(4, 0);
    grid.button()->click();
    ASSERT_NE(grid.progress(), nullptr);
    EXPECT_EQ(grid.progress()->windowTitle(), "Preparing");
    EXPECT_EQ(grid.progress()->labelText(), "Please wait while we prepare for download...");
    EXPECT_NE(grid.pulse()->state(), QAbstractAnimation::Running);
    ASSERT_TRUE(qovtest::waitFor([&] { return host.successfulDownloads > 0; }, 20000));
    EXPECT_EQ(answers.titles(), QStringList({"Success"}));
    EXPECT_FALSE(grid.progress()->isVisible());
    EXPECT_TRUE(MapIndex::instance()->contains("US_3"));
    EXPECT_TRUE(MapIndex::instance()->contains("US_4"));
    ASSERT_NE(grid.downloadUtil(), nullptr);
    EXPECT_EQ(host.successfulDownloads, 1);
}

TEST_F(DownloadGridTest, ConverterErrorsAndEmptyAnswers) {
    DownloadGridController grid(&host);
    grid.onTap(3, 0);
    server.setReply("/stores/marine_dsn_to_map_id", Reply::withStatus(503, "<html>busy</html>"));
    grid.prepareDownload();
    ASSERT_TRUE(qovtest::waitFor([&] { return !answers.boxes.empty(); }));
    EXPECT_EQ(answers.boxes[0].title, "Error");
    EXPECT_TRUE(answers.boxes[0].error);
    EXPECT_TRUE(answers.boxes[0].text.endsWith(" 503")) << answers.boxes[0].text.toStdString();
    EXPECT_FALSE(grid.progress()->isVisible());
    EXPECT_TRUE(navgl::isQuadSelected("7_3_40")); // the selection stays

    // An answer without charts hides the dialog and shows nothing.
    server.setReply("/stores/marine_dsn_to_map_id", Reply::ok("<r/>"));
    grid.prepareDownload();
    ASSERT_TRUE(qovtest::waitFor([&] { return server.requestCount("/stores/marine_dsn_to_map_id") == 2; }));
    EXPECT_TRUE(qovtest::waitFor([&] { return server.openCount() == 0 && !grid.progress()->isVisible(); }));
    qovtest::runFor(300); // nothing may be shown within the period
    EXPECT_EQ(answers.boxes.size(), 1u);
    EXPECT_FALSE(grid.progress()->isVisible());
    EXPECT_EQ(grid.downloadUtil(), nullptr);
    EXPECT_EQ(host.successfulDownloads, 0);
}

TEST_F(DownloadGridTest, CancellingTheConversionShowsNothing) {
    server.setReply("/stores/marine_dsn_to_map_id",
                    Reply::ok("<r><keydsn key=\"US_3\" dsn=\"7_3_40\"/></r>").delay(300));
    DownloadGridController grid(&host);
    grid.onTap(3, 0);
    grid.prepareDownload();
    ASSERT_TRUE(qovtest::waitFor([&] { return grid.progress()->isVisible(); }));
    emit grid.progress()->canceled(); // the user's Cancel
    // The slow answer comes (or its request is dropped): nothing comes of it.
    EXPECT_TRUE(qovtest::waitFor([&] { return server.openCount() == 0; }));
    qovtest::runFor(800); // nothing may come of the cancelled conversion within the period
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(grid.downloadUtil(), nullptr);
    // The converter is gone; a later cancel reaches nothing.
    emit grid.progress()->canceled();
}

#include "download_grid_test.moc"
