// The statistics dialog: the figures shown with and without speed data,
// the estimates, and "Unknown" where a figure would divide by zero.

#include "app/core/app_options.hpp"
#include "app/dialogs/length_entry.hpp"
#include "app/trackscreens/basic_stats_dialog.hpp"
#include "tests/app/tracks/tracks_ui_fixture.hpp"

#include <QLabel>

#include <cmath>
#include <QLineEdit>
#include <QPointer>

using namespace qov;
using namespace trackui;

namespace {

// Opens BasicStatsDialog on made-up analysis figures and reads its labels back. The `open` helper
// takes metres, milliseconds and a top speed, and routes the dialog's input errors into `errors`,
// where a test can compare or clear them. Tests then type a cruising speed, call reEstimate and
// check the time, pace and fuel estimates, or ask paceText directly. The cruising speed and fuel
// rate come from the shared AppOptions, so they have to be set before the dialog that should use
// them is opened.
class BasicStatsTest : public TracksUiTest {
protected:
    BasicStatsDialog* open(double distance, int64_t duration, double maxSpeed) {
        auto a = std::make_shared<TrackAnalysisEntry>();
        a->distance = distance;
        a->duration = duration;
        a->maxSpeed = maxSpeed;
        auto* d = new BasicStatsDialog(&window, a);
        d->setInputErrorReporter([this](const QString& t) { errors << t; });
        dialogs.push_back(d);
        return d;
    }
    // Dialogs are closed before the base fixture is torn down. A QPointer turns null once its
    // dialog has been deleted, so the check skips those already gone.
    void TearDown() override {
        for (auto& d : dialogs)
            if (d) d->close();
        TracksUiTest::TearDown();
    }
    std::vector<QPointer<BasicStatsDialog>> dialogs;
    QStringList errors;
};

} // namespace

TEST_F(BasicStatsTest, EstimatesTimeAndFuelFromTheCruisingSpeed) {
    AppOptions::instance().setCruisingSpeed(5.0);
    AppOptions::instance().setFuelConsumption(10.0); // gallons per hour
    // A top speed of 0 stands for a track without speed data: the Time and Pace rows are then
    // absent and figureValue returns null for them.
    BasicStatsDialog* d = open(18520.0, 0, 0.0);
    EXPECT_EQ(d->windowTitle(), "Stats/Summary");
    EXPECT_EQ(d->minimumSize(), QSize(400, 300));
    ASSERT_NE(d->figureValue("Distance"), nullptr);
    EXPECT_EQ(d->figureValue("Distance")->text(),
              AppOptions::instance().formatDistanceValue(18520.0) + " " + AppOptions::instance().distanceUnitLabel());
    EXPECT_EQ(d->figureValue("Time"), nullptr); // no speed data
    EXPECT_EQ(d->figureValue("Pace"), nullptr);
    // 18520 m at 5 m/s take 3704 s, which is 1 h, 1 min and 44 s. The fuel below uses the same
    // 3704 s as a fraction of an hour, times 10 gallons.
    EXPECT_EQ(d->estimatedTimeValue()->text(), "01:01:44");
    EXPECT_EQ(d->estimatedFuelValue()->text(), AppOptions::instance().formatFuel(10.0 * 3704.0 / 3600.0));
    EXPECT_TRUE(d->estimatedPaceValue()->text().contains(" ( ")) << d->estimatedPaceValue()->text().toStdString();
    EXPECT_TRUE(errors.isEmpty());
    d->show();
    d->resize(600, 500);
    const QImage shot = screenshot(d, "stats_dialog_estimates.png");
    const QPoint time = d->estimatedTimeValue()->mapTo(d, QPoint(4, d->estimatedTimeValue()->height() / 2));
    bool drawn = false;
    // Looks along the middle of the label for up to 60 pixels and stops at the first drawn one; a
    // single fixed pixel could fall into a gap between digits.
    for (int x = time.x(); x < time.x() + 60 && !drawn; ++x) drawn = drawnAt(shot, x, time.y());
    EXPECT_TRUE(drawn); // the estimated time is on the picture
}

TEST_F(BasicStatsTest, ASpeedThatCannotGiveATimeShowsUnknown) {
    struct Case {
        const char* speedText;
    };
    const Case cases[] = {{"0"}, {"-5"}, {"nan"}, {"inf"}};
    BasicStatsDialog* d = open(18520.0, 3600000, 6.0);
    for (const Case& c : cases) {
        d->speedEntries()->speedEdit().edit->setText(c.speedText);
        d->reEstimate();
        // Either outcome is accepted for these texts: refused as input with an error, or taken as
        // a number that yields no estimate. Clearing `errors` keeps one case from deciding the
        // next.
        if (!errors.isEmpty()) {
            // Refused as input: its own error, the time left as it was.
            errors.clear();
            continue;
        }
        EXPECT_EQ(d->estimatedTimeValue()->text(), "Unknown/Speed Error") << c.speedText;
        EXPECT_EQ(d->estimatedPaceValue()->text(), "Unknown/Speed Error") << c.speedText;
        EXPECT_EQ(d->estimatedFuelValue()->text(), "Unknown/Error") << c.speedText;
    }
    // An unreadable speed keeps the last time and says why.
    d->speedEntries()->speedEdit().edit->setText("18");
    d->reEstimate();
    // The field is read in km/h here: 18 km/h are 5 m/s, so 18520 m again take 3704 s.
    EXPECT_EQ(d->estimatedTimeValue()->text(), "01:01:44");
    d->speedEntries()->speedEdit().edit->setText("fast");
    d->reEstimate();
    EXPECT_EQ(errors, QStringList({"Cruising speed fast is invalid."}));
    EXPECT_EQ(d->estimatedTimeValue()->text(), "01:01:44");
    // The pace does not follow the time's rule: it shows the error text while the last time stays.
    EXPECT_EQ(d->estimatedPaceValue()->text(), "Unknown/Speed Error");
}

TEST_F(BasicStatsTest, PaceNeverDividesByZero) {
    struct Case {
        double metres;
        int64_t ms;
        bool known;
    };
    // 999 ms must count as a known duration: cut to whole seconds it would be 0 and the division
    // would fail. Zero, negative and NaN distances have no pace.
    const Case cases[] = {
        {0.0, 60000, false}, {1000.0, 0, false}, {-5.0, 60000, false},
        {std::nan(""), 60000, false}, {1000.0, 999, true}, {1000.0, 600000, true},
    };
    for (const Case& c : cases) {
        const QString text = BasicStatsDialog::paceText(c.metres, c.ms);
        if (c.known) EXPECT_TRUE(text.endsWith(" ) ")) << c.metres << " " << c.ms << " " << text.toStdString();
        else EXPECT_EQ(text, "Unknown") << c.metres << " " << c.ms;
    }
    // Speed data with no distance: the pace row says so instead of a number.
    BasicStatsDialog* d = open(0.0, 60000, 2.0);
    // The top speed of 2.0 makes the speed rows appear, even though the distance is zero; the time
    // row is still filled from the 60000 ms.
    ASSERT_NE(d->figureValue("Pace"), nullptr);
    EXPECT_EQ(d->figureValue("Pace")->text(), "Unknown");
    EXPECT_EQ(d->figureValue("Time")->text(), "00:01:00");
    // Exactly 0.001 m/s is no speed data.
    EXPECT_EQ(open(100.0, 1000, 0.001)->figureValue("Time"), nullptr);
}
