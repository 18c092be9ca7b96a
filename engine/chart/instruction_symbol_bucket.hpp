#pragma once

// The bucket of "__carc__" line layers: each point feature's arc instruction
// (read through the layer's "icon-instruction" template) drawn as its arc
// image on a flat square centred on the point.
//
// Tile workers only parse the instructions. On the GUI thread the first draw
// fetches one texture per instruction from the renderer's arc texture cache,
// builds one quad (and one segment) per marker and uploads the buffers; the
// marker program then draws the quads, binding each quad's texture just
// before its segment.

#include "engine/base/export.hpp"
#include "engine/chart/arc_instruction.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/gl/resources.hpp"
#include "engine/renderer/render_line_layer.hpp"
#include "engine/style/layers/line_layer_impl.hpp"
#include "engine/tiles/bucket.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace navgl {

class GeometryTileLayer;
struct PaintParameters;
class RenderTile;

struct MarkerVertex {
    int16_t pos[2];    // anchor, tile units
    int16_t tex[2];    // texture corner, 0 or 1
    int16_t offset[2]; // corner offset from the anchor, tile units at the tile's zoom
};
static_assert(sizeof(MarkerVertex) == 12, "marker vertices are six shorts");

// Arc textures by image identity, shared by every bucket of a renderer and
// kept to `limit` entries. GUI thread only, with the GL context current.
class QOV_EXPORT ArcTextureCache {
public:
    explicit ArcTextureCache(std::size_t limit = 20) : limit_(limit) {}
    // The texture of the instruction's image (an empty 0 x 0 texture when no
    // image could be drawn). A texture evicted here lives on in the buckets
    // that hold it.
    std::shared_ptr<gl::Texture> get(const CircularArcInstruction& instruction, gl::Context& context);
    std::size_t size() const { return entries_.size(); }

private:
    std::size_t limit_;
    std::unordered_map<std::string, std::shared_ptr<gl::Texture>> entries_;
};

class QOV_EXPORT InstructionSymbolBucket final : public Bucket, public MarkerInstructionBucket {
public:
    explicit InstructionSymbolBucket(std::string layerID) : layerID_(std::move(layerID)) {}

    void addInstruction(std::shared_ptr<const CircularArcInstruction> instruction);
    const std::vector<std::shared_ptr<const CircularArcInstruction>>& instructions() const { return instructions_; }

    // Nothing before the markers exist: the renderer's ordinary upload leaves
    // the bucket to its first draw.
    void upload(gl::Context&) override;
    bool hasData() const override { return true; }

    // Builds the markers and uploads them on the first call.
    void prepare(gl::Context& context, ArcTextureCache& cache);
    bool markersCreated() const { return markersCreated_; }
    // One marker of the image's size (pixels) at (x, y).
    void addMarker(int16_t x, int16_t y, int32_t width, int32_t height, std::shared_ptr<gl::Texture> texture);

    // Draws the markers of one tile in a translucent pass with the marker
    // program: not clipped to the tile, one image pixel per screen pixel.
    void draw(PaintParameters& parameters, const RenderTile& tile, ArcTextureCache& cache);
    // The line layer's entries: markers built with the renderer's shared
    // cache when it has one, else the bucket's own; then what the marker
    // program draws (nothing before the markers exist).
    void prepare(PaintParameters& parameters) override;
    Draw draw() override;

    std::vector<MarkerVertex> vertices;
    std::vector<uint16_t> triangles;
    SegmentVector segments;
    std::vector<std::shared_ptr<gl::Texture>> textures; // texture i belongs to segment i
    std::optional<gl::VertexBuffer> vertexBuffer;
    std::optional<gl::IndexBuffer> indexBuffer;

private:
    std::string layerID_;
    std::vector<std::shared_ptr<const CircularArcInstruction>> instructions_;
    bool markersCreated_ = false;
    ArcTextureCache ownTextures_;
    std::optional<programs::MarkerTextureCallback> callback_;
};

// Line layers whose id begins with "__carc__".
QOV_EXPORT bool isArcInstructionLayer(const style::Layer::Impl& layer);

// The tile worker's entry: `taken` tells whether the layer is an arc layer;
// null when no instruction was read or the tile became obsolete. Malformed
// instructions are skipped (and logged once), never fatal to the tile.
QOV_EXPORT std::shared_ptr<Bucket> buildInstructionSymbolLayerBucket(const style::LineLayer::Impl& layer,
                                                                     const std::atomic<bool>& obsolete,
                                                                     const GeometryTileLayer& tileLayer,
                                                                     bool& taken);
QOV_EXPORT std::shared_ptr<Bucket> buildInstructionSymbolBucket(const style::LineLayer::Impl& layer,
                                                                const std::atomic<bool>& obsolete,
                                                                const GeometryTileLayer& tileLayer,
                                                                const StyleColorConstants& constants);

} // namespace navgl
