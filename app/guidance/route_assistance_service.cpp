/*
 * Carries fixes from the follower registry to a worker and the worker's reports back to the panel.
 * Between start and stop, onLocation and onGpsStatus post to the worker, and the slots connected
 * in start receive what it emits. Forward and backward reports are kept as numbers beside their
 * texts, so followSettings can write the texts again without waiting for a fix. Arrival does not
 * end the run: it stays active until stop is called or the worker fails.
 */
#include "app/guidance/route_assistance_service.hpp"
#include "app/core/worker_thread.hpp"

#include "app/core/geo.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/units.hpp"

#include <QDateTime>
#include <QLocale>
#include <QThread>

#include <cmath>
#include <limits>

namespace qov {

RouteAssistUIListener::~RouteAssistUIListener() = default;

RouteAssistanceService::RouteAssistanceService(LocationFollowerRegistry& followers, const AppOptions& options,
                                               std::function<RouteAssistEnvironment()> environment)
    : followers_(followers), options_(options), environment_(std::move(environment)) {}

RouteAssistanceService::~RouteAssistanceService() = default;

// Does nothing for a null route or while a run is active, so changing routes takes a stop first.
// The state of the previous run is cleared before the worker exists, and the signals are connected
// before the job starts, so no early report is missed.
void RouteAssistanceService::start(RouteAugmentedWithAssistanceSharedPtr route) {
    if (active_ || !route) return;
    show(-1, QStringLiteral("Please follow route..."), QString(), -1);
    followers_.addFollower(this);
    route_ = std::move(route);
    // -1 means not looked up yet; the first forward report fills it from the route's waypoints.
    lastPoiIndex_ = -1;
    arrived_ = false;
    standing_ = Standing::None;
    bearingMagnetic_.reset();
    auto* worker = new RouteAssist(route_, environment_ ? environment_() : RouteAssistEnvironment{});
    const auto job = WorkerThread::create(worker, [worker] { worker->requestStop(); });
    connect(worker, &RouteAssist::goingForwardUpdate, this, &RouteAssistanceService::goingForwardUpdate);
    connect(worker, &RouteAssist::goingBackwardUpdate, this, &RouteAssistanceService::goingBackwardUpdate);
    connect(worker, &RouteAssist::offRouteUpdate, this, &RouteAssistanceService::offRouteUpdate);
    connect(worker, &RouteAssist::gpsSignalLost, this, &RouteAssistanceService::gpsSignalLost);
    connect(worker, &RouteAssist::crossTrackUpdate, this, &RouteAssistanceService::crossTrackUpdate);
    connect(worker, &RouteAssist::bearingMagneticUpdate, this, &RouteAssistanceService::bearingMagneticUpdate);
    connect(worker, &RouteAssist::assistanceFailed, this, &RouteAssistanceService::assistanceFailed);
    worker_ = worker;
    active_ = true;
    job->start();
}

// Safe to call twice, since the second call returns at once. The route and the last texts stay as
// they were, and the panel is not told anything here.
void RouteAssistanceService::stop() {
    if (!active_) return;
    active_ = false;
    followers_.removeFollower(this);
    if (worker_) {
        // Disconnected before the stop request, so that what the worker emits while it winds down
        // has no connection to this object.
        disconnect(worker_, nullptr, this, nullptr);
        worker_->requestStop();
    }
    worker_ = nullptr;
}

void RouteAssistanceService::onLocation(double longitude, double latitude, double heading, double speed) {
    // The fix is remembered even without a worker, because detailText measures its own bearings
    // from it. Note that postFix takes speed before heading.
    lastFixLongitude_ = longitude;
    lastFixLatitude_ = latitude;
    if (worker_) worker_->postFix(longitude, latitude, speed, false, heading);
}

void RouteAssistanceService::onGpsStatus(bool hasFix) {
    if (!worker_ || hasFix) return;
    // Without a fix there is no distance off the leg, whatever the worker
    // makes of the loss (after arrival it says nothing).
    showCrossTrack(QString());
    worker_->postFix(NAN, NAN, NAN, true, NAN);
}

// The texts are stored even when no panel is set, so title() and detail() still answer. The time
// is only passed on; callers keep timeToEnd_ themselves.
void RouteAssistanceService::show(int poiIndex, const QString& title, const QString& detail, long long timeToEnd) {
    title_ = title;
    detail_ = detail;
    if (panel_) panel_->onAssistanceUpdate(poiIndex, title_, detail_, timeToEnd);
}

PoiSharedPtr RouteAssistanceService::waypointAt(int poiIndex) const {
    const PoiCollectionSharedPtr waypoints = route_ ? route_->routeWaypoints() : nullptr;
    // An index of -1 or one past the end gives null, which waypointName turns into an empty name.
    if (!waypoints || poiIndex < 0 || poiIndex >= waypoints->size()) return nullptr;
    return waypoints->at(poiIndex);
}

QString RouteAssistanceService::waypointName(int poiIndex) const {
    const PoiSharedPtr poi = waypointAt(poiIndex);
    return poi ? poi->name() : QString();
}

QString RouteAssistanceService::detailText(double distance, double bearing, bool withSuffix, int poiIndex) const {
    const QString name = waypointName(poiIndex);
    QString detail = options_.formatDistanceWords(static_cast<float>(distance));
    if (!std::isnan(bearing)) {
        // The bearing is the geodesic's from the boat; where the rhumb
        // line's (the autopilot's) differs by a degree or more the banner
        // gives both, the rhumb line's turned by the same declination.
        double rhumb = std::numeric_limits<double>::quiet_NaN();
        const PoiSharedPtr poi = waypointAt(poiIndex);
        if (poi && std::isfinite(lastFixLatitude_) && std::isfinite(lastFixLongitude_)) {
            const double geodesic =
                geodesy::bearingDegrees(lastFixLatitude_, lastFixLongitude_, poi->latitude(), poi->longitude());
            const double line =
                geodesy::rhumbInverse(lastFixLatitude_, lastFixLongitude_, poi->latitude(), poi->longitude())
                    .bearingDegrees;
            // Only the difference between the two lines is added, so the rhumb bearing stays in
            // the reference of the reported one. The remainder takes the short way round north:
            // with geodesic 359, rhumb 2 and a reported bearing of 355, the difference is -357,
            // which becomes 3, and the result is 358.
            rhumb = geo::wrapDegrees360(bearing + std::remainder(line - geodesic, 360.0));
        }
        // A bearing the worker left true (expired model, a field too weak
        // to steer by) says so where magnetic bearings are shown; one it
        // turned magnetic says " M" even after true bearings are chosen,
        // until its next report, so the figure is never read in the other
        // reference.
        QString suffix;
        if (withSuffix) {
            if (!bearingMagnetic_) suffix = options_.bearingSuffix();
            else if (*bearingMagnetic_) suffix = QStringLiteral(" M");
            else if (options_.showMagneticBearing()) suffix = QStringLiteral(" T");
        }
        detail += QStringLiteral(", ") + bearingPairText(bearing, rhumb, suffix);
    }
    return detail + QStringLiteral(" to ") + name;
}

void RouteAssistanceService::onTheRoute(int poiIndex, long long timeToEnd) {
    poiIndex_ = poiIndex;
    if (route_) route_->editableRoute().setActiveWaypointIndex(poiIndex);
    timeToEnd_ = timeToEnd;
}

void RouteAssistanceService::goingForwardUpdate(int, int, int poiIndex, double distance, long long timeToEnd,
                                                double bearing) {
    onTheRoute(poiIndex, timeToEnd);
    standing_ = Standing::Forward;
    distance_ = distance;
    bearing_ = bearing;
    const QString name = waypointName(poiIndex);
    show(poiIndex, name, detailText(distance, bearing, true, poiIndex), timeToEnd);
    if (lastPoiIndex_ < 0 && route_) {
        const PoiCollectionSharedPtr waypoints = route_->routeWaypoints();
        lastPoiIndex_ = waypoints ? waypoints->size() - 1 : -1;
    }
    // Being close is not enough: the report must also name the last waypoint, so a route that
    // passes near its destination early on does not end there. The ordinary text shown just above
    // is replaced at once by the arrival text.
    if (poiIndex == lastPoiIndex_ && distance <= kArrivalMetres) {
        arrived_ = true;
        standing_ = Standing::None;
        showCrossTrack(QString());
        timeToEnd_ = kArrivedTimeToEnd;
        show(poiIndex, QStringLiteral("Destination Arrived!!"),
             QStringLiteral("Arrived at : ") + currentDateTimeText(),
             kArrivedTimeToEnd);
        if (worker_) worker_->markArrived();
    }
}

void RouteAssistanceService::goingBackwardUpdate(int, int, int poiIndex, double distance, long long timeToEnd,
                                                 double bearing) {
    onTheRoute(poiIndex, timeToEnd);
    standing_ = Standing::Backward;
    distance_ = distance;
    bearing_ = bearing;
    showCrossTrack(QString());
    show(poiIndex, QStringLiteral("GOING BACKWARDS"), detailText(distance, bearing, false, poiIndex),
         timeToEnd);
}

void RouteAssistanceService::followSettings() {
    // After arrival the panel shows neither a distance nor a bearing, so there is nothing to write
    // again.
    if (!active_ || arrived_) return;
    // Built from the stored metres and side, not from the old text, so a change of unit loses no
    // precision.
    if (!crossTrack_.isEmpty()) showCrossTrack(crossTrackWords(crossTrackMetres_, crossTrackSteer_));
    if (standing_ == Standing::None) return;
    const bool backward = standing_ == Standing::Backward;
    show(poiIndex_, backward ? QStringLiteral("GOING BACKWARDS") : waypointName(poiIndex_),
         detailText(distance_, bearing_, !backward, poiIndex_), timeToEnd_);
    if (worker_) worker_->requestReportAgain();
}

void RouteAssistanceService::crossTrackUpdate(double metres, char steer) {
    // One the worker sent before it heard of the arrival.
    if (arrived_) return;
    // A value that is not finite clears the line, and the empty text also keeps followSettings
    // from bringing the old figures back.
    if (!std::isfinite(metres)) {
        showCrossTrack(QString());
        return;
    }
    crossTrackMetres_ = metres;
    crossTrackSteer_ = steer;
    showCrossTrack(crossTrackWords(metres, steer));
}

QString RouteAssistanceService::crossTrackWords(double metres, char steer) const {
    return QStringLiteral("XTE ") + options_.formatDistanceWords(static_cast<float>(metres)) +
           QStringLiteral(", steer ") + QLatin1Char(steer);
}

void RouteAssistanceService::bearingMagneticUpdate(bool magnetic) { bearingMagnetic_ = magnetic; }

void RouteAssistanceService::showCrossTrack(const QString& text) {
    crossTrack_ = text;
    if (panel_) panel_->onCrossTrack(crossTrack_);
}

// Shared by off route, signal loss and failure. No waypoint stays active, but the time to the end
// keeps its last known value and is shown with the new title.
void RouteAssistanceService::lostTheRoute(const QString& title) {
    showCrossTrack(QString());
    poiIndex_ = -1;
    standing_ = Standing::None;
    if (route_) route_->editableRoute().setActiveWaypointIndex(-1);
    show(-1, title, QString(), timeToEnd_);
}

void RouteAssistanceService::offRouteUpdate(double, double) { lostTheRoute(QStringLiteral("OFF ROUTE")); }

void RouteAssistanceService::gpsSignalLost() { lostTheRoute(QStringLiteral("GPS SIGNAL LOST")); }

void RouteAssistanceService::assistanceFailed(const QString& message) {
    // A failure delivered after stop is dropped, so it cannot overwrite the panel.
    if (!active_) return;
    // The worker stopped itself before it said so and is ending: it deletes
    // itself on its own thread, so it is not touched again (a call into it
    // now could meet it half destroyed).
    worker_ = nullptr;
    // With worker_ already null, this only clears the active flag and leaves the registry. The
    // message comes afterwards and still reaches the panel, since stop keeps both panel_ and
    // route_.
    stop();
    lostTheRoute(message);
}

} // namespace qov
