/*
 * Places one picture, given by four geographic corners, on the map as a textured quad. update()
 * chooses a tile that roughly fits the picture, expresses the corners in that tile's units and
 * fills `bucket`; it turns `enabled` off when there is nothing worth drawing. startRender makes a
 * matrix for each entry of `tileIds` and uploads the bucket if needed, and finishRender reuses
 * those matrices for the debug borders. The quad is built for the first tile id only, and copies
 * in other worlds differ just in their matrix.
 */
#include "engine/tileworker/render_image_source.hpp"

#include "engine/camera/projection.hpp"
#include "engine/camera/transform_state.hpp"
#include "engine/tiles/tile_cover.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace navgl {

namespace {

// Whether `inner` lies in `outer` (or is it).
bool isInside(const CanonicalTileID& inner, const CanonicalTileID& outer) {
    // An ancestor is found by dropping one low bit of x and y per zoom level: 5/19/9 lies in
    // 3/4/2, as 19 >> 2 is 4 and 9 >> 2 is 2. Zoom 0 holds every tile and is answered before any
    // shift.
    if (outer.z > inner.z) return false;
    if (outer.z == 0) return true;
    const uint8_t dz = uint8_t(inner.z - outer.z);
    return (inner.x >> dz) == outer.x && (inner.y >> dz) == outer.y;
}

// Rounds halves up, so -2.5 gives -2, and clamps before the cast, because converting a double
// outside the range of int16_t is undefined.
int16_t clampToShort(double v) {
    return int16_t(std::clamp(std::floor(v + 0.5), -32768.0, 32767.0));
}

bool sameQuad(const std::vector<RasterLayoutVertex>& a, const std::vector<RasterLayoutVertex>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RasterLayoutVertex& l, const RasterLayoutVertex& r) {
        return l.x == r.x && l.y == r.y && l.tx == r.tx && l.ty == r.ty;
    });
}

} // namespace

RenderImageSource::RenderImageSource(Immutable<style::ImageSource::Impl> impl_)
    : RenderStyleSource(impl_->id), baseImpl(std::move(impl_)) {
    enabled = false;
}

void RenderImageSource::update(Immutable<style::Source::Impl> impl_, const LayerImpls&, bool needsRendering, bool,
                               const TileParameters& parameters) {
    update(staticImmutableCast<style::ImageSource::Impl>(impl_), needsRendering, parameters);
}

void RenderImageSource::update(Immutable<style::ImageSource::Impl> impl_, bool needsRendering,
                               const TileParameters& parameters) {
    enabled = needsRendering;
    if (!needsRendering) return;
    const TransformState state = parameters.transformState;
    baseImpl = std::move(impl_);

    const style::ImageCorners corners = baseImpl->getCoordinates();
    const std::shared_ptr<const PremultipliedImage> image = baseImpl->getImage();
    if (!image || !image->valid()) {
        enabled = false;
        return;
    }

    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const LatLng& corner : corners) {
        const ScreenCoordinate p = state.latLngToScreenCoordinate(corner);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double w = maxX - minX;
    const double h = maxY - minY;
    // A screen box of 4 square pixels or less is not drawn, which also keeps a zero width or
    // height out of the divisions below.
    enabled = w * h > 4;
    if (!enabled) return;

    const Size viewport = state.getSize();
    // The zoom at which the box would just fit the viewport. A 256 by 256 box in a 1024 by 768
    // viewport has the ratios 4 and 3; log2(3) is about 1.58, so map zoom 10 gives 11.58 and,
    // within the zoom limits, z is 11.
    double zoom = state.getZoom() + std::log2(std::min(viewport.width / w, viewport.height / h));
    zoom = std::min(zoom, state.getMaxZoom());
    zoom = std::max(zoom, state.getMinZoom());
    const int32_t z = int32_t(std::floor(zoom));

    double south = 90, west = 180, north = -90, east = -180;
    for (const LatLng& corner : corners) {
        south = std::min(south, corner.latitude());
        north = std::max(north, corner.latitude());
        west = std::min(west, corner.longitude());
        east = std::max(east, corner.longitude());
    }
    const std::vector<UnwrappedTileID> cover = util::tileCover(LatLngBounds(LatLng(south, west), LatLng(north, east)), z);
    if (cover.empty()) {
        enabled = false;
        return;
    }
    // Entry 0 is the tile whose units the vertices use; copies in other worlds are appended after
    // it.
    tileIds.assign(1, cover.front());
    const CanonicalTileID& first = cover.front().canonical;

    bool visible = false;
    for (const UnwrappedTileID& ideal : util::tileCover(state, int32_t(state.getZoom()))) {
        if (ideal.wrap != 0 && isInside(first, ideal.canonical)) {
            tileIds.emplace_back(ideal.wrap, first);
            visible = true;
        } else if (!visible) {
            // Tested both ways, because the picture's tiles may be finer or coarser than the tiles
            // in view.
            visible = std::any_of(cover.begin(), cover.end(), [&](const UnwrappedTileID& t) {
                return t.canonical == ideal.canonical || isInside(t.canonical, ideal.canonical) ||
                       isInside(ideal.canonical, t.canonical);
            });
        }
    }
    enabled = visible;
    if (!enabled) return;

    // Corner positions in tile units of the first tile id.
    const double scale = std::pow(2.0, first.z);
    std::array<std::array<int16_t, 2>, 4> positions;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto world = Projection::project(corners[i], 512);
        const double px = world.x / 512;
        const double py = world.y / 512;
        // px * scale counts tiles. At zoom 3 the scale is 8, so px 0.55 gives 4.4; with first.x 4
        // and wrap 0 that leaves 0.4 of a tile, or 3277 units. Corners beyond the tile come out
        // below 0 or above 8192.
        positions[i] = {clampToShort((px * scale - first.x - tileIds.front().wrap * scale) * 8192),
                        clampToShort((py * scale - first.y) * 8192)};
    }

    // The corners run round the picture while the vertices go row by row, so corners 3 and 2 trade
    // places. The two triangles then share the edge between vertices 1 and 2; in corner order they
    // would overlap and leave part of the quad bare.
    vertices = {ImageQuadVertex{positions[0], {{0, 0}}}, ImageQuadVertex{positions[1], {{8192, 0}}},
                ImageQuadVertex{positions[3], {{0, 8192}}}, ImageQuadVertex{positions[2], {{8192, 8192}}}};
    indices = {0, 1, 2, 1, 2, 3};

    std::vector<RasterLayoutVertex> quad;
    quad.reserve(vertices.size());
    for (const ImageQuadVertex& v : vertices) {
        quad.push_back({v.position[0], v.position[1], v.texture[0], v.texture[1]});
    }
    if (!bucket) {
        bucket = std::make_unique<RasterBucket>(image);
    } else {
        // The same picture at the same place keeps its texture and buffers:
        // no upload every frame.
        const bool newImage = bucket->image != image;
        // Images are compared by pointer, so another image object counts as new even with equal
        // pixels.
        if (!newImage && sameQuad(bucket->vertices, quad)) return;
        if (newImage) bucket->setImage(image);
        bucket->clear();
    }
    bucket->vertices = std::move(quad);
    bucket->indices = indices;
    bucket->segments.emplace_back(0, 0, 4, 6);
}

void RenderImageSource::startRender(PaintParameters& parameters) {
    if (!bucket) return;
    // Rebuilt on each call, as the view and the number of world copies may have changed since the
    // last one.
    matrices.clear();
    for (const UnwrappedTileID& tileID : tileIds) {
        mat4 matrix;
        matrix::identity(matrix);
        parameters.state.matrixFor(matrix, tileID);
        mat4 result;
        matrix::multiply(result, parameters.projMatrix, matrix);
        matrices.push_back(result);
    }
    if (bucket->hasData() && !bucket->uploaded) bucket->upload(parameters.context);
}

void RenderImageSource::finishRender(PaintParameters& parameters) {
    if (!bucket || !(parameters.debugOptions & MapDebugOptions::TileBorders) || !parameters.debugPainter) return;
    for (const mat4& matrix : matrices) {
        parameters.debugPainter->drawTileBorder(matrix, {{1, 0, 0, 1}}, 4 * parameters.pixelRatio, ClipID());
    }
}

void RenderImageSource::dumpDebugLogs() const {
    Log::record(EventSeverity::Info, Event::General, "RenderImageSource::id: %s", id.c_str());
    Log::record(EventSeverity::Info, Event::General, "RenderImageSource::loaded: %s", isLoaded() ? "yes" : "no");
}

} // namespace navgl
