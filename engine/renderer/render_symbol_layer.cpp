/*
 * Turns a symbol layer's style into paint values and then into draw calls. The transitions feed
 * evaluate, which fills the evaluated paint and derives the render passes from it; render walks
 * the tiles set on the layer and gives each symbol bucket to renderTile. The fade source stays
 * bound to texture unit 1 for a whole tile, while the icon and glyph atlases take unit 0 in turn.
 * A bucket can serve several layers with one layout, so paint binders are found by layer id at
 * draw time.
 */
#include "engine/renderer/render_symbol_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/gl/programs.hpp"
#include "engine/symbols/symbol_bucket.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/util/log.hpp"

#include <cmath>

namespace navgl {

namespace {

using style::AlignmentType;

// Labels lying on the map are tested against depth but do not write it, so that they cannot hide
// each other through the depth buffer; labels facing the viewport ignore depth.
gl::DepthMode depthFor(const PaintParameters& parameters, const SymbolDrawValues& values) {
    return values.pitchAlignment == AlignmentType::Map
               ? parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly)
               : gl::DepthMode::disabled();
}

} // namespace

RenderSymbolLayer::RenderSymbolLayer(Immutable<style::SymbolLayer::Impl> impl)
    : RenderLayer(style::LayerType::Symbol, impl),
      transitions(paintvalues::untransitioned<style::SymbolPaintTransitions>(impl->paint)) {}

RenderSymbolLayer::~RenderSymbolLayer() = default;

// The cast is unchecked. It holds because the constructor takes a symbol impl, and whoever
// replaces baseImpl must keep to that type.
const style::SymbolLayer::Impl& RenderSymbolLayer::impl() const {
    return static_cast<const style::SymbolLayer::Impl&>(*baseImpl);
}

void RenderSymbolLayer::transition(const TransitionParameters& parameters) {
    paintvalues::transitionPaint(transitions, impl().paint, parameters);
}

bool RenderSymbolLayer::hasTransition() const { return paintvalues::hasTransition(transitions, impl().paint); }

void RenderSymbolLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    evaluated = evaluateSymbolPaint(paintvalues::paintAt(transitions, impl().paint, parameters.z, parameters.now),
                                    parameters.z);
    // With neither icons nor text visible the layer has no pass at all, so the renderer's pass
    // test skips it; the value is set anew at each evaluation and follows zoom-dependent paint.
    passes = evaluated.icon.isVisible() || evaluated.text.isVisible() ? RenderPass::Translucent : RenderPass::None;
}

std::unique_ptr<SymbolLayout> RenderSymbolLayer::createLayout(const SymbolLayoutParameters& parameters,
                                                              const std::vector<const RenderSymbolLayer*>& group,
                                                              std::unique_ptr<GeometryTileLayer> sourceLayer,
                                                              GlyphDependencies& glyphDependencies,
                                                              ImageDependencies& imageDependencies) {
    std::vector<SymbolLayerMember> members;
    members.reserve(group.size());
    // Members keep the order of the group, and each brings its own evaluated paint, so the layers
    // must have been evaluated before this call.
    for (const RenderSymbolLayer* layer : group) {
        members.push_back({staticImmutableCast<style::SymbolLayer::Impl>(layer->baseImpl),
                           layer->iconPaintProperties(), layer->textPaintProperties()});
    }
    return makeSymbolLayout(parameters, std::move(members), std::move(sourceLayer), imageDependencies,
                            glyphDependencies);
}

SymbolDrawValues RenderSymbolLayer::drawValues(const SymbolBucketLayout& layout, const SymbolGroupPaint& paint,
                                               bool isText) {
    SymbolDrawValues v;
    v.pitchAlignment = isText ? layout.textPitchAlignment : layout.iconPitchAlignment;
    v.rotationAlignment = isText ? layout.textRotationAlignment : layout.iconRotationAlignment;
    v.keepUpright = isText ? layout.textKeepUpright : layout.iconKeepUpright;
    v.translate = paint.translate;
    v.translateAnchor = paint.translateAnchor;
    v.hasHalo = paint.hasHalo();
    v.hasFill = paint.hasFill();
    // The tighter 1.5 is for text that runs along a line and turns with the map but stands upright
    // to the viewport. Text pitched with the map, text at points, and icons of any kind get 10.
    v.maxCameraDistance = isText && layout.placement == style::SymbolPlacementType::Line &&
                                  layout.textRotationAlignment == AlignmentType::Map &&
                                  layout.textPitchAlignment == AlignmentType::Viewport
                              ? 1.5f
                              : 10.0f;
    return v;
}

void RenderSymbolLayer::render(PaintParameters& parameters, RenderSource*) {
    // The renderer calls a layer for the passes it claims, but evaluate sets just Translucent
    // here, so this guards direct callers as well.
    if (parameters.pass == RenderPass::Opaque) return;
    LabelFadeSource* fade = fadeSource;
    if (!fade) {
        // The layer's own history is made on the first draw without a fade source and then kept.
        // Recording with a zero duration at the current zoom makes labels appear at once instead
        // of fading in.
        if (!ownFade) ownFade = std::make_unique<LabelFadeHistory>();
        ownFade->record(Clock::now(), float(parameters.state.getZoom()), Duration(0));
        fade = ownFade.get();
    }
    for (RenderTile& tile : renderTiles) {
        // The cast gives null both for a tile without a bucket and for a bucket of another kind;
        // either way the tile is passed over.
        auto* bucket = dynamic_cast<SymbolBucket*>(tile.tile.getBucket(impl()));
        if (!bucket) continue;
        try {
            renderTile(parameters, tile, *bucket, *fade);
        } catch (const std::exception& e) {
            // One tile that cannot draw never stops the frame.
            Log::record(EventSeverity::Error, Event::Render, "symbol layer " + getID() + ": " + e.what());
        }
    }
}

void RenderSymbolLayer::renderTile(PaintParameters& parameters, RenderTile& tile, SymbolBucket& bucket,
                                   LabelFadeSource& fade) {
    if (!parameters.programs) return;
    gl::Context& context = parameters.context;
    Programs& programs = *parameters.programs;
    const TransformState& state = parameters.state;
    const float zoom = float(state.getZoom());
    const SymbolBucketLayout& layout = bucket.layout;
    const bool linePlacement = layout.placement == style::SymbolPlacementType::Line;
    // Unit 1 must stay with the fade texture until the tile is done: the symbol draws and the
    // collision boxes both read it, and drawPart rebinds unit 0 alone.
    fade.bind(context, 1);

    auto drawPart = [&](bool isText, SymbolBucketPart& part, const SymbolSizeBinder& sizeBinder,
                        const SymbolGroupPaint& paint, gl::Texture& atlas, bool sdf, bool linear) {
        // A part without its buffers on the GPU, or without binders for this layer's id, is left
        // out quietly; the other part of the bucket can still draw.
        if (!part.vertexBuffer || !part.dynamicVertexBuffer || !part.indexBuffer) return;
        auto binders = bucket.layerBinders.find(getID());
        if (binders == bucket.layerBinders.end()) return;
        const PaintPropertyBinders& partBinders = isText ? binders->second.text : binders->second.icon;
        const SymbolDrawValues values = drawValues(layout, paint, isText);
        const bool alongLine = linePlacement && values.rotationAlignment == AlignmentType::Map;
        // Labels that follow a line depend on the current camera, so their positions are
        // recomputed on the CPU and written over the same dynamic buffer. This has to come before
        // the draw below, and the buffer keeps its size, because the vertex array is rewritten in
        // place.
        if (alongLine) {
            updateLineLabelVertices(part.dynamicVertices, part.placedLabels, tile.matrix, values,
                                    tile.id.canonical.z, sizeBinder, state, fade);
            context.updateVertexBuffer(part.dynamicVertexBuffer->buffer, part.dynamicVertices.data(),
                                       part.dynamicVertices.size() * sizeof(SymbolDynamicVertex));
        }
        context.bindTexture(atlas, 0, linear ? gl::TextureFilter::Linear : gl::TextureFilter::Nearest);
        const std::array<uint32_t, 2> texSize{{atlas.size.width, atlas.size.height}};
        const EvaluatedPaintProperties properties = paint.binderProperties();
        const gl::AttributeBindings bindings =
            programs::symbolLayoutBindings(*part.vertexBuffer, *part.dynamicVertexBuffer);
        auto draw = [&](ProgramMap& map, std::optional<uint8_t> sdfPart) {
            // The program is picked by which paint properties are constant and which come from
            // vertex data; when the map has none for the combination, this draw is dropped without
            // an error.
            gl::Program* program = map.tryGet(properties);
            if (!program) return;
            program->draw(context, gl::Triangles{}, depthFor(parameters, values), gl::StencilMode::disabled(),
                          parameters.colorModeForRenderPass(),
                          symbolUniformValues(isText, values, texSize, parameters.pixelsToGLUnits, alongLine, tile,
                                              state, sizeBinder, sdfPart, fade.firstHiddenEntry()),
                          bindings, *part.indexBuffer, part.segments, &partBinders, properties, zoom, getID());
        };
        if (sdf) {
            ProgramMap& map = isText ? programs.symbolGlyph : programs.symbolIconSDF;
            // Part 0 is the halo and part 1 the fill. They are two draws over the same vertices,
            // so the fill has to come second to lie on top of its halo.
            if (values.hasHalo) draw(map, uint8_t(0));
            if (values.hasFill) draw(map, uint8_t(1));
        } else {
            draw(programs.symbolIcon, std::nullopt);
        }
    };

    if (bucket.hasIconData() && bucket.iconAtlasTexture) {
        // An icon size that varies has no constant and counts as 1 here; iconsNeedLinearSampling
        // can still ask for linear filtering in that case.
        const float iconSize = layout.iconSizeConstant.value_or(1.0f);
        const bool scaled = iconSize != 1.0f || bucket.iconsNeedLinearSampling;
        const bool transformed = layout.iconRotationAlignment == AlignmentType::Map || state.getPitch() != 0;
        // Nearest filtering is kept for plain icons at size 1 on a flat, resting map, where texels
        // can meet pixels one to one. An icon size of 1.5, a tilt or a running camera change each
        // switch to linear, since nearest sampling would then look jagged or shimmer.
        const bool linear = bucket.iconsAreSdf || state.isChanging() || scaled || transformed;
        drawPart(false, bucket.icon, *bucket.iconSizeBinder, evaluated.icon, *bucket.iconAtlasTexture,
                 bucket.iconsAreSdf, linear);
    }
    if (bucket.hasTextData() && bucket.glyphAtlasTexture) {
        drawPart(true, bucket.text, *bucket.textSizeBinder, evaluated.text, *bucket.glyphAtlasTexture, true, true);
    }
    if (bucket.hasCollisionBoxData() && programs.collisionBox && bucket.collisionBoxes.vertexBuffer &&
        bucket.collisionBoxes.indexBuffer) {
        const gl::VertexBuffer& vb = *bucket.collisionBoxes.vertexBuffer;
        // A collision vertex is 14 bytes: three pairs of shorts at 0, 4 and 8, then a pair of
        // unsigned bytes at 12.
        const gl::AttributeBindings bindings = {gl::attributeBinding(0x1402, 2, 0, vb, 14),
                                                gl::attributeBinding(0x1402, 2, 4, vb, 14),
                                                gl::attributeBinding(0x1402, 2, 8, vb, 14),
                                                gl::attributeBinding(0x1401 /* GL_UNSIGNED_BYTE */, 2, 12, vb, 14)};
        // The values carry no names, so their order has to match the program's uniforms. The
        // second is the scale since the tile's zoom: at zoom 15.5 over a tile with overscaledZ 14
        // it is 2 to the power 1.5, about 2.83.
        const std::vector<gl::UniformValue> uniforms = {
            gl::Mat4(tile.matrix),
            float(std::pow(2.0, double(zoom) - double(tile.tile.id.overscaledZ))),
            zoom * 10,
            float((tile.id.canonical.z + 1) * 10),
            tile.tile.collisionYStretch(),
            state.getCameraToCenterDistance(),
            state.getPitch(),
            gl::TextureUnit{1}};
        // Unlike the symbols above, the boxes are cut to their tile by the stencil mask.
        programs.collisionBox->draw(context, gl::Lines{1.0f}, gl::DepthMode::disabled(),
                                    parameters.stencilModeForClipping(tile.clip), parameters.colorModeForRenderPass(),
                                    uniforms, bindings, *bucket.collisionBoxes.indexBuffer,
                                    bucket.collisionBoxes.segments, nullptr, {}, zoom, getID());
    }
}

} // namespace navgl
