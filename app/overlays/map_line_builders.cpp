/*
 * Turns tracks, routes, plain coordinates and waypoint collections into polylines and marker
 * groups on the map. The lines share one path: a polyline is reused or made, each leg is bent
 * along its geodesic as finely as the map's deepest zoom can show, latitudes are pinned to the
 * chart, and the result goes in as one segment or as one labelled segment per leg. Leg labels come
 * from one builder, which turns bearings magnetic through the current declination source.
 * Coordinate arrays hold longitude before latitude, and their counts are numbers of values, not of
 * points. Without a polyline to reuse and without a map, the line functions return null.
 */
#include "app/overlays/map_line_builders.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/chart_edge.hpp"
#include "app/core/geodesy.hpp"
#include "app/core/units.hpp"
#include "app/overlays/overlay_images.hpp"
#include "app/overlays/zoom_line_thinner.hpp"
#include "app/host/window_host.hpp"
#include "app/tracks/editable_route.hpp"
#include "app/weather/app_magnetic_model.hpp"
#include "engine/base/latlng.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/polyline.hpp"
#include "qtapi/qnav_map.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace qov {

namespace {

// Made on first use, so it is ready whichever function asks first. An empty function means that no
// override is set.
std::function<DeclinationSource()>& declinationOverride() {
    static std::function<DeclinationSource()> source;
    return source;
}

// The result is null only when no line was handed in and none could be made, so callers have to
// check it. Clearing does not refresh the map yet, as new segments are about to follow.
std::shared_ptr<navglh::Polyline> ensureLine(WindowHost& window, std::shared_ptr<navglh::Polyline> line,
                                             bool clear) {
    if (!line) {
        QNavMap* map = overlayMap(window);
        if (map) line = map->makeAndAddPolyline();
    }
    if (line && clear) line->clear(false);
    return line;
}

} // namespace

// An empty result means that there is nothing to turn bearings by, and callers then keep them
// true. An override is asked first and has the last word, even when it returns an empty source
// itself.
DeclinationSource currentDeclinationSource() {
    if (declinationOverride()) return declinationOverride()();
    weather::QovGeomagneticField* model = weather::sharedGeomagneticField();
    // A model past its validity is not used: bearings stay true.
    if (!model || model->isExpiredNow()) return {};
    // NaN where the field is too weak to steer by, or once the clock is set
    // outside the model's years: that bearing stays true.
    return [model](double latitude, double longitude) {
        // The function holds a plain pointer to the shared model and does not keep it alive.
        return model->steerableDeclinationNow(latitude, longitude, 0);
    };
}

// Passing an empty function takes the override away and brings the shared model back.
void setDeclinationSourceOverride(std::function<DeclinationSource()> source) {
    declinationOverride() = std::move(source);
}

// East declination counts as positive and is taken off: true 10 with declination 15 gives -5,
// which becomes 355. The result lies from 0 up to but not including 360, so a call with
// declination 0 serves to bring an angle into that range.
double magneticBearing(double trueBearing, double declination) {
    double value = std::fmod(trueBearing - declination, 360.0);
    if (value < 0) value += 360.0;
    // fmod of a tiny negative value plus 360 can round to 360 itself.
    if (value >= 360.0) value -= 360.0;
    return value;
}

// Takes the bearing as final: turning it magnetic and choosing the suffix that says so are the
// caller's part.
QString legLabelText(double metres, double bearing, const QString& separator, const QString& suffix) {
    const AppOptions& options = AppOptions::instance();
    return options.formatDistanceValue(metres) + QLatin1Char(' ') + options.distanceUnitLabel() + separator +
           formatDegrees(bearing) + suffix;
}

// Gives one label for each distance, or none at all when distances or bearings are empty. The
// coordinates are read only for the declination at a leg's start and for the rhumb line, and both
// need exactly one leg fewer than points.
std::vector<std::string> buildLegLabels(const std::function<double(int)>& longitudeAt,
                                        const std::function<double(int)>& latitudeAt, int pointCount,
                                        const std::vector<float>& legDistances, const std::vector<float>& legBearings,
                                        const QString& separator, const char* mismatchTag, bool withRhumb) {
    std::vector<std::string> labels;
    if (legDistances.empty() || legBearings.empty()) return labels;
    const AppOptions& options = AppOptions::instance();
    DeclinationSource declination;
    if (options.showMagneticBearing()) {
        // Compared as signed numbers, so that a point count of 0 gives -1 instead of wrapping
        // round. When the counts differ the labels are still made, with true bearings.
        if (static_cast<long long>(legDistances.size()) != static_cast<long long>(pointCount) - 1) {
            warningLine() << mismatchTag << "IllegalStateException:Number of edges:" << legDistances.size()
                          << " != (numpts-1):" << pointCount - 1;
        } else {
            declination = currentDeclinationSource();
        }
    }
    // Bearings turned magnetic say so; true bearings carry no suffix.
    const QString suffix = declination ? options.bearingSuffix() : QString();
    labels.reserve(legDistances.size());
    // The rhumb line reads the point after the leg's start, so the same count must hold here;
    // otherwise each label shows a single bearing.
    const bool rhumb =
        withRhumb && static_cast<long long>(legDistances.size()) == static_cast<long long>(pointCount) - 1;
    for (std::size_t i = 0; i < legDistances.size(); ++i) {
        // Where there are fewer bearings than distances the missing ones read as 0, not past the
        // end of the list.
        double bearing = i < legBearings.size() ? legBearings[i] : 0.0;
        const int point = static_cast<int>(i);
        // Not a number stands for a leg without a usable rhumb bearing, and the steps below test
        // for it.
        double rhumbBearing = std::numeric_limits<double>::quiet_NaN();
        if (rhumb) {
            // The leg's own bearing turned by what lies between the two
            // lines at its start.
            const double lat1 = latitudeAt(point), lon1 = longitudeAt(point);
            const double lat2 = latitudeAt(point + 1), lon2 = longitudeAt(point + 1);
            const double apart = geodesy::rhumbInverse(lat1, lon1, lat2, lon2).bearingDegrees -
                                 geodesy::bearingDegrees(lat1, lon1, lat2, lon2);
            // The remainder takes the short way round north: a rhumb bearing of 1 and a geodesic
            // one of 359 lie -358 apart, which becomes 2. A stored bearing of 359 then gives 361,
            // brought back to 1.
            if (std::isfinite(apart)) rhumbBearing = magneticBearing(bearing + std::remainder(apart, 360.0), 0.0);
        }
        // Kept per leg, so that one leg without a usable declination can be marked as true while
        // the others stay magnetic.
        QString legSuffix = suffix;
        if (declination) {
            const double degrees = declination(latitudeAt(point), longitudeAt(point));
            if (std::isfinite(degrees)) {
                bearing = magneticBearing(bearing, degrees);
                // Both bearings are turned by the same declination, that of the leg's start, so
                // the angle between them stays the same.
                if (std::isfinite(rhumbBearing)) rhumbBearing = magneticBearing(rhumbBearing, degrees);
            } else {
                legSuffix = kTrueBearingSuffix;
            }
        }
        if (!rhumb) {
            labels.push_back(legLabelText(legDistances[i], bearing, separator, legSuffix).toStdString());
            continue;
        }
        const AppOptions& o = AppOptions::instance();
        labels.push_back((o.formatDistanceValue(legDistances[i]) + QLatin1Char(' ') + o.distanceUnitLabel() +
                          separator + bearingPairText(bearing, rhumbBearing, legSuffix))
                             .toStdString());
    }
    return labels;
}

// Leg k runs from point legStarts[k] to point legStarts[k + 1], both included, so there are as
// many starts as points given. If the first of two legs gains two points on its way and the second
// stays straight, the line has five points and the starts are 0, 3 and 4. No points give an empty
// line and no starts.
std::vector<double> geodesicLine(const double* values, std::size_t count, double toleranceWorld,
                                 std::vector<std::size_t>* legStarts) {
    const std::size_t points = count / 2;
    std::vector<double> line;
    if (legStarts) legStarts->clear();
    if (points == 0) return line;
    line.reserve(count);
    line.push_back(values[0]);
    line.push_back(values[1]);
    for (std::size_t i = 1; i < points; ++i) {
        if (legStarts) legStarts->push_back(line.size() / 2 - 1);
        // Each leg from where the line has got to, the short way.
        const double lonA = line[line.size() - 2], latA = line.back();
        const double latB = values[2 * i + 1], lonB = values[2 * i];
        if (geodesy::chordWithinTolerance(latA, lonA, latB, lonB, toleranceWorld)) {
            // The longitude runs on past 180 instead of jumping back: a leg from 179 to -179 ends
            // at 181, and the next leg starts from there.
            line.push_back(geodesy::unwrapLongitude(lonB, lonA));
            line.push_back(latB);
            continue;
        }
        const std::vector<geodesy::Position> leg = geodesy::drawnGeodesic(latA, lonA, latB, lonB, toleranceWorld);
        if (leg.size() < 2) {
            // A position that is not a number: kept as it is, for the map
            // to leave out as before.
            line.push_back(lonB);
            line.push_back(latB);
            continue;
        }
        // Starts at 1, because the leg's first point is already in the line as the end of the leg
        // before.
        for (std::size_t k = 1; k < leg.size(); ++k) {
            line.push_back(leg[k].longitude);
            line.push_back(leg[k].latitude);
        }
    }
    // Closes the last leg, so that each leg finds its end in the entry after its start.
    if (legStarts) legStarts->push_back(line.size() / 2 - 1);
    return line;
}

// Latitudes stand at the odd places; longitudes are left as they are.
void keepOnTheChart(std::vector<double>& values) {
    for (std::size_t i = 1; i < values.size(); i += 2) values[i] = latitudeOnTheChart(values[i]);
}

// The width of one pixel at the deepest zoom, as a share of the world's width. Zoom 22 gives 1 /
// 2147483648; a map that ends at zoom 10 gives 1 / 524288 and so needs fewer points along a curve.
double lineToleranceWorld(WindowHost& window) {
    // Tiles of 512 pixels; deeper than zoom 22 no chart or line is cut.
    double zoom = 22.0;
    if (QNavMap* map = overlayMap(window)) {
        // A deepest zoom that is not a finite number leaves the 22 in place, and a negative one
        // counts as 0.
        const double deepest = map->maximumZoom();
        if (std::isfinite(deepest)) zoom = std::max(0.0, std::min(zoom, deepest));
    }
    return 1.0 / (512.0 * std::pow(2.0, zoom));
}

namespace {

// Adds the points of a line drawn along its legs' geodesics: one segment,
// or one labelled segment per leg when there is a label for every leg.
void addGeodesicSegments(navglh::Polyline& line, const double* values, std::size_t count, double tolerance,
                         const std::shared_ptr<std::vector<std::string>>& labels, bool update) {
    std::vector<std::size_t> starts;
    std::vector<double> drawn = geodesicLine(values, count, tolerance, &starts);
    // Pinned only after the curves are worked out, so that their course follows the true
    // positions.
    keepOnTheChart(drawn);
    const std::size_t legs = starts.empty() ? 0 : starts.size() - 1;
    // The labels are used only when they number exactly one per leg; any other number draws the
    // whole line as one segment without labels.
    if (labels && legs > 0 && labels->size() == legs) {
        for (std::size_t k = 0; k < legs; ++k) {
            const std::size_t first = starts[k], last = starts[k + 1];
            // Neighbouring legs share the point where they meet, hence the + 1: starts 0, 3 and 4
            // give segments of 4 and 2 points, passed as 8 and 4 values. Only the last leg may
            // refresh the map, so a long route costs one refresh and not one per leg.
            line.addLabelledSegment(drawn.data() + 2 * first, static_cast<unsigned int>(2 * (last - first + 1)),
                                    update && k + 1 == legs, (*labels)[k]);
        }
        return;
    }
    line.addLineSegment(drawn.data(), static_cast<unsigned int>(drawn.size()), update, nullptr);
}

} // namespace

// Null when the window has no map widget or the widget no map yet, so each caller has to check.
QNavMap* overlayMap(WindowHost& window) {
    MapWindow* widget = window.mapWidget();
    return widget ? widget->map : nullptr;
}

// Read anew at each draw, so a line follows the colour scheme when it is next drawn. The directly
// drawn legs of a dragged route point take the same colour.
unsigned int trackLineColour() { return AppOptions::instance().isDuskColourScheme() ? 0xFFDAA520u : 0xFF000000u; }

void setTrackLineColour(const std::shared_ptr<navglh::Polyline>& line) {
    if (!line) return;
    line->setLineColor(trackLineColour());
}

// All the tracks go into one polyline, which is refreshed once after the last of them; a track
// that is skipped does not stop the others.
std::shared_ptr<navglh::Polyline> drawSimplifiedTracks(WindowHost& window,
                                                       const std::vector<SimplifiedTrackSharedPtr>& tracks,
                                                       std::shared_ptr<navglh::Polyline> line, bool clear) {
    line = ensureLine(window, std::move(line), clear);
    if (!line) return line;
    setTrackLineColour(line);
    const double tolerance = lineToleranceWorld(window);
    QNavMap* map = overlayMap(window);
    const double thinningZoom =
        ZoomLineThinner::thinningZoomFor(map ? map->zoom() : std::numeric_limits<double>::quiet_NaN());
    for (const SimplifiedTrackSharedPtr& track : tracks) {
        // Four values are two points, the least that make a leg.
        if (!track || track->coordinates.size() < 4) {
            warningText("skip line less than two points.");
            continue;
        }
        const std::vector<double>& values = track->coordinates;
        // Made for the whole track first, so that label i belongs to the leg from point i to point
        // i + 1 whatever the pieces are; each piece then takes its share.
        std::vector<std::string> labels = buildLegLabels(
            [&values](int i) { return values[2 * static_cast<std::size_t>(i)]; },
            [&values](int i) { return values[2 * static_cast<std::size_t>(i) + 1]; }, track->pointCount(),
            track->legDistances, track->legBearings, QStringLiteral(", "), "SimplifiedTrackToLabels:", true);
        // One line per piece: the gap between two pieces is no leg, neither
        // drawn nor labelled.
        std::vector<int> starts{0};
        // Only starts that rise and lie within the track count. Ten points with piece starts 0, 4,
        // 4 and 12 give the bounds 0, 4 and 10, that is the pieces 0 to 3 and 4 to 9.
        for (int start : track->pieceStarts)
            if (start > starts.back() && start < track->pointCount()) starts.push_back(start);
        starts.push_back(track->pointCount());
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
            const int first = starts[k], end = starts[k + 1];
            // A piece of one point has no leg to draw.
            if (end - first < 2) continue;
            std::shared_ptr<std::vector<std::string>> labelList;
            // Labels only when there is one per leg (else none, as for a
            // leg list that does not fit the points).
            if (static_cast<int>(labels.size()) == track->pointCount() - 1) {
                // A piece has one label fewer than points. With pieces starting at 0 and 4 in a
                // track of ten points, the first takes labels 0 to 2 and the second labels 4 to 8;
                // label 3 belongs to the gap and is left out.
                labelList = std::make_shared<std::vector<std::string>>(labels.begin() + first, labels.begin() + end - 1);
                addGeodesicSegments(*line, values.data() + 2 * static_cast<std::size_t>(first),
                                    2 * static_cast<std::size_t>(end - first), tolerance, labelList, false);
                continue;
            }
            // An unlabelled line is drawn as the zoom shows it; its stored
            // points stay whole.
            for (const std::vector<double>& run :
                 ZoomLineThinner::thin(values.data() + 2 * static_cast<std::size_t>(first),
                                       2 * static_cast<std::size_t>(end - first), thinningZoom, line->getLineWidth()))
                addGeodesicSegments(*line, run.data(), run.size(), tolerance, nullptr, false);
        }
    }
    // The segments above were added without a refresh, so nothing new shows before this call.
    line->updateRenderingBucket();
    return line;
}

std::shared_ptr<navglh::Polyline> drawSimplifiedTrack(WindowHost& window, SimplifiedTrackSharedPtr track,
                                                      std::shared_ptr<navglh::Polyline> line, bool clear) {
    return drawSimplifiedTracks(window, {std::move(track)}, std::move(line), clear);
}

// The shorter of the two coordinate lists sets the number of points, so neither is read past its
// end.
std::vector<std::string> editableRouteLegLabels(const EditableRoute& route) {
    const DoubleVector& longitudes = route.longitudes();
    const DoubleVector& latitudes = route.latitudes();
    const int n = static_cast<int>(std::min(longitudes.size(), latitudes.size()));
    return buildLegLabels([&longitudes](int i) { return longitudes[i]; }, [&latitudes](int i) { return latitudes[i]; },
                          n, route.edgeDistances(), route.edgeDirections(), QStringLiteral(","), "", true);
}

// Uses the same builder and separator as the full list, so its result can take the place of one
// entry there. A leg outside the route or its edge lists gives an empty string.
std::string editableRouteLegLabel(const EditableRoute& route, int leg) {
    const DoubleVector& longitudes = route.longitudes();
    const DoubleVector& latitudes = route.latitudes();
    const int n = static_cast<int>(std::min(longitudes.size(), latitudes.size()));
    const std::vector<float>& distances = route.edgeDistances();
    const std::vector<float>& directions = route.edgeDirections();
    if (leg < 0 || leg + 1 >= n || static_cast<std::size_t>(leg) >= distances.size() ||
        static_cast<std::size_t>(leg) >= directions.size())
        return std::string();
    // The leg on its own: two points, one edge, the declination at its first point.
    const std::vector<float> distance{distances[static_cast<std::size_t>(leg)]};
    const std::vector<float> direction{directions[static_cast<std::size_t>(leg)]};
    // Points 0 and 1 of this short line are points leg and leg + 1 of the route, so the
    // declination is worked out once and not for every leg.
    std::vector<std::string> one =
        buildLegLabels([&longitudes, leg](int i) { return longitudes[leg + i]; },
                       [&latitudes, leg](int i) { return latitudes[leg + i]; }, 2, distance, direction,
                       QStringLiteral(","), "", true);
    return one.empty() ? std::string() : std::move(one.front());
}

// Takes labels made beforehand, so a caller that keeps them can redraw the line without working
// them out again. Null labels give a plain line.
std::shared_ptr<navglh::Polyline> drawEditableRouteLineWithLabels(WindowHost& window, const EditableRoute& route,
                                                                  std::shared_ptr<navglh::Polyline> line, bool clear,
                                                                  std::shared_ptr<std::vector<std::string>> labels) {
    line = ensureLine(window, std::move(line), clear);
    if (!line) return line;
    const DoubleVector& longitudes = route.longitudes();
    const DoubleVector& latitudes = route.latitudes();
    const int n = static_cast<int>(std::min(longitudes.size(), latitudes.size()));
    setTrackLineColour(line);
    if (n <= 0) return line;
    // Joins the two lists into pairs of longitude and latitude, the order in which geodesicLine
    // reads them.
    std::vector<double> values(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        values[2 * static_cast<std::size_t>(i)] = longitudes[i];
        values[2 * static_cast<std::size_t>(i) + 1] = latitudes[i];
    }
    // Asks for the refresh along with the last segment, so no separate update follows here.
    addGeodesicSegments(*line, values.data(), values.size(), lineToleranceWorld(window), labels, true);
    return line;
}

std::shared_ptr<navglh::Polyline> drawEditableRouteLine(WindowHost& window, const EditableRoute& route,
                                                        std::shared_ptr<navglh::Polyline> line, bool clear,
                                                        bool showLabels) {
    std::shared_ptr<std::vector<std::string>> labelList;
    // The labels are worked out at each call; an empty list is passed on as null and the line goes
    // unlabelled.
    if (showLabels) {
        std::vector<std::string> labels = editableRouteLegLabels(route);
        if (!labels.empty()) labelList = std::make_shared<std::vector<std::string>>(std::move(labels));
    }
    return drawEditableRouteLineWithLabels(window, route, std::move(line), clear, std::move(labelList));
}

std::shared_ptr<navglh::Polyline> drawCoordinateLine(WindowHost& window, const double* values, unsigned int count,
                                                     std::shared_ptr<navglh::Polyline> line, bool clear,
                                                     const QString& label) {
    line = ensureLine(window, std::move(line), clear);
    if (!line) return line;
    // The label belongs to a line of one leg (one label for one leg); a
    // longer line goes unlabelled.
    const auto labels = std::make_shared<std::vector<std::string>>(1, label.toStdString());
    addGeodesicSegments(*line, values, count, lineToleranceWorld(window), labels, false);
    line->updateRenderingBucket();
    return line;
}

std::shared_ptr<navglh::MarkerGroup> drawWaypointMarkers(WindowHost& window, const PoiCollection& collection,
                                                         std::shared_ptr<navglh::MarkerGroup> group, bool clear,
                                                         bool thinned) {
    if (!group) {
        QNavMap* map = overlayMap(window);
        if (!map) return group;
        group = map->makeAndAddMarkerGroup(false, 300);
        // Set only on a group made here; one handed in keeps the setting it has.
        if (thinned) group->setAllowOverlap(false);
    }
    std::vector<std::shared_ptr<navglh::Marker>> ends;
    if (clear) group->clear(false);
    const QNavMapSettings& settings = window.mapWidget()->settings;
    // Collections use few icons: join each with the assets folder once.
    std::unordered_map<std::string, std::string> files;
    for (const PoiSharedPtr& poi : collection.pois) {
        if (!poi) continue;
        std::string path;
        float ratio = 3;
        int anchorKind = 0;
        const QString icon = poi->description();
        if (!icon.isEmpty()) waypointIconImagePath(icon, path, ratio, anchorKind);
        // Covers both a waypoint without an icon name and a name for which no image was found.
        if (path.empty()) defaultWaypointImagePath(*poi, path, ratio, anchorKind);
        auto file = files.find(path);
        if (file == files.end()) file = files.emplace(path, overlayAssetFilePath(settings, path)).first;
        // A waypoint beyond the chart stands at its edge, which the map pins
        // to the screen's edge under the window's own controls: a name there
        // can never be brought into sight. Its call-out, in the middle,
        // names it and says where it truly lies.
        const std::string label = isBeyondTheChart(poi->latitude()) ? std::string() : poi->name().toStdString();
        std::shared_ptr<navglh::Marker> marker =
            group->addMarkerAtLonLat(false, poi->longitude(), latitudeOnTheChart(poi->latitude()), file->second, false,
                                     anchorKind, ratio, 0, 0, label);
        // Keeps the first and the latest marker: after A, B and C it has gone from A to A, B and
        // then A, C. A single waypoint leaves one entry, and null waypoints do not count.
        if (thinned && ends.size() < 2) ends.push_back(marker);
        else if (thinned) ends.back() = marker;
    }
    // Placed before the others, the first and last waypoint are not the ones that give way where
    // markers crowd together.
    if (thinned && !ends.empty()) group->setPlacedFirst(ends);
    group->updateRenderingBucket();
    return group;
}

} // namespace qov
