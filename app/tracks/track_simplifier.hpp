#pragma once

// Point-by-point thinning of a track for drawing: consecutive kept points lie
// at least a minimum distance apart, the first point is always kept and
// `finish` closes the line with the true last point. Beside the thinned
// coordinates the simplifier records the distinct edges between kept points,
// keyed by Web Mercator pixel positions, directed or undirected.

#include "app/tracks/track.hpp"
#include "engine/base/export.hpp"
#include "qtapi/qnav_types.hpp"

#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qov {

struct QOV_EXPORT Edge {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    bool undirected = false;

    // Equal ends; for undirected edges also the reverse.
    bool operator==(const Edge& other) const;
};

struct EdgeHash {
    // An edge and its reverse fall into the same bucket.
    size_t operator()(const Edge& e) const {
        return std::hash<uint32_t>()(static_cast<uint32_t>(e.x1) + static_cast<uint32_t>(e.y1) +
                                     static_cast<uint32_t>(e.x2) + static_cast<uint32_t>(e.y2));
    }
};

class QOV_EXPORT EdgeSet {
public:
    EdgeSet(bool undirected, int32_t zoom) : undirected(undirected), zoom(zoom) {}
    const Edge& insert(const Edge& edge);
    const Edge& insertEdge(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    const bool undirected;
    const int32_t zoom;
    std::vector<Edge> edgeList;

private:
    std::unordered_set<Edge, EdgeHash> edges;
};

class QOV_EXPORT TrackSimplifier {
public:
    virtual ~TrackSimplifier();
    // False when the position is the last kept one again (within 1e-5°).
    virtual bool addPoint(double longitude, double latitude) = 0;
    // The same for a map coordinate, which is (latitude, longitude).
    virtual bool addCoordinate(const QNav::Coordinate& coordinate) = 0;
    // A recorded fix, timed in ms since the epoch: as addPoint, and where it
    // lies further from the fix before it than the receiver can go in the
    // time between (geodesy::isReceiverJump, the rule the track's Stats
    // follow) the line breaks: the fix starts a new piece
    // (SimplifiedTrack::pieceStarts) and the jump is no edge. A fix at the
    // place of the one before it keeps that one's time, as the Stats do.
    virtual bool addFix(double longitude, double latitude, int64_t timeMs) = 0;
    // Writes last kept lon, lat and latest lon, lat; returns 4, or 0 when
    // there is nothing to draw yet.
    virtual int pendingSegment(double out[4]) const = 0;
    virtual void finish() = 0;
    virtual SimplifiedTrackSharedPtr result() const = 0;
};

class QOV_EXPORT EdgeUniqueTrackCreater final : public TrackSimplifier {
public:
    EdgeUniqueTrackCreater(bool undirected, int32_t zoom, double minimumDistance);

    bool addPoint(double longitude, double latitude) override;
    bool addCoordinate(const QNav::Coordinate& coordinate) override {
        return addPoint(coordinate.second, coordinate.first);
    }
    bool addFix(double longitude, double latitude, int64_t timeMs) override;
    int pendingSegment(double out[4]) const override;
    void finish() override;
    SimplifiedTrackSharedPtr result() const override { return simplified; }
    const EdgeSet& edgeSet() const { return edges; }

private:
    EdgeSet edges;
    double minimumDistance;
    double keptLatitude;
    double keptLongitude;
    std::pair<int32_t, int32_t> keptPixel{0, 0};
    bool hasKept = false;
    double latestLatitude;
    double latestLongitude;
    bool hasLatest = false;
    // The time of the latest fix, when it came with one (addFix).
    int64_t latestTimeMs = 0;
    bool latestTimed = false;
    SimplifiedTrackSharedPtr simplified;

    bool add(double longitude, double latitude);
    void closePiece();
};

// The track manager and the store use (true, 20, 30.0).
QOV_EXPORT std::shared_ptr<EdgeUniqueTrackCreater> makeEdgeUniqueTrackCreater(bool undirected, int32_t zoom,
                                                                              double minimumDistance);

// Developer checks: one "EdgeUniqueTrack:undirected:<0|1>: hash PASSED|FAILED" line each.
QOV_EXPORT bool checkEdgeSetHashing(bool undirected);
QOV_EXPORT void checkEdgeSetHashingBoth();

// "a,b," for every pair, six significant digits.
QOV_EXPORT QString coordinatePairsText(const std::vector<std::pair<double, double>>& pairs);

} // namespace qov
