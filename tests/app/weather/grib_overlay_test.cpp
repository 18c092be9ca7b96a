/*
 * Drives the forecast overlay controllers, their dialogs and the lake temperature overlay against
 * a fake map host. A fixture test builds a controller on that host, usually hands it a generated
 * list of steps or a fetch result, and calls its slots and widgets directly. The outcome is then
 * read from the widgets, from the recorded style or from the host's counters. No test waits for a
 * timer: playback moves on by explicit calls to advance(). Time zone and distance unit are
 * process-wide, so the fixture sets them before each of its tests, and the tests outside the
 * fixture set what they need themselves.
 */
#include "app/core/app_options.hpp"
#include "app/weather/grib_overlay_controller.hpp"
#include "app/weather/lake_temps_overlay.hpp"
#include "app/weather/prediction_dialogs.hpp"
#include "tests/app/stations/tz_scope.hpp"
#include "tests/app/weather/recording_style.hpp"

#include <QCheckBox>
#include <QDateTime>
#include <QHeaderView>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace qov;
using namespace qov::weather;
using qov::weather::fakes::RecordingStyle;

namespace {

// Answers the controllers with canned values and records what they ask for. It must outlive every
// controller and dialog built on it, since they get its address; the fixture ensures this by
// holding it as a member while the tests create controllers as locals.
class FakeHost : public WeatherOverlayHost {
public:
    FakeHost() { window.resize(1000, 800); }
    QWidget* hostWidget() override { return &window; }
    WeatherStyleTarget& weatherStyle() override { return style; }
    QString assetFolder() const override { return QStringLiteral("/nonexistent"); }
    void setMapZoom(double z) override { zoom = z; }
    // The rectangle is only recorded, not used to filter: whatever the test put in features comes
    // back for any tap. A null ids leaves lastIds as the previous query set it.
    void featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* ids,
                            std::vector<FeatureProperties>& out) override {
        ++queries;
        lastRect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        if (ids) lastIds = *ids;
        out = features;
    }
    // Pixel and coordinate are mapped by swapping the two numbers, so that the two conversions
    // undo each other: pixel (300, 200) becomes coordinate (200, 300) and comes back as (300,
    // 200). A bubble anchored to a coordinate therefore stays where the tap was.
    QNav::Coordinate coordinateForPixel(const QPointF& p) override { return {p.y(), p.x()}; }
    QPointF pixelForCoordinate(const QNav::Coordinate& c) override { return {c.second, c.first}; }
    void togglePrediction(ForecastType type) override { toggled.push_back(forecastTypeCode(type)); }
    // Null until a test sets current; tests in which other code may ask the host for the running
    // overlay point it at their controller.
    GribOverlayViewController* currentGribOverlay() override { return current; }
    void toggleLakeTempsOverlay() override { ++lakeToggles; }

    QWidget window;
    RecordingStyle style;
    double zoom = 0;
    int queries = 0;
    QRectF lastRect;
    std::vector<std::string> lastIds;
    std::vector<FeatureProperties> features;
    std::vector<int> toggled;
    GribOverlayViewController* current = nullptr;
    int lakeToggles = 0;
};

// Builds n steps three hours apart, the first at 2025-12-19 00:00 UTC. Step i names its two
// columns "r<i>" and "t<i>", which the tests use as feature property names. With n = 0 the result
// is a valid pointer to an empty list, not a null pointer.
TimeRcolTcolVecSharedPtr makeList(int n, int64_t start = 1766102400) {
    auto v = std::make_shared<TimeRcolTcolVec>();
    for (int i = 0; i < n; ++i)
        v->emplace_back(start + i * 10800, QStringLiteral("r%1").arg(i), QStringLiteral("t%1").arg(i));
    return std::make_shared<const std::pair<std::shared_ptr<const TimeRcolTcolVec>, QString>>(v, QStringLiteral("s"));
}

struct GribFixture : ::testing::Test {
    void SetUp() override {
        qputenv("TZ", "UTC");
        // The C library takes up a changed TZ reliably only after tzset(), and the expected texts
        // such as "Dec 19, 09:00 am" hold only in UTC.
        tzset();
        // Unit 2 is knots. The options are one shared instance, so a unit left by an earlier test
        // would change the expected speeds.
        AppOptions::instance().setDistanceUnit(2);
        AppOptions::instance().setWeatherShadingDisabled(false);
    }
    FakeHost host;
};

} // namespace

// Follows one playback of eleven steps from start to end. The slider runs from 0 to 1000 over the
// ten gaps between them, so step i sits at 100 * i: step 3 at 300, step 7 at 700 and step 10 at
// 1000.
TEST_F(GribFixture, PlaybackTimingAndSlider) {
    GribOverlayViewController c(&host, ForecastType::Wind);
    host.current = &c;
    EXPECT_TRUE(c.isPaused());
    c.predictionTimeColumnArray(makeList(11));
    EXPECT_EQ(host.zoom, 7);
    EXPECT_EQ(c.currentIndex(), 0);
    EXPECT_FALSE(c.isPaused());
    ASSERT_TRUE(c.stepTimer()->isActive());
    // The first step stays for 6000 ms, later ones for 3000 ms. The timer is single-shot, so each
    // step has to start it again with its own interval.
    EXPECT_EQ(c.stepTimer()->interval(), 6000);
    EXPECT_TRUE(c.stepTimer()->isSingleShot());
    ASSERT_NE(c.mapOverlay(), nullptr);
    EXPECT_EQ(c.mapOverlay()->layerIds().size(), 16u);
    // The pattern names the column of the step on show, here step 0.
    EXPECT_EQ(host.style.paint["__ihmap__please_test_mewind"]["line-pattern"].toString(), "{r0}");

    c.advance(); // the timer's timeout
    EXPECT_EQ(c.currentIndex(), 1);
    EXPECT_EQ(c.stepTimer()->interval(), 3000);
    c.advance();
    c.advance();
    EXPECT_EQ(c.currentIndex(), 3);
    EXPECT_EQ(c.timeSlider()->value(), 300);
    EXPECT_FALSE(c.timeLabel()->isHidden());
    // Step 3 lies 3 * 10800 = 32400 seconds after midnight, which is nine o'clock.
    EXPECT_EQ(c.timeLabel()->text(), "Dec 19, 09:00 am");

    // Seeking while playing shows the step and keeps playing.
    c.timeSlider()->setValue(700);
    EXPECT_EQ(c.currentIndex(), 7);
    EXPECT_FALSE(c.isPaused());
    EXPECT_TRUE(c.stepTimer()->isActive());

    // The last step ends the play-back and stays; play rewinds to the first.
    c.showPredictionAt(9);
    // Moves from step 9 to step 10, the last of eleven. Arriving there already pauses and stops
    // the timer; no further timeout is needed to end the playback.
    c.advance();
    EXPECT_EQ(c.currentIndex(), 10);
    EXPECT_TRUE(c.isPaused());
    EXPECT_FALSE(c.stepTimer()->isActive());
    EXPECT_EQ(c.timeSlider()->value(), 1000);
    c.togglePlayPause();
    EXPECT_EQ(c.currentIndex(), 0);
    EXPECT_FALSE(c.isPaused());
    c.togglePlayPause();
    EXPECT_TRUE(c.isPaused());
    EXPECT_FALSE(c.stepTimer()->isActive());

    // Out of range steps are ignored.
    c.showPredictionAt(11);
    c.showPredictionAt(-1);
    EXPECT_EQ(c.currentIndex(), 0);
    // After all these changes of step the style still holds a single source, so showing another
    // step must not leave an extra one behind.
    EXPECT_EQ(host.style.sources.size(), 1u);
}

// Covers lists too short to play. One step is shown but stays paused, with the slider at 0 and no
// time label; an empty list shows nothing and cannot be started. Each block ends its controller's
// life, so that the style can be checked after the destructor has run.
TEST_F(GribFixture, SingleAndEmptyLists) {
    {
        GribOverlayViewController c(&host, ForecastType::Pressure);
        c.predictionTimeColumnArray(makeList(1));
        EXPECT_EQ(c.currentIndex(), 0);
        EXPECT_TRUE(c.isPaused());
        EXPECT_FALSE(c.stepTimer()->isActive());
        EXPECT_EQ(c.timeSlider()->value(), 0);
        EXPECT_TRUE(c.timeLabel()->isHidden());
        // Pressure needs three layers where wind needs sixteen.
        EXPECT_EQ(c.mapOverlay()->layerIds().size(), 3u);
    }
    EXPECT_TRUE(host.style.layers.empty()) << "the controller takes its layers along";
    {
        GribOverlayViewController c(&host, ForecastType::Wind);
        c.togglePlayPause(); // no list yet: nothing happens
        EXPECT_TRUE(c.isPaused());
        EXPECT_EQ(c.mapOverlay(), nullptr);
        c.predictionTimeColumnArray(makeList(0));
        EXPECT_TRUE(c.isPaused());
        EXPECT_TRUE(host.style.layers.empty());
        c.togglePlayPause();
        EXPECT_TRUE(c.isPaused());
        // Taking the style away and bringing it back must cope with a controller that has no step
        // to show again.
        c.onStyleChanged(false);
        c.onStyleChanged(true);
        EXPECT_TRUE(host.style.layers.empty());
    }
}

// onStyleChanged(false) has to remove layers and sources, and onStyleChanged(true) puts them back.
// Which step returns depends on the play state: while playing, index 1 comes back as 2; once
// paused, index 2 stays 2.
TEST_F(GribFixture, StyleChangeKeepsOrResumesTheStep) {
    GribOverlayViewController c(&host, ForecastType::Wind);
    c.predictionTimeColumnArray(makeList(5));
    c.advance(); // index 1, playing
    c.onStyleChanged(false);
    EXPECT_TRUE(host.style.layers.empty());
    EXPECT_TRUE(host.style.sources.empty());
    c.onStyleChanged(true);
    EXPECT_EQ(c.currentIndex(), 2) << "playing resumes with the next step";
    c.pause();
    c.onStyleChanged(false);
    c.onStyleChanged(true);
    EXPECT_EQ(c.currentIndex(), 2) << "paused shows the same step";
    EXPECT_TRUE(c.isPaused());
    EXPECT_EQ(host.style.layers.size(), 16u);
}

// Follows a tap from the feature query through the bubble to the predictions dialog. The property
// values are hundredths: "1029" is 10.29 m/s, or 10.29 * 3600 / 1852 = 20.00 knots, and "4500" is
// 45 degrees.
TEST_F(GribFixture, TapShowsValuesAndBubbleOpensPredictions) {
    GribOverlayViewController c(&host, ForecastType::Wind);
    EXPECT_FALSE(c.onTap(10, 10)) << "no overlay yet";
    EXPECT_EQ(host.queries, 0);
    c.predictionTimeColumnArray(makeList(3));
    host.features = {FeatureProperties{{{"r0", "1029"}, {"t0", "4500"}, {"name", "abc"}, {"neg", "-5"}}}};
    ASSERT_TRUE(c.onTap(300, 200));
    // The query covers 8 pixels to each side of the tap: 300 - 8 = 292 to 308 across, and 200 - 8
    // = 192 to 208 down.
    EXPECT_EQ(host.lastRect, QRectF(QPointF(292, 192), QPointF(308, 208)));
    EXPECT_EQ(host.lastIds.size(), 16u);
    // Only whole numbers without a sign count, so "abc" and "-5" drop out and r0 and t0 remain.
    EXPECT_EQ(c.tappedValues().size(), 2u) << "unparsable properties are skipped";
    EXPECT_TRUE(c.isPaused());
    ASSERT_TRUE(c.bubble()->isVisible());
    EXPECT_EQ(c.bubble()->text(), QString("20.00 knots, 45") + QChar(0x00B0));

    // A tap on the bubble opens the predictions without a query.
    const QPoint inside = c.bubble()->label()->geometry().center();
    // Remembers the count so that the next check shows this tap was handled before any query was
    // made.
    const int queries = host.queries;
    ASSERT_TRUE(c.onTap(inside.x(), inside.y()));
    EXPECT_EQ(host.queries, queries);
    // The cast gives null for a dialog of another class, so the assertion below checks the type as
    // well as the presence.
    auto* dialog = qobject_cast<WindPredsAtLocationDialog*>(c.lastPredictionsDialog.data());
    ASSERT_NE(dialog, nullptr);
    QTableWidget* t = dialog->table();
    ASSERT_EQ(t->columnCount(), 5);
    QStringList headers;
    for (int i = 0; i < 5; ++i) headers << t->horizontalHeaderItem(i)->text();
    EXPECT_EQ(headers, QStringList({"Date", "Time", "Speed", "Direction", "Image"}));
    // The table has a row for each step in the list, not for each tapped value. Only r0 and t0
    // were found, so the rows of the later steps read "N/A".
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->item(0, 0)->text(), "12/19");
    EXPECT_EQ(t->item(0, 1)->text(), "00:00");
    EXPECT_EQ(t->item(0, 2)->text(), "20.00");
    EXPECT_EQ(t->item(0, 3)->text(), QString("45.00") + QChar(0x00B0));
    EXPECT_EQ(t->item(1, 2)->text(), "N/A");
    EXPECT_EQ(t->item(1, 3)->text(), "N/A");
    EXPECT_TRUE(t->item(1, 4)->icon().isNull());
    EXPECT_FALSE(t->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(dialog->windowTitle(), "Wind Predictions");
    EXPECT_EQ(dialog->unitsLine(), "Speed in knots, Device Time Zone, Degrees True");
    EXPECT_NE(dialog->legendButton(), nullptr);
    dialog->close();

    // Nothing under the tap: the bubble goes and the tap passes on.
    host.features.clear();
    // Hidden first, because a tap on a visible bubble would open the dialog instead of reaching
    // the now empty query result.
    c.bubble()->hideIfVisible();
    EXPECT_FALSE(c.onTap(50, 50));
    EXPECT_FALSE(c.bubble()->isVisible());
}

// Escape over the map: the shown forecast bubble goes, once; a tap shows
// one again.
TEST_F(GribFixture, EscapeHidesTheForecastBubble) {
    GribOverlayViewController c(&host, ForecastType::Wind);
    EXPECT_FALSE(c.dismissCallout()) << "nothing shown";
    c.predictionTimeColumnArray(makeList(3));
    host.features = {FeatureProperties{{{"r0", "1029"}, {"t0", "4500"}}}};
    ASSERT_TRUE(c.onTap(300, 200));
    ASSERT_TRUE(c.bubble()->isVisible());
    // The return value tells whether there was something to hide: true for the visible bubble,
    // false when called again.
    EXPECT_TRUE(c.dismissCallout());
    EXPECT_FALSE(c.bubble()->isVisible());
    EXPECT_FALSE(c.dismissCallout());
    ASSERT_TRUE(c.onTap(300, 200));
    EXPECT_TRUE(c.bubble()->isVisible());
}

// A forecast type with a single value per step has one value column and no legend button. Only
// step 0 has a value here, so row 1 shows "N/A".
TEST_F(GribFixture, ValueTypesHaveThreeColumnsAndNoLegend) {
    std::map<QString, uint32_t> values{{"r0", 29426}};
    auto* d = new WindPredsAtLocationDialog(values, makeList(2), &host, 4);
    ASSERT_EQ(d->table()->columnCount(), 3);
    EXPECT_EQ(d->table()->horizontalHeaderItem(2)->text(), "Temp");
    EXPECT_EQ(d->legendButton(), nullptr);
    EXPECT_EQ(d->table()->item(1, 2)->text(), "N/A");
    // 29426 hundredths are 294.26. The expected text comes from the same formatter because the
    // fixture does not fix a temperature unit.
    EXPECT_EQ(d->table()->item(0, 2)->text(), AppOptions::instance().formatWeatherValue(294.26, 4));
    delete d;
}

TEST_F(GribFixture, TimesDialogListsAndJumps) {
    GribOverlayViewController c(&host, ForecastType::Wind);
    // Code that reaches the overlay through the host's currentGribOverlay() gets this controller,
    // whose index is checked after a time is chosen.
    host.current = &c;
    c.predictionTimeColumnArray(makeList(4));
    c.showAvailableTimes();
    EXPECT_TRUE(c.isPaused());
    auto* d = qobject_cast<AvailablePredictionTimesDialog*>(c.lastTimesDialog.data());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Wind Prediction Times");
    ASSERT_EQ(d->table()->rowCount(), 4);
    EXPECT_EQ(d->table()->item(0, 0)->text(), "Dec 19, 12:00 am");
    // Row 2 is 2 * 3 = 6 hours after midnight. This dialog writes a 12-hour clock, so midnight
    // reads "12:00 am", where the predictions table writes "00:00".
    EXPECT_EQ(d->table()->item(2, 0)->text(), "Dec 19, 06:00 am");
    EXPECT_EQ(d->table()->horizontalHeaderItem(0)->text(), "DateTime");
    EXPECT_NE(d->legendButton(), nullptr);
    EXPECT_EQ(d->minimumWidth(), 600);
    // Calls the slot directly with the table's own item in place of a click. The controller must
    // jump to that row's step and the dialog must close.
    d->selectedSpecificTime(d->table()->item(2, 0));
    EXPECT_EQ(c.currentIndex(), 2);
    EXPECT_TRUE(c.isPaused()) << "choosing a time does not resume";
    EXPECT_FALSE(d->isVisible());

    auto* wave = new AvailablePredictionTimesDialog(makeList(1), &host, 1);
    EXPECT_EQ(wave->legendButton(), nullptr);
    EXPECT_EQ(wave->windowTitle(), "Wave Prediction Times");
    delete wave;
}

// A failed fetch and the close button both end in the host's togglePrediction, each once, which
// leaves precipitation's code 2 twice in the list.
TEST_F(GribFixture, FetchErrorAndCloseToggleTheOverlay) {
    GribOverlayViewController c(&host, ForecastType::Precipitation);
    c.tilesetErrorStatus(1);
    c.closeButton()->click();
    EXPECT_EQ(host.toggled, std::vector<int>({2, 2}));
}

// The buttons are 40 by 40 at the two ends of the band and the slider takes the rest: 1000 - 2 *
// 40 = 920 wide, from x = 40. The returned pair carries the height used, 40.
TEST_F(GribFixture, LayoutBand) {
    GribOverlayViewController c(&host, ForecastType::Wind);
    EXPECT_EQ(c.layoutBand(QRect(0, 0, 1000, 700), 50), std::make_pair(true, 40));
    EXPECT_EQ(c.playPauseButton()->geometry(), QRect(0, 50, 40, 40));
    EXPECT_EQ(c.closeButton()->geometry(), QRect(960, 50, 40, 40));
    EXPECT_EQ(c.timeSlider()->geometry(), QRect(40, 50, 920, 40));
}

// Limits are kept in knots and converted for display. Row 4 runs from 17 up to but not including
// 23, with the average 20; the last row has no upper limit. Row 5 in kph is 23 * 1.852 = 42.60 to
// 27 * 1.852 = 50.00, with the average 25 * 1.852 = 46.30.
TEST(WindLegend, RowsFromTheKnotsTable) {
    AppOptions::instance().setDistanceUnit(2);
    EXPECT_EQ(windLegendRowText(0), "Avg 1.50 knots [0.00-3.00)");
    EXPECT_EQ(windLegendRowText(4), "Avg 20.00 knots [17.00-23.00)");
    EXPECT_EQ(windLegendRowText(14), ">= 67.00 knots");
    AppOptions::instance().setDistanceUnit(0);
    EXPECT_EQ(windLegendRowText(5), "Avg 46.30 kph [42.60-50.00)");
    AppOptions::instance().setDistanceUnit(1);
    EXPECT_EQ(windLegendRowText(1), "Avg 5.75 mph [3.45-8.06)");
    // Back to knots before the dialog is built, since its rows are checked in that unit.
    AppOptions::instance().setDistanceUnit(2);
    WindLegendDialog d(nullptr, nullptr);
    ASSERT_EQ(d.table()->rowCount(), 15);
    EXPECT_EQ(d.table()->item(14, 1)->text(), ">= 67.00 knots");
    EXPECT_EQ(d.table()->horizontalHeaderItem(1)->text(), "Speed Range");
}

TEST_F(GribFixture, LakeOverlaySourcesLayersAndText) {
    LakeTempsOverlayViewController c(&host);
    // Replaces the lookup of the fetched files: kind 0 gives the raster description, any other
    // kind the vector one. The overlay must turn these paths into file URLs.
    c.localCopy = [](int kind) { return kind == 0 ? QStringLiteral("/tmp/r.json") : QStringLiteral("/tmp/v.json"); };
    EXPECT_FALSE(c.textCheckBox()->isChecked());
    c.lakeTempTileSetFetched(true);
    ASSERT_NE(c.overlay(), nullptr);
    EXPECT_EQ(host.style.sources.size(), 2u);
    // The order matters: the raster is added first so that the temperature texts are drawn above
    // it.
    EXPECT_EQ(host.style.order, std::vector<QString>({"qov_lake_temp_raster_layer", "qov_lake_temp_vector_layer"}));
    EXPECT_EQ(host.style.sources.at("qov_lake_temp_raster").value("url").toString(), "file:///tmp/r.json");
    EXPECT_EQ(host.style.sources.at("qov_lake_temp_raster").value("tileSize").toInt(), 256);
    EXPECT_EQ(host.style.sources.at("qov_lake_temp_vector").value("url").toString(), "file:///tmp/v.json");
    EXPECT_EQ(host.style.layers.at("qov_lake_temp_vector_layer").value("source-layer").toString(), "temp_e");
    auto& layout = host.style.layout["qov_lake_temp_vector_layer"];
    EXPECT_EQ(layout["visibility"].toString(), "none");
    EXPECT_EQ(layout["text-format"].toString(), "{tempe}t");
    EXPECT_EQ(host.style.paint["qov_lake_temp_vector_layer"]["text-color"].toString(), "#FFFFFF");
    EXPECT_EQ(host.style.paint["qov_lake_temp_vector_layer"]["text-halo-color"].toString(), "#000000");

    c.textCheckBox()->setChecked(true);
    EXPECT_EQ(layout["visibility"].toString(), "visible");

    // A style reload keeps the overlay and its text choice.
    c.onStyleChanged(false);
    EXPECT_TRUE(host.style.layers.empty());
    EXPECT_TRUE(host.style.sources.empty());
    // Empties the recorded layout so that "visible" can only come from the reload. This also ends
    // the entry that the layout reference names, so the check below looks it up afresh.
    host.style.layout.clear();
    c.onStyleChanged(true);
    EXPECT_EQ(host.style.layers.size(), 2u);
    EXPECT_EQ(host.style.layout["qov_lake_temp_vector_layer"]["visibility"].toString(), "visible");

    c.lakeTempTileSetFetched(true); // a second answer adds nothing
    // Two sources from the first fetch and two from the reload make four; the repeated answer must
    // not add to them.
    EXPECT_EQ(host.style.sourceAdds, 4);
}

TEST_F(GribFixture, LakeOverlayFailureCloseAndLayout) {
    {
        LakeTempsOverlayViewController c(&host);
        c.lakeTempTileSetFetched(false);
        EXPECT_EQ(c.overlay(), nullptr);
        EXPECT_EQ(host.lakeToggles, 1);
        c.closeButton()->click();
        EXPECT_EQ(host.lakeToggles, 2);
        c.setCheckBoxWidth(200);
        // QRect built from two corner points includes both, so this area is 1000 wide. Check box,
        // a gap of 4 and button take 200 + 4 + 40 = 244, centred at (1000 - 244) / 2 = 378, which
        // puts the button at 378 + 200 + 4 = 582.
        EXPECT_EQ(c.layoutBand(QRect(QPoint(0, 0), QPoint(999, 700)), 10), std::make_pair(true, 40));
        EXPECT_EQ(c.textCheckBox()->geometry(), QRect(378, 10, 200, 40));
        EXPECT_EQ(c.closeButton()->geometry(), QRect(582, 10, 40, 40));
    }
    {
        LakeTempsOverlayViewController c(&host);
        c.lakeTempTileSetFetched(true);
    }
    EXPECT_TRUE(host.style.layers.empty()) << "the overlay leaves the style with its controller";
    EXPECT_TRUE(host.style.sources.empty());
}

// Forecast times are written in the computer's clock at each time: either
// side of half-hour, three-quarter-hour and whole-day clock changes, and
// twice for the hour a clock goes through twice. The texts are those the
// zone database's offsets give, worked out by hand.
TEST(ForecastTimes, EachTimeInTheComputersClockAtThatTime) {
    // Each text is the UTC time plus the offset in force at that moment. St John's at 05:29 less
    // 3:30 is 01:59; a minute later the offset is 2:30, and 05:30 less 2:30 is 03:00.
    const struct {
        const char* zone;
        const char* utc;
        const char* text;
    } cases[] = {
        {"Australia/Lord_Howe", "2026-04-04T14:59:00Z", "Apr 5, 01:59 am"}, // +11
        {"Australia/Lord_Howe", "2026-04-04T15:00:00Z", "Apr 5, 01:30 am"}, // +10:30
        {"Australia/Lord_Howe", "2026-04-04T15:30:00Z", "Apr 5, 02:00 am"},
        {"Pacific/Chatham", "2026-04-04T13:59:00Z", "Apr 5, 03:44 am"}, // +13:45
        {"Pacific/Chatham", "2026-04-04T14:00:00Z", "Apr 5, 02:45 am"}, // +12:45
        {"Asia/Kathmandu", "2026-06-01T00:00:00Z", "Jun 1, 05:45 am"},
        {"America/St_Johns", "2026-03-08T05:29:00Z", "Mar 8, 01:59 am"}, // -3:30
        {"America/St_Johns", "2026-03-08T05:30:00Z", "Mar 8, 03:00 am"}, // -2:30
        {"Pacific/Apia", "2011-12-30T09:59:00Z", "Dec 29, 11:59 pm"}, // -10
        {"Pacific/Apia", "2011-12-30T10:00:00Z", "Dec 31, 12:00 am"}, // +14
        {"Europe/Berlin", "2026-10-25T00:30:00Z", "Oct 25, 02:30 am"}, // +2
        {"Europe/Berlin", "2026-10-25T01:30:00Z", "Oct 25, 02:30 am"}, // +1
        {"UTC", "2026-10-25T01:30:00Z", "Oct 25, 01:30 am"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + c.utc);
        qovtest::TimeZoneScope scope(c.zone);
        // The trailing Z makes Qt read the text as UTC, so the seconds do not depend on the zone
        // that was just set.
        const int64_t seconds = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODate).toSecsSinceEpoch();
        EXPECT_EQ(forecastTimeText(seconds).toStdString(), c.text);
    }
}
