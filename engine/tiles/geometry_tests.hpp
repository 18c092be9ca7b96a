#pragma once

// Intersection tests on integer tile geometry, used to decide whether a
// queried feature lies under a query geometry (the first argument, moved
// into the tile's units). Distances are single precision; comparisons are
// strict.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"

namespace navgl {
namespace util {

QOV_EXPORT bool polygonContainsPoint(const GeometryCoordinates& ring, const GeometryCoordinate& p);
QOV_EXPORT float distToSegmentSquared(const GeometryCoordinate& p, const GeometryCoordinate& v,
                                      const GeometryCoordinate& w);
QOV_EXPORT bool pointIntersectsBufferedLine(const GeometryCoordinate& p, const GeometryCoordinates& line,
                                            float radius);
QOV_EXPORT bool lineSegmentIntersectsLineSegment(const GeometryCoordinate& p0, const GeometryCoordinate& p1,
                                                 const GeometryCoordinate& q0, const GeometryCoordinate& q1);
QOV_EXPORT bool lineIntersectsLine(const GeometryCoordinates& lineA, const GeometryCoordinates& lineB);
QOV_EXPORT bool lineIntersectsBufferedLine(const GeometryCoordinates& lineA, const GeometryCoordinates& lineB,
                                           float radius);
QOV_EXPORT bool polygonIntersectsBufferedMultiPoint(const GeometryCoordinates& polygon,
                                                    const GeometryCollection& points, float radius);
QOV_EXPORT bool polygonIntersectsBufferedMultiLine(const GeometryCoordinates& polygon,
                                                   const GeometryCollection& lines, float radius);
QOV_EXPORT bool polygonIntersectsPolygon(const GeometryCoordinates& polygonA, const GeometryCoordinates& polygonB);
QOV_EXPORT bool polygonIntersectsMultiPolygon(const GeometryCoordinates& polygon,
                                              const GeometryCollection& multiPolygon);

} // namespace util
} // namespace navgl
