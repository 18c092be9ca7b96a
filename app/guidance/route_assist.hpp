#pragma once

// Route guidance worker: follows the vessel along one prepared route. For
// every usable fix it finds the route edge the vessel is on, decides whether
// the vessel is acquiring the route, on it going forward or backward, or off
// it, keeps the distance and bearing to the next assist point and the time
// to the end of the route, and reports through signals. On every forward
// report it hands the steering to the autopilot output when one is set up.
//
// RouteAssistTracker is the per-fix state machine (no thread, clock and
// settings injected); RouteAssist runs it on a thread of its own behind a
// one-fix mailbox. A fix the tracker cannot follow (a route that breaks the
// rule that every edge has a later assist point) ends assistance: the
// worker reports `assistanceFailed` with the reason and stops.

#include "app/guidance/autopilot_output.hpp"
#include "app/guidance/route_edge_index.hpp"
#include "app/tracks/route_assistance.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qov {

// Within this distance of the next assist point the worker reports the
// boat arrived there; within it of the last waypoint the route assistance
// service shows the destination arrived.
constexpr double kArrivalMetres = 60.0;

enum class AssistState : int32_t { Acquiring = 0, OnRoute = 1, OffRoute = 3 };

// A ring of speed samples (m/s); the average is sum / capacity.
class QOV_EXPORT SpeedAverage {
public:
    SpeedAverage(int capacity, double value);
    void add(double speed);
    double average() const { return sum_ / capacity_; }
    double sum() const { return sum_; }

private:
    int capacity_;
    double sum_;
    int next_ = 0;
    std::vector<double> samples_;
    double initial_;
};

// What the worker needs from the rest of the application.
struct RouteAssistEnvironment {
    std::function<int64_t()> nowMilliseconds;        // ms on a steady clock (pacing)
    double assumedSpeed = double(2.5722f);             // m/s before any speed arrives
    bool hasAutopilot = false;
    std::shared_ptr<SendToAutoPilot> autopilot;        // used when hasAutopilot
    // Declination (degrees, east positive) at a position, or NaN for true
    // bearings (also where the model is expired or the field too weak to
    // steer by); empty: true bearings.
    std::function<double(double latitude, double longitude)> declinationDegrees;
    int idleSleepMilliseconds = 1000;
};

// The application's: settings, the process-wide autopilot output and a
// magnetic model of the worker's own, made on first need when magnetic
// bearings are shown and the coefficient file exists. Without a usable
// model (no file, or one that does not read), with an expired model, or
// where the field is too weak to steer by, NaN: the bearing stays true and
// is reported true, never marked magnetic. A file that does not read is
// told once and not read again by this worker.
QOV_EXPORT RouteAssistEnvironment routeAssistEnvironmentFromSettings();

class QOV_EXPORT RouteAssistListener {
public:
    virtual ~RouteAssistListener();
    virtual void goingForward(int edgeId, int nextAssistPointIndex, int poiIndex, double distanceToNextAssistPoint,
                              long long timeToEnd, double bearingToNextAssistPoint) = 0;
    virtual void goingBackward(int edgeId, int nextAssistPointIndex, int poiIndex, double distanceToNextAssistPoint,
                               long long timeToEnd, double bearingToNextAssistPoint) = 0;
    virtual void offRoute(double lastSnapLongitude, double lastSnapLatitude) = 0;
    virtual void signalLost() = 0;
    // Before each goingForward: the distance off the current leg and the
    // side to steer ('L' or 'R') to get back onto it.
    virtual void crossTrack(double metres, char steer) {
        (void)metres;
        (void)steer;
    }
    // Before each goingForward and goingBackward: whether its bearing was
    // turned magnetic (false: a true bearing).
    virtual void bearingMagnetic(bool magnetic) { (void)magnetic; }
};

// When the steering sentences go out: at most once a second, the second
// counted from the slot of the last send so that fixes a little early or late
// keep a steady once a second.
class QOV_EXPORT SteeringPacer {
public:
    // True (and the send counted) when a send is due at `nowMs`.
    bool due(int64_t nowMs);

private:
    bool hasSent_ = false;
    int64_t nextMs_ = 0;
};

// Throws std::runtime_error when the route has no assist point after the
// edge the vessel is on.
//
// The autopilot hears the steering of the last forward report at every fix
// (at most once a second, through SteeringPacer), also the fixes too close
// to the last one to be followed and those after arrival (arrived then),
// with that fix's position, speed, course and distance off the leg; nothing
// while no forward report stands (acquiring, going backward, off the route,
// after a lost fix).
class QOV_EXPORT RouteAssistTracker {
public:
    RouteAssistTracker(RouteAugmentedWithAssistanceSharedPtr route, RouteAssistEnvironment environment,
                       RouteAssistListener& listener);

    // One fix (speed m/s, heading degrees, NaN when unknown); a loss carries NaN.
    void processFix(double longitude, double latitude, double speed, bool lost, double heading);

    void markArrived() { arrived_ = true; }
    void requestStop() { stop_ = true; }
    bool stopRequested() const { return stop_; }
    // The standing forward or backward report again, its bearing worked out
    // anew from the fix it was made at, in the bearing reference the
    // settings hold now; nothing while none stands (acquiring, off the
    // route, after a lost fix or the arrival).
    void reportAgain();

    AssistState state() const { return state_; }
    int expectedEdge() const { return expectedEdge_; }
    long long timeToEnd() const { return timeToEnd_; }
    const AutopilotSteering& steering() const { return steering_; }

private:
    bool quiet() const { return arrived_ || stop_; }
    void resetTracking();
    void loss();
    void recover(double lon, double lat);
    void track(double lon, double lat);
    void chooseEdge();
    void updateExpectedEdge(double lon, double lat);
    bool goingBackward(double lon, double lat);
    // The fix lies past the turn from `edge` onto the next edge; false on
    // the last edge.
    bool pastTurnAtEndOf(int edge, double lon, double lat) const;
    void updateTarget(double lon, double lat);
    void clearTarget();
    void updateBearing(double lon, double lat);
    void updateTimeToEnd();
    void report(double lon, double lat, bool backward);
    void fillSteering(double lon, double lat);
    void steerAutopilot(double lon, double lat);
    double crossTrackMetres(double lon, double lat) const;

    RouteAugmentedWithAssistanceSharedPtr route_;
    RouteAssistEnvironment env_;
    RouteAssistListener& listener_;
    std::atomic<bool> stop_{false};
    NearestEdgeList candidates_{6};
    int nextAssistVertex_ = -1;
    int poiIndex_ = -1;
    double distance_ = 0;
    double lastFixLon_ = 0, lastFixLat_ = 0;
    bool hasLastFix_ = false;
    double moved_ = 0;
    AssistState state_ = AssistState::Acquiring;
    int expectedEdge_ = -1;
    double lastSnapLon_ = 0, lastSnapLat_ = 0;
    int lastEdge_ = -1;
    double snapLon_ = 0, snapLat_ = 0;
    int currentEdge_ = -1;
    double backwardDistance_ = 0;
    int backwardCount_ = 0;
    int missCount_ = 0;
    SpeedAverage speeds_;
    long long timeToEnd_ = -1;
    int64_t timeToEndComputedAt_ = 0;
    std::atomic<bool> arrived_{false};
    bool firstPick_ = true;
    bool routeOfWaypoints_ = false;
    double bearing_ = 0;
    bool bearingMagnetic_ = false;
    enum class Standing { None, Forward, Backward } standing_ = Standing::None;
    AutopilotSteering steering_;
    bool steeringValid_ = false;
    SteeringPacer pacer_;
};

class QOV_EXPORT RouteAssist : public QObject, private RouteAssistListener {
    Q_OBJECT
public:
    RouteAssist(RouteAugmentedWithAssistanceSharedPtr route, RouteAssistEnvironment environment);
    ~RouteAssist() override;

    // GUI thread: hands one fix to the worker. A fix that arrives while the
    // previous one still waits is dropped (false).
    bool postFix(double longitude, double latitude, double speed, bool lost, double heading);
    void requestStop() { tracker_.requestStop(); }
    void markArrived() { tracker_.markArrived(); }
    // Any thread: the worker makes its standing report again
    // (RouteAssistTracker::reportAgain) before its next fix or idle pass.
    void requestReportAgain() { reportAgain_ = true; }

public slots:
    // Runs on the worker thread until the stop, then emits finished.
    void doWork();

signals:
    void goingForwardUpdate(int edgeId, int nextAssistPointIndex, int poiIndex, double distToNextAsisstPoint,
                            long long timeToEnd, double bearingToNextAssistPoint);
    void goingBackwardUpdate(int edgeId, int nextAssistPointIndex, int poiIndex, double distToNextAsisstPoint,
                             long long timeToEnd, double bearingToNextAssistPoint);
    void offRouteUpdate(double lastLonSnapPoint, double lastLatSnapPoint);
    void gpsSignalLost();
    void crossTrackUpdate(double metres, char steer);
    void bearingMagneticUpdate(bool magnetic);
    // Assistance ended because a fix could not be followed.
    void assistanceFailed(const QString& message);
    void finished();

private:
    bool takeFix(double& lon, double& lat, double& speed, double& heading, bool& lost);
    void goingForward(int, int, int, double, long long, double) override;
    void goingBackward(int, int, int, double, long long, double) override;
    void offRoute(double, double) override;
    void signalLost() override;
    void crossTrack(double metres, char steer) override;
    void bearingMagnetic(bool magnetic) override;

    RouteAssistTracker tracker_;
    int idleSleepMs_;
    std::mutex mutex_;
    double pendingLon_, pendingLat_, pendingSpeed_, pendingHeading_;
    bool consumed_ = true;
    bool lost_ = false;
    std::atomic<bool> reportAgain_{false};
};

} // namespace qov
