#pragma once

// What of a track line a zoom can show: the points handed to the map for a
// line drawn at one zoom, fed one at a time. The stored points are never
// touched; only the drawn copy is thinned.
//
// Two rules, both in pixels of the zoom (Web Mercator, tiles of 512):
// - A point closer than kTolerancePixels to the point kept before it goes
//   (the newest point is drawn all the same, at the open end).
// - A stretch between two kept points whose stroke (the line's width) would
//   paint only pixels that the strokes drawn before already paint (but for
//   a rim narrower than kTolerancePixels) is left out: a boat swinging at
//   anchor passes the same circle all night, and the hundredth pass over it
//   shows nothing the first ones did not. The line then goes on in a new
//   run after the gap.
//
// A corner further than the tolerance from the point before it stays. The
// first point and the newest one are always drawn exactly: the settled runs
// and the open end together reach the newest point. Each point costs the
// same however long the line; a stretch longer than kMaxCheckedPixels is
// drawn without the coverage check, and so is everything once the painted
// pixels fill kMaxPaintedBlocks blocks of 64 x 64 (4 MiB: a long passage
// looked at closely is not one that passes itself).
//
// Not thread-safe; one line per thinner.

#include "engine/base/export.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qov {

class QOV_EXPORT ZoomLineThinner {
public:
    static constexpr double kTolerancePixels = 0.5;
    static constexpr double kMaxCheckedPixels = 512.0;
    static constexpr std::size_t kMaxPaintedBlocks = 8192;
    // A line thinned at one zoom is drawn as it is from this many levels
    // below it to this many above it.
    static constexpr double kZoomInSlack = 0.25;
    static constexpr double kZoomOutSlack = 1.5;

    // Thins for drawing at `zoom`, a line `lineWidthPixels` wide.
    ZoomLineThinner(double zoom, double lineWidthPixels);
    ~ZoomLineThinner();
    ZoomLineThinner(const ZoomLineThinner&) = delete;
    ZoomLineThinner& operator=(const ZoomLineThinner&) = delete;

    double zoom() const { return thinnedZoom; }

    // The line's next point.
    void add(double longitude, double latitude);
    // The line ends at the newest point: the next point starts another,
    // not joined to it (a jump of the receiver).
    void breakLine();

    // The runs settled since the last call, oldest first: each one the
    // values (longitude, latitude, ...) of two or more points drawn as one
    // line; a run that goes on from the last one returned starts at its
    // last point again. Settled runs never change.
    std::vector<std::vector<double>> takeSettled();

    // The line's open end: from the start of the last stretch when that was
    // left out (so that the newest point is reached), through the last
    // point kept, to the newest point when it is another; values of one to
    // three points (none before the first point). Drawn as it is; it
    // changes with every point.
    std::vector<double> openEnd() const;

    // Points added so far.
    std::int64_t pointsAdded() const { return added; }

    // The whole line of `count` values thinned at `zoom`: the settled runs
    // and the open end, joined to the last run where it goes on from it.
    static std::vector<std::vector<double>> thin(const double* values, std::size_t count, double zoom,
                                                 double lineWidthPixels);

    // The zoom to thin at for a map at `mapZoom` (the map's own), and
    // whether a line thinned at `thinnedZoom` must be thinned again for a
    // map at `mapZoom`: once the map zooms in more than kZoomInSlack past
    // it (the pixels grow and what was left out could show), or out more
    // than kZoomOutSlack (so that zooming out gains again).
    static double thinningZoomFor(double mapZoom);
    static bool needsRethinning(double thinnedZoom, double mapZoom);

private:
    struct Point {
        double longitude;
        double latitude;
        double x; // pixels of the zoom
        double y;
    };

    Point project(double longitude, double latitude) const;
    // The stretch from the anchor to `to`, unless its pixels are painted
    // already and it need not be drawn always.
    void settle(const Point& to, bool drawnAlways = false);
    // Whether the stroke of from-to, narrowed by the tolerance, lies in
    // painted pixels; if not, its whole stroke is painted.
    bool coveredAndMark(const Point& from, const Point& to);
    class PaintedPixels;

    double thinnedZoom;
    double worldPixels; // width of the world in pixels of the zoom
    bool hasAnchor = false;
    Point anchor{};       // the last point kept
    Point before{};       // the point kept before it
    bool hasBefore = false;
    Point newest{};
    std::int64_t added = 0;
    bool runOpen = false; // the last settled stretch was drawn
    std::vector<std::vector<double>> settled;
    double strokeRadius; // pixels
    std::unique_ptr<PaintedPixels> painted;
};

} // namespace qov
