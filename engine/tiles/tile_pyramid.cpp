/*
 * Decides for each frame which tiles of a source are loaded, kept and drawn. update() finds the
 * ideal tiles, lets renderable children or a parent stand in for those not ready, notes each tile
 * it uses in a retain set and moves the others to the cache. startRender(), finishRender() and
 * queryRenderedFeatures() then work on the draw list it left. That list refers to tiles owned by
 * the map, so a drawn tile must also be retained. Redirect and missing notices from tiles are
 * stored and take effect at the next update.
 */
#include "engine/tiles/tile_pyramid.hpp"

#include "engine/camera/transform_state.hpp"
#include "engine/tiles/tile_cover.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

namespace navgl {

TilePyramid::TilePyramid() : observer(&TileObserver::null()) {}

TilePyramid::~TilePyramid() {
    // Render tiles refer to the tiles: drop them first.
    renderTiles.clear();
}

// Tiles that already exist keep the observer they were created with; the new one goes to tiles
// created later and gets the pyramid's own redirect notices.
void TilePyramid::setObserver(TileObserver* observer_) {
    observer = observer_ ? observer_ : &TileObserver::null();
}

void TilePyramid::clearAll() {
    renderTiles.clear();
    tiles.clear();
    cache.clear();
    // With these records gone, the next update asks for the original ids again.
    redirects.clear();
    missing.clear();
}

void TilePyramid::update(const LayerImpls& layers, const bool needsRendering, const bool needsRelayout,
                         const TileParameters& parameters, const style::SourceType type, const uint16_t tileSize,
                         const Range<uint8_t> zoomRange, CreateTile createTile) {
    if (needsRelayout) {
        // createTileFor() returns a cached tile without calling setLayers(), so tiles laid out for
        // the old layers must not stay in the cache.
        cache.clear();
    }

    if (!needsRendering) {
        renderTiles.clear();
        // On relayout the tiles are destroyed instead, since their layout is out of date.
        if (!needsRelayout) {
            for (auto& entry : tiles) {
                cache.add(entry.first, std::move(entry.second));
            }
        }
        tiles.clear();
        return;
    }

    const TransformState& state = parameters.transformState;

    // Zoom levels and the ideal tiles.
    const int32_t overscaledZoom = util::coveringZoomLevel(state.getZoom(), type, tileSize);
    int32_t tileZoom = overscaledZoom;
    std::vector<UnwrappedTileID> idealTiles;
    // Below the source's lowest zoom the list of ideal tiles stays empty, so nothing is drawn.
    if (overscaledZoom >= zoomRange.min) {
        const int32_t idealZoom = std::min<int32_t>(zoomRange.max, overscaledZoom);
        // Past the last zoom only raster sources drop back to it. With a maximum of 14 and a
        // covering zoom of 16, a vector tile keeps zoom 16 over zoom 14 data, while a raster tile
        // is plain zoom 14.
        if (type == style::SourceType::Raster) {
            tileZoom = idealZoom;
        }
        idealTiles = util::tileCover(state, idealZoom);
    }
    // Overscaled ids hold 8-bit zooms; the camera never goes near that.
    tileZoom = std::clamp<int32_t>(tileZoom, 0, std::numeric_limits<uint8_t>::max() - 1);

    // Redirected ideal tiles are asked for under their targets, missing ones
    // not at all. A target below the tile's zoom would need a negative
    // overscale: such a redirect is not followed.
    for (auto it = idealTiles.begin(); it != idealTiles.end();) {
        if (std::optional<CanonicalTileID> target = redirects.find(it->canonical)) {
            if (target->z <= tileZoom) {
                it->canonical = *target;
                ++it;
                continue;
            }
        }
        if (missing.contains(it->canonical)) {
            it = idealTiles.erase(it);
        } else {
            ++it;
        }
    }

    std::set<OverscaledTileID> retain;
    // Keeps a tile for this frame. The first call for a tile sets its necessity, and later calls
    // in the same update leave it alone.
    auto retainTile = [&](Tile& tile, TileNecessity necessity) {
        if (retain.insert(tile.id).second) {
            tile.setNecessity(necessity);
        }
        if (needsRelayout) {
            // Set before setLayers(), because the ratio applies to the next layout, which
            // setLayers() brings about.
            tile.setPixelRatio(parameters.pixelRatio);
            tile.setLayers(layers);
        }
    };
    auto getTile = [&](const OverscaledTileID& id) -> Tile* {
        auto it = tiles.find(id);
        return it == tiles.end() ? nullptr : it->second.get();
    };
    // Prefers a cached tile, which comes back with its observers and layers in place. Returns null
    // when createTile supplies nothing, and callers then skip that id.
    auto createTileFor = [&](const OverscaledTileID& id) -> Tile* {
        std::unique_ptr<Tile> tile = cache.take(id);
        if (!tile) {
            tile = createTile(id);
            if (tile) {
                tile->setRedirectObserver(this);
                tile->setObserver(observer);
                tile->setLayers(layers);
            }
        }
        if (!tile) {
            return nullptr;
        }
        Tile* raw = tile.get();
        // Moving the unique_ptr into the map does not move the tile, so raw stays valid.
        tiles.emplace(id, std::move(tile));
        return raw;
    };
    auto renderTile = [&](const UnwrappedTileID& id, Tile& tile) { renderTiles.emplace_back(id, tile); };

    renderTiles.clear();
    // Shared by all ideal tiles of this update. Once one of four loading siblings has climbed to
    // their common parent, the others stop there, so the parent is drawn only once.
    std::unordered_set<UnwrappedTileID> visitedParents;
    // tileZoom is at most 254 here, so dataZoom + 1 below still fits in 8 bits.
    const uint8_t dataZoom = uint8_t(tileZoom);

    for (const UnwrappedTileID& ideal : idealTiles) {
        const OverscaledTileID D(dataZoom, ideal.wrap, ideal.canonical);
        Tile* tile = getTile(D);
        if (!tile) {
            tile = createTileFor(D);
        }
        if (!tile) {
            continue;
        }

        if (tile->isRenderable()) {
            retainTile(*tile, TileNecessity::Required);
            renderTile(ideal, *tile);
            continue;
        }

        bool parentTriedCache = tile->hasTriedCache();
        bool parentLoaded = tile->isLoaded();
        retainTile(*tile, TileNecessity::Required);
        // Stays true only if renderable children fill the whole square; with three out of four,
        // those three are drawn and a parent is looked for as well.
        bool covered = true;

        // Renderable children in place of a tile still loading.
        if (zoomRange.max > tileZoom) {
            for (const CanonicalTileID& child : ideal.canonical.children()) {
                // Children are only looked up among the current tiles, never created or taken from
                // the cache.
                Tile* childTile = getTile(OverscaledTileID(uint8_t(dataZoom + 1), ideal.wrap, child));
                if (childTile && childTile->isRenderable()) {
                    retainTile(*childTile, TileNecessity::Optional);
                    renderTile(UnwrappedTileID(ideal.wrap, child), *childTile);
                } else {
                    covered = false;
                }
            }
        } else {
            // From the source's last zoom on there are no smaller squares. The tile one overscaled
            // zoom further covers the same square, so it is drawn under the ideal id.
            Tile* childTile = getTile(D.scaledTo(uint8_t(dataZoom + 1)));
            if (childTile && childTile->isRenderable()) {
                retainTile(*childTile, TileNecessity::Optional);
                renderTile(ideal, *childTile);
            } else {
                covered = false;
            }
        }

        if (covered) {
            continue;
        }

        // Else the first renderable parent.
        for (int32_t z = tileZoom - 1; z >= int32_t(zoomRange.min); --z) {
            const OverscaledTileID P = D.scaledTo(uint8_t(z));
            const UnwrappedTileID R = P.toUnwrapped();
            if (!visitedParents.insert(R).second) {
                break; // an earlier entry went this way
            }
            Tile* parent = getTile(P);
            // A missing parent is created only once the tile below has had its cache answer or
            // finished loading. A new parent has usually done neither, so the climb requests
            // ancestors step by step over several updates, while ancestors already present can be
            // drawn at once.
            if (!parent && (parentTriedCache || parentLoaded)) {
                parent = createTileFor(P);
            }
            if (!parent) {
                // Both flags keep the values of the last tile found, and the climb goes on to the
                // next lower zoom.
                continue;
            }
            // A parent is fetched from the network only once the tile below
            // it finished loading without data.
            retainTile(*parent, parentLoaded ? TileNecessity::Required : TileNecessity::Optional);
            parentTriedCache = parent->hasTriedCache();
            parentLoaded = parent->isLoaded();
            if (parent->isRenderable()) {
                renderTile(R, *parent);
                break;
            }
        }
    }

    // About half a screen of tiles per zoom level.
    if (type != style::SourceType::Annotations) {
        // A 1024 x 768 view with 512-pixel tiles gives 2 x 1.5 = 3 tiles per zoom; over zooms 0 to
        // 22 that is 23 * 3 * 0.5 = 34.5, cut to 34. This has to come before the loop below, since
        // a cache of capacity 0 would destroy the tiles it is given.
        const Size size = state.getSize();
        const float across = std::max(1.0f, float(size.width) / float(tileSize));
        const float down = std::max(1.0f, float(size.height) / float(tileSize));
        const float perZoom = across * down;
        const double levels = state.getMaxZoom() - state.getMinZoom() + 1;
        cache.setSize(uint64_t(levels * double(perZoom) * 0.5));
    }

    // Tiles not retained leave for the cache (or are destroyed on relayout).
    auto retainIt = retain.begin();
    for (auto it = tiles.begin(); it != tiles.end();) {
        // The set and the map are sorted by the same id order, so one pass over both finds the
        // tiles that were not retained.
        while (retainIt != retain.end() && *retainIt < it->first) {
            ++retainIt;
        }
        if (retainIt != retain.end() && *retainIt == it->first) {
            ++it;
            continue;
        }
        // On relayout only retained tiles received the new layers; the rest are out of date and
        // are destroyed by the erase.
        if (!needsRelayout) {
            it->second->setNecessity(TileNecessity::Optional);
            cache.add(it->first, std::move(it->second));
        }
        it = tiles.erase(it);
    }

    const bool collisionDebug = (parameters.debugOptions & MapDebugOptions::Collision) != 0;
    // Runs after the unused tiles have left. A tile back from the cache gets the current camera
    // values here too.
    for (auto& entry : tiles) {
        PlacementConfig config;
        config.angle = state.getAngle();
        config.pitch = state.getPitch();
        config.cameraToCenterDistance = state.getCameraToCenterDistance();
        config.cameraToTileDistance = state.getCameraToTileDistance(entry.first.toUnwrapped());
        config.debug = collisionDebug;
        entry.second->setPlacementConfig(config);
    }
}

void TilePyramid::startRender(PaintParameters& parameters) {
    for (RenderTile& tile : renderTiles) {
        tile.startRender(parameters);
    }
}

void TilePyramid::finishRender(PaintParameters& parameters) {
    for (RenderTile& tile : renderTiles) {
        tile.finishRender(parameters);
    }
}

// The references hold only until the next update() or clearAll(), both of which empty the draw
// list.
std::vector<std::reference_wrapper<RenderTile>> TilePyramid::getRenderTiles() {
    return {renderTiles.begin(), renderTiles.end()};
}

FeaturesByLayer TilePyramid::queryRenderedFeatures(const std::vector<ScreenCoordinate>& geometry,
                                                   const TransformState& state,
                                                   const std::vector<const RenderLayer*>& layers,
                                                   const RenderedQueryOptions& options) const {
    FeaturesByLayer result;
    if (renderTiles.empty() || geometry.empty()) {
        return result;
    }

    const double height = state.getSize().height;
    std::vector<geometry::point<double>> world;
    world.reserve(geometry.size());
    geometry::point<double> minPoint{std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::infinity()};
    geometry::point<double> maxPoint{-std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity()};
    for (const ScreenCoordinate& p : geometry) {
        // Zoom 0 coordinates belong to no particular tile, so each point is converted once here
        // and then brought into the units of each tile below. y is flipped because the query and
        // this conversion count it from opposite edges.
        const geometry::point<double> w = state.screenCoordinateToTileCoordinate({p.x, height - p.y}, 0).p;
        world.push_back(w);
        minPoint.x = std::min(minPoint.x, w.x);
        minPoint.y = std::min(minPoint.y, w.y);
        maxPoint.x = std::max(maxPoint.x, w.x);
        maxPoint.y = std::max(maxPoint.y, w.y);
    }

    std::vector<const RenderTile*> sorted;
    sorted.reserve(renderTiles.size());
    for (const RenderTile& t : renderTiles) sorted.push_back(&t);
    // Lower zooms come first, then rows, world copies and columns, so tiles are queried in an
    // order that does not depend on their distance from the centre.
    std::stable_sort(sorted.begin(), sorted.end(), [](const RenderTile* a, const RenderTile* b) {
        const CanonicalTileID& ca = a->id.canonical;
        const CanonicalTileID& cb = b->id.canonical;
        if (ca.z != cb.z) return ca.z < cb.z;
        if (ca.y != cb.y) return ca.y < cb.y;
        if (a->id.wrap != b->id.wrap) return a->id.wrap < b->id.wrap;
        return ca.x < cb.x;
    });

    for (const RenderTile* renderTile : sorted) {
        const GeometryCoordinate tileMin = TileCoordinate::toGeometryCoordinate(renderTile->id, minPoint);
        // Skips tiles that the bounding box of the query misses entirely. The box can reach a tile
        // the shape itself does not, so the exact test is left to the tile.
        if (tileMin.x > TILE_EXTENT - 1 || tileMin.y > TILE_EXTENT - 1) continue;
        const GeometryCoordinate tileMax = TileCoordinate::toGeometryCoordinate(renderTile->id, maxPoint);
        if (tileMax.x < 0 || tileMax.y < 0) continue;

        GeometryCoordinates local;
        local.reserve(world.size());
        for (const auto& w : world) {
            local.push_back(TileCoordinate::toGeometryCoordinate(renderTile->id, w));
        }
        renderTile->tile.queryRenderedFeatures(result, local, state, layers, options);
    }
    return result;
}

std::vector<Feature> TilePyramid::querySourceFeatures(const SourceQueryOptions& options) const {
    std::vector<Feature> result;
    // Goes through all current tiles, including retained ones that are not drawn; cached tiles are
    // left out.
    for (const auto& entry : tiles) {
        entry.second->querySourceFeatures(result, options);
    }
    return result;
}

void TilePyramid::dumpDebugLogs() const {
    for (const auto& entry : tiles) {
        entry.second->dumpDebugLogs();
    }
}

// Reached through Tile::notifyRedirect(). A missing notice records the target id itself, a
// redirect maps the tile's own id to the target. The record is made before the observer is told,
// so an update started from there already takes it into account.
void TilePyramid::onTileRedirect(Tile& tile, const CanonicalTileID& target, bool isMissing, bool mark) {
    if (isMissing) {
        missing.add(target, mark);
    } else {
        redirects.add(tile.id.canonical, target);
    }
    observer->onTileRedirected(tile, target, isMissing, mark);
}

// Records the tile's own id without telling the observer; the next update then leaves that id out
// unless a redirect applies to it.
void TilePyramid::markTileMissing(Tile& tile) {
    missing.add(tile.id.canonical, false);
}

// Compares the id a tile is drawn under and ignores the world copy, so the first match in the draw
// list wins. The pyramid keeps ownership of the result.
Tile* TilePyramid::findRenderTile(uint32_t x, uint32_t y, uint8_t z) const {
    for (const RenderTile& t : renderTiles) {
        const CanonicalTileID& c = t.id.canonical;
        if (c.z == z && c.x == x && c.y == y) {
            return &t.tile;
        }
    }
    return nullptr;
}

} // namespace navgl
