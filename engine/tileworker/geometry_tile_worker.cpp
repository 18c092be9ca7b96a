/*
 * Turns the inputs a tile sends into buckets and placed symbols. The setters store their input and
 * hand its kind to onInput, which runs a pass at once or records it in `state` for onCoalesced.
 * runLayout builds the buckets, collects the glyphs and images the symbol layouts need, and then
 * tries runPlacement with its own result held back. runPlacement gives up while any of those are
 * pending; when they arrive, dependenciesChanged tries it again. Passes read the stored inputs
 * when they run, so a merged pass works on the newest ones, and the long loops poll `obsolete` to
 * stop early.
 */
#include "engine/tileworker/geometry_tile_worker.hpp"

#include "engine/style/layout_key.hpp"
#include "engine/symbols/collision_tile.hpp"
#include "engine/symbols/tile_atlases.hpp"
#include "engine/tiledata/feature_filter.hpp"
#include "engine/util/log.hpp"
#include "engine/util/vector_tile_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace navgl {

namespace {

// Sources whose features are drawn but never found by feature queries.
bool isUnindexedSource(const std::string& source) {
    static const std::unordered_set<std::string> names{"charts",     "downloadgrid",     "basemap",
                                                       "qovweather", "wind_source_grib", "wave_source_grib"};
    return names.count(source) != 0;
}

// A tile layer restricted to the features that carry every attribute a
// chart builder reads, with the right kind. Features are checked once, when
// the view is made.
class CheckedLayer final : public GeometryTileLayer {
public:
    // The first rule that fails settles a feature, and with no rules every feature is kept. Only a
    // reference to the layer is stored, so the layer must outlive the view.
    CheckedLayer(const GeometryTileLayer& layer_, const std::vector<AttributeRule>& rules) : layer(layer_) {
        const std::size_t count = layer.featureCount();
        kept.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            auto feature = layer.getFeature(i);
            bool ok = true;
            for (const auto& rule : rules) {
                auto value = feature->getValue(rule.key);
                if (!value || !valueHasKind(*value, rule.kind)) {
                    ok = false;
                    break;
                }
            }
            if (ok) kept.push_back(i);
        }
    }
    std::size_t featureCount() const override { return kept.size(); }
    std::unique_ptr<GeometryTileFeature> getFeature(std::size_t index) const override {
        return layer.getFeature(kept.at(index));
    }
    std::string getName() const override { return layer.getName(); }
    std::size_t skipped() const { return layer.featureCount() - kept.size(); }

private:
    const GeometryTileLayer& layer;
    // Maps an index in the view to the index in the layer, in rising order. Of five features where
    // 1 and 3 fail it holds 0, 2, 4: featureCount() is 3, getFeature(1) gives the layer's feature
    // 2, and skipped() is 2.
    std::vector<std::size_t> kept;
};

} // namespace

// Null hooks are replaced by a default-made set, so `hooks` can be dereferenced without a test;
// the single hooks in it are still tested before use. `obsolete` is kept as a reference and must
// outlive the worker.
GeometryTileWorker::GeometryTileWorker(ActorRef<GeometryTileWorker> self_, ActorRef<GeometryTile> parent_,
                                       OverscaledTileID id_, const std::atomic<bool>& obsolete_, uint32_t mode_,
                                       float pixelRatio_, std::shared_ptr<const TileWorkerHooks> hooks_)
    : self(std::move(self_)),
      parent(std::move(parent_)),
      id(id_),
      obsolete(obsolete_),
      mode(mode_),
      pixelRatio(pixelRatio_),
      hooks(hooks_ ? std::move(hooks_) : std::make_shared<const TileWorkerHooks>()) {}

GeometryTileWorker::~GeometryTileWorker() = default;

void GeometryTileWorker::reportError(std::exception_ptr error) {
    parent.invoke(&GeometryTile::onWorkerError, std::move(error), correlationId);
}

// Outside Idle one onCoalesced is on its way, and it is what leads back to Idle. So this is called
// only from Idle, or by onCoalesced itself, whose own message has just been used up.
void GeometryTileWorker::postCoalesced() {
    state = State::Coalescing;
    self.invoke(&GeometryTileWorker::onCoalesced);
}

// A pass that throws skips postCoalesced and leaves `state` at Idle, so the next input runs at
// once. With setData, setPlacementConfig and setLayers in a row, the first runs a layout, the
// second makes the state PlacementPending, the third LayoutPending, and one more layout serves
// both.
void GeometryTileWorker::onInput(Input input) {
    try {
        switch (state) {
        case State::Idle:
            if (input == Input::Layout) {
                runLayout();
            } else {
                runPlacement();
            }
            postCoalesced();
            break;
        case State::Coalescing:
            state = input == Input::Layout ? State::LayoutPending : State::PlacementPending;
            break;
        case State::LayoutPending:
            // runLayout goes on to runPlacement, so a placement owed as well needs no record of
            // its own.
            break;
        case State::PlacementPending:
            if (input == Input::Layout) state = State::LayoutPending;
            break;
        }
    } catch (...) {
        reportError(std::current_exception());
    }
}

void GeometryTileWorker::setData(std::unique_ptr<const GeometryTileData> data_, uint64_t correlationID) {
    try {
        // Data that holds what the tile shows already (a source update that
        // changed other tiles) needs no layout: only the answer that the
        // tile is current. Any input since the last pass clears `upToDate`,
        // so nothing owed or pending is skipped; without layers nothing is
        // compared (or cut). A pass that just ended stays coalescing.
        if ((state == State::Idle || state == State::Coalescing) && upToDate && layers && !layers->empty() &&
            data && *data && data_ && (*data)->sameContent(*data_)) {
            // The equal data still replaces the old, and its id becomes the one answered with, so
            // the tile sees its newest request settled. `upToDate` stays true.
            data = std::move(data_);
            correlationId = correlationID;
            // These came for a layout that will not run; left here, the next layout would take
            // them for its own.
            offeredImages.clear();
            parent.invoke(&GeometryTile::onDataUnchanged, correlationId);
            return;
        }
    } catch (...) {
        // Compared by laying it out.
    }
    upToDate = false;
    data = std::move(data_);
    correlationId = correlationID;
    onInput(Input::Layout);
}

void GeometryTileWorker::setLayers(LayerImpls layers_, float pixelRatio_, uint64_t correlationID) {
    upToDate = false;
    layers = std::move(layers_);
    pixelRatio = pixelRatio_;
    correlationId = correlationID;
    onInput(Input::Layout);
}

// Lays nothing out: runPlacement goes over the symbol layouts of the last runLayout again, and
// once those are prepared it builds no new atlases.
void GeometryTileWorker::setPlacementConfig(PlacementConfig config, uint64_t correlationID) {
    upToDate = false;
    placementConfig = config;
    correlationId = correlationID;
    onInput(Input::Placement);
}

// Starts no pass and leaves `upToDate` as it is; the next layout with a heatmap route hands the
// new data to its builder.
void GeometryTileWorker::setSharedData(std::shared_ptr<const navglh::SharedTileWorkderData> shared) {
    sharedData = std::move(shared);
}

// Coalescing means that nothing came in since the last pass, so the worker can rest. An owed pass
// posts the next onCoalesced, so a steady stream of inputs costs one pass for each such message,
// however many inputs fell in between.
void GeometryTileWorker::onCoalesced() {
    try {
        switch (state) {
        case State::Idle:
            break;
        case State::Coalescing:
            state = State::Idle;
            break;
        case State::LayoutPending:
            runLayout();
            postCoalesced();
            break;
        case State::PlacementPending:
            runPlacement();
            postCoalesced();
            break;
        }
    } catch (...) {
        // With no onCoalesced queued an owed state would never be left:
        // later inputs would only record themselves.
        state = State::Idle;
        reportError(std::current_exception());
    }
}

// Without `needsPreparation` no symbol layout is waiting for glyphs or images. In Idle the try may
// come too early, with the glyphs here and the images not; runPlacement then returns and the later
// answer tries again. An owed pass picks up the new material by itself.
void GeometryTileWorker::dependenciesChanged() {
    try {
        if (!needsPreparation) return;
        switch (state) {
        case State::Idle:
            runPlacement();
            postCoalesced();
            break;
        case State::Coalescing:
            state = State::PlacementPending;
            break;
        case State::LayoutPending:
        case State::PlacementPending:
            break;
        }
    } catch (...) {
        reportError(std::current_exception());
    }
}

// Takes only glyphs that are still pending, so one answered twice or never asked for is ignored.
// Glyphs gather in `glyphMap` over all layouts, while each accepted image answer replaces
// `imageMap` whole.
void GeometryTileWorker::onGlyphsAvailable(GlyphMap newGlyphs) {
    upToDate = false;
    for (auto& [fontStack, glyphs] : newGlyphs) {
        auto& have = glyphMap[fontStack];
        auto& pending = pendingGlyphs[fontStack];
        for (auto& [glyphID, glyph] : glyphs) {
            auto it = pending.find(glyphID);
            if (it == pending.end()) continue;
            pending.erase(it);
            have.emplace(glyphID, std::move(glyph));
        }
    }
    dependenciesChanged();
}

void GeometryTileWorker::offerImages(ImageMap images) { offeredImages = std::move(images); }

void GeometryTileWorker::onImagesAvailable(ImageMap newImages, uint64_t imageCorrelationID) {
    if (imageCorrelationID != imageCorrelationId) return;
    upToDate = false;
    imageMap = std::move(newImages);
    // Cleared even when the answer lacks some of the images, so a missing one does not hold up the
    // placement for good.
    pendingImages.clear();
    dependenciesChanged();
}

void GeometryTileWorker::requestMissingGlyphs(const GlyphDependencies& needs) {
    for (const auto& [fontStack, ids] : needs) {
        auto have = glyphMap.find(fontStack);
        for (GlyphID glyphID : ids) {
            if (have == glyphMap.end() || have->second.count(glyphID) == 0) pendingGlyphs[fontStack].insert(glyphID);
        }
    }
    if (!pendingGlyphs.empty()) parent.invoke(&GeometryTile::requestGlyphs, pendingGlyphs);
}

void GeometryTileWorker::requestMissingImages(ImageDependencies needs, ImageMap offered) {
    pendingImages = std::move(needs);
    if (pendingImages.empty()) return;
    ++imageCorrelationId; // an answer still on its way is for older needs
    // All or nothing, so that `imageMap` comes from one source. With a, b, c needed and a, b, d
    // offered, the test fails at c and all three are requested; with a, b, c, d offered, a, b and
    // c are copied and the request is saved.
    if (std::all_of(pendingImages.begin(), pendingImages.end(),
                    [&](const std::string& image) { return offered.count(image) != 0; })) {
        ImageMap used;
        for (const std::string& image : pendingImages) used.emplace(image, offered.at(image));
        imageMap = std::move(used);
        pendingImages.clear();
        return;
    }
    parent.invoke(&GeometryTile::requestImages, pendingImages, imageCorrelationId);
}

bool GeometryTileWorker::symbolDependenciesPending() const {
    // An empty set under a font stack counts as done: onGlyphsAvailable erases glyph ids but
    // leaves the entry, so testing only the map for emptiness would block placement.
    for (const auto& entry : pendingGlyphs) {
        if (!entry.second.empty()) return true;
    }
    return !pendingImages.empty();
}

// Gathers its work in locals and replaces `symbolLayouts` only after the last check of `obsolete`,
// so a layout that throws or is abandoned in the loop leaves the former symbol layouts in place.
void GeometryTileWorker::runLayout() {
    upToDate = false;
    // Offered for this layout only: later ones ask again.
    ImageMap offered = std::move(offeredImages);
    offeredImages.clear();
    if (!layers || !data) return;

    std::vector<std::string> symbolOrder;
    // Walked from the last layer to the first, as symbols are placed in this order and those
    // placed earlier can block later ones. Symbol layers roads, towns, ports are placed as ports,
    // towns, roads.
    for (auto it = layers->rbegin(); it != layers->rend(); ++it) {
        if ((*it)->type == style::LayerType::Symbol) symbolOrder.push_back((*it)->id);
    }

    std::unordered_map<std::string, std::unique_ptr<TileSymbolLayout>> symbolLayoutMap;
    BucketMap buckets;
    auto featureIndex = std::make_unique<FeatureIndex>();
    const BucketParameters parameters{id, mode, pixelRatio};
    GlyphDependencies glyphNeeds;
    ImageDependencies imageNeeds;

    // Every transition already finished; evaluated at the tile's zoom.
    const float zoom = float(id.overscaledZ);
    std::vector<std::unique_ptr<RenderLayer>> renderLayers;
    std::vector<LayoutGroupMember> members;
    renderLayers.reserve(layers->size());
    members.reserve(layers->size());
    for (const auto& impl : *layers) {
        auto renderLayer = RenderLayer::create(impl);
        if (renderLayer) {
            renderLayer->transition(TransitionParameters{TimePoint::max(), {}});
            PropertyEvaluationParameters evaluation;
            evaluation.z = zoom;
            renderLayer->evaluate(evaluation);
        }
        // The raw pointer stays good when its owner is moved into `renderLayers` next, as the move
        // does not touch the object itself. It is null where create gave nothing.
        members.push_back(LayoutGroupMember{impl, renderLayer.get()});
        renderLayers.push_back(std::move(renderLayer));
    }
    std::vector<LayoutGroupMember*> memberPointers;
    for (auto& member : members) memberPointers.push_back(&member);
    const auto groups =
        groupLayersByLayoutKey(memberPointers, [](const LayoutGroupMember& m) -> const style::Layer::Impl& {
            return *m.impl;
        });

    // Null when setData was given null: `data` is then set but holds no object. The groups are
    // skipped and a result without buckets is still sent, whereas before the first setData the
    // layout returns early.
    const GeometryTileData* tileData = data->get();
    // A tile whose layer table cannot be read is damaged whole: the error
    // goes to the tile.
    if (tileData) tileData->layerNameList();
    // Source layers found unreadable in this layout, said once however many
    // groups read them.
    std::vector<std::string> unreadable;
    for (const auto& groupPointers : groups) {
        if (obsolete.load()) return;
        if (!tileData) continue;

        LayoutGroup group;
        group.reserve(groupPointers.size());
        for (auto* member : groupPointers) group.push_back(*member);
        // The layers of a group share a layout key, so the first one's source layer, filter and id
        // stand for all of them below.
        const style::Layer::Impl& leader = *group.front().impl;

        // A layer that cannot be read is left out, and the tile's sound
        // layers are drawn (as the object query finds their features).
        if (std::find(unreadable.begin(), unreadable.end(), leader.sourceLayer) != unreadable.end()) continue;
        std::unique_ptr<GeometryTileLayer> layer;
        try {
            layer = tileData->getLayer(leader.sourceLayer);
        } catch (const vtile::Error& e) {
            unreadable.push_back(leader.sourceLayer);
            Log::record(EventSeverity::Warning, Event::General, "Layer %s of tile %u/%u/%u left out: %s",
                        leader.sourceLayer.c_str(), unsigned(id.canonical.z), id.canonical.x, id.canonical.y,
                        e.what());
            continue;
        }
        if (!layer) continue;

        std::vector<std::string> groupIDs;
        for (const auto& member : group) groupIDs.push_back(member.impl->id);
        // Features are indexed under the leader's id alone; this list leads from it to the other
        // layers of the group.
        featureIndex->setBucketLayerIDs(leader.id, groupIDs);

        if (leader.type == style::LayerType::Symbol) {
            if (!hooks->symbolLayouts) continue;
            // The layout takes the source layer over. Needs of all groups gather in the same two
            // sets and are asked for once, after the loop.
            auto layout = hooks->symbolLayouts(parameters, group, std::move(layer), glyphNeeds, imageNeeds);
            if (!layout) continue;
            symbolLayoutMap.emplace(leader.id, std::move(layout));
            // New layouts have seen no atlas yet; runPlacement clears this once they are prepared.
            needsPreparation = true;
            continue;
        }

        std::shared_ptr<Bucket> bucket;
        if (const auto route = chartRouteFor(leader.type, leader.id)) {
            const ChartBucketBuilders* builders = hooks->chartBuilders.get();
            if (!builders) continue;
            const CheckedLayer checked(*layer, builders->requiredAttributes(*route));
            if (checked.skipped() != 0) {
                Log::record(EventSeverity::Warning, Event::General,
                            "Chart layer %s of tile %u/%u/%u: %zu features without the attributes it needs skipped",
                            leader.id.c_str(), unsigned(id.canonical.z), id.canonical.x, id.canonical.y,
                            checked.skipped());
            }
            switch (*route) {
            case ChartRoute::Instruction:
                bucket = builders->buildInstructionBucket(obsolete, checked, leader.filter, parameters, group);
                break;
            // Both routes use one builder and differ in a flag. Of the chart routes only these are
            // given the feature index.
            case ChartRoute::CompositeFill:
            case ChartRoute::DownloadGrid:
                bucket = builders->buildCompositeFillBucket(obsolete, checked, leader.filter, parameters, group,
                                                            *route == ChartRoute::DownloadGrid, *featureIndex, false);
                break;
            case ChartRoute::CompositeLine:
                bucket = builders->buildCompositeLineBucket(obsolete, checked, leader.filter, parameters, group);
                break;
            case ChartRoute::Heatmap:
                bucket = builders->buildHeatmapBucket(obsolete, checked, parameters, sharedData, group);
                break;
            }
            if (!bucket) continue;
        } else {
            bucket = createLayerBucket(group, parameters);
            if (!bucket) continue;
            const bool index = !isUnindexedSource(leader.source);
            const std::string sourceLayerName = layer->getName();
            const std::size_t count = layer->featureCount();
            // Polled for every feature, as one layer can hold very many. The bucket is then only
            // part-filled, and the next check of the flag, between groups or after the loop, ends
            // the layout before it is sent.
            for (std::size_t i = 0; i < count && !obsolete.load(); ++i) {
                auto feature = layer->getFeature(i);
                if (!evaluate(leader.filter, *feature)) continue;
                const GeometryCollection geometries = feature->getGeometries();
                bucket->addFeature(*feature, geometries);
                if (index) featureIndex->insert(geometries, i, sourceLayerName, leader.id);
            }
        }

        if (!bucket->hasData()) continue;
        // A group of two layers makes two entries that share one bucket. A bucket without data
        // makes none.
        for (const auto& layerID : groupIDs) buckets.emplace(layerID, bucket);
    }
    if (obsolete.load()) return;

    symbolLayouts.clear();
    for (const auto& layerID : symbolOrder) {
        auto it = symbolLayoutMap.find(layerID);
        if (it != symbolLayoutMap.end()) symbolLayouts.push_back(std::move(it->second));
    }

    // Asked before runPlacement, which looks at the pending sets to tell whether it may go on.
    requestMissingGlyphs(glyphNeeds);
    requestMissingImages(std::move(imageNeeds), std::move(offered));

    // The tile gets its own copy of the data, as the worker keeps its one for the next layout and
    // for the comparison in setData.
    GeometryTile::LayoutResult result{std::move(buckets), std::move(featureIndex),
                                      tileData ? tileData->clone() : nullptr};
    // A placement that can follow at once goes with the layout, so that the
    // tile takes both in one turn of its thread; otherwise the layout goes
    // alone, and the tile draws it while the placement waits.
    heldLayout.emplace(std::move(result));
    try {
        runPlacement();
    } catch (...) {
        sendHeldLayout();
        throw;
    }
    // Does nothing when the placement took the layout along. It sends when runPlacement returned
    // early, for instance with glyphs still on their way.
    sendHeldLayout();
}

void GeometryTileWorker::sendHeldLayout() {
    if (!heldLayout) return;
    GeometryTile::LayoutResult result = std::move(*heldLayout);
    // A moved-from optional still counts as filled, so without the reset the layout could be sent
    // a second time.
    heldLayout.reset();
    parent.invoke(&GeometryTile::onLayoutResult, std::move(result), correlationId);
}

// When something is missing this returns and leaves `needsPreparation` as it stands; the input or
// answer that brings the missing part starts the next try.
void GeometryTileWorker::runPlacement() {
    upToDate = false;
    if (!data || !layers || !placementConfig || symbolDependenciesPending()) return;

    std::optional<AlphaImage> glyphAtlasImage;
    std::optional<PremultipliedImage> iconAtlasImage;
    // Done once for each layout that made symbol layouts. A later placement skips it and sends
    // both atlas images unset.
    if (needsPreparation) {
        GlyphAtlas glyphAtlas = makeGlyphAtlas(glyphMap);
        ImageAtlas iconAtlas = makeImageAtlas(imageMap);
        for (auto& layout : symbolLayouts) {
            // Leaving here keeps `needsPreparation` set, so layouts prepared only in part are
            // prepared again before they are placed.
            if (obsolete.load()) return;
            layout->prepare(glyphMap, glyphAtlas.positions, imageMap, iconAtlas.positions);
        }
        needsPreparation = false;
        // The layouts' buckets share one copy of each atlas; the tile gets
        // its own.
        auto glyphs = std::make_shared<const AlphaImage>(std::move(glyphAtlas.image));
        auto icons = std::make_shared<const PremultipliedImage>(std::move(iconAtlas.image));
        for (auto& layout : symbolLayouts) layout->setAtlases(glyphs, icons);
        glyphAtlasImage.emplace(glyphs->size, glyphs->data.get(), glyphs->bytes());
        iconAtlasImage.emplace(icons->size, icons->data.get(), icons->bytes());
    }

    auto collisionTile = std::make_unique<CollisionTile>(*placementConfig);
    BucketMap symbolBuckets;
    for (auto& layout : symbolLayouts) {
        if (obsolete.load()) return;
        if (!layout->hasSymbolInstances()) continue;
        std::shared_ptr<Bucket> bucket = layout->place(*collisionTile);
        // With layouts A, B, C where B clears, A and B are placed against the first collision
        // tile, C against a new one, and the result carries only the new one.
        if (layout->clearsCollisionCache()) {
            // Both box indexes emptied: what follows neither collides with
            // nor is found through the symbols placed so far.
            collisionTile = std::make_unique<CollisionTile>(*placementConfig);
        }
        if (!bucket) continue;
        for (const auto& layerID : layout->layerIDs()) symbolBuckets.emplace(layerID, bucket);
    }

    GeometryTile::PlacementResult result{std::move(symbolBuckets), std::move(collisionTile),
                                         std::move(glyphAtlasImage), std::move(iconAtlasImage)};
    if (heldLayout) {
        GeometryTile::LayoutResult layout = std::move(*heldLayout);
        heldLayout.reset();
        parent.invoke(&GeometryTile::onLayoutAndPlacementResult, std::move(layout), std::move(result),
                      correlationId);
    } else {
        parent.invoke(&GeometryTile::onPlacementResult, std::move(result), correlationId);
    }
    // Each earlier return leaves this false, so setData then lays out even equal data again.
    upToDate = true;
}

} // namespace navgl
