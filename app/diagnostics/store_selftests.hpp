#pragma once

// Developer self-tests of the waypoint, track and route model: the test
// paths and waypoints they share, the waypoint collection file and the POI
// uniquifier, the track file and the track store, and route editing with its
// save and reload.
//
// Every run works in a temporary folder of its own with a store made there,
// so the user's collections, tracks and routes are never read or changed.
// Results are lines on the diagnostic streams (diag_output.hpp).

#include "app/tracks/editable_route.hpp"
#include "app/tracks/file_track_store.hpp"
#include "app/tracks/poi.hpp"
#include "engine/base/export.hpp"

#include <QString>

#include <vector>

namespace qov::diag {

// The test paths: set 0 two positions about 2 km apart, set 1 28 positions
// 9.9 m to 46 m apart, set 2 33 positions 15.1 m to 55.3 m apart; any other
// set is empty. Both lists are emptied first.
QOV_EXPORT void testPathCoordinates(int set, std::vector<double>& longitudes, std::vector<double>& latitudes);
// The 126 values of sets 0 to 2 as longitude, latitude pairs.
QOV_EXPORT const std::vector<double>& testPathTable();

// Ten different waypoints (types plain, with altitude, photo in turn), each
// followed by an equal copy when withDuplicates.
QOV_EXPORT PoiCollectionSharedPtr makeTestWaypointCollection(bool withDuplicates);
// Same size and the same debug text at every index.
QOV_EXPORT bool sameWaypointCollections(const PoiCollection& a, const PoiCollection& b);

// One stored entry against what was stored; lines on standard output.
QOV_EXPORT bool checkStoredTrack(FileTrackStore& store, const QString& folderName, unsigned segmentCount,
                                 const QString& expectedText, const QString& expectedName, bool expectSameCount);

// The collection file round trip and the uniquifier; verdicts on standard error.
QOV_EXPORT void testWaypointCollectionFile();
// Track file, simplifier, track entries and waypoint collections of a
// temporary store; a failing store writes "testTrackFilesAndStore failed:"
// and its message and ends the run.
QOV_EXPORT void testTrackFilesAndStore();
// Edits a route step by step, printing it, with three save-and-reload checks
// in a temporary store; a failing route operation writes
// "TEST FAILED: testEditableRoute:" and its message and ends the run.
QOV_EXPORT void testEditableRoute();
QOV_EXPORT void testSaveEditedRoute(FileTrackStore& store, const EditableRouteSharedPtr& route, const QString& name);
// The route's points with their waypoints, edge distances and directions,
// and along-route waypoints, on standard output.
QOV_EXPORT void printRoute(const EditableRoute& route);

} // namespace qov::diag
