#pragma once

// A few lines and dots drawn straight into the map's frame by a custom
// layer on top of the style: no source, no tiles, no tile workers. What is
// set shows in the next frame the map draws, which makes it the way to show
// geometry that changes with every mouse move (a route leg being dragged)
// while the slower GeoJSON overlays catch up once the change is over.
//
// Positions are projected through the map's camera when the frame is drawn,
// each on the world copy its longitude names (QNavMap::
// pixelForCoordinateAsGiven): a line across the 180th meridian comes with
// unwrapped longitudes, each within 180 degrees of the one before, and the
// caller puts the geometry on the copy it is to be seen on (the one nearest
// the map's centre, where pixelForCoordinate and the taps find it, for
// longitudes unwrapped against the centre's). Lines are quads with round
// joins, dots are filled discs. The layer is put
// on the map with the first geometry and again after a style change took it
// off. GUI thread only; the drawing runs inside QNavMap::render with the
// map's GL context current.

#include "engine/base/export.hpp"
#include "qtapi/qnav_types.hpp"

#include <cstdint>
#include <vector>

class QNavMap;

namespace navglh {

class QOV_EXPORT DirectLineLayer {
public:
    explicit DirectLineLayer(QNavMap* map);
    ~DirectLineLayer();
    DirectLineLayer(const DirectLineLayer&) = delete;
    DirectLineLayer& operator=(const DirectLineLayer&) = delete;

    // colour 0xAARRGGBB; widths and radii in logical pixels.
    void setLineStyle(unsigned int argb, float width);
    void setDotStyle(unsigned int argb, float radius);
    // The lines (each at least two positions) and dots to draw from the next
    // frame on; asks the map for that frame.
    void setGeometry(std::vector<std::vector<QNav::Coordinate>> lines, std::vector<QNav::Coordinate> dots);
    // Nothing drawn from the next frame on.
    void clear();
    // While on, the map keeps a picture of everything else and each frame
    // draws that picture and these lines alone, until anything else on the
    // map changes (QNavMap::setLayersOverKeptPicture): for a drag, where
    // only these lines change from frame to frame. Turning it on asks for
    // the frame that makes the picture. Off by default and again when this
    // object goes.
    void setOverKeptPicture(bool on);
    bool isOverKeptPicture() const;

    bool empty() const;
    // Counts the geometry changes; drawnGeneration() is the one the last
    // drawn frame showed (0 before any frame).
    std::uint64_t generation() const;
    std::uint64_t drawnGeneration() const;

    struct State;

private:
    void ensureOnMap();
    void askForFrame();
    void tellMapWhatIsOverThePicture();

    QNavMap* map;
    State* state;
};

} // namespace navglh
