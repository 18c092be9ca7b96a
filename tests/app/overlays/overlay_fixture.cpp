/*
 * Builds and dismantles the surroundings of the overlay tests: known options, a track store with
 * its manager, and a real window whose map can be awaited and photographed. SetUp() makes the
 * store and manager, start() opens the window, and the helpers that touch the map need start()
 * first. start() also connects the handler that sets styleLoaded, the flag plainBackground() waits
 * for. Pictures pass through waitUntilDrawn() and are brought to RGBA.
 */
#include "engine/util/image_convert.hpp"
#include "tests/app/overlays/overlay_fixture.hpp"

#include "app/core/app_options.hpp"
#include "app/dialogs/options_dialog.hpp"
#include "app/nmea/nmea_managers.hpp"
#include "app/core/storage_root.hpp"
#include "app/trackscreens/track_view_host.hpp"
#include "qtapi/qnav_map.hpp"
#include "qtapi/qnav_map_settings.hpp"
#include "tests/support/png_dump.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <QElapsedTimer>

namespace overlaytest {

namespace {

// Fills the track manager's need for a position source without producing any fix: starting and
// stopping do nothing, so positions come from the test's own calls.
class HandDrivenLocationManager : public nmea::LocationManager {
public:
    void start() override {}
    void stop() override {}
};

} // namespace

void app() { qovtest::widgetsApp("overlays_gl_test"); }

// The options are one shared instance, so each test sets the values it relies on. The store is
// made before the manager, which is constructed on a reference to it.
void OverlayTest::SetUp() {
    WindowTest::SetUp();
    qov::AppOptions& o = qov::AppOptions::instance();
    o.setColourScheme(0);
    o.setDistanceUnit(0);
    o.setDepthUnit(1);
    o.setAnchorAlarmRadius(50);
    store = std::make_unique<qov::FileTrackStore>(dir.path() + QStringLiteral("/importdb"));
    tracks = std::make_unique<qov::TrackManager>(
        *store, [](nmea::LocationManagerDelegate*) { return std::make_unique<HandDrivenLocationManager>(); });
}

// Takes things down against the order of their making: window, manager, then store. Sending the
// DeferredDelete events destroys objects handed to deleteLater(), which would otherwise wait for
// an event loop turn.
void OverlayTest::TearDown() {
    window.reset();
    tracks.reset();
    store.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WindowTest::TearDown();
    if (trackUiStoreSet) qov::setTrackUiServices(nullptr);
}

// The services keep a bare pointer to `target`, so it has to live as long as they are in use.
void OverlayTest::useTrackUiStore(qov::FileTrackStore& target) {
    auto services = std::make_shared<qov::TrackUiServices>(qov::TrackUiServices::standard());
    qov::FileTrackStore* s = &target;
    services->store = [s]() -> qov::FileTrackStore& { return *s; };
    qov::setTrackUiServices(services);
    trackUiStoreSet = true;
}

void OverlayTest::start(int width, int height) {
    startWindow(QSize(width, height));
    QObject::connect(map(), &QNavMap::mapChanged, [this](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeDidFinishLoadingStyle) styleLoaded = true;
    });
    // A first start's shipped tide database reloads the style when it is
    // in: the test takes the map once that load is done too.
    int stylesAsked = 1, stylesLoaded = 0; // the first was asked for before the map was seen
    const auto counting = QObject::connect(map(), &QNavMap::mapChanged, [&](QNavMap::MapChange change) {
        if (change == QNavMap::MapChangeWillChangeStyle) ++stylesAsked;
        if (change == QNavMap::MapChangeDidFinishLoadingStyle) ++stylesLoaded;
    });
    const bool installed = waitFor([this] { return !window->startUp().installingShippedTides(); }, 60000);
    waitFor([&] { return stylesLoaded >= stylesAsked; }, 30000);
    // This handler refers to local counters, so it must be gone before the function returns, and
    // ASSERT_TRUE below returns at once on failure.
    QObject::disconnect(counting);
    ASSERT_TRUE(installed);
    runPending();
}

QNavMap* OverlayTest::map() const { return window ? window->mapWidget()->map : nullptr; }

bool OverlayTest::plainBackground(const QString& colour, bool glyphs) {
    // Cleared before the new style is set, or the flag left by an earlier load would end the wait
    // immediately.
    styleLoaded = false;
    const QString glyphsUrl =
        glyphs ? QStringLiteral(R"("glyphs": "asset://styles/glyphs/{fontstack}/{range}.pbf", )") : QString();
    map()->setStyleJson(QStringLiteral(R"({"version": 8, %1"sources": {}, "layers": [{"id": "bg", "type": "background",)"
                                       R"( "paint": {"background-color": "%2"}}]})")
                            .arg(glyphsUrl, colour));
    return waitFor([this] { return styleLoaded; }, 20000) && waitUntilDrawn();
}

bool OverlayTest::waitUntilDrawn(int timeoutMs) {
    runFor(kOverlayRedrawMs + 100);
    return WindowTest::waitUntilDrawn(timeoutMs);
}

QImage OverlayTest::grab() {
    waitUntilDrawn();
    return navgl::util::convertedOnThisThread(window->grabScreenshot(), QImage::Format_RGBA8888);
}

qov::OptionsDialog* OverlayTest::openSettings() {
    // Stands in for showing the menu: it triggers the entry by its English text and returns.
    window->menuRunner = [](QMenu& menu, const QPoint&) {
        for (QAction* action : menu.actions())
            if (action->text() == QLatin1String("Settings")) action->trigger();
    };
    window->toolButton(5)->click();
    qov::OptionsDialog* dialog = nullptr;
    waitFor(
        [&] {
            const auto found = window->findChildren<qov::OptionsDialog*>();
            dialog = found.isEmpty() ? nullptr : found.last();
            return dialog && dialog->isVisible();
        },
        5000);
    window->menuRunner = [](QMenu&, const QPoint&) {};
    return dialog;
}

void OverlayTest::savePng(const QImage& image, const std::string& name) {
    const QImage rgba = navgl::util::convertedOnThisThread(image, QImage::Format_RGBA8888);
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(name), rgba.width(), rgba.height(), rgba.constBits()));
}

} // namespace overlaytest
