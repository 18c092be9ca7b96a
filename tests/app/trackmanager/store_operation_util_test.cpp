// The store operation runner: result boxes by code, the kept result taken
// once, real jobs end to end, cancelled jobs, rename prompts and the
// autopilot and GPS checks, and the file chooser of an import.

#include "app/trackscreens/basic_stats_dialog.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "app/trackmanager/track_store_operation.hpp"
#include "tests/app/tracks/tracks_ui_fixture.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>
#include <QFileInfo>
#include <QDir>
#include <QStandardPaths>
#include <QLineEdit>
#include <QRegularExpression>

using namespace qov;
using namespace trackui;

namespace {

class StoreOperationUtilTest : public TracksUiTest {
protected:
    void SetUp() override {
        TracksUiTest::SetUp();
        runner = new TrackStoreOperationUtil(&window);
        QObject::connect(runner, &TrackStoreOperationUtil::onOperationFinish,
                         [this](int oper, bool succ) { finishes.emplace_back(oper, succ); });
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<BasicStatsDialog*>(w)) w->close();
        TracksUiTest::TearDown();
    }
    TrackStoreOperationUtil* runner = nullptr;
    std::vector<std::pair<int, bool>> finishes;
};

} // namespace

TEST_F(StoreOperationUtilTest, ErrorResultsAreTitledByCodeThenReported) {
    struct Case {
        int code;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {0, "Load Error", "boom"},
        {2, "Error Loading GPX/KML", "boom"},
        {3, "Error Loading as EditableRoute", "Error Loading as EditableRoute:boom"},
        {16, "Error sending way points using NMEA.", "Error sending way points using NMEA.:boom"},
        {20, "", ""},
    };
    for (const Case& c : cases) {
        ModalAnswerer answer;
        finishes.clear();
        runner->trackStoreOperationResults(c.code, true, "boom", nullptr);
        ASSERT_EQ(answer.boxes.size(), 1u) << c.code;
        EXPECT_EQ(answer.boxes[0].title, QString(c.title)) << c.code;
        EXPECT_EQ(answer.boxes[0].text, QString(c.text)) << c.code;
        ASSERT_EQ(finishes.size(), 1u);
        EXPECT_EQ(finishes[0], std::make_pair(c.code, false));
    }
}

TEST_F(StoreOperationUtilTest, TheKeptResultIsTakenOnceAndAnAnalysisOpensTheStatistics) {
    ModalAnswerer answer;
    runner->trackStoreOperationResults(13, false, QString(), std::make_shared<TrackStoreOperationResult>());
    EXPECT_EQ(finishes.back(), std::make_pair(13, true));
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<BasicStatsDialog*>(w), nullptr);

    auto result = std::make_shared<TrackStoreOperationResult>();
    result->trackAnalysis = std::make_shared<TrackAnalysisEntry>();
    result->trackAnalysis->distance = 1852.0;
    result->poiCollection = std::make_shared<PoiCollection>();
    runner->trackStoreOperationResults(13, false, QString(), result);
    int stats = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<BasicStatsDialog*>(w) && w->isVisible()) ++stats;
    EXPECT_EQ(stats, 1);
    EXPECT_EQ(runner->takeTrackAnalysis(), nullptr); // the dialog took it
    EXPECT_NE(runner->takePoiCollection(), nullptr);
    EXPECT_EQ(runner->takePoiCollection(), nullptr);
    EXPECT_TRUE(answer.boxes.empty());
}

TEST_F(StoreOperationUtilTest, AJobRunsOnItsThreadAndReportsBackWithItsBox) {
    auto a = track("a", 3);
    auto b = track("b", 3);
    ModalAnswerer answer;
    runner->deleteEntries({a});
    ASSERT_TRUE(runner->progressDialog()->isVisible());
    EXPECT_EQ(runner->progressDialog()->windowTitle(), "Deleting selected items");
    ASSERT_TRUE(waitUntil([&] { return !finishes.empty(); }));
    EXPECT_EQ(finishes[0], std::make_pair(10, true));
    EXPECT_EQ(trackNames(), QStringList({"b"}));
    EXPECT_FALSE(runner->progressDialog()->isVisible());

    runner->reverseEntries({b});
    ASSERT_TRUE(waitUntil([&] { return finishes.size() == 2; }));
    EXPECT_EQ(finishes[1], std::make_pair(14, true));
    EXPECT_EQ(modes.segmentCopies, 1); // the recording is copied before a reverse
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].title, "Reverse Successful");
    ASSERT_EQ(store->routes().size(), 1u);
    EXPECT_EQ(store->routes()[0]->name(), "Reversed - b");
}

TEST_F(StoreOperationUtilTest, ACancelledJobShowsNoBoxAndALaterCancelReachesOnlyTheRunningJob) {
    auto a = track("a", 3);
    auto b = track("b", 3);
    auto c = track("c", 3);
    ModalAnswerer answer;
    qovtest::WorkerWatch<TrackStoreOperation> workers;
    // A finished job whose worker has been deleted.
    runner->deleteEntries({a});
    ASSERT_TRUE(waitUntil([&] { return finishes.size() == 1; }));
    ASSERT_TRUE(workers.waitUntilDestroyed(1));
    // The next one is cancelled at once: nothing is shown or emitted, also
    // once its worker is gone.
    runner->deleteEntries({b});
    emit runner->progressDialog()->canceled();
    EXPECT_TRUE(workers.waitUntilDestroyed(2));
    runFor(300); // nothing may come of the cancelled job within the period
    EXPECT_EQ(finishes.size(), 1u);
    EXPECT_TRUE(answer.boxes.empty());
    // Cancelling again with no job running touches no deleted worker; a new
    // job is not affected by the earlier cancels.
    emit runner->progressDialog()->canceled();
    runner->analyzeEntries({c}, false);
    ASSERT_TRUE(waitUntil([&] { return finishes.size() == 2; }));
    EXPECT_EQ(finishes[1], std::make_pair(13, true));
}

TEST_F(StoreOperationUtilTest, RenamePromptsRunOnlyForANonEmptyName) {
    auto a = track("old", 3);
    struct Case {
        bool accepted;
        const char* typed;
        const char* shownAfter; // the index name afterwards
        const char* box;        // a box after the prompt, if any
    };
    const Case cases[] = {
        {false, "", "old", nullptr},
        {true, "", "old", "Empty Name"},
        {true, "  ", "  ", nullptr}, // blanks are a name
        {true, "new", "new", nullptr},
    };
    for (const Case& c : cases) {
        ModalAnswerer answer;
        answer.textAnswers.push_back({c.accepted, c.typed});
        const size_t before = finishes.size();
        runner->renameEntry(store->tracks()[0]);
        ASSERT_FALSE(answer.boxes.empty());
        EXPECT_EQ(answer.boxes[0].title, "Rename");
        EXPECT_EQ(answer.boxes[0].text, "Please enter a new name.");
        if (c.accepted && QString(c.typed).size() > 0) {
            ASSERT_TRUE(waitUntil([&] { return finishes.size() == before + 1; })) << c.typed;
        }
        runPending();
        EXPECT_EQ(trackNames(), QStringList({c.shownAfter})) << c.typed;
        if (c.box) {
            ASSERT_EQ(answer.boxes.size(), 2u);
            EXPECT_EQ(answer.boxes[1].title, c.box);
        }
    }
}

TEST_F(StoreOperationUtilTest, SendingWithoutAnAutopilotAndGotoWithoutGpsStartNothing) {
    ModalAnswerer answer;
    runner->sendWayPointsViaNmea({store->defaultWayPointCollection()});
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].title, "NMEA Outut setup required");
    EXPECT_EQ(answer.boxes[0].text, "Please enable NMEA Output/Auto Pilot under NMEA Instrument settings and retry.");
    EXPECT_EQ(modes.autoPilotSettingsOpened, 1);

    answer.boxes.clear();
    modes.gpsMissing = true;
    runner->gotoWayPoint(std::make_shared<PoiGeneric>(46.0, -2.0, "wp", "default"));
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].title, "Goto WayPoint");
    EXPECT_TRUE(answer.boxes[0].text.startsWith("Goto WayPoint-This creates a straight route"));
    EXPECT_EQ(modes.gpsPrompts, 1); // after the explanation, and nothing else
    EXPECT_FALSE(runner->progressDialog()->isVisible());

    modes.gpsMissing = false;
    modes.routeAssistance = true;
    answer.boxes.clear();
    runner->gotoWayPoint(std::make_shared<PoiGeneric>(46.0, -2.0, "wp", "default"));
    ASSERT_EQ(answer.boxes.size(), 2u);
    EXPECT_EQ(answer.boxes[1].title, "Route Assistance on.");
    EXPECT_TRUE(finishes.empty());
}

TEST_F(StoreOperationUtilTest, GotoReportsTheGpsErrorAndReturnsToIdle) {
    // The services let the flow through, but no GPS connection is set up:
    // the location getter answers with an error at once.
    ModalAnswerer answer;
    runner->gotoWayPoint(std::make_shared<PoiGeneric>(46.0, -2.0, "wp", "default"));
    ASSERT_TRUE(waitUntil([&] { return answer.boxes.size() == 2; }, 5000));
    EXPECT_EQ(answer.boxes[0].title, "Goto WayPoint");
    EXPECT_EQ(answer.boxes[1].title, "Gps Error");
    EXPECT_FALSE(answer.boxes[1].text.isEmpty());
    runPending();
    EXPECT_FALSE(runner->progressDialog()->isVisible());
    EXPECT_TRUE(finishes.empty()); // no job 15 was started
    emit runner->progressDialog()->canceled(); // nothing left to stop
}

// The chooser of "Load GPX/KML" offers every kind of file the import reads,
// and nothing else: a name its filters hide could not be picked.
TEST_F(StoreOperationUtilTest, TheImportChooserShowsEveryFileKindTheImportReads) {
    QStringList filters;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filters = chooser->nameFilters();
            chooser->reject();
        }
    });
    answer.start(5);
    runner->chooseAndImportFile();
    ASSERT_FALSE(filters.isEmpty());
    // The patterns between the parentheses of each filter.
    QStringList patterns;
    for (const QString& filter : filters) {
        const int open = filter.indexOf(QLatin1Char('(')), close = filter.lastIndexOf(QLatin1Char(')'));
        ASSERT_TRUE(open >= 0 && close > open) << filter.toStdString();
        patterns << filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    const auto shown = [&](const QString& name) {
        for (const QString& pattern : patterns)
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
                return true;
        return false;
    };
    const struct {
        const char* name;
        bool shown;
    } cases[] = {{"passage.gpx", true}, {"passage.gpx.gz", true}, {"passage.gpxgz", true}, {"passage.gxz", true},
                 {"passage.kml", true}, {"passage.kmz", true},    {"passage.txt", false}, {"passage.gz", false}};
    for (const auto& c : cases)
        EXPECT_EQ(shown(QString::fromLatin1(c.name)), c.shown)
            << c.name << " in " << filters.join(QStringLiteral(";;")).toStdString();
}

// The chooser opens in the download folder when there is one, else in the
// home folder, with nothing typed in its name field.
TEST_F(StoreOperationUtilTest, TheImportChooserOpensInTheDownloadFolderOrTheHomeFolder) {
    const QString downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation).value(0);
    ASSERT_FALSE(downloads.isEmpty());
    const bool existed = QFileInfo(downloads).isDir();
    for (const bool present : {false, true}) {
        if (present) {
            ASSERT_TRUE(QDir().mkpath(downloads));
        } else if (QFileInfo(downloads).isDir() && !QDir().rmdir(downloads)) {
            continue; // in use by files of its own: nothing to learn here
        }
        QString opened, typed = QStringLiteral("(not seen)");
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                opened = QDir(chooser->directory()).absolutePath();
                if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) typed = name->text();
                chooser->reject();
            }
        });
        answer.start(5);
        runner->chooseAndImportFile();
        EXPECT_EQ(opened.toStdString(), QDir(present ? downloads : QDir::homePath()).absolutePath().toStdString());
        EXPECT_EQ(typed.toStdString(), "") << present;
    }
    if (!existed) QDir().rmdir(downloads);
}
