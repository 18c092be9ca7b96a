#pragma once

// The worker-pool half of a geometry tile: lays out the tile's buckets
// (routing chart layers to the chart builders), asks for the glyphs and
// images its symbols need, and places the symbols. Reached only by messages
// from its tile; answers go back through `parent`.
//
// Bursts of inputs are merged: the first input in Idle runs its pass at
// once and queues `onCoalesced`; inputs before that only record what is
// owed, and `onCoalesced` runs it once. Every handler catches what its pass
// throws, reports it to the tile with the newest correlation id and leaves
// the worker ready for the next input (a failed owed pass returns to Idle).

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/tileworker/geometry_tile.hpp"
#include "engine/tileworker/tile_worker_hooks.hpp"
#include "engine/util/actor_ref.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace navgl {

class QOV_EXPORT GeometryTileWorker {
public:
    enum class State : uint8_t { Idle, Coalescing, LayoutPending, PlacementPending };

    GeometryTileWorker(ActorRef<GeometryTileWorker> self, ActorRef<GeometryTile> parent, OverscaledTileID id,
                       const std::atomic<bool>& obsolete, uint32_t mode, float pixelRatio,
                       std::shared_ptr<const TileWorkerHooks> hooks);
    ~GeometryTileWorker();

    void setData(std::unique_ptr<const GeometryTileData> data, uint64_t correlationID);
    // The layers are laid out for the display's pixel ratio given with them.
    void setLayers(LayerImpls layers, float pixelRatio, uint64_t correlationID);
    void setPlacementConfig(PlacementConfig config, uint64_t correlationID);
    void setSharedData(std::shared_ptr<const navglh::SharedTileWorkderData> shared);
    void onGlyphsAvailable(GlyphMap glyphs);
    void onImagesAvailable(ImageMap images, uint64_t imageCorrelationID);
    // Images current when the tile sent its data, for the next layout only.
    void offerImages(ImageMap images);
    void onCoalesced();

    State getState() const { return state; }

private:
    enum class Input { Layout, Placement };
    void onInput(Input input);
    void postCoalesced();
    void reportError(std::exception_ptr error);

    void runLayout();
    void runPlacement();
    void sendHeldLayout();
    void dependenciesChanged();
    void requestMissingGlyphs(const GlyphDependencies& needs);
    void requestMissingImages(ImageDependencies needs, ImageMap offered);
    bool symbolDependenciesPending() const;

    ActorRef<GeometryTileWorker> self;
    ActorRef<GeometryTile> parent;
    const OverscaledTileID id;
    const std::atomic<bool>& obsolete;
    const uint32_t mode;
    float pixelRatio;
    const std::shared_ptr<const TileWorkerHooks> hooks;

    State state = State::Idle;
    // The last pass laid out and placed the current data, layers and
    // placement, and its answers are sent.
    bool upToDate = false;
    uint64_t correlationId = 0;
    uint64_t imageCorrelationId = 0;

    std::optional<LayerImpls> layers;
    std::optional<std::unique_ptr<const GeometryTileData>> data;
    std::optional<PlacementConfig> placementConfig;
    // A layout's answer while its placement runs.
    std::optional<GeometryTile::LayoutResult> heldLayout;

    bool needsPreparation = false;
    std::vector<std::unique_ptr<TileSymbolLayout>> symbolLayouts;

    GlyphDependencies pendingGlyphs;
    ImageDependencies pendingImages;
    GlyphMap glyphMap;
    ImageMap imageMap;
    ImageMap offeredImages;
    std::shared_ptr<const navglh::SharedTileWorkderData> sharedData;
};

} // namespace navgl
