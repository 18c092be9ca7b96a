// The real main window under Xvfb as the host of the weather overlays: the
// Weather menu switches the forecast overlay one type at a time (with the
// minimum zoom of 5 while it is shown) and the lake temperatures on and off,
// overlays closing themselves from their own buttons, the settings dialog's
// style reload, and a window destroyed while overlays are shown or retired.

#include "app/core/app_options.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/core/storage_root.hpp"
#include "app/core/weather_units.hpp"
#include "app/mainwin/live_modes.hpp"
#include "app/weather/grib_overlay_controller.hpp"
#include "app/weather/lake_temps_overlay.hpp"
#include "app/weather/weather_settings.hpp"
#include "app/weather/wmm_download.hpp"
#include "qtapi/qnav_map.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/net/server_settings.hpp"
#include "tests/app/net/net_test_util.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/app/mainwin/window_test_support.hpp"
#include "tests/app/stations/zip_fixtures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qov;

namespace {

const QString& kAssets = qovtest::kWindowAssets;

// Removed overlays are deleted later: each wait lets them go.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    return qovtest::waitFor(condition, timeoutMs, qovtest::Deletes::Flush);
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

class MainWindowWeatherTest : public qovtest::WindowTest {
protected:
    MainWindowWeatherTest() : WindowTest("shell_window_weather_test") {}
    void SetUp() override {
        WindowTest::SetUp();
        startWindow();
        // Without a forecast overlay: the smallest zoom that fills the window.
        baseMinimumZoom = minimumZoom();
        ASSERT_LT(baseMinimumZoom, 5.0);
    }
    // Opens the Weather menu and chooses the entry with this text.
    void choose(const QString& text) {
        bool found = false;
        window->menuRunner = [this, text, &found](QMenu& menu, const QPoint&) {
            menus.push_back(describe(menu));
            for (QAction* action : menu.actions())
                if (action->text() == text) {
                    action->trigger();
                    found = true;
                }
        };
        window->toolButton(4)->click();
        EXPECT_TRUE(found) << text.toStdString();
    }
    double minimumZoom() const { return window->mapWidget()->map->minimumZoom(); }

    double baseMinimumZoom = 0;
};

} // namespace

TEST_F(MainWindowWeatherTest, TheWeatherMenuShowsOneForecastTypeAtATime) {
    // The forecast fetches fail in the background (no server) and close the
    // overlay: every check below runs before the event loop does.
    const struct {
        const char* entry;
        int shownType; // -1: none
        const char* firstEntryAfter;
    } steps[] = {
        {"Wind", 0, "Disable Wind"},
        {"Wave", 1, "Wind"},              // another type replaces the shown one
        {"Disable Wave", -1, "Wind"},     // the shown type switches off
        {"Gust", 5, "Wind"},
        {"Disable Gust", -1, "Wind"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.entry);
        QPointer<weather::GribOverlayViewController> before = window->forecastOverlays().currentGribOverlay();
        choose(QString::fromLatin1(step.entry));
        weather::GribOverlayViewController* shown = window->forecastOverlays().currentGribOverlay();
        if (step.shownType < 0) {
            EXPECT_EQ(shown, nullptr);
            EXPECT_FALSE(window->forecastOverlays().isAnyForecastOverlayOn());
            EXPECT_EQ(minimumZoom(), baseMinimumZoom);
        } else {
            ASSERT_NE(shown, nullptr);
            EXPECT_NE(shown, before.data());
            EXPECT_EQ(forecastTypeCode(shown->predictionType()), step.shownType);
            EXPECT_TRUE(window->forecastOverlays().isForecastOverlayOn(ForecastType(step.shownType)));
            EXPECT_EQ(window->forecastOverlays().isWindPredictionEnabled(), step.shownType == 0);
            EXPECT_EQ(minimumZoom(), 5.0);
            EXPECT_EQ(shown->closeButton()->parentWidget(), window.get());
        }
        window->menuRunner = [this](QMenu& menu, const QPoint&) { menus.push_back(describe(menu)); };
        window->toolButton(4)->click();
        ASSERT_FALSE(menus.empty());
        EXPECT_EQ(menus.back().value(0), QString::fromLatin1(step.firstEntryAfter));
    }

    // Off again, the map zooms out below 5; the removed overlays and their
    // controls go once the event loop runs.
    window->mapWidget()->map->setZoom(3);
    EXPECT_DOUBLE_EQ(window->mapWidget()->map->zoom(), 3.0);
}

TEST_F(MainWindowWeatherTest, TogglePredictionRemovesWhateverTypeIsShownAndOverlaysCloseThemselves) {
    window->forecastOverlays().togglePrediction(ForecastType::Precipitation);
    QPointer<weather::GribOverlayViewController> first = window->forecastOverlays().currentGribOverlay();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->predictionType(), ForecastType::Precipitation);
    window->forecastOverlays().togglePrediction(ForecastType::AirTemperature); // removes the shown type 2, starts nothing
    EXPECT_EQ(window->forecastOverlays().currentGribOverlay(), nullptr);
    EXPECT_EQ(minimumZoom(), baseMinimumZoom);

    // The close button removes its own overlay from inside its click.
    window->forecastOverlays().toggleWindPrediction();
    QPointer<weather::GribOverlayViewController> wind = window->forecastOverlays().currentGribOverlay();
    ASSERT_TRUE(wind);
    QPointer<QPushButton> close = wind->closeButton();
    close->click();
    EXPECT_EQ(window->forecastOverlays().currentGribOverlay(), nullptr);
    ASSERT_TRUE(waitFor([&] { return first.isNull() && wind.isNull(); }, 5000));
    EXPECT_TRUE(close.isNull());

    // Lake temperatures: on from the menu, off from their close button.
    choose(QStringLiteral("Lake Temperature"));
    QPointer<weather::LakeTempsOverlayViewController> lake = window->forecastOverlays().currentLakeTempsOverlay();
    ASSERT_TRUE(lake);
    EXPECT_TRUE(window->forecastOverlays().isAnyForecastOverlayOn());
    EXPECT_EQ(lake->textCheckBox()->parentWidget(), window.get());
    window->menuRunner = [this](QMenu& menu, const QPoint&) { menus.push_back(describe(menu)); };
    window->toolButton(4)->click();
    EXPECT_TRUE(menus.back().contains(QStringLiteral("Disable Lake Temperature")));
    lake->closeButton()->click();
    EXPECT_EQ(window->forecastOverlays().currentLakeTempsOverlay(), nullptr);
    EXPECT_TRUE(waitFor([&] { return lake.isNull(); }, 5000));
    choose(QStringLiteral("Lake Temperature"));
    choose(QStringLiteral("Disable Lake Temperature"));
    EXPECT_EQ(window->forecastOverlays().currentLakeTempsOverlay(), nullptr);
}

// The overlays ask for their own type by its number; a number that names no
// forecast type starts nothing and leaves the map's zoom alone, while one
// shown overlay still switches off whatever the number.
TEST_F(MainWindowWeatherTest, AForecastNumberOfNoTypeStartsNoOverlay) {
    ForecastOverlays& overlays = window->forecastOverlays();
    for (int code : {-1, 6, 99}) {
        SCOPED_TRACE(code);
        overlays.togglePrediction(static_cast<ForecastType>(code));
        EXPECT_EQ(overlays.currentGribOverlay(), nullptr);
        EXPECT_FALSE(overlays.isAnyForecastOverlayOn());
        EXPECT_EQ(minimumZoom(), baseMinimumZoom);
    }
    overlays.startGribOverlay(ForecastType::Pressure);
    ASSERT_NE(overlays.currentGribOverlay(), nullptr);
    EXPECT_EQ(overlays.currentGribOverlay()->predictionType(), ForecastType::Pressure);
    EXPECT_TRUE(overlays.isForecastOverlayOn(ForecastType::Pressure));
    EXPECT_FALSE(overlays.isForecastOverlayOn(ForecastType::Wind));
    overlays.togglePrediction(static_cast<ForecastType>(99));
    EXPECT_EQ(overlays.currentGribOverlay(), nullptr);
    EXPECT_EQ(minimumZoom(), baseMinimumZoom);
}

TEST_F(MainWindowWeatherTest, SavedWeatherSettingsReloadTheStyleOnlyWhenNeededWithAnOverlayShown) {
    int reloads = 0;
    QObject::connect(window.get(), &MapViewLayout::onStyleReloaded, [&reloads] { ++reloads; });
    choose(QStringLiteral("Weather Settings"));
    weather::WeatherSettings* dialog = window->findChild<weather::WeatherSettings*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());

    const struct {
        bool overlay, requiresRestart;
        int reloads;
    } cases[] = {{false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.overlay << c.requiresRestart);
        reloads = 0;
        if (c.overlay != (window->forecastOverlays().currentLakeTempsOverlay() != nullptr)) window->forecastOverlays().toggleLakeTempsOverlay();
        emit dialog->weatherSettingsSaved(c.requiresRestart);
        EXPECT_EQ(reloads, c.reloads);
    }
    dialog->close();
}

TEST_F(MainWindowWeatherTest, AWindowDestroyedWithOverlaysShownAndRetiredGoesCleanly) {
    window->forecastOverlays().togglePrediction(ForecastType::Wind);
    window->forecastOverlays().togglePrediction(ForecastType::Wind); // retired, not deleted yet
    window->forecastOverlays().togglePrediction(ForecastType::Wave);
    window->forecastOverlays().toggleLakeTempsOverlay();
    QPointer<QPushButton> close = window->forecastOverlays().currentGribOverlay()->closeButton();
    window.reset();
    EXPECT_TRUE(close.isNull());
}

// "Refresh Magnetic Model" through the real window: hostile archives (a zip
// bomb, a model no Earth has) are reported in the window's error box and the
// model in place stays; a good archive with extra entries installs WMM.COF
// alone.
TEST_F(MainWindowWeatherTest, MagneticModelRefreshRefusesHostileArchivesAndKeepsTheModel) {
    qovtest::HttpTestServer server;
    qovtest::useFakeServer(server, ServerSettings().requestTimeoutMs);
    std::vector<std::pair<QString, QString>> reports;
    window->messageReporter = [&reports](const QString& title, const QString& text, bool isError) {
        if (isError) reports.push_back({title, text});
    };
    const QString cofPath = AppOptions::instance().wmmCoefficientsPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cofPath).path()));
    const QByteArray cof = fileBytes(kAssets + QStringLiteral("/geomag/WMM.COF"));
    ASSERT_FALSE(cof.isEmpty());
    writeBytes(cofPath, cof);
    QByteArray implausible = cof;
    implausible.replace("  1  0  -29351.8", "  1  0 -293518.0");
    const QString scratch = dir.path() + QStringLiteral("/scratch.zip");
    const QByteArray bomb = qovtest::makeZipBytes(scratch, {{"WMM.COF", QByteArray(64 << 20, '\0')}});
    const QByteArray damaged = qovtest::makeZipBytes(scratch, {{"WMM.COF", implausible}});
    for (const QByteArray& archive : {bomb, damaged}) {
        server.setReply("/stores/get_static_file/", qovtest::HttpTestServer::Reply::ok(qovtest::toStd(archive)));
        const std::size_t before = reports.size();
        window->services().refreshMagneticModel(nullptr, true);
        ASSERT_TRUE(waitFor([&] { return reports.size() > before; }, 20000));
        EXPECT_EQ(reports.back().first, QStringLiteral("Error fetching Geo Magnetic Model"));
        EXPECT_EQ(fileBytes(cofPath), cof) << "the model in place stays";
    }
    QByteArray newer = cof;
    newer.replace("11/13/2024", "11/14/2024");
    server.setReply("/stores/get_static_file/",
                    qovtest::HttpTestServer::Reply::ok(qovtest::toStd(qovtest::makeZipBytes(
                        scratch, {{"opts", "x=1"}, {"sub/dir/evil.sh", "#!/bin/sh\n"}, {"WMM.COF", newer}}))));
    const std::size_t before = reports.size();
    window->services().refreshMagneticModel(nullptr, true);
    const auto updaters = window->findChildren<weather::DownloadWmmCoeffsUtil*>();
    ASSERT_FALSE(updaters.isEmpty());
    EXPECT_TRUE(qovtest::waitForSignal(updaters.back(), &weather::DownloadWmmCoeffsUtil::wmmCoeffsRefreshed, 20000));
    ASSERT_TRUE(waitFor([&] { return fileBytes(cofPath) == newer; }, 20000));
    EXPECT_EQ(reports.size(), before);
    EXPECT_EQ(QDir(AppOptions::instance().geomagFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"WMM.COF"}));
    setServerSettings(nullptr);
}

// The wind unit of the weather settings is the distance unit's: saved with
// kph there, the course and speed read-out reads in kph at once, as after a
// unit saved in Settings.
TEST_F(MainWindowWeatherTest, AWindUnitSavedInTheWeatherSettingsReachesTheSpeedReadout) {
    AppOptions::instance().setDistanceUnit(2);
    window->liveModes().setSpeedFeedbackView(5.0, 45.678, true, 54.5, 10.3);
    QLabel* readout = window->speedReadout();
    ASSERT_EQ(readout->text(), QStringLiteral("45.68\u00b0, 9.71 knots"));
    ASSERT_TRUE(waitFor([&] { return readout->geometry().bottom() > 300; }, 5000)) << readout->geometry().top();
    const QImage before = qovtest::rgbaOf(window->grab().toImage());
    qovtest::savePng(before, "speed-readout-before-weather-settings.png");

    choose(QStringLiteral("Weather Settings"));
    QPointer<weather::WeatherSettings> dialog = window->findChild<weather::WeatherSettings*>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    QComboBox* wind = dialog->unitCombo(kWindUnitType);
    ASSERT_TRUE(wind);
    ASSERT_GE(wind->findText(QStringLiteral("kph")), 0);
    wind->setCurrentIndex(wind->findText(QStringLiteral("kph")));
    QPushButton* save = qovtest::buttonWithText(dialog, QStringLiteral("Save"));
    ASSERT_TRUE(save);
    save->click();
    ASSERT_EQ(AppOptions::instance().distanceUnit(), 0);
    EXPECT_EQ(readout->text(), QStringLiteral("45.68\u00b0, 18.00 kph"));
    const QImage after = qovtest::windowChangedIn(*window, before, readout->geometry(), 30);
    EXPECT_GT(qovtest::pixelsChangedIn(before, after, readout->geometry()), 30) << "the read-out drawn anew";
    qovtest::savePng(after, "speed-readout-after-weather-settings-kph.png");
    AppOptions::instance().setDistanceUnit(2);
}
