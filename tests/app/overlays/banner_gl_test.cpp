// The route assistance banner on the real main window: its texts, the ETA
// button's two modes and its band at the top of the map.

#include "app/overlays/route_assistance_banner.hpp"
#include "app/core/units.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include <QLabel>
#include <QPushButton>

using namespace qov;
using namespace overlaytest;

namespace {

class Banner : public OverlayTest {};

TEST_F(Banner, TextsAndTheEtaFollowTheUpdates) {
    start(1000, 800);
    RouteAssistanceUI banner(window.get(), *tracks);
    EXPECT_EQ(banner.firstLabel()->text(), QStringLiteral("--|--"));
    EXPECT_EQ(banner.etaButton()->text(), QStringLiteral("ETA: unknown"));
    EXPECT_TRUE(banner.firstLabel()->wordWrap());

    banner.onAssistanceUpdate(-1, QStringLiteral("Please follow route..."), QString(), -1);
    EXPECT_EQ(banner.firstLabel()->text(), QStringLiteral("Please follow route..."));
    EXPECT_EQ(banner.secondLabel()->text(), QStringLiteral("--|--"));
    EXPECT_EQ(banner.etaButton()->text(), QStringLiteral("ETA: unknown"));

    struct Case {
        long long seconds;
        const char* text;
    } cases[] = {{4500, "1 hr 15 min"}, {3599, "59 min"}, {59, "0 min"}, {3600, "1 hr 0 min"}};
    for (const Case& c : cases) {
        banner.onAssistanceUpdate(2, QStringLiteral("WP 3"), QStringLiteral("0.50 nmi, 47°"), c.seconds);
        EXPECT_EQ(banner.etaButton()->text(), QString::fromUtf8(c.text)) << c.seconds;
    }
    EXPECT_EQ(banner.secondLabel()->text(), QStringLiteral("0.50 nmi, 47°"));

    // A click shows the arrival clock time, a second one the remaining time.
    banner.setSecondsToEnd(4500);
    banner.etaButton()->click();
    EXPECT_EQ(banner.etaButton()->text(), formatEta(4500, true));
    banner.etaButton()->click();
    EXPECT_EQ(banner.etaButton()->text(), QStringLiteral("1 hr 15 min"));
    // Arrival reads the same in either mode.
    for (int clicks = 0; clicks < 2; ++clicks) {
        banner.onAssistanceUpdate(-1, QStringLiteral("Destination Arrived!!"), QStringLiteral("Arrived at : 12:00"),
                                  kArrivedTimeToEnd);
        EXPECT_EQ(banner.etaButton()->text(), QStringLiteral("Arrived!!"));
        banner.toggleEtaMode();
    }
}

TEST_F(Banner, TakesA32PixelBandThatPushesTheCornerButtonsDown) {
    start(1000, 800);
    RouteAssistanceUI banner(window.get(), *tracks);
    EXPECT_EQ(banner.layoutBand(QRect(0, 0, 1000, 800), 0), std::make_pair(true, 32));
    EXPECT_EQ(banner.firstLabel()->geometry(), QRect(223, 0, 160, 32));
    EXPECT_EQ(banner.secondLabel()->geometry(), QRect(388, 0, 224, 32));
    EXPECT_EQ(banner.etaButton()->geometry(), QRect(617, 0, 160, 32));
    const int downloadTop = window->downloadGridButton()->geometry().top();
    window->addOverlayViewController(&banner);
    window->doManualLayout(window->size());
    EXPECT_EQ(window->downloadGridButton()->geometry().top(), downloadTop + 32);
    EXPECT_TRUE(window->removeOverlayViewController(&banner));
}

} // namespace
