/*
 * Runs marker and polyline scenarios on the window's map, one small step per call. Marker methods
 * create the group when they first need it, add records from the process-wide table and then
 * change the first marker added; polyline methods build one line, extend or restyle it and remove
 * it. The scenarios that count share a single step counter, so a run begun by one method is
 * continued by another, or by a map tap, from the count reached. Map access goes through map(),
 * and without a map the drawing steps do nothing.
 */
#include "app/diagnostics/test_marker_group.hpp"

#include "app/diagnostics/diag_output.hpp"
#include "app/diagnostics/store_selftests.hpp"
#include "app/shell/map_window.hpp"
#include "app/host/window_host.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"

namespace qov::diag {

// Built on the first call and handed out by mutable reference, because the constructor fills in
// the image paths. Each name also serves as the image's file name and as the text written on a
// tap.
std::vector<TestMarkerRecord>& testMarkerRecords() {
    static std::vector<TestMarkerRecord> records{
        {"predicted_path", 37.00145594210082, -109.04960632324219, 0, 45.0f, 2.0f, {}},
        {"myloc", 37.00145594210082, -109.04960632324219, 1, 0.0f, 3.0f, {}},
        {"purple_marker", 37.00173012609867, -109.0404224395752, 0, 0.0f, 3.0f, {}},
        {"orange_marker", 36.99453246847359, -109.04960632324219, 0, 0.0f, 3.0f, {}},
        {"yellow_marker", 36.99508088541243, -109.04007911682129, 0, 0.0f, 3.0f, {}},
    };
    return records;
}

namespace {

void onMarkerTapped(navglh::MarkerGroup*, int index, void*) {
    const auto& records = testMarkerRecords();
    // The index selects the record at the same position, in line with the table order in which the
    // five are added; one outside the table is ignored.
    if (index < 0 || index >= static_cast<int>(records.size())) return;
    errText(QStringLiteral("Tapped on:") + QString::fromUtf8(records[size_t(index)].name) + QLatin1Char('\n'));
}

} // namespace

// Rewrites the paths of the shared table, so the newest overlay decides them for all: asset path
// "/a" and record "myloc" give "/a/styles/naut_images/myloc.png".
TestMarkerGroup::TestMarkerGroup(WindowHost* window) : window(window) {
    const QString assets = window && window->mapWidget() ? window->mapWidget()->settings.assetPath() : QString();
    for (TestMarkerRecord& record : testMarkerRecords())
        record.imagePath =
            (assets + QStringLiteral("/styles/naut_images/") + QString::fromUtf8(record.name) + QStringLiteral(".png"))
                .toStdString();
}

TestMarkerGroup::~TestMarkerGroup() {
    // Only an overlay that registered is taken off the list, and that comes first, so the window
    // no longer holds this object while its line and markers are removed.
    if (registered && window) window->removeOverlayViewController(this);
    if (QNavMap* m = map()) {
        if (line) m->removePolyline(line);
        if (markerGroup) m->removeMarkerGroup(markerGroup);
    }
}

void TestMarkerGroup::registerWithWindow() {
    if (registered || !window) return;
    window->addOverlayViewController(this);
    registered = true;
}

QNavMap* TestMarkerGroup::map() const { return window && window->mapWidget() ? window->mapWidget()->map : nullptr; }

// Leaves the group null when there is no map; addRecord checks for that, so callers can go
// straight on.
void TestMarkerGroup::makeGroup() {
    QNavMap* m = map();
    if (!m) return;
    markerGroup = m->makeAndAddMarkerGroup(false, 300);
    if (!markerGroup) return;
    markerGroup->setRotateWithMap(true);
    markerGroup->setTapCallback(this, &onMarkerTapped);
}

// The index must lie in the table, as it is not checked. With update false a batch is added first
// and the caller refreshes once through updateRenderingBucket; a single marker passes true.
void TestMarkerGroup::addRecord(int index, bool update) {
    if (!markerGroup) return;
    const TestMarkerRecord& r = testMarkerRecords()[size_t(index)];
    auto marker = markerGroup->addMarkerAtLonLat(true, r.longitude, r.latitude, r.imagePath, update, r.anchorKind,
                                                 r.extra, r.angle, 0, std::string());
    if (marker) added.push_back(std::move(marker));
}

// Only the call at step 0 adds markers. Later calls just raise the counter, and each returns the
// new count: 1, then 2, and so on, even without a map.
int TestMarkerGroup::addTestMarkers() {
    if (step == 0) {
        makeGroup();
        for (int i = 0; i < 5; ++i) addRecord(i, false);
        if (markerGroup) markerGroup->updateRenderingBucket();
    }
    return ++step;
}

// Flips the visibility of a group that exists, whichever method made it; otherwise the call
// creates the group with all five markers.
void TestMarkerGroup::toggleTestMarkers() {
    if (markerGroup) {
        markerGroup->setVisibility(!markerGroup->getVisibility());
        return;
    }
    makeGroup();
    for (int i = 0; i < 5; ++i) addRecord(i, false);
    if (markerGroup) markerGroup->updateRenderingBucket();
}

void TestMarkerGroup::moveTestMarker() {
    if (markerGroup && !added.empty()) {
        // Advances before use: the first marker, placed at record 0, goes to record 1 on the first
        // move, then to 2, 3, 4 and back to 0. The call that finds no marker only adds it.
        moveIdx = (moveIdx + 1) % 5;
        const TestMarkerRecord& r = testMarkerRecords()[size_t(moveIdx)];
        markerGroup->moveMarker(added.front(), r.longitude, r.latitude, true);
        return;
    }
    if (!markerGroup) makeGroup();
    addRecord(0, true);
}

void TestMarkerGroup::rotateTestMarker() {
    if (markerGroup && !added.empty()) {
        angle += 45.0f;
        // Keeps the angle below 360: 315 + 45 gives 360, which becomes 0, so eight turns make a
        // full circle.
        if (angle >= 360.0f) angle -= 360.0f;
        markerGroup->changeMarkerInitialAngle(added.front(), angle, true);
        return;
    }
    if (!markerGroup) makeGroup();
    addRecord(0, true);
}

void TestMarkerGroup::newPolyline(double latitude, double longitude) {
    QNavMap* m = map();
    if (!m) return;
    m->setCoordinateZoom(QNav::Coordinate(latitude, longitude), 14);
    line = m->makeAndAddPolyline();
}

void TestMarkerGroup::addPathSegment(int set) {
    if (!line) return;
    std::vector<double> lons, lats;
    testPathCoordinates(set, lons, lats);
    // The point count is taken from the longitudes alone, so both lists must have the same length.
    line->addLineSegment(lons.data(), lats.data(), static_cast<unsigned>(lons.size()), true, nullptr);
}

void TestMarkerGroup::removePolyline() {
    if (!line) return;
    if (QNavMap* m = map()) m->removePolyline(line);
    // Dropped even when the map is gone, so later steps see that there is no line.
    line.reset();
}

// Returns the step the next call will run, wrapping from 5 to 0. The counter advances even if
// there was no line to change, while width and colour are recorded only when a line received them.
int TestMarkerGroup::stepPolylineStyleTest() {
    switch (step) {
        case 0:
            newPolyline(39.06966, -108.15955);
            addPathSegment(0);
            break;
        case 1:
            if (line) line->setLineWidth(width = 4.0f);
            break;
        case 2:
            if (line) line->setLineColor(colour = 0xFF0000FFu);
            break;
        case 3:
            if (line) line->setLineColor(colour = 0x7F0000FFu);
            break;
        case 4:
            if (line) {
                line->setLineColor(colour = 0xFFFF0000u);
                line->setLineWidth(width = 16.0f);
            }
            break;
        case 5:
            removePolyline();
            break;
        default:
            break;
    }
    step = (step + 1) % 6;
    return step;
}

// Sets 0, 1 and 2 are appended to the same line on successive calls; the fourth call removes it
// and wraps the counter, (3 + 1) % 4 = 0.
int TestMarkerGroup::stepPolylineSegmentsTest() {
    switch (step) {
        case 0:
            newPolyline(39.05283, -108.15955);
            addPathSegment(0);
            break;
        case 1:
            addPathSegment(1);
            break;
        case 2:
            addPathSegment(2);
            break;
        case 3:
            removePolyline();
            break;
        default:
            break;
    }
    step = (step + 1) % 4;
    return step;
}

int TestMarkerGroup::addLabelledTestPolyline() {
    if (step == 0) {
        newPolyline(39.06318, -108.15508);
        if (line) {
            auto labels = std::make_shared<std::vector<std::string>>();
            for (int i = 0; i < 27; ++i) labels->push_back("yourlab_" + std::to_string(i));
            const std::vector<double>& table = testPathTable();
            // The second run starts at offset 60, which is 4 + 56, so offsets and counts have to
            // change together. Only the first run has labels, yourlab_0 to yourlab_26.
            line->addLineSegment(table.data() + 4, 56, true, labels);
            line->addLineSegment(table.data() + 60, 66, true, nullptr);
        }
    }
    return ++step;
}

bool TestMarkerGroup::onTap(double, double) {
    try {
        // An exception is stopped here instead of reaching the window's tap handling. It skips the
        // counter update at the end of the step, so the next tap tries the same step again.
        stepPolylineStyleTest();
    } catch (...) {
        errLine(QStringLiteral("TestMarkerGroup: the polyline step failed"));
    }
    return false;
}

} // namespace qov::diag
