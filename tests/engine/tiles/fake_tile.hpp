#pragma once

// A scripted tile for pyramid and render-tile tests: it becomes loaded,
// renderable or cache-tried when the test says so and records what the
// pyramid asks of it.

#include "engine/camera/transform.hpp"
#include "engine/tiles/tile.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace navgl {
namespace test {

class FakeTile : public Tile {
public:
    explicit FakeTile(OverscaledTileID id_, int* destroyed_ = nullptr) : Tile(id_), destroyed(destroyed_) {}
    ~FakeTile() override {
        if (destroyed) ++*destroyed;
    }

    void cancel() override {}
    void upload(gl::Context&) override { ++uploads; }
    Bucket* getBucket(const style::Layer::Impl&) const override { return nullptr; }
    Bucket* getBucket(const std::string&) const override { return nullptr; }
    void setNecessity(TileNecessity n) override { necessities.push_back(n); }
    void setLayers(const LayerImpls&) override { ++layerUpdates; }
    void setPlacementConfig(const PlacementConfig& c) override { placement = c; }
    void setMask(TileMask&& m) override { mask = std::move(m); }
    void queryRenderedFeatures(FeaturesByLayer& result, const GeometryCoordinates& geometry, const TransformState&,
                               const std::vector<const RenderLayer*>&, const RenderedQueryOptions&) override {
        queries.push_back(geometry);
        result["queried"].emplace_back();
    }

    void makeRenderable() {
        renderable = true;
        loaded = true;
        triedCache = true;
    }
    void makeLoadedEmpty() {
        loaded = true;
        triedCache = true;
    }
    void setPending(bool p) { pending = p; }
    void setTriedCache() { triedCache = true; }

    int* destroyed;
    int uploads = 0;
    int layerUpdates = 0;
    std::vector<TileNecessity> necessities;
    std::optional<PlacementConfig> placement;
    std::optional<TileMask> mask;
    std::vector<GeometryCoordinates> queries;
};

// The GL context that render tiles pass to their tiles: the scripted tiles
// never use it, so any address serves (it is never dereferenced).
inline gl::Context& unusedContext() {
    alignas(64) static unsigned char placeholder[64];
    return *reinterpret_cast<gl::Context*>(placeholder);
}

// A camera state over a viewport, at a centre and zoom.
inline TransformState cameraAt(Size size, double lat, double lon, double zoom, double bearingDeg = 0,
                               double pitchDeg = 0) {
    Transform transform(MapObserver::nullObserver());
    transform.resize(size);
    CameraOptions c;
    c.center = LatLng(lat, lon);
    c.zoom = zoom;
    c.angle = -bearingDeg * M_PI / 180;
    c.pitch = pitchDeg * M_PI / 180;
    transform.jumpTo(c);
    return transform.getState();
}

} // namespace test
} // namespace navgl
