/*
 * Draws flat polygons and their outlines tile by tile, along one of three paths. A composite layer
 * draws the parts of its buckets, each with its own paint values and layer slot; a plain layer
 * tries the draw list kept in draws and, where that does not apply, walks its buckets itself. The
 * paths meet in drawBucket, which issues the draws of one bucket; the list path captures what it
 * drew so that a later pass can repeat it from the list. For a plain layer evaluate must come
 * before render and createBucket, since both read evaluated. Values common to all tiles sit in one
 * per-thread object that sharedDrawValues refills.
 */
#include "engine/renderer/render_fill_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/fill_program.hpp"
#include "engine/gl/programs.hpp"
#include "engine/renderer/fill_bucket.hpp"
#include "engine/renderer/paint_evaluation.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiles/geometry_tests.hpp"
#include "engine/renderer/pattern_atlas_texture.hpp"
#include "engine/symbols/image_manager.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/util/interpolate.hpp"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace navgl {

namespace {

Size viewportSize(gl::Context& context) {
    return context.viewport.getCurrentValue().size;
}

// The bucket as a fill bucket, or null. Plain fill buckets are recognised by
// their exact type first: a frame asks this for every layer and tile.
FillBucket* asFillBucket(Bucket* bucket) {
    if (!bucket) return nullptr;
    // typeid on a dereferenced null pointer throws, hence the null test before it. An exact match
    // makes the static_cast valid; a class derived from FillBucket fails the match and is still
    // found by the slower dynamic_cast below.
    if (typeid(*bucket) == typeid(FillBucket)) return static_cast<FillBucket*>(bucket);
    return dynamic_cast<FillBucket*>(bucket);
}

// Asks for the cache lines of `bytes` bytes (at most 512) ahead of their use.
void prefetch(const void* object, std::size_t bytes) {
    const char* p = static_cast<const char*>(object);
    bytes = std::min<std::size_t>(bytes, 512);
    // Steps by 64 bytes, one cache line on common processors: 128 bytes ask for offsets 0 and 64,
    // and the cap of 512 limits a call to eight requests. A prefetch is only a hint and changes no
    // program state.
    for (std::size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(p + offset);
}

// What a draw of a bucket reads of the bucket itself: its first two lines.
constexpr std::size_t bucketDrawBytes = 128;

// What a draw of the bucket reads beyond the bucket itself: the first line
// of its first segments, and its binders.
void prefetchDrawData(const FillBucket& bucket) {
    for (const SegmentVector* segments : {&bucket.triangleSegments, &bucket.lineSegments}) {
        // At most four segments of each list are asked for, which bounds the cost for a bucket
        // with many; an empty list asks for nothing.
        const std::size_t n = std::min<std::size_t>(segments->size(), 4);
        for (std::size_t i = 0; i < n; ++i) __builtin_prefetch(&(*segments)[i]);
    }
    // The test is needed because begin() of an empty container must not be dereferenced. Only the
    // first entry is fetched, which is a guess at the binders the draw will use when the bucket
    // serves several layers.
    if (!bucket.paintPropertyBinders.empty()) {
        prefetch(&*bucket.paintPropertyBinders.begin(), sizeof(*bucket.paintPropertyBinders.begin()));
    }
}

} // namespace

EvaluatedPaintProperties FillEvaluated::binderProperties() const {
    EvaluatedPaintProperties out;
    binderProperties(out);
    return out;
}

// Fills a list the caller keeps, so that its storage is reused from one draw to the next. The
// entries are told apart by position alone: opacity, colour, outline colour.
void FillEvaluated::binderProperties(EvaluatedPaintProperties& out) const {
    out.resize(3);
    out[0] = opacity;
    out[1] = color;
    out[2] = outlineColor;
}

// Both values must be constants of at least 1: colour alpha 1 with opacity 0.5 is not opaque, nor
// is a data-driven value, whatever it gives for each feature. A NaN fails the comparisons too. The
// pattern is not looked at here, so callers test it themselves.
bool FillEvaluated::isOpaque() const {
    const float* o = std::get_if<float>(&opacity);
    const Color* c = std::get_if<Color>(&color);
    return o && c && c->a >= 1.0f && *o >= 1.0f;
}

FillEvaluated evaluateFill(const style::FillPaintProperties& paint, const PropertyEvaluationParameters& parameters) {
    const float z = parameters.z;
    FillEvaluated e;
    e.disableAtMaxZoom = paintvalues::evaluate(paint.DisableAtMaxZoom.value, z, 32000.0f);
    e.antialias = paintvalues::evaluate(paint.FillAntialias.value, z, true);
    e.opacity = paintvalues::evaluate(paint.FillOpacity.value, z, 1.0f);
    e.color = paintvalues::evaluate(paint.FillColor.value, z, Color::black());
    // An outline without a colour of its own takes the fill's, which must therefore be evaluated
    // first. The copy keeps the form of the fill colour: if that is data-driven, so is the
    // outline.
    e.outlineColor = paint.FillOutlineColor.value.isUndefined()
                         ? e.color
                         : paintvalues::evaluate(paint.FillOutlineColor.value, z, Color::transparent());
    e.translate = paintvalues::evaluate(paint.FillTranslate.value, z, style::Float2{{0, 0}});
    e.translateAnchor = paintvalues::evaluate(paint.FillTranslateAnchor.value, z, style::TranslateAnchorType::Map);
    e.pattern = paint.FillPattern.value.match(CrossFadedPropertyEvaluator<std::string>(parameters, std::string()));
    return e;
}

// Replaces the contents of out with the pattern programs' values in a fixed order. The list holds
// no names, so adding or moving an entry means changing the programs' uniform list with it. The
// texture unit 0 matches the unit to which drawBucket binds the atlas.
void fillPatternUniforms(const PatternUniformValues& p, Size world, Size atlasSize,
                         std::vector<gl::UniformValue>& out) {
    out.clear();
    out.emplace_back(p.u_matrix);
    out.emplace_back(world);
    out.emplace_back(atlasSize);
    out.emplace_back(gl::UShort2(p.u_pattern_tl_a));
    out.emplace_back(gl::UShort2(p.u_pattern_br_a));
    out.emplace_back(gl::UShort2(p.u_pattern_tl_b));
    out.emplace_back(gl::UShort2(p.u_pattern_br_b));
    out.emplace_back(gl::Float2(p.u_pattern_size_a));
    out.emplace_back(gl::Float2(p.u_pattern_size_b));
    out.emplace_back(p.u_scale_a);
    out.emplace_back(p.u_scale_b);
    out.emplace_back(p.u_mix);
    out.emplace_back(gl::TextureUnit{0});
    out.emplace_back(gl::Float2(p.u_pixel_coord_upper));
    out.emplace_back(gl::Float2(p.u_pixel_coord_lower));
    out.emplace_back(p.u_tile_units_to_pixels);
}

RenderFillLayer::RenderFillLayer(Immutable<style::FillLayer::Impl> impl)
    : RenderLayer(style::LayerType::Fill, std::move(impl)) {}

const style::FillLayer::Impl& RenderFillLayer::impl() const {
    return static_cast<const style::FillLayer::Impl&>(*baseImpl);
}

bool RenderFillLayer::isComposite() const {
    return impl().isComposite();
}

void RenderFillLayer::transition(const TransitionParameters&) {
    // Paint values take effect at once; see hasTransition.
}

// The answer is fixed because evaluate reads the paint of impl() directly, with no earlier value
// kept to blend from: a changed paint value shows in full at the next evaluation.
bool RenderFillLayer::hasTransition() const {
    return false;
}

void RenderFillLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    // A composite layer leaves evaluated untouched, as its parts bring their own values. It asks
    // for both passes, and drawBucket decides for each part what belongs in which.
    if (isComposite()) {
        passes = RenderPass::Opaque | RenderPass::Translucent;
        return;
    }
    evaluated = evaluateFill(impl().paint, parameters);
    const auto& paint = impl().paint;
    // This value survives only for an opaque fill without a pattern: the fill then goes to the
    // opaque pass, and the translucent pass is needed just for the antialiased outline. In the
    // other case the line below replaces it with the translucent pass.
    passes = evaluated.antialias ? RenderPass::Translucent : RenderPass::None;
    if (paint.FillPattern.value.isUndefined() && evaluated.isOpaque()) {
        passes = passes | RenderPass::Opaque;
    } else {
        passes = RenderPass::Translucent;
    }
}

// The binders start from evaluated, so this has to follow evaluate; the zoom given here is passed
// on to them.
std::unique_ptr<FillBucket> RenderFillLayer::createBucket(float zoom) const {
    auto bucket = std::make_unique<FillBucket>();
    bucket->addLayer(getID(), evaluated.binderProperties(), zoom);
    return bucket;
}

// Returns one object per thread, refilled by each call: a reference from an earlier call sees the
// new values, so it must not be kept past the pass. The program pointers go back to null because
// the properties may now call for other programs; drawBucket fills them in again at the first
// bucket that draws.
const RenderFillLayer::SharedDrawValues& RenderFillLayer::sharedDrawValues(const PaintParameters& parameters) const {
    static thread_local SharedDrawValues shared;
    evaluated.binderProperties(shared.properties);
    shared.zoom = parameters.state.getZoom();
    shared.key = layerKey();
    shared.fill = nullptr;
    shared.outline = nullptr;
    return shared;
}

void RenderFillLayer::render(PaintParameters& parameters, RenderSource*) {
    if (isComposite()) {
        renderComposite(parameters);
        return;
    }
    if (renderFromList(parameters)) return;
    // Drawn otherwise, the vertex arrays no longer hold what the list kept.
    draws.clear();
    // The binder values and the zoom are the layer's for every tile.
    const SharedDrawValues& shared = sharedDrawValues(parameters);
    // A frame draws thousands of buckets that lie far apart in memory: while
    // one draws, the data of the buckets two ahead and the buckets four
    // ahead are fetched.
    constexpr std::size_t objectsAhead = 4;
    constexpr std::size_t dataAhead = 2;
    const std::size_t n = renderTiles.size();
    // Looking ahead needs the bucket list to run parallel to the tiles. Otherwise the loop still
    // draws, asking renderBucket for each tile, but fetches nothing early.
    const bool ahead = renderBuckets.size() == n;
    // Covers the buckets that the main loop's look-ahead never reaches. With ten tiles this asks
    // for buckets 0 to 3, then turn 0 asks for bucket 4 and for the draw data of bucket 2.
    for (std::size_t k = 0; ahead && k < n && k < objectsAhead; ++k) {
        if (renderBuckets[k]) prefetch(renderBuckets[k], bucketDrawBytes);
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (ahead && k + objectsAhead < n && renderBuckets[k + objectsAhead]) {
            prefetch(renderBuckets[k + objectsAhead], bucketDrawBytes);
        }
        if (ahead && k + dataAhead < n) {
            if (const FillBucket* next = asFillBucket(renderBuckets[k + dataAhead])) prefetchDrawData(*next);
        }
        FillBucket* bucket = asFillBucket(renderBucket(k));
        if (!bucket) continue;
        drawBucket(parameters, evaluated, impl().paint, *bucket, renderTiles[k], getID(), &shared);
    }
}

namespace {
// The runs of a fill bucket in the draw list.
constexpr std::size_t fillRun = 0;
constexpr std::size_t outlineRun = 1;
} // namespace

// Returns true when the pass is dealt with, even if there was nothing to draw in it, and false
// when render has to walk the buckets itself. The difference matters beyond this pass: after
// false, render clears the list and the captures are lost, while an early true leaves them for
// later.
bool RenderFillLayer::renderFromList(PaintParameters& parameters) {
    // Patterns and data-driven values take the regular path.
    if (!DrawList::isEnabled() || !parameters.programs || !evaluated.pattern.from.empty()) return false;
    if (!isConstant(evaluated.opacity) || !isConstant(evaluated.color) || !isConstant(evaluated.outlineColor)) {
        return false;
    }
    const SharedDrawValues& shared = sharedDrawValues(parameters);
    // What drawBucket decides for every bucket, decided once.
    if (shared.zoom > double(evaluated.disableAtMaxZoom)) return true;
    const bool opaquePass = parameters.pass == RenderPass::Opaque;
    // An opaque fill matches the opaque pass and any other fill the translucent one, so a fill is
    // wanted in one of the two passes. An opaque, antialiased layer thus draws its fill in the
    // first and only its outline in the second.
    const bool drawFill = evaluated.isOpaque() == opaquePass;
    const bool drawOutline = evaluated.antialias && parameters.pass == RenderPass::Translucent;
    if (!drawFill && !drawOutline) return true;

    gl::Context& context = parameters.context;
    Programs& programs = *parameters.programs;
    const EvaluatedPaintProperties& properties = shared.properties;
    const gl::ColorMode colorMode = parameters.colorModeForRenderPass();
    // The depth, primitive and colour modes have to stay equal to those in drawBucket, since in
    // one pass some tiles may be drawn from the list and others by drawBucket.
    const gl::DepthMode fillDepth =
        parameters.depthModeForSublayer(1, opaquePass ? gl::DepthMode::ReadWrite : gl::DepthMode::ReadOnly);
    const gl::DepthMode outlineDepth = parameters.depthModeForSublayer(
        impl().paint.FillOutlineColor.value.isUndefined() ? 2 : 0, gl::DepthMode::ReadOnly);
    const gl::DrawMode triangles = gl::Triangles{};
    const gl::DrawMode lines = gl::Lines{2.0f};
    DrawList::SetModes modes;
    // Looked up when first drawn from the list; the regular path looks them
    // up itself, so a program is built where it always was.
    gl::Program* fillProgram = nullptr;
    gl::Program* outlineProgram = nullptr;
    // Tells whether a run can be drawn from the list: it must have been captured, and with the
    // program that the current properties select. After a change of program the test fails, and
    // the tile goes through drawBucket and is captured again. The state is tested first, so
    // nothing is looked up in the map for a run that was never captured.
    const auto capturedWith = [&](std::size_t k, std::size_t run, gl::Program*& program, ProgramMap& map) {
        if (draws.state(k, run) != DrawList::RunState::Captured) return false;
        if (!program) program = &map.get(properties);
        return draws.program(run) == program;
    };

    constexpr std::size_t ahead = 4;
    const std::size_t n = renderTiles.size();
    const bool known = renderBuckets.size() == n;
    // Followed when the tiles were set, unless a bucket was uploaded since.
    const bool followed = known && draws.isFollowing(n);
    // The list is rebuilt by begin, one follow for each tile in order, and finish. When it already
    // follows these tiles, those steps are skipped and the buckets come from the list itself.
    if (!followed) draws.begin();
    for (std::size_t k = 0; k < ahead && k < n; ++k) draws.prefetch(k, !followed);
    for (std::size_t k = 0; k < n; ++k) {
        draws.prefetch(k + ahead, !followed);
        const RenderTile& tile = renderTiles[k];
        Bucket* any = nullptr;
        if (followed) {
            any = draws.bucket(k);
        } else {
            any = known ? renderBuckets[k] : renderBucket(k);
            // A null bucket is entered as well, before the test below skips it, so that position k
            // in the list stays tile k.
            draws.follow(k, tile, any);
        }
        if (!any) continue;
        // A single missing run sends the whole tile through drawBucket, which draws everything
        // this pass wants; drawing the other run from the list too would draw it twice. Where
        // ready holds, the program of each wanted run has been looked up, so the dereferences
        // below cannot meet a null pointer.
        const bool ready = (!drawFill || capturedWith(k, fillRun, fillProgram, programs.fill)) &&
                           (!drawOutline || capturedWith(k, outlineRun, outlineProgram, programs.fillOutline));
        if (ready) {
            // The two values that the list does not keep, in the order drawBucket uses: the
            // matrix, then the viewport size. They are made anew each time because the camera
            // moves while the captured data stays the same.
            const gl::UniformValue own[] = {
                tile.translatedMatrix(evaluated.translate, evaluated.translateAnchor, parameters.state),
                viewportSize(context)};
            const gl::StencilMode stencil = parameters.stencilModeForClipping(tile.clip);
            modes.stencil = nullptr; // a new object for every tile
            if (drawFill) {
                draws.draw(k, fillRun, context, *fillProgram, triangles, fillDepth, stencil, colorMode, own, 2,
                           properties, modes);
            }
            if (drawOutline) {
                draws.draw(k, outlineRun, context, *outlineProgram, lines, outlineDepth, stencil, colorMode, own, 2,
                           properties, modes);
            }
            // The stencil mode is a local of this turn of the loop, so no pointer to it may remain
            // in modes afterwards.
            modes.stencil = nullptr;
            continue;
        }
        modes.forget(); // the regular path sets the modes itself
        FillBucket* bucket = asFillBucket(any);
        if (!bucket) continue;
        drawBucket(parameters, evaluated, impl().paint, *bucket, tile, getID(), &shared);
        // What drawBucket drew, as the list keeps it.
        PaintPropertyBinders* binders = bucket->binders(shared.key, getID());
        const FillBucket::BufferIds& ids = bucket->bufferIds();
        // In these cases drawBucket returned without drawing, so there is nothing to capture.
        // Marking both runs as regular makes the next pass try drawBucket again, which picks the
        // bucket up once it is uploaded.
        if (!ids.uploaded || !binders) {
            draws.markRegular(k, fillRun);
            draws.markRegular(k, outlineRun);
            continue;
        }
        // Must describe the same vertex buffer binding that drawBucket used, since the captures
        // below stand for the draws it has just made.
        const gl::AttributeBindings layout{programs::fillPositionBinding(ids.vertices)};
        if (drawFill) {
            // Only the runs wanted in this pass are captured. For an opaque layer with an outline,
            // run 0 is therefore captured in the opaque pass and run 1 in the translucent pass.
            draws.capture(k, fillRun, context, programs.fill.get(properties), bucket->triangleSegments, shared.key,
                          layout, *binders, properties, ids.triangles);
        }
        if (drawOutline) {
            draws.capture(k, outlineRun, context, programs.fillOutline.get(properties), bucket->lineSegments,
                          shared.key, layout, *binders, properties, ids.lines);
        }
    }
    if (!followed) {
        draws.finish(n);
        // Without buckets of their own the tiles are asked for them anew.
        if (!known) draws.unfollow();
    }
    return true;
}

void RenderFillLayer::renderTilesChanged() {
    // The buckets were just read (their stamps lie in their first bytes):
    // the list follows them now rather than in the first pass.
    const std::size_t n = renderTiles.size();
    // The list can follow only buckets that stand at the same positions as their tiles. In the
    // other cases it is told to follow nothing, so that no pointers from the previous set of tiles
    // are used.
    if (isComposite() || !DrawList::isEnabled() || renderBuckets.size() != n) {
        draws.unfollow();
        return;
    }
    draws.begin();
    for (std::size_t k = 0; k < n; ++k) draws.follow(k, renderTiles[k], renderBuckets[k]);
    draws.finish(n);
}

// Each tile starts again from the same layer slot, because a part must have the same slot in every
// tile and in both passes for depth to agree. The slot found on entry is put back at the end.
void RenderFillLayer::renderComposite(PaintParameters& parameters) {
    const uint32_t start = parameters.currentLayer;
    for (std::size_t t = 0; t < renderTiles.size(); ++t) {
        const RenderTile& tile = renderTiles[t];
        parameters.currentLayer = start;
        parameters.currentLayerConsistencyCheck();
        auto* composite = dynamic_cast<CompositeFillBucket*>(renderBucket(t));
        if (!composite) continue;
        const std::size_t n = composite->partCount();
        if (n == 0) continue;
        // Part k always draws in slot start + n - 1 - k.
        auto drawPart = [&](std::size_t k) {
            FillPart part = composite->part(k);
            drawBucket(parameters, part.evaluated, part.paint, part.bucket, tile, part.id);
        };
        if (parameters.pass == RenderPass::Opaque) {
            // Runs from the last part to the first while the slot rises. With three parts and
            // start 5, part 2 draws in slot 5, part 1 in 6 and part 0 in 7. The step is skipped
            // after part 0, so the slot never goes past the layer's own range.
            for (std::size_t k = n; k-- > 0;) {
                drawPart(k);
                if (k > 0) {
                    parameters.currentLayer += 1;
                    parameters.currentLayerConsistencyCheck();
                }
            }
        } else {
            // Goes the other way, beginning at the far end: with three parts and start 5, part 0
            // draws in slot 7, part 1 in 6 and part 2 in 5. The parts are painted in order, as
            // blending needs, and n - 1 cannot wrap because n is at least 1 here.
            parameters.currentLayer += uint32_t(n - 1);
            parameters.currentLayerConsistencyCheck();
            for (std::size_t k = 0; k < n; ++k) {
                drawPart(k);
                if (k + 1 < n) {
                    parameters.currentLayer -= 1;
                    parameters.currentLayerConsistencyCheck();
                }
            }
        }
    }
    parameters.currentLayer = start;
}

// Draws what one bucket has to show in the current pass. With shared given, the zoom, key,
// properties and programs are those of the whole layer; composite parts pass none, and these are
// worked out from the part. The parameter evaluated hides the member of that name, so a part draws
// with its own values. The unevaluated paint is needed only to tell whether the outline has a
// colour of its own.
void RenderFillLayer::drawBucket(PaintParameters& parameters, const FillEvaluated& evaluated,
                                 const style::FillPaintProperties& unevaluated, FillBucket& bucket,
                                 const RenderTile& tile, const std::string& layerID,
                                 const SharedDrawValues* shared) {
    const double cameraZoom = shared ? shared->zoom : parameters.state.getZoom();
    // The limit itself still draws: with a limit of 14, zoom 14.0 is drawn and 14.1 is not.
    if (cameraZoom > double(evaluated.disableAtMaxZoom)) return;
    const FillBucket::BufferIds& ids = bucket.bufferIds();
    if (!parameters.programs || !ids.uploaded) return;
    const LayerKey key = shared ? shared->key : bucket.keyOf(layerID);
    PaintPropertyBinders* binders = bucket.binders(key, layerID);
    if (!binders) return;
    // The draws below read the binders and the first segments first: asked
    // for now, they arrive together while the matrix and modes are made.
    __builtin_prefetch(binders);
    if (!bucket.triangleSegments.empty()) __builtin_prefetch(bucket.triangleSegments.data());
    if (!bucket.lineSegments.empty()) __builtin_prefetch(bucket.lineSegments.data());

    gl::Context& context = parameters.context;
    Programs& programs = *parameters.programs;
    const mat4 matrix = tile.translatedMatrix(evaluated.translate, evaluated.translateAnchor, parameters.state);
    // Lists kept per thread: a frame draws thousands of buckets.
    static thread_local std::vector<gl::UniformValue> uniforms;
    static thread_local gl::AttributeBindings layout;
    // Kept apart from the properties in shared, so that working out a part's values does not
    // overwrite the layer's.
    static thread_local EvaluatedPaintProperties scratchProperties;
    const EvaluatedPaintProperties* prepared = shared ? &shared->properties : nullptr;
    uniforms.clear(); // as programs::fillUniformValues
    uniforms.emplace_back(matrix);
    uniforms.emplace_back(viewportSize(context));
    layout.assign(1, programs::fillPositionBinding(ids.vertices));
    if (!prepared) {
        evaluated.binderProperties(scratchProperties);
        prepared = &scratchProperties;
    }
    const EvaluatedPaintProperties& properties = *prepared;
    const gl::StencilMode stencil = parameters.stencilModeForClipping(tile.clip);
    const gl::ColorMode colorMode = parameters.colorModeForRenderPass();
    const float zoom = float(cameraZoom);
    const bool opaquePass = parameters.pass == RenderPass::Opaque;

    if (!evaluated.pattern.from.empty()) {
        // Pattern fills are translucent; a pattern the style's images do not
        // have (yet) leaves the tile undrawn.
        if (opaquePass || !parameters.imageManager || !parameters.patternAtlas) return;
        ImageManager& images = *parameters.imageManager;
        const auto from = images.getPattern(evaluated.pattern.from);
        // Without a second image the first one serves for both ends of the cross-fade.
        const auto to = evaluated.pattern.to.empty() ? from : images.getPattern(evaluated.pattern.to);
        // One missing image is enough to stop, and the outline is not drawn either, whether
        // patterned or plain.
        if (!from || !to) return;
        const Size atlasSize = parameters.patternAtlas->bind(context, images, 0);
        if (atlasSize.isEmpty()) return;
        const PatternUniformValues p = patternUniformValues(matrix, viewportSize(context), atlasSize, *from, *to,
                                                            evaluated.pattern, tile.id, parameters.state);
        fillPatternUniforms(p, viewportSize(context), atlasSize, uniforms);
        programs.fillPattern.get(properties).draw(
            context, gl::Triangles{}, parameters.depthModeForSublayer(1, gl::DepthMode::ReadOnly), stencil,
            colorMode, uniforms, layout, ids.triangles, bucket.triangleSegments, binders, properties, zoom,
            key);
        // An outline without its own colour takes the pattern as well, and reuses the uniforms
        // just made. The return keeps the plain outline at the end from being drawn over it.
        if (evaluated.antialias && unevaluated.FillOutlineColor.value.isUndefined()) {
            programs.fillOutlinePattern.get(properties).draw(
                context, gl::Lines{2.0f}, parameters.depthModeForSublayer(2, gl::DepthMode::ReadOnly), stencil,
                colorMode, uniforms, layout, ids.lines, bucket.lineSegments, binders, properties,
                zoom, key);
            return;
        }
        // Past this point only the plain outline is left to draw. Its program takes the short
        // uniform list, so the pattern's list is replaced before falling through to it.
        if (!evaluated.antialias) return;
        // An outline colour of its own draws a plain outline round the pattern.
        uniforms.clear();
        uniforms.emplace_back(matrix);
        uniforms.emplace_back(viewportSize(context));
    }

    if (evaluated.pattern.from.empty() && evaluated.isOpaque() == opaquePass) {
        // The program pointers can be set through the const pointer, so the first bucket that
        // draws looks the program up and later buckets of the same pass reuse it. A composite part
        // has no such place and looks it up each time.
        gl::Program* fill = shared ? shared->fill : nullptr;
        if (!fill) fill = &programs.fill.get(properties);
        if (shared) shared->fill = fill;
        fill->draw(
            context, gl::Triangles{},
            parameters.depthModeForSublayer(1, opaquePass ? gl::DepthMode::ReadWrite : gl::DepthMode::ReadOnly),
            stencil, colorMode, uniforms, layout, ids.triangles, bucket.triangleSegments, binders, properties,
            zoom, key);
    }
    if (evaluated.antialias && parameters.pass == RenderPass::Translucent) {
        // Chooses the sublayer by whether the outline has its own colour: 2 if it follows the
        // fill, 0 if it does not. renderFromList makes the same choice, and the two have to change
        // together.
        const uint8_t sublayer = unevaluated.FillOutlineColor.value.isUndefined() ? 2 : 0;
        gl::Program* outline = shared ? shared->outline : nullptr;
        if (!outline) outline = &programs.fillOutline.get(properties);
        if (shared) shared->outline = outline;
        outline->draw(
            context, gl::Lines{2.0f}, parameters.depthModeForSublayer(sublayer, gl::DepthMode::ReadOnly), stencil,
            colorMode, uniforms, layout, ids.lines, bucket.lineSegments, binders, properties, zoom,
            key);
    }
}

// Tests the feature's polygons against the query area, adjusted for the translate so that a hit
// matches what is seen on the map. Without an adjusted geometry the query is used as given.
// Outline, opacity and zoom play no part.
bool RenderFillLayer::queryIntersectsFeature(const GeometryCoordinates& queryGeometry,
                                             const GeometryTileFeature& feature, float, float bearing,
                                             float pixelsToTileUnits) const {
    const std::optional<GeometryCoordinates> translated = FeatureIndex::translateQueryGeometry(
        queryGeometry, evaluated.translate, evaluated.translateAnchor, bearing, pixelsToTileUnits);
    return util::polygonIntersectsMultiPolygon(translated ? *translated : queryGeometry, feature.getGeometries());
}

} // namespace navgl
