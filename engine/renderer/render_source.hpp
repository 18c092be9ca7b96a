#pragma once

// A style source as the renderer sees it: the render tiles of the frame,
// whether its tiles are loaded, and the start and end of drawing them.
// Tiled sources derive from it; `ScriptedRenderSource` serves a fixed set of
// render tiles (headless scenes and tests) until the tiled sources join.

#include "engine/base/export.hpp"
#include "engine/camera/matrix.hpp"
#include "engine/tiles/render_parameters.hpp"
#include "engine/tiles/render_tile.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

class RasterBucket;

class QOV_EXPORT RenderSource {
public:
    explicit RenderSource(std::string id_) : id(std::move(id_)) {}
    virtual ~RenderSource() = default;

    virtual bool isLoaded() const = 0;
    // The render tiles of the frame, in any order.
    virtual std::vector<std::reference_wrapper<RenderTile>> getRenderTiles() = 0;
    // Gives the tiles to clip their clip ids and sets their matrices.
    virtual void startRender(PaintParameters&) = 0;
    virtual void finishRender(PaintParameters&) = 0;

    // The maximum zoom of the style source's tileset; none without one.
    virtual std::optional<uint8_t> getMaxZoom() const { return std::nullopt; }
    // The tile of the last frame's render tiles at an id (any wrap), or null.
    virtual Tile* getTileAt(const CanonicalTileID& id);

    // A source that draws one georeferenced picture instead of tiles (an
    // image source): raster layers draw its bucket with each of its
    // matrices, one per world copy on screen. Other sources have neither.
    virtual bool isImage() const { return false; }
    // The picture's bucket; null while the source has none.
    virtual RasterBucket* getImageBucket() { return nullptr; }
    // The matrices of the current frame; empty for other sources.
    virtual const std::vector<mat4>& getImageMatrices() const;

    bool isEnabled() const { return enabled; }
    void setEnabled(bool value) { enabled = value; }

    const std::string id;

protected:
    bool enabled = true;
};

// A source over render tiles that its owner keeps.
class QOV_EXPORT ScriptedRenderSource : public RenderSource {
public:
    explicit ScriptedRenderSource(std::string id_) : RenderSource(std::move(id_)) {}

    bool isLoaded() const override { return loaded; }
    std::vector<std::reference_wrapper<RenderTile>> getRenderTiles() override;
    void startRender(PaintParameters&) override;
    // Draws the tiles' debug text and borders.
    void finishRender(PaintParameters&) override;
    std::optional<uint8_t> getMaxZoom() const override { return maxZoom; }

    std::vector<RenderTile*> tiles;
    std::optional<uint8_t> maxZoom;
    bool loaded = true;
};

} // namespace navgl
