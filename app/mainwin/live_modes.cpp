/*
 * Runs the modes that live on GPS and AIS data: track recording, following, the anchor watch,
 * route guidance, the one-off position request and the instruments view. TrackManager holds which
 * modes are on, while LiveModes puts the matching overlays, labels and icons into the window
 * through LiveModesHost. The four modes share one realtime overlay, made by the first to start and
 * taken down with the last. A start sets up that overlay before it asks the manager to run the
 * mode, and a stop runs the teardown before the manager ends it. The running anchor watch and
 * route are also written through LiveModeKeeper, so that the next start can offer them again after
 * a crash.
 */
#include "app/mainwin/live_modes.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/lat_lon_text.hpp"
#include "app/core/guarded_call.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/units.hpp"
#include "app/guidance/anchor_watch.hpp"
#include "app/nmeaui/nmea_instruments_ui.hpp"
#include "app/nmea/nmea_managers.hpp"
#include "app/guidance/route_edge_index.hpp"
#include "app/overlays/anchor_alarm_overlay.hpp"
#include "app/overlays/my_location_overlay.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/overlays/realtime_track_overlay.hpp"
#include "app/overlays/route_assistance_banner.hpp"
#include "app/host/window_host.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "app/weather/app_magnetic_model.hpp"
#include "app/magnetic/shared_magnetic_model.hpp"
#include "qtapi/qnav_map.hpp"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qov {

namespace {

// Stands for "no position", "no heading" and "no speed" alike. NaN compares unequal even to
// itself, so test for it with std::isnan or std::isfinite, never with ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

LiveModesHost::~LiveModesHost() = default;

LiveModes::LiveModes(LiveModesHost& window) : window(window) {
    // The edge index is installed first, ahead of any route that startRouteAssistance could pass
    // to the manager.
    installLiveParts();
    // A recorded segment that cannot be written is said once until one is
    // written again.
    connect(&TrackManager::instance().saver(), &SaveTrackInBackground::trackSaved, this, [this](bool ok, QString error) {
        callGuarded("MapViewLayout", "trackSaved", [&] { segmentSaved(ok, error); });
    });
}

LiveModes::~LiveModes() = default;

// Repeated calls leave the first label in place. It stays hidden until setMyLocLabel shows it, and
// until it is made that method does nothing.
void LiveModes::createMyLocationLabel() {
    if (myLocationLabel) return;
    const QString background = QStringLiteral("#FFFFFF"), ink = QStringLiteral("#800517");
    myLocationLabel =
        createStyledLabel(QStringLiteral("LOCATING..."), window.hostWidget(), 1, 16, background, ink);
    myLocationLabel->resize(myLocationLabelSize);
    myLocationLabel->hide();
}

void LiveModes::createReadoutLabels() {
    // Both labels are made in the same call, so testing one covers the pair. Read-outs that arrive
    // before this call are dropped, because the setters return while their label is null.
    if (speedLabel) return;
    const QString background = QStringLiteral("#FFFFFF"), ink = QStringLiteral("#800517");
    QWidget* parent = window.hostWidget();
    speedLabel = createStyledLabel(QString(), parent, 1, 16, background, ink);
    speedLabel->resize(speedLabelSize);
    speedLabel->hide();
    trackingStatusLabel = createStyledLabel(QString(), parent, 1, 16, background, ink);
    // A long status (why sentences are refused) wraps within its room
    // beside the toolbar (MapViewLayout's layout).
    trackingStatusLabel->setWordWrap(true);
    trackingStatusLabel->resize(trackingStatusLabelSize);
    trackingStatusLabel->hide();
}

void LiveModes::installLiveParts() {
    // Without it every route prepared for guidance has no index over its
    // legs, so no fix is ever found on the route.
    installRouteEdgeIndex();
}

// These hand out the overlays as plain QObject pointers, null while nothing of that kind is shown.
// The pointer stays owned here: the object can go as soon as its mode stops, so a caller should
// not keep it.
QObject* LiveModes::realtimeOverlayObject() const { return realtimeOverlay; }
QObject* LiveModes::anchorOverlayObject() const { return anchorOverlay; }
QObject* LiveModes::routeAssistanceObject() const { return routeAssistance; }

// ---------------------------------------------------------------------------
// The own position

void LiveModes::setCurrentLocation(double longitude, double latitude, bool recentre, bool headingValid, double heading,
                                   bool rotate) {
    MapWindow* mapWindow = window.mapWidget();
    if (rotate && !AppOptions::instance().cdFlag() && mapWindow->map) {
        // Only the bearing before the first turn is kept. With the chart at 30 and headings of 90
        // and then 95 coming in, 30 stays stored, and teardownRealtimeOverlay turns the chart back
        // to it.
        if (!bearingBeforeTurn) bearingBeforeTurn = mapWindow->map->bearing();
        mapWindow->setBearingAndCompass(heading);
    }
    // A position off the globe (or a NaN one) hides the marker and never
    // moves the camera.
    const bool onGlobe = std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(latitude) <= 90 &&
                         std::fabs(longitude) <= 180;
    // The overlay can be made only once the window has a map. Until then the position is dropped
    // as a whole, and the stored own position and the cross hair stay as they were.
    if (!makeMyLocationOverlay()) return;
    if (onGlobe)
        myLocationOverlay->setLocation(longitude, latitude, recentre, headingValid, static_cast<float>(heading));
    else
        myLocationOverlay->setLocation(kNaN, kNaN, false, false, 0);
    // The stored position follows the marker: both show the same place or both have none. The
    // cross hair is refreshed after the two values are set, so it never sees a new longitude with
    // an old latitude.
    ownLongitude = onGlobe ? longitude : kNaN;
    ownLatitude = onGlobe ? latitude : kNaN;
    window.updateCrossHair();
}

// Makes the marker on first use and returns the same one afterwards, until
// releaseMyLocationOverlay drops it. The result is null while there is no map and no earlier
// marker, so callers must test it.
std::shared_ptr<MyLocationOverlay> LiveModes::makeMyLocationOverlay() {
    MapWindow* mapWindow = window.mapWidget();
    if (!myLocationOverlay && mapWindow && mapWindow->map)
        myLocationOverlay = std::make_shared<MyLocationOverlay>(&window.overlayHost(), TrackManager::instance());
    return myLocationOverlay;
}

void LiveModes::setSpeedFeedbackView(double speed, double heading, bool valid, double latitude, double longitude) {
    if (!speedLabel) return;
    // The raw numbers are kept, not the finished text, so that followSettings can format the same
    // feedback again in another unit or bearing reference.
    lastSpeedFeedback = SpeedFeedback{speed, heading, valid, latitude, longitude};
    // isHidden tells whether the label itself was hidden, whatever the state of its parent.
    // isVisible would also be false while the window is not shown, and the comparison at the end
    // would then misread the change.
    const bool wasVisible = !speedLabel->isHidden();
    if (!valid) {
        speedLabel->hide();
    } else {
        const AppOptions& options = AppOptions::instance();
        // Magnetic (true - declination, marked " M") only with a model;
        // without one the course stays true and unmarked.
        weather::ShownBearing shown{heading, ""};
        // The declination depends on the place, so a fix without a finite position keeps the true
        // course. With a declination of 4.49 a true course of 180 reads "175.51° M".
        if (options.showMagneticBearing() && std::isfinite(heading) && std::isfinite(latitude) &&
            std::isfinite(longitude))
            shown = weather::showBearing(heading, latitude, longitude, weather::sharedGeomagneticField());
        // Course and speed are tested separately, so one missing value does not hide the other. A
        // valid fix without a course shows "--°" followed by its speed.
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
    if (wasVisible != !speedLabel->isHidden() || widthChanged) window.updateGeometry();
}

// Shows either the running modes or the reason why no fix comes. With the anchor watch and
// recording both on and a fix present, the text is "ANCHOR/REC". Callers pass the manager's fix
// state after starting a mode, so the new mode's word appears at once.
void LiveModes::setUpTrackingStatusLabel(bool visible, bool hasFix) {
    if (!trackingStatusLabel) return;
    const bool wasVisible = !trackingStatusLabel->isHidden();
    const QString wasText = trackingStatusLabel->text();
    trackingStatusLabel->setVisible(visible);
    if (visible) {
        if (hasFix) {
            // A fix ends the run of connection errors, so a later failure is told in a box again.
            gpsConnectionErrorSaid = false;
            const TrackManager& manager = TrackManager::instance();
            QStringList words;
            if (manager.isAnchorWatchOn()) words << QStringLiteral("ANCHOR");
            if (manager.isRecording()) words << QStringLiteral("REC");
            if (manager.isFollowing()) words << QStringLiteral("FOLLOW");
            if (manager.isRouteAssistanceOn()) words << QStringLiteral("ASSIST");
            trackingStatusLabel->setText(words.join(QLatin1Char('/')));
        } else {
            // Scanning, and why no fix comes: the GPS sends what is refused
            // ("SCAN. sentences refused: checksum missing"), or its
            // connection failed (the device unplugged).
            const TrackManager& manager = TrackManager::instance();
            // Refused sentences take precedence over a connection error: they show that data does
            // arrive and what is wrong with it. With neither, the text stays "SCAN.".
            QString why = manager.refusedInput();
            if (why.isEmpty()) why = manager.connectionError();
            trackingStatusLabel->setText(why.isEmpty() ? QStringLiteral("SCAN.") : QStringLiteral("SCAN. ") + why);
        }
    }
    // Layout is redone only for a change of visibility or of the shown text. This method is called
    // again and again with the same state, and the text matters because a longer status can wrap
    // into more lines.
    if (wasVisible != visible || (visible && trackingStatusLabel->text() != wasText)) window.updateGeometry();
}

void LiveModes::setMyLocLabel(const QString& text, bool visible) {
    if (!myLocationLabel) return;
    const bool wasVisible = !myLocationLabel->isHidden();
    myLocationLabel->setText(text);
    myLocationLabel->setVisible(visible);
    // Only a change of visibility asks for a new layout, since this label keeps its fixed size
    // whatever its text.
    if (wasVisible != visible) window.updateGeometry();
}

// Ends following, recording and route guidance after an error that the GPS input cannot recover
// from, but leaves an armed anchor watch running. The steps are safe to repeat, as each stop does
// nothing to a mode that is already off.
void LiveModes::fatalGpsError(const QString& message) {
    TrackManager& manager = TrackManager::instance();
    // An armed anchor watch never ends by itself: it alarms "no position
    // fix" with this message and its connection keeps trying. It hears the
    // message before the box below, which waits for the user.
    if (AnchorWatcher* watcher = manager.isAnchorWatchOn() ? manager.anchorWatcher() : nullptr)
        watcher->onError(false, message);
    // Read before the stops below. Afterwards all three would be off, and the box would be left
    // out whenever the anchor watch is on.
    const bool stopping = manager.isFollowing() || manager.isRecording() || manager.isRouteAssistanceOn();
    autoFollowActionBody(true);
    recordActionBody(true);
    // The stored anchor is forgotten only when no watch uses it. A later start with saved
    // parameters then has no anchor and takes the first fix.
    if (!manager.isAnchorWatchOn()) {
        anchorLongitude = kNaN;
        anchorLatitude = kNaN;
    }
    stopRouteAssistance();
    // The box says why the modes it stopped stopped; with the anchor watch
    // alone, its alarm says it (and the connection repeats its error while
    // it keeps trying: one box, not one each time).
    if (stopping || !manager.isAnchorWatchOn()) window.report(QStringLiteral("Error"), message, true);
}

void LiveModes::gpsConnectionError(const QString& message) {
    // The connection repeats its error on every try: one box, not one each
    // time. The status label keeps the latest.
    if (gpsConnectionErrorSaid || message.isEmpty()) return;
    // Set before the box opens, because the box waits for the user and the connection can repeat
    // its error meanwhile. A fix or the end of the last live mode clears the flag.
    gpsConnectionErrorSaid = true;
    window.report(QStringLiteral("Error"), message, true);
}

// While a live mode runs, fixes already come in, so the chart goes back to following them and no
// separate request is made. Only without a live mode does mylocationActionRegular ask the GPS for
// a single position.
void LiveModes::mylocationAction() {
    if (realtimeSetUp) {
        // Recentre on the last fix and follow it again.
        if (realtimeOverlay) {
            realtimeOverlay->resumeFollowing();
            return;
        }
        window.mapWidget()->setMovedByUser(false);
        // There may be no fix yet. Then the chart is only released from the user's move, and it
        // stays where it is.
        if (std::shared_ptr<GpsLocationFix> fix = TrackManager::instance().lastFix())
            setCurrentLocation(fix->longitude, fix->latitude, true, false, 0, false);
        return;
    }
    mylocationActionRegular();
}

void LiveModes::mylocationActionRegular() {
    // One request at a time: pressing again while a position is being sought changes nothing. The
    // pointer is cleared by cancelLocationGetter, which both an answer and clearMyLocation run.
    if (locationGetter) return;
    if (promptToSetUpGpsIfNecessary(nmea::FollowUpMyLocation)) return;
    setMyLocLabel(QStringLiteral("LOCATING..."), true);
    window.enableClearControl(true);
    // The getter has no parent, so nothing deletes it but cancelLocationGetter. It is connected
    // before it starts, so that an early answer is not missed.
    locationGetter = new nmea::GetCurrentLocation(nullptr);
    connect(locationGetter, &nmea::GetCurrentLocation::currentLocationIsAvailable, this,
            &LiveModes::currentLocationIsAvailable);
    locationGetter->start();
}

void LiveModes::currentLocationIsAvailable(double longitude, double latitude, double, double, qlonglong, bool err,
                                           QString errorMessage) {
    callGuarded("MapViewLayout", "currentLocationIsAvailable", [&] {
        // The request is closed before its result is handled. The error box waits for the user,
        // and by then the "LOCATING..." label is gone and a new request can be made.
        cancelLocationGetter();
        if (err) {
            window.report(QStringLiteral("Gps Error"), errorMessage, true);
        } else {
            setCurrentLocation(longitude, latitude, true, false, 0, false);
        }
    });
}

void LiveModes::cancelLocationGetter() {
    if (locationGetter) {
        // Disconnected first, so that cancelling cannot deliver a result for a request that has
        // been given up. deleteLater is used because this can run while the getter's own signal is
        // still being handled.
        disconnect(locationGetter, &nmea::GetCurrentLocation::currentLocationIsAvailable, this,
                   &LiveModes::currentLocationIsAvailable);
        locationGetter->cancel();
        locationGetter->deleteLater();
        locationGetter = nullptr;
    }
    if (myLocationLabel) setMyLocLabel(QString(), false);
}

// Hides the marker with a NaN position but keeps the overlay for the next fix. It also gives up a
// pending request, whose late answer would otherwise bring the marker back.
void LiveModes::clearMyLocation() {
    if (myLocationOverlay) myLocationOverlay->setLocation(kNaN, kNaN, false, false, 0);
    ownLongitude = kNaN;
    ownLatitude = kNaN;
    window.updateCrossHair();
    cancelLocationGetter();
}

// On true the caller must stop, as the prompt has taken over. The follow-up code then leads back
// to the action that asked, through runFollowUp.
bool LiveModes::promptToSetUpGpsIfNecessary(nmea::GpsSettingsFollowUp followUp) {
    nmea::GpsSettingsEnvironment environment = nmea::GpsSettingsEnvironment::standard();
    // The callbacks can run after this object is gone. The guarded pointer turns null in that
    // case, and each callback tests it before use.
    QPointer<LiveModes> self(this);
    environment.showError = [self](QWidget*, const QString& title, const QString& text) {
        if (self) self->window.report(title, text, true);
    };
    environment.runFollowUp = [self](int code) {
        callGuarded("MapViewLayout", "followUp", [&self, code] {
            if (!self) return;
            switch (code) {
            case nmea::FollowUpMyLocation: self->mylocationAction(); break;
            case nmea::FollowUpAutoFollow: self->autoFollowActionBody(false); break;
            case nmea::FollowUpRecord: self->recordActionBody(false); break;
            // The anchor's place was stored by anchorAlarmActionBody before the prompt, so this
            // follow-up needs no coordinates. The code passed through the prompt has no room for
            // them.
            case nmea::FollowUpAnchorAlarm: self->anchorAlarmActionBodySavedParams(false); break;
            default: break;
            }
        });
    };
    return nmea::promptGpsSettingsIfProviderMissing(window.hostWidget(), followUp, environment);
}

// ---------------------------------------------------------------------------
// The live modes

bool LiveModes::liveModeOn(LiveMode mode) const { return TrackManager::instance().isOn(mode); }

// Every mode calls this before it starts, and only the first call has an effect. The overlay is
// thus already a follower of the manager when the first fix arrives.
void LiveModes::setUpRealtimeOverlay() {
    if (realtimeSetUp) return;
    realtimeSetUp = true;
    createRealtimeTrackOverlay();
    setUpTrackingStatusLabel(true, false);
    setSpeedFeedbackView(kNaN, kNaN, false, kNaN, kNaN);
    window.mapWidget()->setMovedByUser(false);
}

// Takes the shared display down unless another mode still needs it. If recording and following are
// both on, stopping recording finds following on and returns, and stopping following later does
// the teardown.
void LiveModes::teardownRealtimeOverlay(LiveMode ending) {
    if (!realtimeSetUp) return;
    // The ending mode is still on in the manager at this point, since callers stop it afterwards.
    // Without leaving it out, the last mode would keep the display up for itself.
    for (LiveMode other : kAllLiveModes)
        if (other != ending && liveModeOn(other)) return;
    setUpTrackingStatusLabel(false, false);
    gpsConnectionErrorSaid = false;
    setSpeedFeedbackView(kNaN, kNaN, false, kNaN, kNaN);
    clearMyLocation();
    window.mapWidget()->setMovedByUser(false);
    // The listener is the realtime overlay, which is deleted next. The map must let go of it
    // first.
    window.mapWidget()->setMapViewInteractingListener(nullptr);
    destroyRealtimeTrackOverlay();
    realtimeSetUp = false;
    // Present only if a heading turned the chart during these modes. It is cleared afterwards, so
    // that the next session stores its own starting bearing.
    if (bearingBeforeTurn) window.mapWidget()->setBearingAndCompass(*bearingBeforeTurn);
    bearingBeforeTurn.reset();
}

// Works as a switch: a running recording stops, and otherwise one starts. With stopOnly it never
// starts anything, which lets fatalGpsError call it without knowing the state.
void LiveModes::recordActionBody(bool stopOnly) {
    TrackManager& manager = TrackManager::instance();
    if (manager.isRecording()) {
        teardownRealtimeOverlay(LiveMode::Recording);
        manager.stopTracking();
        window.updateRecordIcons();
        return;
    }
    if (stopOnly) {
        window.updateRecordIcons();
        return;
    }
    if (promptToSetUpGpsIfNecessary(nmea::FollowUpRecord)) return;
    setUpRealtimeOverlay();
    try {
        manager.startTracking();
    } catch (const QovException& e) {
        window.report(QStringLiteral("Record Error"), e.message(), true);
        return;
    }
    window.updateRecordIcons();
    // Tested again because the start may already have failed and taken the display down, as
    // fatalGpsError does. Without the test the status label would come back with no mode behind
    // it.
    if (realtimeSetUp) setUpTrackingStatusLabel(true, manager.hasGpsFix());
}

// Works as the same kind of switch as recordActionBody. The icons are brought up to date in each
// case except when the GPS prompt takes over, as nothing has changed then.
void LiveModes::autoFollowActionBody(bool stopOnly) {
    TrackManager& manager = TrackManager::instance();
    if (manager.isFollowing()) {
        teardownRealtimeOverlay(LiveMode::Following);
        manager.stopFollowing();
    } else if (!stopOnly) {
        if (promptToSetUpGpsIfNecessary(nmea::FollowUpAutoFollow)) return;
        setUpRealtimeOverlay();
        manager.startFollowing();
        if (realtimeSetUp) setUpTrackingStatusLabel(true, manager.hasGpsFix());
    }
    window.updateAutoFollowIcons();
}

void LiveModes::anchorAlarmActionBody(double longitude, double latitude, bool stopOnly) {
    // Stored before anything else, because the GPS prompt can interrupt the start and its
    // follow-up reads the place from these fields. NaN in them means that the anchor is not yet
    // set.
    anchorLongitude = longitude;
    anchorLatitude = latitude;
    anchorAlarmActionBodySavedParams(stopOnly);
}

void LiveModes::anchorAlarmActionBodySavedParams(bool stopOnly) {
    TrackManager& manager = TrackManager::instance();
    if (manager.isAnchorWatchOn()) {
        teardownRealtimeOverlay(LiveMode::AnchorWatch);
        manager.stopAnchorWatch();
        removeAnchorOverlay();
        // A watch that is stopped here must not be offered at the next start, so its record is
        // removed from the kept state and that state is written at once.
        kept.anchor.reset();
        keepLiveModes();
        return;
    }
    if (stopOnly || promptToSetUpGpsIfNecessary(nmea::FollowUpAnchorAlarm)) return;
    try {
        setUpRealtimeOverlay();
        prepareAnchorAlarmSoundPath(window.mapWidget()->settings);
        manager.startAnchorWatch(anchorLongitude, anchorLatitude);
        // A watch started again before the last overlay went replaces it.
        removeAnchorOverlay();
        anchorOverlay = new AnchorAlarmOverlay(&window.overlayHost(), manager);
        if (realtimeSetUp) setUpTrackingStatusLabel(true, manager.hasGpsFix());
        // Kept for a start after a crash: the anchor where it is set (a
        // watch started without one takes the first fix).
        KeptAnchorWatch watch{anchorLongitude, anchorLatitude, AppOptions::instance().anchorAlarmRadius()};
        if (AnchorWatcher* watcher = manager.anchorWatcher()) {
            watcher->anchorPosition(watch.longitude, watch.latitude);
            // The anchor can be set or moved while the watch runs. A watch started with NaN
            // records its place here once the watcher reports it, so a start after a crash offers
            // the real anchor and not an unset one.
            connect(watcher, &AnchorWatcher::anchorPositionSet, this, [this](double longitude, double latitude) {
                callGuarded("MapViewLayout", "anchorPositionSet", [&] {
                    // Ignores a report when no watch is recorded, for example one that comes after
                    // the watch was stopped.
                    if (!kept.anchor) return;
                    kept.anchor->longitude = longitude;
                    kept.anchor->latitude = latitude;
                    keepLiveModes();
                });
            });
        }
        // Recorded only once the watch has started. If the start throws, the kept state stays as
        // it was.
        kept.anchor = watch;
        keepLiveModes();
    } catch (const QovException& e) {
        window.report(QStringLiteral("AnchorAlarm Error"), e.message(), true);
    }
}

// Starts guidance on the route unless guidance already runs or the route is null. A running route
// is not replaced: it has to be stopped first.
void LiveModes::startRouteAssistance(RouteAugmentedWithAssistanceSharedPtr route) {
    TrackManager& manager = TrackManager::instance();
    if (manager.isRouteAssistanceOn() || !route) return;
    setUpRealtimeOverlay();
    // Must come before the next line, where std::move gives the pointer away and leaves route
    // empty.
    kept.route = KeptRouteGuidance::of(*route);
    manager.startRouteAssistance(std::move(route));
    keepLiveModes();
    // A banner can be left from guidance that ended without stopRouteAssistance. It goes first, so
    // that there is never more than one.
    removeRouteAssistanceBanner();
    routeAssistance = new RouteAssistanceUI(&window.overlayHost(), manager);
    window.addOverlayViewController(routeAssistance);
    window.updateGeometry();
    if (realtimeSetUp) setUpTrackingStatusLabel(true, manager.hasGpsFix());
}

void LiveModes::stopRouteAssistance() {
    TrackManager& manager = TrackManager::instance();
    if (manager.isRouteAssistanceOn()) {
        teardownRealtimeOverlay(LiveMode::RouteAssistance);
        manager.stopRouteAssistance();
        kept.route.reset();
        keepLiveModes();
    }
    // Outside the condition on purpose: the banner goes even when the manager has already ended
    // the guidance itself.
    removeRouteAssistanceBanner();
}

void LiveModes::keepLiveModes() { keepLiveModes(kept); }

// Writes the given modes as a whole, so whatever is absent from them is no longer kept. A failed
// write only leaves a line in the log, once until a write succeeds, and the modes themselves run
// on.
void LiveModes::keepLiveModes(const KeptLiveModes& modes) {
    const QString problem = LiveModeKeeper().write(modes);
    if (problem.isEmpty()) {
        keepProblemTold = false;
        return;
    }
    if (keepProblemTold) return;
    keepProblemTold = true;
    warningLine() << "The running anchor watch and route guidance are not kept for a start after a crash: "
                  << problem.toStdString();
}

// Asks about each mode kept from the last session and then writes what remains to be kept. A mode
// ends up kept if it was accepted and runs, or if its question was cut short by the window's
// close.
void LiveModes::offerKeptLiveModes() {
    QString damage;
    const KeptLiveModes found = LiveModeKeeper().read(&damage);
    if (!damage.isEmpty())
        warningLine() << "What ran at the end of the last session could not be read whole (" << damage.toStdString()
                      << "); only what was read is offered again.";
    // A question that the window's close ended (a logout, a termination
    // signal) was not answered: its mode stays kept for the next start, and
    // what is left is not asked behind a window that has gone.
    const QPointer<QWidget> outermost = window.hostWidget() ? window.hostWidget()->window() : nullptr;
    // Closing is judged only against a window that was visible at the start. If it was not yet
    // shown, closed stays false and an unaccepted mode counts as declined.
    const bool shown = outermost && outermost->isVisible();
    const auto closed = [&] { return shown && !(outermost && outermost->isVisible()); };
    KeptLiveModes unanswered;
    // Each mode is offered on its own: a failure while offering one is told
    // once and the other is still offered.
    if (found.anchor) {
        callGuarded("LiveModes", "offerKeptAnchorWatch", [&] { offerKeptAnchorWatch(*found.anchor); });
        // An accepted watch has already filled kept.anchor and needs no second record. If the
        // window closes during this question, the anchor stays kept, the route is not asked about,
        // and the route stays kept too.
        if (closed() && !kept.anchor) unanswered.anchor = found.anchor;
    }
    if (found.route) {
        if (!closed())
            callGuarded("LiveModes", "offerKeptRouteGuidance", [&] { offerKeptRouteGuidance(*found.route); });
        if (closed() && !kept.route) unanswered.route = found.route;
    }
    // What was declined is not offered again.
    KeptLiveModes keep = kept;
    // An accepted mode writes only the running modes, which drops an unanswered one from the
    // store. This last write puts it back. With the anchor declined and the route accepted, only
    // the route remains.
    if (unanswered.anchor) keep.anchor = unanswered.anchor;
    if (unanswered.route) keep.route = unanswered.route;
    keepLiveModes(keep);
}

void LiveModes::offerKeptAnchorWatch(const KeptAnchorWatch& anchor) {
    // Needed because anchorAlarmActionBody is a switch: called while a watch runs, it would stop
    // it.
    if (TrackManager::instance().isAnchorWatchOn()) return;
    // One missing coordinate is enough to count as not set. The start then takes its anchor from
    // the first fix.
    const bool placed = !std::isnan(anchor.longitude) && !std::isnan(anchor.latitude);
    const QString where = placed ? QStringLiteral("anchor at ") + degreesToDegreesMinSec(anchor.latitude, true, true) +
                                       QLatin1Char(' ') + degreesToDegreesMinSec(anchor.longitude, true, false)
                                 : QStringLiteral("its anchor not yet set");
    // The radius in the unit of the circle's label; in metres when the
    // stored unit has no radius text.
    QString radius = AppOptions::instance().formatAnchorAlarmRadius(anchor.radiusMetres);
    if (radius.isEmpty()) radius = fixedText(anchor.radiusMetres, 2) + QStringLiteral(" m");
    const QString text = QStringLiteral("Seabrim ended while the anchor watch was on (") + where +
                         QStringLiteral(", radius ") + radius + QStringLiteral("). Start the anchor watch again?");
    if (!window.ask(QStringLiteral("Anchor Watch"), text)) return;
    AppOptions& options = AppOptions::instance();
    // The radius goes into the options before the start, because the start reads it from there. If
    // 50 is set and the kept watch had 75, the options change to 75 and are saved; an equal radius
    // writes nothing.
    if (options.anchorAlarmRadius() != anchor.radiusMetres) {
        options.setAnchorAlarmRadius(anchor.radiusMetres);
        options.save();
    }
    anchorAlarmActionBody(anchor.longitude, anchor.latitude, false);
}

void LiveModes::offerKeptRouteGuidance(const KeptRouteGuidance& route) {
    if (TrackManager::instance().isRouteAssistanceOn()) return;
    const QString destination = route.destination();
    const QString text = QStringLiteral("Seabrim ended while route guidance ran (") +
                         QString::number(route.points.size()) + QStringLiteral(" points") +
                         (destination.isEmpty() ? QString() : QStringLiteral(", to ") + destination) +
                         QStringLiteral("). Start route guidance again on the same route?");
    if (!window.ask(QStringLiteral("Route Guidance"), text)) return;
    // The rebuilt route may be null, and then no guidance starts. Otherwise it takes the normal
    // start, which also records it as kept again.
    if (RouteAugmentedWithAssistanceSharedPtr again = route.rebuild()) startRouteAssistance(again);
}

void LiveModes::anchorRadiusChanged() {
    if (anchorOverlay) anchorOverlay->showRadiusOfTheSettings();
    const double radius = AppOptions::instance().anchorAlarmRadius();
    // Keeps the record in step with the running watch, so that a start after a crash offers the
    // latest radius. An unchanged radius causes no write.
    if (kept.anchor && kept.anchor->radiusMetres != radius) {
        kept.anchor->radiusMetres = radius;
        keepLiveModes();
    }
}

// Brings what is on screen into line with changed settings, without waiting for the next fix.
void LiveModes::followSettings() {
    anchorRadiusChanged();
    if (routeAssistance) routeAssistance->followSettings();
    // A hidden read-out is left alone, since the next feedback formats it with the new settings
    // anyway.
    if (lastSpeedFeedback && speedLabel && !speedLabel->isHidden()) {
        const SpeedFeedback f = *lastSpeedFeedback;
        setSpeedFeedbackView(f.speed, f.heading, f.valid, f.latitude, f.longitude);
    }
    if (instrumentsView) instrumentsView->readouts().followSettings();
}

void LiveModes::segmentSaved(bool ok, const QString& error) {
    if (ok) {
        segmentProblemTold = false;
        return;
    }
    // A long recording can fail at one segment after another. The user is told of the first, and
    // again only if a segment was written in between.
    if (segmentProblemTold) return;
    segmentProblemTold = true;
    QString text = error.trimmed();
    // The error text may or may not end in a full stop, and another sentence follows it. "Disk
    // full" becomes "Disk full." and "Disk full." stays as it is.
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    window.report(QStringLiteral("Record Error"),
                  text + QStringLiteral(" The track is kept in memory and saved as soon as it can be written."), true);
}

// ---------------------------------------------------------------------------
// What the live modes show over the chart

void LiveModes::createRealtimeTrackOverlay() {
    if (realtimeOverlay) return;
    realtimeOverlay = new RealtimeTrackOverlay(&window.overlayHost(), TrackManager::instance());
    // The manager and the map both keep a pointer to the overlay from here on.
    // destroyRealtimeTrackOverlay has to undo both before it deletes the overlay.
    TrackManager::instance().addFollower(realtimeOverlay);
    window.mapWidget()->setMapViewInteractingListener(realtimeOverlay);
}

void LiveModes::destroyRealtimeTrackOverlay() {
    if (!realtimeOverlay) return;
    TrackManager::instance().removeFollower(realtimeOverlay);
    if (window.mapWidget()) window.mapWidget()->setMapViewInteractingListener(nullptr);
    // Deleted at once: its markers go with it, and the track manager no
    // longer knows it.
    delete realtimeOverlay;
    realtimeOverlay = nullptr;
}

void LiveModes::removeAnchorOverlay() {
    // The field is cleared before the overlay is handed over, so that followSettings and the
    // others no longer reach an overlay that is on its way out.
    AnchorAlarmOverlay* gone = anchorOverlay;
    anchorOverlay = nullptr;
    window.retireChartOverlay(gone);
}

void LiveModes::removeRouteAssistanceBanner() {
    if (!routeAssistance) return;
    RouteAssistanceUI* gone = routeAssistance;
    routeAssistance = nullptr;
    // The layout is redone only if the window really had the banner among its controllers.
    if (window.removeOverlayViewController(gone)) window.updateGeometry();
    window.retireChartOverlay(gone);
}

// Drops only this object's share: the marker lives on while another holder has it. The next
// makeMyLocationOverlay builds a new one on the map shown then.
void LiveModes::releaseMyLocationOverlay() { myLocationOverlay.reset(); }

// ---------------------------------------------------------------------------
// NMEA instruments and AIS

void LiveModes::aisAction() {
    // Pressing the action while the instruments are shown switches them off. Otherwise the
    // connection settings open first, and their follow-up starts the view through toggleAis.
    if (instrumentsView) {
        stopAis();
        return;
    }
    nmea::GpsSettingsEnvironment environment = nmea::GpsSettingsEnvironment::standard();
    QPointer<LiveModes> self(this);
    environment.showError = [self](QWidget*, const QString& title, const QString& text) {
        if (self) self->window.report(title, text, true);
    };
    environment.runFollowUp = [self](int followUp) {
        callGuarded("MapViewLayout", "toggleAis", [&] {
            if (self && followUp == nmea::FollowUpToggleAis) self->toggleAis();
        });
    };
    auto* setup = new nmea::GpsSettingsItem(window.hostWidget(), kAisConnection, nmea::FollowUpToggleAis, std::move(environment));
    setup->show();
}

void LiveModes::toggleAis() {
    if (instrumentsView) {
        stopAis();
        return;
    }
    MapWindow* mapWindow = window.mapWidget();
    if (!mapWindow) return;
    nmea::NmeaInstrumentsUIHost host;
    host.mainWindow = window.hostWidget();
    host.mapWidget = mapWindow;
    // The host's functions are kept by the view, so they hold a guarded pointer like those of the
    // GPS prompt. Once this object is gone they do nothing or answer false.
    QPointer<LiveModes> self(this);
    host.updateWindDirection = [self](double degrees) {
        if (self) self->updateWindDirection(degrees);
    };
    host.fatalAisError = [self](const QString& message) {
        if (self) self->fatalAisError(message);
    };
    host.mapFollowsOwnShip = [self] { return self && self->isRealtimeModeSetUp(); };
    host.updateGeometry = [self] {
        if (self) self->window.updateGeometry();
    };
    host.addOverlayViewController = [self](OverlayViewController* controller) {
        if (self) self->window.addOverlayViewController(controller);
    };
    host.removeOverlayViewController = [self](OverlayViewController* controller) {
        return self ? self->window.removeOverlayViewController(controller) : false;
    };
    instrumentsView = new nmea::NmeaInstrumentsUI(std::move(host));
    instrumentsView->start();
}

void LiveModes::stopAis() {
    if (!instrumentsView) return;
    nmea::NmeaInstrumentsUI* view = instrumentsView;
    // Cleared before the view is stopped, so that a call back into stopAis returns at once. The
    // view is deleted later, because this may run beneath one of its own calls.
    instrumentsView = nullptr;
    view->stop();
    view->setParent(nullptr);
    view->deleteLater();
}

void LiveModes::fatalAisError(const QString& message) {
    // Called from inside the view's own listener: the view is stopped and
    // the user told once that call has returned.
    QTimer::singleShot(0, this, [this, message] {
        callGuarded("MapViewLayout", "fatalAisError", [this, &message] {
            stopAis();
            window.report(QStringLiteral("Error"), message, true);
        });
    });
}

void LiveModes::updateWindDirection(double degrees) {
    // Without a marker the direction is dropped: it is not kept for a marker made later.
    if (myLocationOverlay) myLocationOverlay->setWindDirection(degrees);
}

void LiveModes::releaseLiveViews() {
    // The window goes now: nothing is left for a later deletion to reach.
    if (instrumentsView) {
        // Stopped while the window still exists, as the view's host functions reach into it. The
        // deletion is immediate, unlike in stopAis.
        instrumentsView->stop();
        delete instrumentsView;
        instrumentsView = nullptr;
    }
}

} // namespace qov
