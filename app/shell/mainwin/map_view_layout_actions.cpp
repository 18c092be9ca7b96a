// The main window's NMEA/AIS start, its own position and the live modes run
// by the track manager (recording, following, route assistance, anchor
// watch), and the Clear action.

#include "app/shell/mainwin/map_view_layout.hpp"
#include "app/core/guarded_call.hpp"
#include "app/shell/mainwin/toolbar_fit.hpp"

#include "app/core/app_options.hpp"
#include "app/core/geo.hpp"
#include "app/core/weather_units.hpp"
#include "app/nmea/anchor_watch.hpp"
#include "app/nmea/gps_settings_item.hpp"
#include "app/nmea/nmea_managers.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "app/overlays/route_assistance_banner.hpp"
#include "app/shell/file_utils.hpp"
#include "app/shell/ui/options_dialog.hpp"
#include "app/shell/ui/small_widgets.hpp"
#include "app/shell/ui/widget_builders.hpp"
#include "app/stations/station_list_page.hpp"
#include "app/stations/tide_db_download.hpp"
#include "app/tracks/track_manager.hpp"
#include "app/weather/app_magnetic_model.hpp"
#include "app/weather/geomagnetic_field.hpp"
#include "app/weather/shared_magnetic_model.hpp"
#include "app/weather/wmm_download.hpp"
#include "app/core/qov_exception.hpp"
#include "qtapi/qnav_map.hpp"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>

namespace qov {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

void MapViewLayout::aisAction() {
    if (instrumentsView) {
        stopAis();
        return;
    }
    nmea::GpsSettingsEnvironment environment = nmea::GpsSettingsEnvironment::standard();
    QPointer<MapViewLayout> self(this);
    environment.showError = [self](QWidget*, const QString& title, const QString& text) {
        if (self) self->report(title, text, true);
    };
    environment.runFollowUp = [self](int followUp) {
        callGuarded("MapViewLayout", "toggleAis", [&] {
            if (self && followUp == nmea::FollowUpToggleAis) self->toggleAis();
        });
    };
    auto* setup = new nmea::GpsSettingsItem(this, 1, nmea::FollowUpToggleAis, std::move(environment));
    setup->show();
}

// ---------------------------------------------------------------------------
// Own position and live modes

bool MapViewLayout::liveModeOn(int role) const {
    const TrackManager& manager = TrackManager::instance();
    switch (role) {
    case 0: return manager.isRecording();
    case 1: return manager.isFollowing();
    case 2: return manager.isRouteAssistanceOn();
    case 3: return manager.isAnchorWatchOn();
    default: return false;
    }
}

void MapViewLayout::setCurrentLocation(double longitude, double latitude, bool recentre, bool headingValid,
                                       double heading, bool rotate) {
    if (rotate && !AppOptions::instance().cdFlag()) mapWindow->setBearingAndCompass(heading);
    // A position off the globe (or a NaN one) hides the marker and never
    // moves the camera.
    const bool onGlobe = std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(latitude) <= 90 &&
                         std::fabs(longitude) <= 180;
    if (!makeMyLocationOverlay()) return;
    if (onGlobe)
        myLocationOverlay->setLocation(longitude, latitude, recentre, headingValid, static_cast<float>(heading));
    else
        myLocationOverlay->setLocation(kNaN, kNaN, false, false, 0);
    ownShipLongitude = onGlobe ? longitude : kNaN;
    ownShipLatitude = onGlobe ? latitude : kNaN;
    updateCrossHair();
}

std::shared_ptr<MyLocationOverlay> MapViewLayout::makeMyLocationOverlay() {
    if (!myLocationOverlay && mapWindow && mapWindow->map)
        myLocationOverlay = std::make_shared<MyLocationOverlay>(this, TrackManager::instance());
    return myLocationOverlay;
}

void MapViewLayout::setSpeedFeedbackView(double speed, double heading, bool valid, double latitude, double longitude) {
    if (!speedLabel) return;
    const bool wasVisible = !speedLabel->isHidden();
    if (!valid) {
        speedLabel->hide();
    } else {
        const AppOptions& options = AppOptions::instance();
        // Magnetic (true - declination, marked " M") only with a model;
        // without one the course stays true and unmarked.
        weather::ShownBearing shown{heading, ""};
        if (options.showMagneticBearing() && std::isfinite(heading) && std::isfinite(latitude) &&
            std::isfinite(longitude))
            shown = weather::showBearing(heading, latitude, longitude, weather::sharedGeomagneticField());
        const QString headingText =
            std::isfinite(shown.degrees) ? QString::number(shown.degrees, 'f', 2) : QStringLiteral("--");
        const QString speedText = std::isfinite(speed) ? options.formatSpeedValue(speed) : QStringLiteral("--");
        speedLabel->setText(headingText + QChar(0x00B0) + QLatin1String(shown.suffix) + QStringLiteral(", ") +
                            speedText + QStringLiteral(" ") + options.speedUnitLabel());
        speedLabel->show();
    }
    // A longer read-out ("175.51° M, 10.80 knots") widens its box rather
    // than losing its ends.
    const int width = std::max(180, speedLabel->sizeHint().width());
    const bool widthChanged = width != speedLabelSize.width();
    speedLabelSize.setWidth(width);
    if (wasVisible != !speedLabel->isHidden() || widthChanged) updateGeometry();
}

void MapViewLayout::setUpTrackingStatusLabel(bool visible, bool hasFix) {
    if (!trackingStatusLabel) return;
    const bool wasVisible = !trackingStatusLabel->isHidden();
    trackingStatusLabel->setVisible(visible);
    if (visible) {
        if (hasFix) {
            const TrackManager& manager = TrackManager::instance();
            QStringList words;
            if (manager.isAnchorWatchOn()) words << QStringLiteral("ANCHOR");
            if (manager.isRecording()) words << QStringLiteral("REC");
            if (manager.isFollowing()) words << QStringLiteral("FOLLOW");
            if (manager.isRouteAssistanceOn()) words << QStringLiteral("ASSIST");
            trackingStatusLabel->setText(words.join(QLatin1Char('/')));
        } else {
            trackingStatusLabel->setText(QStringLiteral("SCAN."));
        }
    }
    if (wasVisible != visible) updateGeometry();
}

void MapViewLayout::setMyLocLabel(const QString& text, bool visible) {
    if (!myLocationLabel) return;
    const bool wasVisible = !myLocationLabel->isHidden();
    myLocationLabel->setText(text);
    myLocationLabel->setVisible(visible);
    if (wasVisible != visible) updateGeometry();
}

void MapViewLayout::fatalGpsError(const QString& message) {
    TrackManager& manager = TrackManager::instance();
    // An armed anchor watch never ends by itself: it alarms "no position
    // fix" with this message and its connection keeps trying. It hears the
    // message before the box below, which waits for the user.
    if (AnchorWatcher* watcher = manager.isAnchorWatchOn() ? manager.anchorWatcher() : nullptr)
        watcher->onError(false, message);
    const bool stopping = manager.isFollowing() || manager.isRecording() || manager.isRouteAssistanceOn();
    autoFollowActionBody(true);
    recordActionBody(true);
    if (!manager.isAnchorWatchOn()) {
        anchorLongitude = kNaN;
        anchorLatitude = kNaN;
    }
    stopRouteAssistance();
    // The box says why the modes it stopped stopped; with the anchor watch
    // alone, its alarm says it (and the connection repeats its error while
    // it keeps trying: one box, not one each time).
    if (stopping || !manager.isAnchorWatchOn()) report(QStringLiteral("Error"), message, true);
}

bool MapViewLayout::promptToSetUpGpsIfNecessary(int action) {
    nmea::GpsSettingsEnvironment environment = nmea::GpsSettingsEnvironment::standard();
    environment.showError = [this](QWidget*, const QString& title, const QString& text) { report(title, text, true); };
    environment.runFollowUp = [this](int followUp) {
        callGuarded("MapViewLayout", "followUp", [this, followUp] {
            switch (followUp) {
            case 2: mylocationAction(); break;
            case 3: autoFollowActionBody(false); break;
            case 4: recordActionBody(false); break;
            case 5: anchorAlarmActionBodySavedParams(false); break;
            default: break;
            }
        });
    };
    return nmea::promptGpsSettingsIfProviderMissing(this, action, environment);
}

void MapViewLayout::setUpRealtimeOverlay() {
    if (realtimeSetUp) return;
    realtimeSetUp = true;
    createRealtimeTrackOverlay();
    setUpTrackingStatusLabel(true, false);
    setSpeedFeedbackView(kNaN, kNaN, false, kNaN, kNaN);
    mapWindow->setMovedByUser(false);
}

void MapViewLayout::teardownRealtimeOverlay(int role) {
    if (!realtimeSetUp) return;
    for (int other = 0; other < 4; ++other)
        if (other != role && liveModeOn(other)) return;
    setUpTrackingStatusLabel(false, false);
    setSpeedFeedbackView(kNaN, kNaN, false, kNaN, kNaN);
    clearMyLocation();
    mapWindow->setMovedByUser(false);
    mapWindow->setMapViewInteractingListener(nullptr);
    destroyRealtimeTrackOverlay();
    realtimeSetUp = false;
}

void MapViewLayout::recordActionBody(bool stopOnly) {
    TrackManager& manager = TrackManager::instance();
    if (manager.isRecording()) {
        teardownRealtimeOverlay(0);
        manager.stopTracking();
        updateRecordIcons();
        return;
    }
    if (stopOnly) {
        updateRecordIcons();
        return;
    }
    if (promptToSetUpGpsIfNecessary(4)) return;
    setUpRealtimeOverlay();
    try {
        manager.startTracking();
    } catch (const QovException& e) {
        report(QStringLiteral("Record Error"), e.message(), true);
        return;
    }
    updateRecordIcons();
    if (realtimeSetUp) setUpTrackingStatusLabel(true, manager.hasGpsFix());
}

void MapViewLayout::autoFollowActionBody(bool stopOnly) {
    TrackManager& manager = TrackManager::instance();
    if (manager.isFollowing()) {
        teardownRealtimeOverlay(1);
        manager.stopFollowing();
    } else if (!stopOnly) {
        if (promptToSetUpGpsIfNecessary(3)) return;
        setUpRealtimeOverlay();
        manager.startFollowing();
        if (realtimeSetUp) setUpTrackingStatusLabel(true, manager.hasGpsFix());
    }
    updateAutoFollowIcons();
}

void MapViewLayout::anchorAlarmActionBody(double longitude, double latitude, bool stopOnly) {
    anchorLongitude = longitude;
    anchorLatitude = latitude;
    anchorAlarmActionBodySavedParams(stopOnly);
}

void MapViewLayout::anchorAlarmActionBodySavedParams(bool stopOnly) {
    TrackManager& manager = TrackManager::instance();
    if (manager.isAnchorWatchOn()) {
        teardownRealtimeOverlay(3);
        manager.stopAnchorWatch();
        removeAnchorOverlay();
        return;
    }
    if (stopOnly || promptToSetUpGpsIfNecessary(5)) return;
    try {
        setUpRealtimeOverlay();
        prepareAnchorAlarmSoundPath(mapWindow->settings);
        manager.startAnchorWatch(anchorLongitude, anchorLatitude);
        // A watch started again before the last overlay went replaces it.
        removeAnchorOverlay();
        anchorOverlay = new AnchorAlarmOverlay(this, manager);
        if (realtimeSetUp) setUpTrackingStatusLabel(true, manager.hasGpsFix());
    } catch (const QovException& e) {
        report(QStringLiteral("AnchorAlarm Error"), e.message(), true);
    }
}

void MapViewLayout::startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) {
    TrackManager& manager = TrackManager::instance();
    if (manager.isRouteAssistanceOn() || !route) return;
    setUpRealtimeOverlay();
    manager.startRouteAssistance(std::move(route));
    removeRouteAssistanceBanner();
    routeAssistance = new RouteAssistanceUI(this, manager);
    addOverlayViewController(routeAssistance);
    updateGeometry();
    if (realtimeSetUp) setUpTrackingStatusLabel(true, manager.hasGpsFix());
}

void MapViewLayout::stopRouteAssistance() {
    TrackManager& manager = TrackManager::instance();
    if (manager.isRouteAssistanceOn()) {
        teardownRealtimeOverlay(2);
        manager.stopRouteAssistance();
    }
    removeRouteAssistanceBanner();
}

void MapViewLayout::mylocationAction() {
    if (realtimeSetUp) {
        // Recentre on the last fix and follow it again.
        if (realtimeOverlay) {
            realtimeOverlay->resumeFollowing();
            return;
        }
        mapWindow->setMovedByUser(false);
        if (std::shared_ptr<GpsLocationFix> fix = TrackManager::instance().lastFix())
            setCurrentLocation(fix->longitude, fix->latitude, true, false, 0, false);
        return;
    }
    mylocationActionRegular();
}

void MapViewLayout::mylocationActionRegular() {
    if (locationGetter) return;
    if (promptToSetUpGpsIfNecessary(2)) return;
    setMyLocLabel(QStringLiteral("LOCATING..."), true);
    enableClearControl(true);
    locationGetter = new nmea::GetCurrentLocation(nullptr);
    connect(locationGetter, SIGNAL(currentLocationIsAvailable(double, double, double, double, qlonglong, bool, QString)),
            this, SLOT(currentLocationIsAvailable(double, double, double, double, qlonglong, bool, QString)));
    locationGetter->start();
}

void MapViewLayout::currentLocationIsAvailable(double longitude, double latitude, double, double, qlonglong, bool err,
                                               QString errorMessage) {
    callGuarded("MapViewLayout", "currentLocationIsAvailable", [&] {
        cancelLocationGetter();
        if (err) {
            report(QStringLiteral("Gps Error"), errorMessage, true);
        } else {
            setCurrentLocation(longitude, latitude, true, false, 0, false);
        }
    });
}

void MapViewLayout::cancelLocationGetter() {
    if (locationGetter) {
        disconnect(locationGetter, SIGNAL(currentLocationIsAvailable(double, double, double, double, qlonglong, bool, QString)),
                   this, SLOT(currentLocationIsAvailable(double, double, double, double, qlonglong, bool, QString)));
        locationGetter->cancel();
        locationGetter->deleteLater();
        locationGetter = nullptr;
    }
    if (myLocationLabel) setMyLocLabel(QString(), false);
}

void MapViewLayout::clearMyLocation() {
    if (myLocationOverlay) myLocationOverlay->setLocation(kNaN, kNaN, false, false, 0);
    ownShipLongitude = kNaN;
    ownShipLatitude = kNaN;
    updateCrossHair();
    cancelLocationGetter();
}

// ---------------------------------------------------------------------------
// Map content

void MapViewLayout::clearAction() {
    clearViewTracks();
    clearWayPointsOverlay();
    clearMyLocation();
    clearPlayTracks();
    clearStationOverlay();
    enableClearControl(false);
}

} // namespace qov
