/*
 * Matches each fix to an edge of the route and derives the target waypoint, its distance and
 * bearing, the time to the end and the autopilot's steering from it. The tracker moves between
 * acquiring, on route and off route: on route a fix is tracked and reported, off route it only
 * serves to find the route again, and a lost signal starts the tracker afresh. The worker loop
 * takes fixes from a one-place slot guarded by a mutex, runs the tracker on them and passes its
 * listener calls on as signals. The tracker compares every match with the one before, so the order
 * of steps within a fix matters.
 */
#include "app/guidance/route_assist.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/geo.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/monotonic_clock.hpp"
#include "app/core/unit_conversions.hpp"
#include "app/core/file_utils.hpp"
#include "app/magnetic/geomagnetic_field.hpp"

#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace qov {

namespace {

constexpr double kNoDistance = std::numeric_limits<double>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Measured from the last fix that was used, not from the last one received, so slow movement adds
// up: fixes 4, 8 and 12 m from it give two ignored and one used.
constexpr double kIgnoreMovesUnderMetres = 10.0;
constexpr double kExpectNextEdgeWithinMetres = 35.0;
constexpr double kBackwardMetres = 25.0;
// Both limits must be met, and the count must exceed this one: the fourth backward fix in a row is
// the first that can report going backward.
constexpr int kBackwardFixes = 3;
constexpr int64_t kTimeToEndEveryMs = 10000;
constexpr int64_t kSteeringEveryMs = 1000;
// A receiver's fixes a second apart reach the worker a little early or late:
// a send up to this much before its slot still goes out, and the next slot
// is a second after this one, so the average stays one a second.
constexpr int64_t kSteeringEarlyMs = 100;
// Longer than the interval between computations, so that the first target after a reset gets its
// time to the end at once instead of ten seconds later.
constexpr int64_t kFirstTimeToEndBackMs = 40000;

} // namespace

RouteAssistListener::~RouteAssistListener() = default;

// The ring starts full of the assumed value, so the sum is meaningful before the first real speed;
// a capacity below one becomes one, which keeps the modulo in add valid.
SpeedAverage::SpeedAverage(int capacity, double value)
    : capacity_(std::max(capacity, 1)), sum_(capacity_ * value), samples_(size_t(capacity_), value), initial_(value) {}

// Replaces the oldest sample and corrects the running sum by the difference: ten samples of 5 sum
// to 50, and adding 7 gives 52.
void SpeedAverage::add(double speed) {
    sum_ -= samples_[size_t(next_)];
    samples_[size_t(next_)] = speed;
    sum_ += speed;
    next_ = (next_ + 1) % capacity_;
}

RouteAssistEnvironment routeAssistEnvironmentFromSettings() {
    RouteAssistEnvironment env;
    const AppOptions& options = AppOptions::instance();
    env.nowMilliseconds = monotonicNowMs;
    env.assumedSpeed = double(AppOptions::assistanceSpeedHint());
    // Read once, when the environment is made; the switch for magnetic bearings below is read at
    // each call instead.
    env.hasAutopilot = options.hasAutoPilotConnection();
    env.autopilot = SendToAutoPilotImpl::instance();
    // The worker's own model, made on first need and kept for its life.
    struct WorkerModel {
        std::unique_ptr<weather::QovGeomagneticField> model;
        bool refused = false; // the file did not read: not tried again
    };
    // Shared because a std::function is copyable: all copies of the environment then use one
    // loaded model and one refusal flag.
    auto model = std::make_shared<WorkerModel>();
    // NaN stands for "no declination", which updateBearing takes as leave the bearing true.
    env.declinationDegrees = [model](double latitude, double longitude) {
        const AppOptions& o = AppOptions::instance();
        if (!o.showMagneticBearing()) return kNaN;
        if (!model->model) {
            // Without a model the bearing stays true and is reported true.
            const QString coefficients = o.wmmCoefficientsPath();
            // A missing file is looked for again at each call, so one that appears later is used;
            // a file that failed to load is not tried again.
            if (model->refused || !QFileInfo::exists(coefficients)) return kNaN;
            try {
                model->model =
                    weather::createGeomagneticField(coefficients.toStdString(), o.geoidFilePath().toStdString());
            } catch (const std::exception& e) {
                model->refused = true;
                warningLine() << "Magnetic model not available: " << e.what();
                return kNaN;
            }
        }
        // A date outside the model's years, or a field too weak to steer by:
        // the bearing stays true.
        return model->model->steerableDeclinationNow(latitude, longitude, 0);
    };
    return env;
}

// The speed average starts from env_, so env_ has to be declared before speeds_ in the class.
RouteAssistTracker::RouteAssistTracker(RouteAugmentedWithAssistanceSharedPtr route, RouteAssistEnvironment environment,
                                       RouteAssistListener& listener)
    : route_(std::move(route)), env_(std::move(environment)), listener_(listener),
      speeds_(10, env_.assumedSpeed) {
    // Has to come before resetTracking, which reads the clock.
    if (!env_.nowMilliseconds) env_.nowMilliseconds = monotonicNowMs;
    const PoiCollectionSharedPtr waypoints = route_->routeWaypoints();
    // Waypoint bearings are given only when the route has exactly one vertex for each waypoint;
    // otherwise updateBearing leaves them NaN.
    routeOfWaypoints_ = waypoints && route_->editableRoute().size() == waypoints->size();
    resetTracking();
}

// Answering true also claims the slot. After a send at 0 the next slot is 1000: a fix at 920 goes
// out and moves the slot to 2000, while one at 1250 moves it to 2250, so a late send is not
// followed by a burst.
bool SteeringPacer::due(int64_t nowMs) {
    if (hasSent_ && nowMs < nextMs_ - kSteeringEarlyMs) return false;
    // Counted at its slot when a little early, at its time when late.
    nextMs_ = (hasSent_ ? std::max(nextMs_, nowMs) : nowMs) + kSteeringEveryMs;
    hasSent_ = true;
    return true;
}

// Forgets the match, the target and the steering leg. The speed average, the pacer's slot and
// firstPick_ survive, so a route found again after a loss is not picked as at the very start.
void RouteAssistTracker::resetTracking() {
    state_ = AssistState::Acquiring;
    expectedEdge_ = -1;
    lastSnapLon_ = lastSnapLat_ = snapLon_ = snapLat_ = kNaN;
    lastEdge_ = currentEdge_ = -1;
    backwardDistance_ = 0;
    backwardCount_ = 0;
    lastFixLon_ = lastFixLat_ = kNaN;
    hasLastFix_ = false;
    moved_ = 0;
    clearTarget();
    missCount_ = 0;
    steeringValid_ = false;
    timeToEnd_ = -1;
    timeToEndComputedAt_ = env_.nowMilliseconds() - kFirstTimeToEndBackMs;
}

// With the standing at None, reportAgain has nothing to repeat; with the vertex at -1,
// updateTarget looks the target up again even on the same edge.
void RouteAssistTracker::clearTarget() {
    nextAssistVertex_ = -1;
    poiIndex_ = -1;
    distance_ = kNoDistance;
    bearing_ = kNaN;
    standing_ = Standing::None;
}

void RouteAssistTracker::processFix(double lon, double lat, double speed, bool lost, double heading) {
    // The steering record also gives the banner its cross-track side.
    steering_.fixLongitude = lon;
    steering_.fixLatitude = lat;
    steering_.speedOverGroundKnots = metresPerSecondToKnots(speed);
    steering_.heading = float(heading);
    // One NaN in the ring would turn the running sum into NaN for good, since subtracting it later
    // does not undo it.
    if (!std::isnan(speed)) speeds_.add(speed);
    if (lost) {
        loss();
        return;
    }
    // A repeated position is ignored in every state, a short move only once the route has been
    // acquired. The reference position stays put while fixes are ignored.
    bool ignored = false;
    if (hasLastFix_) {
        if (geo::samePosition(lat, lon, lastFixLat_, lastFixLon_)) {
            ignored = true;
        } else {
            moved_ = geodesy::distanceMetres(lastFixLat_, lastFixLon_, lat, lon);
            ignored = moved_ < kIgnoreMovesUnderMetres && state_ != AssistState::Acquiring;
        }
    }
    if (!ignored) {
        if (state_ == AssistState::OffRoute)
            recover(lon, lat);
        else
            track(lon, lat);
        lastFixLon_ = lon;
        lastFixLat_ = lat;
        hasLastFix_ = true;
    }
    // Runs for ignored fixes too, so a slow or stopped vessel keeps its autopilot supplied; after
    // a change to off route or backward, steeringValid_ already holds it back.
    steerAutopilot(lon, lat);
}

void RouteAssistTracker::steerAutopilot(double lon, double lat) {
    // The leg of the last forward report, this fix's place on it.
    if (stop_ || !steeringValid_ || !env_.hasAutopilot || !env_.autopilot) return;
    // fillSteering sets this only for fixes that were tracked, so it is computed again for the
    // position at hand; a result that is not finite leaves the previous value.
    const double metres = crossTrackMetres(lon, lat);
    if (std::isfinite(metres)) steering_.crossTrackNauticalMiles = metresToNauticalMilesTruncated(metres, 3);
    if (arrived_) steering_.arrived = true;
    // Asked last, because due uses up the slot even if nothing were sent.
    if (pacer_.due(env_.nowMilliseconds())) env_.autopilot->sendSteering(steering_);
}

// Gives the size only, no side; the side comes from steerSide, which works it out from the same
// leg and fix.
double RouteAssistTracker::crossTrackMetres(double lon, double lat) const {
    return geodesy::nearestOnLeg(steering_.originLatitude, steering_.originLongitude, steering_.destinationLatitude,
                                 steering_.destinationLongitude, lat, lon)
        .distanceMetres;
}

// The listener hears of the loss first, then the tracker returns to Acquiring, where the next
// different position is tracked however short the move.
void RouteAssistTracker::loss() {
    if (!quiet()) listener_.signalLost();
    resetTracking();
}

// Only switches the state back: the fix that finds the route is not reported itself, and the next
// one that moved far enough goes through track. The last edge is still known, so chooseEdge
// prefers it or the edge expected after it.
void RouteAssistTracker::recover(double lon, double lat) {
    findNearestEdges(*route_, lon, lat, candidates_);
    if (candidates_.count() > 0) {
        missCount_ = 0;
        state_ = AssistState::OnRoute;
    } else {
        ++missCount_;
    }
}

void RouteAssistTracker::track(double lon, double lat) {
    findNearestEdges(*route_, lon, lat, candidates_);
    if (candidates_.count() == 0) {
        const int before = missCount_++;
        // The first two misses in a row are tolerated and leave target and steering as they were;
        // the third declares the vessel off route. The position reported is the last snapped one,
        // NaN if nothing was matched since the reset.
        if (before >= 2) {
            if (!quiet()) listener_.offRoute(lastSnapLon_, lastSnapLat_);
            state_ = AssistState::OffRoute;
            steeringValid_ = false;
            clearTarget();
        }
        return;
    }
    missCount_ = 0;
    chooseEdge();
    // Kept for the trace line, which shows the expectation the edge was chosen by, not the updated
    // one.
    const int expectedBefore = expectedEdge_;
    updateExpectedEdge(lon, lat);
    std::string line = "PICKW:" + std::to_string(currentEdge_) + ",[";
    for (int i = 0; i < candidates_.count(); ++i) line += "," + std::to_string(candidates_.edgeId(i));
    line += "]" + std::to_string(expectedBefore);
    traceText(line);
    // Needs the previous edge and snapped position, as updateTarget needs the previous edge, so
    // both run before these are overwritten at the end.
    const bool backward = goingBackward(lon, lat);
    state_ = AssistState::OnRoute;
    updateTarget(lon, lat);
    report(lon, lat, backward);
    lastSnapLon_ = snapLon_;
    lastSnapLat_ = snapLat_;
    lastEdge_ = currentEdge_;
}

// Needs at least one candidate, which track ensures. The very first pick takes the lowest edge
// number (of 7, 2 and 5 edge 2), so a route that passes the same place twice starts with its
// earlier part. Later the expected edge wins, then the last one, then the first candidate: with
// last 3 and expected 4, candidates 9, 3 and 4 give 4.
void RouteAssistTracker::chooseEdge() {
    int chosen = 0;
    if (lastEdge_ == -1) {
        if (firstPick_) {
            firstPick_ = false;
            for (int i = 1; i < candidates_.count(); ++i)
                if (candidates_.edgeId(i) < candidates_.edgeId(chosen)) chosen = i;
        }
    } else {
        int expected = -1, last = -1;
        for (int i = 0; i < candidates_.count(); ++i) {
            if (expected < 0 && candidates_.edgeId(i) == expectedEdge_) expected = i;
            if (candidates_.edgeId(i) == lastEdge_) last = i;
        }
        chosen = expected >= 0 ? expected : (last >= 0 ? last : 0);
    }
    currentEdge_ = candidates_.edgeId(chosen);
    snapLon_ = candidates_.snapLongitude(chosen);
    snapLat_ = candidates_.snapLatitude(chosen);
}

void RouteAssistTracker::updateExpectedEdge(double lon, double lat) {
    // Once the next edge is expected it stays so until the current edge changes, even if the
    // vessel drifts out of the arrival distance again.
    if (expectedEdge_ != -1 && expectedEdge_ == currentEdge_ + 1) return;
    expectedEdge_ = currentEdge_;
    // The next edge once the waypoint is reached: within the arrival
    // distance of it, or past the turn there (a boat off the line turns
    // where its own track meets the next leg's, not at the waypoint).
    if (route_->distanceToNextPoint(lon, lat, currentEdge_) <= kExpectNextEdgeWithinMetres ||
        pastTurnAtEndOf(currentEdge_, lon, lat))
        expectedEdge_ = route_->nextPointIndex(currentEdge_);
}

bool RouteAssistTracker::pastTurnAtEndOf(int edge, double lon, double lat) const {
    const int edges = route_->editableRoute().size() - 1;
    // The last edge has no turn at its end: with four points there are three edges, and edge 2
    // gives false.
    if (edge < 0 || edge + 1 >= edges) return false;
    double fromLon = 0, fromLat = 0, turnLon = 0, turnLat = 0, nextLon = 0, nextLat = 0, ignoredLon = 0,
           ignoredLat = 0;
    route_->snappedEdge(edge, fromLon, fromLat, turnLon, turnLat);
    route_->snappedEdge(edge + 1, ignoredLon, ignoredLat, nextLon, nextLat);
    // The line through the waypoint that halves the turn: the fix is past it
    // when its distance beyond the waypoint along this edge and its distance
    // along the next edge add up to zero or more (a straight course: past
    // the waypoint's abeam; a turn: past where the two legs' parallels at
    // the fix's offset meet).
    const geodesy::LegFoot in = geodesy::footOnLeg(fromLat, fromLon, turnLat, turnLon, lat, lon);
    const geodesy::LegFoot out = geodesy::footOnLeg(turnLat, turnLon, nextLat, nextLon, lat, lon);
    // Written as negated comparisons so that a NaN length is refused along with a zero one, where
    // no direction exists.
    if (!(in.legLengthMetres > 0) || !(out.legLengthMetres > 0)) return false;
    // On a 1000 m edge, 980 m along it and 30 m along the next give -20 + 30 = 10, past the turn;
    // with 10 m along the next it is -10, not yet.
    const double beyond = (in.alongMetres - in.legLengthMetres) + out.alongMetres;
    return std::isfinite(beyond) && beyond >= 0;
}

// A fix looks backward when its edge comes before the last one, or when its snapped place lies
// further from the edge's end than the last did. One fix that does not look so clears count and
// distance.
bool RouteAssistTracker::goingBackward(double lon, double lat) {
    bool looksBackward = lastEdge_ != -1 && lastEdge_ > currentEdge_;
    if (!looksBackward && !std::isnan(lastSnapLon_) && !std::isnan(lastSnapLat_)) {
        looksBackward = route_->distanceToNextPoint(snapLon_, snapLat_, currentEdge_) >
                            route_->distanceToNextPoint(lastSnapLon_, lastSnapLat_, currentEdge_) &&
                        // Taken at the waypoint before the turn: the boat still
                        // runs in on the edge before, and its place on this one
                        // moves back towards the waypoint until it turns.
                        !(currentEdge_ > 0 && !pastTurnAtEndOf(currentEdge_ - 1, lon, lat));
    }
    if (!looksBackward) {
        backwardCount_ = 0;
        backwardDistance_ = 0;
        return false;
    }
    ++backwardCount_;
    backwardDistance_ += geodesy::distanceMetres(lastSnapLat_, lastSnapLon_, snapLat_, snapLon_);
    // With backward steps of 12 m the distance is passed at the third fix, but only the fourth
    // also passes the count.
    return backwardCount_ > kBackwardFixes && backwardDistance_ >= kBackwardMetres;
}

void RouteAssistTracker::updateTarget(double lon, double lat) {
    if (nextAssistVertex_ == -1 || currentEdge_ != lastEdge_) {
        nextAssistVertex_ = route_->nextWaypointPointIndex(currentEdge_);
        // Leaves processFix as an exception; the worker loop catches it and ends assistance with
        // this text.
        if (nextAssistVertex_ < 0) throw std::runtime_error("Every source vertex index must a next assist point.");
        poiIndex_ = route_->waypointPositionOfPoint(nextAssistVertex_);
    }
    // At every fix: the geodesic range to the next point and the route on
    // from there to the target.
    distance_ = route_->distanceAlongRoute(lon, lat, currentEdge_, nextAssistVertex_);
    updateBearing(lon, lat);
    updateTimeToEnd();
}

void RouteAssistTracker::updateBearing(double lon, double lat) {
    bearing_ = kNaN;
    bearingMagnetic_ = false;
    const PoiCollectionSharedPtr waypoints = route_->routeWaypoints();
    // The bearing stays NaN when the waypoint is not known; the listener is given it as it is.
    if (!routeOfWaypoints_ || poiIndex_ < 0 || !waypoints || poiIndex_ >= waypoints->size()) return;
    const PoiSharedPtr poi = waypoints->at(poiIndex_);
    if (!poi) return;
    bearing_ = geodesy::bearingDegrees(lat, lon, poi->latitude(), poi->longitude());
    if (env_.declinationDegrees) {
        const double declination = env_.declinationDegrees(lat, lon);
        if (std::isfinite(declination)) {
            // Magnetic is true minus declination, east positive: a true bearing of 5 with a
            // declination of 12 gives -7, wrapped to 353.
            bearing_ = geo::wrapDegrees360(bearing_ - declination);
            bearingMagnetic_ = true;
        }
    }
}

// The time of computation moves on only after a success, so an attempt refused for low speed or a
// result that is not finite is repeated at the next tracked fix. Until the first success the
// listener is given -1.
void RouteAssistTracker::updateTimeToEnd() {
    const int64_t now = env_.nowMilliseconds();
    if (now - timeToEndComputedAt_ < kTimeToEndEveryMs || poiIndex_ < 0) return;
    const double average = speeds_.average();
    // Negated so that a NaN average is refused as well as one too close to standing still.
    if (!(average >= double(0.01f))) return;
    // The way to the target plus the way from there to the end: 5400 m at an average of 3 m/s
    // gives 1800 s.
    const double seconds = (distance_ + double(route_->distanceToEnd(poiIndex_))) / average;
    if (!std::isfinite(seconds)) return;
    timeToEnd_ = static_cast<long long>(seconds);
    timeToEndComputedAt_ = now;
}

void RouteAssistTracker::report(double lon, double lat, bool backward) {
    const double toGo = distance_;
    // Remembered so that reportAgain can repeat the same kind of report.
    standing_ = backward ? Standing::Backward : Standing::Forward;
    if (backward) {
        // Nothing to steer while going the wrong way.
        steeringValid_ = false;
        // Told before the report itself, so the listener knows whether the bearing that follows is
        // magnetic or true.
        if (!quiet()) listener_.bearingMagnetic(bearingMagnetic_);
        if (!quiet()) listener_.goingBackward(currentEdge_, nextAssistVertex_, poiIndex_, toGo, timeToEnd_, bearing_);
        return;
    }
    // After arrival the autopilot still hears the last leg (arrived), the
    // listener nothing.
    if (currentEdge_ >= 0 && !stop_) {
        // Has to precede steerSide, which reads the leg from the steering record; the fix's own
        // position was put there by processFix.
        fillSteering(lon, lat);
        steeringValid_ = true;
        if (!quiet()) listener_.crossTrack(geodesy::distanceMetres(lat, lon, snapLat_, snapLon_), steerSide(steering_));
    }
    if (!quiet()) listener_.bearingMagnetic(bearingMagnetic_);
    if (!quiet()) listener_.goingForward(currentEdge_, nextAssistVertex_, poiIndex_, toGo, timeToEnd_, bearing_);
}

// Repeats the last report without a new fix. Only the bearing is worked out anew, so a changed
// choice of true or magnetic shows at once; distance and time are those of the last tracked fix.
void RouteAssistTracker::reportAgain() {
    if (quiet() || standing_ == Standing::None || !hasLastFix_) return;
    updateBearing(lastFixLon_, lastFixLat_);
    listener_.bearingMagnetic(bearingMagnetic_);
    if (standing_ == Standing::Backward)
        listener_.goingBackward(currentEdge_, nextAssistVertex_, poiIndex_, distance_, timeToEnd_, bearing_);
    else
        listener_.goingForward(currentEdge_, nextAssistVertex_, poiIndex_, distance_, timeToEnd_, bearing_);
}

void RouteAssistTracker::fillSteering(double lon, double lat) {
    route_->snappedEdge(currentEdge_, steering_.originLongitude, steering_.originLatitude,
                        steering_.destinationLongitude, steering_.destinationLatitude);
    const std::shared_ptr<QStringList> ids = route_->waypointIdentifiers();
    // QStringList::value gives an empty string for an index outside the list, so a list shorter
    // than the route needs no check here.
    const QString origin = ids ? ids->value(currentEdge_) : makeWaypointIdentifier16(QString(), currentEdge_);
    const QString destination =
        ids ? ids->value(currentEdge_ + 1) : makeWaypointIdentifier16(QString(), currentEdge_ + 1);
    steering_.originIdentifier = origin.toStdString();
    steering_.destinationIdentifier = destination.toStdString();
    steering_.crossTrackNauticalMiles =
        metresToNauticalMilesTruncated(geodesy::distanceMetres(lat, lon, snapLat_, snapLon_), 3);
    // Set anew for each forward report: true within the arrival distance of the target, or once
    // arrived_ is set.
    steering_.arrived = arrived_ || distance_ <= kArrivalMetres;
}

// ---------------------------------------------------------------- worker

RouteAssist::RouteAssist(RouteAugmentedWithAssistanceSharedPtr route, RouteAssistEnvironment environment)
    : tracker_(std::move(route), environment, *this), idleSleepMs_(environment.idleSleepMilliseconds),
      pendingLon_(kNaN), pendingLat_(kNaN), pendingSpeed_(kNaN), pendingHeading_(kNaN) {}

RouteAssist::~RouteAssist() { traceText("RouteAssist::~RouteAssist()"); }

// A fix is refused with false while the one before it has not been taken, so the older fix is kept
// and the new one dropped. A loss does not use the slot and is accepted each time.
bool RouteAssist::postFix(double longitude, double latitude, double speed, bool lost, double heading) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored before the slot is checked, so even a refused fix ends a loss.
    lost_ = lost;
    if (lost) return true;
    if (!consumed_) return false;
    pendingLon_ = longitude;
    pendingLat_ = latitude;
    pendingSpeed_ = speed;
    pendingHeading_ = heading;
    consumed_ = false;
    return true;
}

// A loss is not used up by taking it: each call returns true with NaN values until postFix brings
// a good fix, and doWork sees to it that the tracker hears of it once.
bool RouteAssist::takeFix(double& lon, double& lat, double& speed, double& heading, bool& lost) {
    std::lock_guard<std::mutex> lock(mutex_);
    lost = lost_;
    if (lost) {
        lon = lat = speed = heading = kNaN;
        return true;
    }
    if (consumed_) return false;
    lon = pendingLon_;
    lat = pendingLat_;
    speed = pendingSpeed_;
    heading = pendingHeading_;
    consumed_ = true;
    return true;
}

void RouteAssist::doWork() {
    traceText("STARTING ASSISTANCE");
    bool firstPass = true;
    bool previousLost = false;
    // A fix or a report asked again that the tracker cannot follow ends
    // assistance with its reason.
    const auto guarded = [this](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            warningLine() << "Route assistance ended: " << e.what();
            tracker_.requestStop();
            emit assistanceFailed(QString::fromUtf8(e.what()));
        } catch (...) {
            warningText("Route assistance ended: unknown error");
            tracker_.requestStop();
            emit assistanceFailed(QStringLiteral("Route assistance failed."));
        }
    };
    while (!tracker_.stopRequested()) {
        // The request is cleared before the report runs, so one made during the report is served
        // in the next pass.
        if (reportAgain_.exchange(false)) guarded([this] { tracker_.reportAgain(); });
        double lon, lat, speed, heading;
        bool lost = false;
        const bool taken = takeFix(lon, lat, speed, heading, lost);
        // Of a loss, a second loss and a fix, the first and the last reach the tracker; the
        // repeated loss only sleeps.
        if (taken && (firstPass || !previousLost || !lost)) {
            guarded([&] { tracker_.processFix(lon, lat, speed, lost, heading); });
        } else {
            traceText("SLEEP");
            // A negative value converted to unsigned long would become an enormous sleep, hence
            // the lower bound of zero.
            QThread::msleep(static_cast<unsigned long>(std::max(idleSleepMs_, 0)));
        }
        // Passes that found no fix leave this alone, so an empty slot does not make a continuing
        // loss look new.
        if (taken) previousLost = lost;
        firstPass = false;
    }
    // Emitted however the loop ended, also after assistanceFailed.
    emit finished();
}

// The tracker calls these from inside doWork, so the signals are emitted on the worker's thread.
// The arguments are edge, target vertex, waypoint position, distance in metres, seconds to the end
// and bearing.
void RouteAssist::goingForward(int e, int v, int p, double d, long long t, double b) {
    emit goingForwardUpdate(e, v, p, d, t, b);
}
void RouteAssist::goingBackward(int e, int v, int p, double d, long long t, double b) {
    emit goingBackwardUpdate(e, v, p, d, t, b);
}
void RouteAssist::offRoute(double lon, double lat) { emit offRouteUpdate(lon, lat); }
void RouteAssist::signalLost() { emit gpsSignalLost(); }
void RouteAssist::crossTrack(double metres, char steer) { emit crossTrackUpdate(metres, steer); }
void RouteAssist::bearingMagnetic(bool magnetic) { emit bearingMagneticUpdate(magnetic); }

} // namespace qov
