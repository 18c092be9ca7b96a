#pragma once

// Builders that turn simplified tracks, editable routes, raw coordinate
// arrays and waypoint collections into a line or a marker group of the map's
// marker layer, with the leg labels (distance, bearing and the optional
// magnetic correction) and the colour of track and route lines.
//
// Each builder makes the line or group when it is given an empty one (on the
// map of the main window's map widget; marker groups with a 300 ms
// throttle), adds everything with the update flag off and asks for one
// redraw at the end; the caller keeps the returned pointer and passes it in
// again next time. GUI thread only.

#include "app/tracks/poi.hpp"
#include "app/tracks/track.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace navglh {
class MarkerGroup;
class Polyline;
} // namespace navglh

class QNavMap;

namespace qov {

class EditableRoute;
class WindowHost;

// Where magnetic declinations come from: degrees east at (latitude,
// longitude). Empty while no magnetic model is available; bearings then stay
// true and carry no " M". NaN where the horizontal field is too weak to steer
// by; a bearing there stays true and says so (kTrueBearingSuffix). By
// default the process-wide model.
using DeclinationSource = std::function<double(double latitude, double longitude)>;
QOV_EXPORT DeclinationSource currentDeclinationSource();
// The mark of a true bearing among magnetic ones.
inline const QString kTrueBearingSuffix = QStringLiteral(" T");
// Replaces the default (an empty function restores it); for tests.
QOV_EXPORT void setDeclinationSourceOverride(std::function<DeclinationSource()> source);

// The bearing turned magnetic: bearing - declination in [0, 360).
QOV_EXPORT double magneticBearing(double trueBearing, double declination);

// "<distance> <unit><separator><bearing>°<suffix>": the distance in the
// user's unit truncated to 2 decimals and the bearing truncated to 2.
QOV_EXPORT QString legLabelText(double metres, double bearing, const QString& separator, const QString& suffix);

// One label per leg distance; with magnetic bearings on, a model and one leg
// per pair of consecutive points, each bearing is turned magnetic at the
// leg's first point. `mismatch` is written to standard error (once) when the
// leg count does not fit the point count. With `withRhumb` and one leg per
// pair of points, a leg whose bearing (the geodesic's, at its start) and
// rhumb-line bearing (the autopilot's) lie a degree or more apart says both
// (bearingPairText): "54.31° great circle, rhumb 88.29°".
QOV_EXPORT std::vector<std::string> buildLegLabels(const std::function<double(int)>& longitudeAt,
                                                   const std::function<double(int)>& latitudeAt, int pointCount,
                                                   const std::vector<float>& legDistances,
                                                   const std::vector<float>& legBearings, const QString& separator,
                                                   const char* mismatchTag, bool withRhumb = false);


QOV_EXPORT QNavMap* overlayMap(WindowHost& window);

// The points that draw each leg of a line of `count` values (alternately
// longitude and latitude) along its geodesic, the line measured, labelled
// and steered: within `toleranceWorld` (a fraction of the map's width) of
// it, every longitude moved by whole turns to within 180 degrees of the one
// before it, so that each leg goes the short way and a line across the
// 180th meridian stays one line (the map draws the longitudes beyond +-180
// on its world copies). Every builder below draws its lines so.
// `legStarts`, when given, receives the index of each leg's first point in
// the result (in points, not values), and one more: that of the last point;
// leg k runs from point legStarts[k] to point legStarts[k + 1].
QOV_EXPORT std::vector<double> geodesicLine(const double* values, std::size_t count, double toleranceWorld,
                                            std::vector<std::size_t>* legStarts = nullptr);
// The latitudes of a line's values (longitude, latitude, ...) beyond the
// chart's limit (navgl::LATITUDE_MAX, where Web Mercator ends) brought to
// its edge as markers are (latitudeOnTheChart): a line there runs along the
// edge through the boat, the anchor and the waypoints beyond it, never past
// it. NaN stays NaN, for the map to
// leave out. Every builder below draws its lines so.
QOV_EXPORT void keepOnTheChart(std::vector<double>& values);
// A pixel of the window's map at the deepest zoom it can show, as a
// fraction of the map's width: the builders' tolerance for geodesic legs,
// so that a leg stays within a pixel of its geodesic at every zoom.
QOV_EXPORT double lineToleranceWorld(WindowHost& window);

QOV_EXPORT std::shared_ptr<navglh::Polyline> drawSimplifiedTracks(WindowHost& window,
                                                                  const std::vector<SimplifiedTrackSharedPtr>& tracks,
                                                                  std::shared_ptr<navglh::Polyline> line, bool clear);
QOV_EXPORT std::shared_ptr<navglh::Polyline> drawSimplifiedTrack(WindowHost& window, SimplifiedTrackSharedPtr track,
                                                                 std::shared_ptr<navglh::Polyline> line, bool clear);
QOV_EXPORT std::shared_ptr<navglh::Polyline> drawEditableRouteLine(WindowHost& window, const EditableRoute& route,
                                                                   std::shared_ptr<navglh::Polyline> line, bool clear,
                                                                   bool showLabels);
// The leg labels drawEditableRouteLine writes: one per edge, empty without
// edge data.
QOV_EXPORT std::vector<std::string> editableRouteLegLabels(const EditableRoute& route);
// The label of one leg, as in editableRouteLegLabels; empty for a leg the
// route's edge data does not have.
QOV_EXPORT std::string editableRouteLegLabel(const EditableRoute& route, int leg);
// drawEditableRouteLine with labels made beforehand (null: none).
QOV_EXPORT std::shared_ptr<navglh::Polyline> drawEditableRouteLineWithLabels(
    WindowHost& window, const EditableRoute& route, std::shared_ptr<navglh::Polyline> line, bool clear,
    std::shared_ptr<std::vector<std::string>> labels);
QOV_EXPORT std::shared_ptr<navglh::Polyline> drawCoordinateLine(WindowHost& window, const double* values,
                                                                unsigned int count,
                                                                std::shared_ptr<navglh::Polyline> line, bool clear,
                                                                const QString& label);
// With `thinned`, a new group places only the markers the map's symbol
// collision lets apart at the zoom, the collection's first and last always
// (a viewed route's points, which would lie on top of one another).
QOV_EXPORT std::shared_ptr<navglh::MarkerGroup> drawWaypointMarkers(WindowHost& window,
                                                                    const PoiCollection& collection,
                                                                    std::shared_ptr<navglh::MarkerGroup> group,
                                                                    bool clear, bool thinned = false);
// Dusk scheme 0xFFDAA520, day scheme black (0xAARRGGBB).
QOV_EXPORT unsigned int trackLineColour();
QOV_EXPORT void setTrackLineColour(const std::shared_ptr<navglh::Polyline>& line);

} // namespace qov
