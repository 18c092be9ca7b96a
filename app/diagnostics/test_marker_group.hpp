#pragma once

// A developer overlay that exercises the marker layer: five test markers,
// their visibility, moving and turning one of them, the group's tap handler,
// and polylines with their width, colour, segments, labels and removal.
// Every tap on the map advances the polyline style test by one step.
//
// The overlay takes itself off the main window's overlay list, and its
// markers and line off the map, when it is destroyed.

#include "app/host/window_host.hpp"
#include "app/shell/map_view_hooks.hpp"
#include "engine/base/export.hpp"

#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace navglh {
class Marker;
class MarkerGroup;
class Polyline;
} // namespace navglh

class QNavMap;

namespace qov {
}

namespace qov::diag {

struct TestMarkerRecord {
    const char* name;
    double latitude;
    double longitude;
    int anchorKind;
    float angle;
    float extra;
    std::string imagePath; // set when a TestMarkerGroup is built
};

// The five records, process-wide.
QOV_EXPORT std::vector<TestMarkerRecord>& testMarkerRecords();

class QOV_EXPORT TestMarkerGroup : public OverlayViewControllerDefaultImpl {
    Q_OBJECT
public:
    explicit TestMarkerGroup(WindowHost* window);
    ~TestMarkerGroup() override;

    int addTestMarkers();
    void toggleTestMarkers();
    void moveTestMarker();
    void rotateTestMarker();
    int stepPolylineStyleTest();
    int stepPolylineSegmentsTest();
    int addLabelledTestPolyline();

    // Registers with the window; the destructor unregisters.
    void registerWithWindow();

    bool onTap(double x, double y) override;

    // State for tests and developers.
    int stepCounter() const { return step; }
    float turnAngle() const { return angle; }
    int moveIndex() const { return moveIdx; }
    const std::shared_ptr<navglh::MarkerGroup>& group() const { return markerGroup; }
    const std::vector<std::shared_ptr<navglh::Marker>>& markers() const { return added; }
    const std::shared_ptr<navglh::Polyline>& polyline() const { return line; }
    // The last width and colour the style test set; 0 before any.
    float lineWidth() const { return width; }
    unsigned lineColour() const { return colour; }

private:
    QNavMap* map() const;
    void makeGroup();
    void addRecord(int index, bool update);
    void newPolyline(double latitude, double longitude);
    void addPathSegment(int set);
    void removePolyline();

    // The window may go first; nothing of it is touched then.
    WindowHostPointer window;
    bool registered = false;
    std::shared_ptr<navglh::MarkerGroup> markerGroup;
    std::vector<std::shared_ptr<navglh::Marker>> added;
    int step = 0;
    float angle = 0.0f;
    int moveIdx = 0;
    std::shared_ptr<navglh::Polyline> line;
    float width = 0.0f;
    unsigned colour = 0;
};

} // namespace qov::diag
