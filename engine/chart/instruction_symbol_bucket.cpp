/*
 * Turns the point features of arc instruction layers into textured quads and draws them. The work
 * has two stages: buildInstructionSymbolBucket() reads features into parsed instructions without
 * touching GL, and the first prepare() fetches a texture for each instruction, adds its quad and
 * uploads the buffers. Segments and textures grow together in addMarker(), so equal positions in
 * the two lists belong to one marker, and the texture callback relies on that order. The draw()
 * that takes parameters prepares the bucket itself, while the one without needs
 * prepare(parameters) first.
 */
#include "engine/chart/instruction_symbol_bucket.hpp"

#include "engine/chart/chart_attributes.hpp"
#include "engine/gl/context.hpp"
#include "engine/gl/programs.hpp"
#include "engine/style/layers/chart_markers.hpp"
#include "engine/tiledata/feature_filter.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiles/render_parameters.hpp"
#include "engine/tiles/render_tile.hpp"
#include "engine/camera/transform_state.hpp"

namespace navgl {

std::shared_ptr<gl::Texture> ArcTextureCache::get(const CircularArcInstruction& instruction, gl::Context& context) {
    const std::string key = instruction.cacheKey();
    auto it = entries_.find(key);
    if (it != entries_.end()) return it->second;
    // A full cache gives up one entry before the new one goes in, so with a limit of 20 the 21st
    // image pushes one out. The map is unordered, so begin() is an arbitrary entry, not
    // necessarily the oldest.
    if (entries_.size() >= limit_ && !entries_.empty()) entries_.erase(entries_.begin());
    auto texture = std::make_shared<gl::Texture>();
    const PremultipliedImage image = toPremultiplied(drawArcImage(instruction));
    // When no valid image comes out, the texture stays empty but is cached all the same, so the
    // same key is not drawn again while its entry lasts.
    if (image.valid()) {
        *texture = context.createTextureFromImage(image, 0);
        // Sampled linearly from now on (binding applies the filter).
        context.bindTexture(*texture, 0, gl::TextureFilter::Linear);
    }
    entries_.emplace(key, texture);
    return texture;
}

void InstructionSymbolBucket::addInstruction(std::shared_ptr<const CircularArcInstruction> instruction) {
    instructions_.push_back(std::move(instruction));
}

void InstructionSymbolBucket::addMarker(int16_t x, int16_t y, int32_t width, int32_t height,
                                        std::shared_ptr<gl::Texture> texture) {
    // 16 tile units are one pixel at the tile's own zoom.
    const auto hw = int16_t(std::min(int32_t(double(width) * 0.5 * 16), int32_t(INT16_MAX)));
    // A side of 32 pixels gives 32 * 0.5 * 16 = 256 units on each side of the anchor. From 4096
    // pixels on the product reaches 32768, one more than int16_t holds, so it is capped at 32767,
    // whose negative fits as well.
    const auto hh = int16_t(std::min(int32_t(double(height) * 0.5 * 16), int32_t(INT16_MAX)));
    const std::size_t first = vertices.size();
    const std::size_t firstIndex = triangles.size();
    // The texture's first row is the top of the picture; y grows downward in
    // the tile, so the picture stands north-up.
    vertices.push_back({{x, y}, {0, 0}, {int16_t(-hw), int16_t(-hh)}});
    vertices.push_back({{x, y}, {1, 0}, {hw, int16_t(-hh)}});
    vertices.push_back({{x, y}, {1, 1}, {hw, hh}});
    vertices.push_back({{x, y}, {0, 1}, {int16_t(-hw), hh}});
    // Indices count from the segment's first vertex, not from the start of the buffer, so each
    // marker uses 0 to 3 and uint16_t is enough for any number of markers.
    for (uint16_t i : {0, 1, 2, 2, 3, 0}) triangles.push_back(i);
    segments.emplace_back(first, firstIndex, 4, 6);
    textures.push_back(std::move(texture));
}

void InstructionSymbolBucket::prepare(gl::Context& context, ArcTextureCache& cache) {
    // Later calls end here, so no marker is added twice, and the cache given on the first call
    // decides which textures the bucket holds.
    if (markersCreated_) return;
    for (const auto& instruction : instructions_) {
        auto texture = cache.get(*instruction, context);
        addMarker(instruction->x, instruction->y, int32_t(texture->size.width), int32_t(texture->size.height),
                  texture);
    }
    // Must be set before upload(), which does nothing while the flag is false.
    markersCreated_ = true;
    upload(context);
}

void InstructionSymbolBucket::upload(gl::Context& context) {
    if (!markersCreated_) return;
    vertexBuffer = context.createVertexBuffer(vertices);
    indexBuffer = context.createIndexBuffer(triangles);
    uploaded = true;
}

void InstructionSymbolBucket::prepare(PaintParameters& parameters) {
    prepare(parameters.context, parameters.arcTextures ? *parameters.arcTextures : ownTextures_);
    if (!callback_) {
        callback_.emplace(parameters.context);
        for (const auto& t : textures) callback_->add(t);
    }
}

MarkerInstructionBucket::Draw InstructionSymbolBucket::draw() {
    if (!vertexBuffer || !indexBuffer || !callback_) return {};
    Draw result;
    // The byte offsets 0, 4 and 8 are those of pos, tex and offset in MarkerVertex. Reordering the
    // struct means changing this layout and the one in the other draw().
    result.layout = {
        gl::attributeBinding(0x1402 /* GL_SHORT */, 2, 0, *vertexBuffer, sizeof(MarkerVertex)),
        gl::attributeBinding(0x1402, 2, 4, *vertexBuffer, sizeof(MarkerVertex)),
        gl::attributeBinding(0x1402, 2, 8, *vertexBuffer, sizeof(MarkerVertex)),
    };
    // These pointers lead to members of the bucket, so the result may be used only while the
    // bucket lives.
    result.indexBuffer = &*indexBuffer;
    result.segments = &segments;
    result.callback = &*callback_;
    return result;
}

void InstructionSymbolBucket::draw(PaintParameters& parameters, const RenderTile& tile, ArcTextureCache& cache) {
    // Leaving before prepare() keeps the opaque pass from building textures and buffers.
    if (parameters.pass == RenderPass::Opaque || !parameters.programs) return;
    prepare(parameters.context, cache);
    if (!vertexBuffer || !indexBuffer || segments.empty()) return;

    const mat4 matrix = tile.translatedMatrix({{0, 0}}, style::TranslateAnchorType::Map, parameters.state);
    const auto uniforms =
        programs::markerUniformValues(matrix, float(parameters.state.getZoom()), tile.id.canonical.z);
    const gl::AttributeBindings layout = {
        gl::attributeBinding(0x1402 /* GL_SHORT */, 2, 0, *vertexBuffer, sizeof(MarkerVertex)),
        gl::attributeBinding(0x1402, 2, 4, *vertexBuffer, sizeof(MarkerVertex)),
        gl::attributeBinding(0x1402, 2, 8, *vertexBuffer, sizeof(MarkerVertex)),
    };
    programs::MarkerTextureCallback callback(parameters.context);
    for (const auto& t : textures) callback.add(t);
    parameters.programs->marker.get({}).draw(
        parameters.context, gl::Triangles{}, parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly),
        gl::StencilMode::disabled(), parameters.colorModeForRenderPass(), uniforms, layout, *indexBuffer, segments,
        nullptr, {}, float(parameters.state.getZoom()), layerID_, &callback);
}

bool isArcInstructionLayer(const style::Layer::Impl& layer) {
    return layer.type == style::LayerType::Line && style::layerIdHasMarker(layer.id, style::instructionLayerMarker);
}

std::shared_ptr<Bucket> buildInstructionSymbolLayerBucket(const style::LineLayer::Impl& layer,
                                                          const std::atomic<bool>& obsolete,
                                                          const GeometryTileLayer& tileLayer, bool& taken) {
    // Set before the early return, because null alone cannot tell a layer of another kind from an
    // arc layer without usable instructions.
    taken = isArcInstructionLayer(layer);
    if (!taken) return nullptr;
    const auto constants = getStyleColorConstants();
    return buildInstructionSymbolBucket(layer, obsolete, tileLayer, *constants);
}

std::shared_ptr<Bucket> buildInstructionSymbolBucket(const style::LineLayer::Impl& layer,
                                                     const std::atomic<bool>& obsolete,
                                                     const GeometryTileLayer& tileLayer,
                                                     const StyleColorConstants& constants) {
    const std::string instructionTemplate = evaluateText(layer.layout.IconInstruction, chartLayoutZoom);
    if (instructionTemplate.empty()) return nullptr;
    std::shared_ptr<InstructionSymbolBucket> bucket;
    const std::size_t count = tileLayer.featureCount();
    for (std::size_t i = 0; i < count; ++i) {
        // Asked again for each feature, so work stops soon after the tile becomes obsolete; the
        // instructions gathered so far are dropped.
        if (obsolete.load()) return nullptr;
        std::shared_ptr<const GeometryTileFeature> feature = tileLayer.getFeature(i);
        if (!evaluate(layer.filter, *feature)) continue;
        const std::string text = expandFor(instructionTemplate, *feature);
        if (text.empty()) continue;
        const GeometryCollection geometry = feature->getGeometries();
        // A marker has one anchor, so only a geometry of one part with one coordinate is taken;
        // multipoints and empty geometries are skipped.
        if (geometry.size() != 1 || geometry[0].size() != 1) continue;
        auto instruction = parseCircularArcInstruction(text, constants);
        if (!instruction) continue;
        // The position comes from the feature, not from the instruction text, and is filled in
        // here because the bucket keeps the instruction as const.
        instruction->x = geometry[0][0].x;
        instruction->y = geometry[0][0].y;
        // Created at the first usable instruction, so a layer without any yields null instead of
        // an empty bucket that reports hasData().
        if (!bucket) bucket = std::make_shared<InstructionSymbolBucket>(layer.id);
        bucket->addInstruction(std::move(instruction));
    }
    return bucket;
}

} // namespace navgl
