#pragma once

// The auto-routing mode of the main window. The user collects route points
// in order (taps on the map, or the point chooser); from the second point
// on, every new point asks the routing service for one more leg, and the
// legs are drawn coloured by depth: red where a segment's least charted
// depth is below the boat draft. A panel over the map shows the points and
// the buttons "MinDepth", "Save", "Cancel", "More" and "Delete Last".
//
// The panel's widgets, the request helper and the store runner have the
// main window as Qt parent; the controller deletes those still alive when it
// goes, so nothing is deleted twice whichever goes first.

#include "app/overlays/auto_route_worker.hpp"
#include "app/overlays/route_point_chooser.hpp"
#include "app/host/window_host.hpp"
#include "app/shell/map_view_hooks.hpp"
#include "app/tracks/track_store.hpp"
#include "app/trackscreens/track_store_operation_util.hpp"
#include "engine/base/export.hpp"

#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>


namespace navglh {
class CircleMarkerGroup;
class Polyline;
} // namespace navglh

namespace qov {

class EditableRoute;

// One run of consecutive route points of one colour: flat longitude,
// latitude values and the colour (ARGB).
struct RouteColourRun {
    std::vector<double> values;
    unsigned int colour = 0;
};

// The runs the route is drawn with: a segment whose depth is below the
// draft (or NaN) is shallow, every other one normal. A leg of fewer than two
// points is skipped; a segment without a depth value counts as normal.
QOV_EXPORT std::vector<RouteColourRun> routeColourRuns(const std::vector<LonLatList>& legs,
                                                       const std::vector<std::vector<double>>& legDepths, double draft,
                                                       unsigned int normalColour, unsigned int shallowColour);

class QOV_EXPORT AutoRouteController : public OverlayViewControllerDefaultImpl,
                                       public ContextMenuDelegate,
                                       public MouseEventDelegate,
                                       public PointForRoutingChosen {
    Q_OBJECT
public:
    static constexpr unsigned int kNormalColour = 0xFF1A012Cu;
    static constexpr unsigned int kDuskColour = 0xFFDAA520u;
    static constexpr unsigned int kShallowColour = 0xFFFF0000u;
    static constexpr unsigned int kPointColour = 0xFF800517u;

    explicit AutoRouteController(WindowHost* mainWindow);
    ~AutoRouteController() override;

    std::pair<bool, int> layoutBand(const QRect& mapRect, int top) override;
    // A new style may come with a new colour scheme: the route is drawn
    // again in its colours.
    void onStyleChanged(bool styleLoaded) override;
    bool showContextMenu(const QPoint&) override { return false; }
    bool onMouseEvent(int kind, QMouseEvent* event) override;
    void onPointChosen(int source, double longitude, double latitude) override;

    void addPoint(double longitude, double latitude);
    void addPointAtPixel(double x, double y);
    // 1 the whole route, 0 the newest leg; nothing with fewer than two points.
    void requestRoute(int mode);
    void deleteLast();
    // 0 nothing after the save, 1 follow the route, 2 fuel and time.
    void saveRoute(int followUpAction);
    void openMinDepthSettings();
    void showMoreMenu();
    QString nextPointLabel() const;
    QString pointRowText(int row) const;

    // ----- State, for the window and the tests
    const LonLatList& routePoints() const { return points; }
    const std::vector<LonLatList>& routeLegs() const { return legs; }
    // One line per colour drawn, in the order the colours first appear on
    // the route; each stretch of one colour is one segment of its line.
    const std::vector<std::shared_ptr<navglh::Polyline>>& routeLines() const { return lines; }
    QPushButton* deleteLastButton() const { return deleteButton; }
    QTableWidget* pointTable() const { return table; }
    // "MinDepth", "Save", "Cancel", "More".
    QWidget* panelButton(int index) const;
    GetRouteOverNetworkWorkerUtil* requestUtil() const { return util; }
    TrackStoreOperationUtil* storeRunner() const { return runner; }
    TrackEntrySharedPtr savedRouteEntry() const { return savedEntry; }
    int requestMode() const { return mode; }

public slots:
    void minDepthSettingsSaved(bool changed);
    void cellClicked(int row, int col);
    void foundRouteBetweenPoints(qov::AllRoutesCoordDrval1Ptr array);
    void errorFindingRoute();
    void actionCanceledByUser();

private:
    void removeLastPoint();
    void keptRouteAfterFailedRequest();
    void refreshPanel();
    void fillPointTable();
    void showPointCircles();
    void refreshRoute();
    void drawRoute();
    void addRouteLine(navglh::Polyline& line, const std::vector<double>& values);
    void removeRouteLines();
    void removePointCircles();
    static void storeLegResult(const RouteLegResult& result, LonLatList& leg, std::vector<double>& depths);
    std::shared_ptr<EditableRoute> buildEditableRoute() const;
    TrackStoreOperationUtil* operationUtil();
    void handleOperationFinish(int oper, bool succ);
    void followRoute();
    void showFuelAndTime();
    void openPointChooser();
    void error(const QString& title, const QString& text);
    QPushButton* makeButton(const QString& text, bool visible);

    WindowHostPointer window;
    TrackEntrySharedPtr savedEntry;
    QPointer<TrackStoreOperationUtil> runner;
    QPointer<QPushButton> deleteButton;
    QPointer<QTableWidget> table;
    std::vector<QPointer<QWidget>> buttons;
    unsigned saveIndex = 1;
    unsigned moreIndex = 3;
    unsigned pointCount = 0;
    LonLatList points;
    std::vector<LonLatList> legs;
    std::vector<std::vector<double>> legDepths;
    std::uint64_t pendingLeg = 0;
    int mode = 0;
    int followUp = 0;
    std::shared_ptr<navglh::CircleMarkerGroup> circles;
    QPointer<GetRouteOverNetworkWorkerUtil> util;
    std::vector<std::shared_ptr<navglh::Polyline>> lines;
    double pressX = 0;
    double pressY = 0;
};

} // namespace qov
