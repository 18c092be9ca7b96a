#pragma once

// The pole of inaccessibility of a polygon: the point inside it farthest from
// every ring, where a polygon's label goes. Found by a cell-queue search:
// the bounding box is covered with square cells, the cell that could hold the
// farthest point is split first, and the search stops once no cell can beat
// the best point by more than the precision (Garcia-Castellanos and Lombardo,
// "Poles of inaccessibility: a calculation algorithm for the remotest places
// on earth", 2007).

#include "engine/tessellate/triangulate.hpp"

namespace navgl {
namespace tessellate {

struct LabelPoint {
    Vertex point;
    double distance = 0;  // to the nearest ring; negative when outside
};

// Rings as for `triangulate` (outer ring first, then holes). An empty or
// degenerate polygon gives its first point (or the origin) at distance 0.
LabelPoint poleOfInaccessibility(const std::vector<Ring>& polygon, double precision);

} // namespace tessellate
} // namespace navgl
