#pragma once

// The banner at the top of the map while route assistance runs: two status
// labels with the texts of the route assistance service, a button with the
// estimated time to the end (remaining time or arrival clock time), and the
// followed route drawn on the chart with its waypoints, the one the
// service leads to highlighted. GUI thread only.

#include "app/guidance/route_assistance_service.hpp"
#include "app/shell/map_view_hooks.hpp"
#include "app/tracks/route_assistance.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <memory>

class QLabel;
class QPushButton;

namespace navglh {
class Polyline;
}

namespace qov {

class AddEditableRouteToMap;
class WindowHost;
class TrackManager;

// The Qt object base comes first, as moc requires.
class QOV_EXPORT RouteAssistanceUI : public OverlayViewControllerDefaultImpl, public RouteAssistUIListener {
    Q_OBJECT
public:
    // Registers with the track manager's running assistance service, if any.
    RouteAssistanceUI(WindowHost* window, TrackManager& tracks);
    ~RouteAssistanceUI() override;

    void onAssistanceUpdate(int poiIndex, const QString& first, const QString& second, long long seconds) override;
    // Shown under the second label while on the route.
    void onCrossTrack(const QString& text) override;
    std::pair<bool, int> layoutBand(const QRect& mapRect, int y) override;
    // The cross-track line under the band.
    int overhangBelowBand() const override;

    void setTexts(const QString& first, const QString& second);
    void setSecondsToEnd(long long seconds);
    void updateEtaButton();
    void toggleEtaMode();
    // The settings' units or bearing reference changed: the route's leg
    // labels are drawn again and the service writes its texts again in them.
    void followSettings();

    QLabel* firstLabel() const { return first; }
    QLabel* secondLabel() const { return second; }
    QLabel* crossTrackLabel() const { return crossTrack; }
    QPushButton* etaButton() const { return eta; }
    // Null while no route assistance ran when the banner was made.
    AddEditableRouteToMap* routeDrawing() const { return drawing.get(); }
    // The drawing's route line; null without a drawing.
    std::shared_ptr<navglh::Polyline> routeLine() const;

private:
    // Sets the labels' font to the largest, up to their 14 px, at which
    // their texts show whole.
    void fitTexts();

    WindowHost* window;
    TrackManager& tracks;
    // Keeps the drawn route alive whatever the service's order of going.
    RouteAugmentedWithAssistanceSharedPtr followed;
    std::shared_ptr<AddEditableRouteToMap> drawing;
    QLabel* first;
    QLabel* second;
    QLabel* crossTrack;
    QPushButton* eta;
    bool clockMode = false;
    long long secondsToEnd = -1;
};

} // namespace qov
