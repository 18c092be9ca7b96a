#pragma once

// The real main window at 900 x 600 under Xvfb on the demo chart (the
// window harness of the shell tests), a track manager of its own on a
// temporary store with a position source the test drives by hand, and
// helpers to wait, draw and read pixels.

#include "app/dialogs/options_dialog.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/mainwin/track_screens.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "qtapi/marker_layer_types.hpp"
#include "tests/app/mainwin/window_test_support.hpp"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace overlaytest {

void app();
using qovtest::runFor;
using qovtest::runPending;
using qovtest::waitFor;
// Marker groups and lines reach the map through a throttle of this period,
// which tells nobody when it runs: a picture of them waits it out.
constexpr int kOverlayRedrawMs = 300;
// The user marker behind a marker.
inline navglh::UserMarker& user(const std::shared_ptr<navglh::Marker>& marker) {
    return *std::dynamic_pointer_cast<navglh::UserMarker>(marker);
}
// Degrees of latitude for a distance north.
inline double north(double metres) { return metres / 111194.9; }

class OverlayTest : public qovtest::WindowTest {
protected:
    OverlayTest() : WindowTest("overlays_gl_test") {}
    void SetUp() override;
    void TearDown() override;

    // Shows the window with its demo chart.
    void start(int width = 900, int height = 600);
    // A plain style of one background colour, for pixel checks; with
    // `glyphs` it names the shipped glyphs, so that labels are drawn.
    bool plainBackground(const QString& colour = QStringLiteral("#FFFFFF"), bool glyphs = false);
    // Lets the map draw until every tile is in, once the overlays' redraw
    // throttle has run.
    bool waitUntilDrawn(int timeoutMs = 20000);
    QImage grab();
    void savePng(const QImage& image, const std::string& name);
    // The Settings dialog, opened from the window's menu as a user does;
    // null when it does not show.
    qov::OptionsDialog* openSettings();

    QNavMap* map() const;
    // The window's track and route views store in `target` (the fixture's
    // own store, or one the test makes); TearDown puts the standard
    // services back once the stores are gone.
    void useTrackUiStore(qov::FileTrackStore& target);

    std::unique_ptr<qov::FileTrackStore> store;
    std::unique_ptr<qov::TrackManager> tracks;
    std::vector<Message>& said = messages;
    bool styleLoaded = false;

private:
    bool trackUiStoreSet = false;
};

} // namespace overlaytest
