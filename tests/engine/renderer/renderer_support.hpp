/*
 * Lets tests drive the renderer with tiles, buckets and layers they set up by hand. A TileSet owns
 * the tiles and lists them in the source that a test gives to the renderer; the test stores
 * buckets in a tile under layer ids, and the tile finds them again by id or key. Changes to a
 * tile's buckets raise a version number, which makes the next upload and the next lookup start
 * afresh. Buckets can be bare part counts or real fill geometry built through a RenderFillLayer,
 * and a RecordingLayer writes its render calls to a log instead of drawing.
 */
#pragma once

// Scripted tiles, buckets and layers for renderer tests.

#include "engine/renderer/fill_bucket.hpp"
#include "engine/renderer/render_fill_layer.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/renderer/render_source.hpp"
#include "engine/style/layers/fill_layer_impl.hpp"
#include "engine/style/layers/line_layer_impl.hpp"
#include "engine/tiles/bucket.hpp"
#include "engine/tiles/bucket_index.hpp"
#include "tests/engine/tiles/fake_tile.hpp"

#include <map>
#include <unordered_map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rendertest {

using namespace navgl;

// A bucket that only reports its part count.
class PartsBucket : public Bucket {
public:
    explicit PartsBucket(std::size_t parts_ = 1) : parts(parts_) {}
    // Sets the flag without a GL call, so this bucket leaves no trace in the fake's record.
    void upload(gl::Context&) override { uploaded = true; }
    bool hasData() const override { return true; }
    std::size_t getPartCount() const override { return parts; }
    std::size_t parts;
};

// A renderable tile holding buckets by layer id.
class BucketTile : public test::FakeTile {
public:
    // The overscaled zoom equals the tile's own zoom, so the tile is not overzoomed. It is
    // renderable from the start, with no loading step.
    explicit BucketTile(const UnwrappedTileID& id) : FakeTile(OverscaledTileID(id.canonical.z, id.wrap, id.canonical)) {
        makeRenderable();
    }
    // Like a geometry tile: the buckets are visited until all are on the GPU,
    // and again after the tests change them.
    void upload(gl::Context& context) override {
        if (uploadedVersion == buckets.version) return;
        bool all = true;
        for (const auto& b : buckets) {
            // A bucket without data is skipped and counts as done. One that is still not uploaded
            // after its turn keeps the version from being recorded, so the next call visits the
            // buckets again.
            if (b.second->hasData() && !b.second->uploaded) b.second->upload(context);
            all = all && (b.second->uploaded || !b.second->hasData());
        }
        if (all) uploadedVersion = buckets.version;
    }
    // Looked up like a geometry tile's buckets, through an index made again
    // after the tests change them.
    Bucket* getBucket(const style::Layer::Impl& layer) const override { return getBucket(layer.id); }
    Bucket* getBucket(const std::string& id) const override { return currentIndex().find(id); }
    Bucket* findBucket(const style::Layer::Impl&, LayerKey key) const override { return currentIndex().find(key); }
    // The buckets by layer id; every change counts a new version.
    struct Buckets {
        using Map = std::unordered_map<std::string, std::unique_ptr<Bucket>>;
        // The version goes up even for a read, since the returned reference may be assigned to.
        // Assign at once: an unknown id gets a null entry, which upload() would dereference, and a
        // reference kept past the next lookup changes the map without a new version.
        std::unique_ptr<Bucket>& operator[](const std::string& id) {
            ++version;
            return map[id];
        }
        void erase(const std::string& id) {
            ++version;
            map.erase(id);
        }
        void clear() {
            ++version;
            map.clear();
        }
        Map::const_iterator begin() const { return map.begin(); }
        Map::const_iterator end() const { return map.end(); }
        std::size_t size() const { return map.size(); }
        Map map;
        // Starts at 1 while the tile's two remembered versions start at 0, so the first upload and
        // the first lookup both do their work.
        uint64_t version = 1;
    };
    Buckets buckets;

private:
    // Rebuilds the index when the version has moved on. It runs inside const lookups, hence the
    // mutable members.
    const BucketIndex& currentIndex() const {
        if (indexVersion != buckets.version) {
            index.assign(buckets.map);
            indexVersion = buckets.version;
        }
        return index;
    }
    uint64_t uploadedVersion = 0;
    mutable uint64_t indexVersion = 0;
    mutable BucketIndex index;
};

// A source over bucket tiles it owns.
class TileSet {
public:
    explicit TileSet(std::string id) : source(std::move(id)) {}
    // The render tile refers to the bucket tile, so that one is made first. Both are held by
    // pointer and keep their addresses as the vectors grow, which keeps the returned reference and
    // the source's raw pointers valid. Adding an id twice makes two tiles.
    BucketTile& add(const UnwrappedTileID& id) {
        tiles.push_back(std::make_unique<BucketTile>(id));
        renderTiles.push_back(std::make_unique<RenderTile>(id, *tiles.back()));
        source.tiles.push_back(renderTiles.back().get());
        return *tiles.back();
    }
    ScriptedRenderSource source;
    std::vector<std::unique_ptr<BucketTile>> tiles;
    // Declared after the bucket tiles and so destroyed before them, as render tiles refer to them.
    std::vector<std::unique_ptr<RenderTile>> renderTiles;
};

// A layer that records each render call as "id:pass:slot".
class RecordingLayer : public RenderLayer {
public:
    // The log is held by reference and must outlive the layer.
    RecordingLayer(Immutable<style::Layer::Impl> impl, std::vector<std::string>& log_, RenderPass passes_)
        : RenderLayer(impl->type, impl), log(log_), wanted(passes_) {}
    void transition(const TransitionParameters&) override { ++transitions; }
    void evaluate(const PropertyEvaluationParameters&) override {
        ++evaluations;
        // A change to wanted takes effect at the next evaluation, not at once.
        passes = wanted;
    }
    bool hasTransition() const override { return false; }
    void render(PaintParameters& p, RenderSource*) override {
        log.push_back(getID() + ":" + (p.pass == RenderPass::Opaque ? "opaque" : "translucent") + ":" +
                      std::to_string(p.currentLayer));
        // Thrown after the log entry, so a failing call is recorded too.
        if (throws) throw std::runtime_error("framebuffer failed");
    }
    std::vector<std::string>& log;
    RenderPass wanted;
    int transitions = 0;
    int evaluations = 0;
    bool throws = false;
};

inline Immutable<style::Layer::Impl> fillLayer(const std::string& id, const std::string& source = "chart") {
    return makeMutable<style::FillLayer::Impl>(id, source);
}
inline Immutable<style::Layer::Impl> lineLayer(const std::string& id, const std::string& source = "chart") {
    return makeMutable<style::LineLayer::Impl>(id, source);
}

// A fill layer description with its paint values set by `edit`.
template <class Edit>
Immutable<style::FillLayer::Impl> fill(const std::string& id, Edit edit) {
    // The paint values are edited while the description is still mutable; after the conversion
    // below it is shared as read-only.
    auto impl = makeMutable<style::FillLayer::Impl>(id, "chart");
    edit(impl->paint);
    return Immutable<style::FillLayer::Impl>(std::move(impl));
}

// A fill bucket of polygons (rings of tile points) for a layer, with the
// layer's binders.
inline std::unique_ptr<FillBucket> fillBucket(const Immutable<style::FillLayer::Impl>& impl, float zoom,
                                              const std::vector<GeometryCollection>& polygons) {
    // The layer lives only for this call and is evaluated at the zoom before it makes the bucket,
    // which the caller then owns.
    RenderFillLayer layer(impl);
    PropertyEvaluationParameters parameters;
    parameters.z = zoom;
    layer.evaluate(parameters);
    auto bucket = layer.createBucket(zoom);
    struct NoValues : GeometryTileFeature {
        FeatureType getType() const override { return FeatureType::Polygon; }
        std::optional<Value> getValue(const std::string&) const override { return std::nullopt; }
        PropertyMap getProperties() const override { return {}; }
        std::optional<FeatureIdentifier> getID() const override { return std::nullopt; }
        GeometryCollection getGeometries() const override { return {}; }
    } feature;
    for (const auto& p : polygons) bucket->addFeature(feature, p);
    return bucket;
}

// A square ring of tile units, clockwise on screen.
inline GeometryCoordinates square(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    // The first point is repeated at the end to close the ring. The order is clockwise when x0 <
    // x1 and y0 < y1, since y grows downwards.
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// A composite chart bucket over fill parts with their own ids and values.
class CompositeBucket : public Bucket, public CompositeFillBucket {
public:
    struct Part {
        std::string id;
        Immutable<style::FillLayer::Impl> impl;
        FillEvaluated evaluated;
        std::unique_ptr<FillBucket> bucket;
    };
    void add(const Immutable<style::FillLayer::Impl>& impl, float zoom, const std::vector<GeometryCollection>& polygons) {
        PropertyEvaluationParameters parameters;
        parameters.z = zoom;
        // The evaluated paint and the bucket are made for the same zoom, so the two agree when the
        // part is drawn.
        parts.push_back({impl->id, impl, evaluateFill(impl->paint, parameters), fillBucket(impl, zoom, polygons)});
    }
    void upload(gl::Context& context) override {
        for (auto& p : parts) p.bucket->upload(context);
        uploaded = true;
    }
    bool hasData() const override { return !parts.empty(); }
    // Both base classes ask for the count under their own name, and the two answers must stay
    // equal.
    std::size_t getPartCount() const override { return parts.size(); }
    std::size_t partCount() const override { return parts.size(); }
    FillPart part(std::size_t i) override {
        return {parts[i].id, parts[i].impl->paint, parts[i].evaluated, *parts[i].bucket};
    }
    std::vector<Part> parts;
};

// The wrap comes last so that it can be left out: U(2, 0, 2, 1) is tile 2/0/2 on the world copy
// one to the east.
inline UnwrappedTileID U(uint8_t z, uint32_t x, uint32_t y, int16_t wrap = 0) {
    return UnwrappedTileID(wrap, CanonicalTileID(z, x, y));
}

} // namespace rendertest
