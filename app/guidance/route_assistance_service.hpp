#pragma once

// The GUI-thread side of route guidance: follows the fixes, feeds them to a
// RouteAssist worker on a thread of its own and turns the worker's reports
// into the texts of the route assistance panel; decides arrival at the
// destination. A worker that cannot follow the route ends assistance and
// its reason becomes the panel's title. The cross-track line goes with a
// lost fix, off the route, going backward and at the destination.

#include "app/core/app_options.hpp"
#include "app/guidance/location_follower.hpp"
#include "app/guidance/route_assist.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

namespace qov {

class QOV_EXPORT RouteAssistUIListener {
public:
    virtual ~RouteAssistUIListener();
    // timeToEnd in seconds; -1 unknown, kArrivedTimeToEnd arrived.
    virtual void onAssistanceUpdate(int poiIndex, const QString& title, const QString& detail, long long timeToEnd) = 0;
    // The cross-track error while on the route ("XTE 30 metres, steer R"),
    // or an empty text when none is known.
    virtual void onCrossTrack(const QString& text) { (void)text; }
};

constexpr long long kArrivedTimeToEnd = std::numeric_limits<int32_t>::min();

class QOV_EXPORT RouteAssistanceService : public QObject, public LocationFollowerDelegate {
    Q_OBJECT
public:
    RouteAssistanceService(LocationFollowerRegistry& followers, const AppOptions& options,
                           std::function<RouteAssistEnvironment()> environment = routeAssistEnvironmentFromSettings);
    ~RouteAssistanceService() override;

    void start(RouteAugmentedWithAssistanceSharedPtr route);
    void stop();
    bool running() const { return active_; }

    void onLocation(double longitude, double latitude, double heading, double speed) override;
    void onGpsStatus(bool hasFix) override;
    void onRecordedTrackChanged() override {}
    void onError(bool, QString) override {}

    // The settings' distance unit or bearing reference changed: the standing
    // texts are written again in the unit now chosen at once (a bearing
    // marked as it was worked out), and the worker is asked for its report
    // again, whose bearing is in the reference now chosen.
    void followSettings();

    void setRouteAssistanceUI(RouteAssistUIListener* panel) { panel_ = panel; }
    QString title() const { return title_; }
    QString detail() const { return detail_; }
    QString crossTrackText() const { return crossTrack_; }
    long long timeToEnd() const { return timeToEnd_; }
    RouteAugmentedWithAssistanceSharedPtr route() const { return route_; }

public slots:
    void goingForwardUpdate(int edgeId, int nextAssistPointIndex, int poiIndex, double distToNextAsisstPoint,
                            long long timeToEnd, double bearingToNextAssistPoint);
    void goingBackwardUpdate(int edgeId, int nextAssistPointIndex, int poiIndex, double distToNextAsisstPoint,
                             long long timeToEnd, double bearingToNextAssistPoint);
    void offRouteUpdate(double lastLonSnapPoint, double lastLatSnapPoint);
    void gpsSignalLost();
    void assistanceFailed(const QString& message);
    void crossTrackUpdate(double metres, char steer);
    // Whether the bearings of the reports that follow were turned magnetic.
    void bearingMagneticUpdate(bool magnetic);

private:
    void showCrossTrack(const QString& text);
    QString crossTrackWords(double metres, char steer) const;
    void show(int poiIndex, const QString& title, const QString& detail, long long timeToEnd);
    PoiSharedPtr waypointAt(int poiIndex) const;
    QString waypointName(int poiIndex) const;
    QString detailText(double distance, double bearing, bool withSuffix, int poiIndex) const;
    void onTheRoute(int poiIndex, long long timeToEnd);
    void lostTheRoute(const QString& title);

    LocationFollowerRegistry& followers_;
    const AppOptions& options_;
    std::function<RouteAssistEnvironment()> environment_;
    RouteAugmentedWithAssistanceSharedPtr route_;
    QPointer<RouteAssist> worker_; // gone once its thread has finished
    bool active_ = false;
    RouteAssistUIListener* panel_ = nullptr;
    QString title_;
    QString detail_;
    QString crossTrack_;
    long long timeToEnd_ = -1;
    int poiIndex_ = -1;
    // The report the texts stand for: forward or backward, with its
    // distance and bearing (none after off route, a loss or the arrival).
    enum class Standing { None, Forward, Backward } standing_ = Standing::None;
    double distance_ = 0;
    double bearing_ = std::numeric_limits<double>::quiet_NaN();
    double crossTrackMetres_ = 0;
    char crossTrackSteer_ = 'L';
    int lastPoiIndex_ = -1;
    bool arrived_ = false;
    // Until the worker says otherwise, bearings are marked as the settings say.
    std::optional<bool> bearingMagnetic_;
    // The last fix handed to the worker (NaN before any).
    double lastFixLongitude_ = std::numeric_limits<double>::quiet_NaN();
    double lastFixLatitude_ = std::numeric_limits<double>::quiet_NaN();
};

} // namespace qov
