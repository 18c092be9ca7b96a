/*
 * Turns the paint properties of line layers into values for one zoom and time, and draws the
 * layers' tiles from them. evaluate() must run before createBucket(), render() and the feature
 * queries, because all of them read the stored result. render() chooses one path by the kind of
 * layer; plain and composite layers both end in drawTile, which picks the dashed, patterned or
 * solid program and issues one draw. Composite parts bring their own paint values and ids, so the
 * layer's own result plays no part in their drawing. Queries repeat the drawn offset, width and
 * translation on the CPU.
 */
#include "engine/renderer/render_line_layer.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/line_program.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/gl/programs.hpp"
#include "engine/renderer/line_atlas_texture.hpp"
#include "engine/renderer/line_bucket.hpp"
#include "engine/renderer/paint_evaluation.hpp"
#include "engine/renderer/pattern_atlas_texture.hpp"
#include "engine/symbols/image_manager.hpp"
#include "engine/tiledata/feature_index.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiles/geometry_tests.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <cmath>

namespace navgl {

namespace {

// A tile's lines reach into its neighbours by the source's buffer (128 of
// 512 pixels by default), where the stencil test refuses their fragments
// only after they were shaded: the tile's scissor box keeps them from being
// shaded at all. The box holds the whole clip mask, so the picture stays
// the same; a tile without a clip mask keeps what it draws. A tile with an
// exact box (the pixels of its mask, and no other tile of its source over
// them) is clipped by that box alone: its mask is not drawn and the stencil
// buffer not read. The scissor test is as before once the layer is drawn.
class TileScissor {
public:
    // The state found here is what the destructor puts back, so the object has to be made before
    // the first tile is limited and live until the last one is drawn.
    explicit TileScissor(gl::Context& context_) : context(context_), before(context_.scissorTest.getCurrentValue()) {}
    ~TileScissor() { context.scissorTest = before; }
    TileScissor(const TileScissor&) = delete;
    TileScissor& operator=(const TileScissor&) = delete;

    // Whether the box set clips the tile exactly, in place of its stencil
    // test.
    bool limitTo(const PaintParameters& parameters, const RenderTile& tile) {
        // A scissor test that was already on belongs to the caller, and its box must not be
        // replaced. In that case neither box is set and the caller's test stays on.
        if (!before && parameters.tileClipsReady && tile.exactClipBox) {
            context.setScissorBox(*tile.exactClipBox);
            context.scissorTest = true;
            return true;
        }
        const std::optional<std::array<int32_t, 4>> box =
            !before && tile.clip.mask != 0 ? parameters.tileScissorBox(tile.id) : std::nullopt;
        if (box) {
            context.setScissorBox(*box);
            context.scissorTest = true;
        } else {
            // The previous tile may have left its own box switched on; without this reset that box
            // would cut the current tile.
            context.scissorTest = before;
        }
        return false;
    }

private:
    gl::Context& context;
    const bool before;
};

// The evaluated value of `v` with the integer-zoom flag set: camera
// functions at the zoom rounded down, composite functions told to do the
// same.
EvaluatedPaintValue<float> atIntegerZoom(const style::DataDrivenPropertyValue<float>& v, float zoom) {
    // At zoom 13.7 a camera function is read at 13, so the value jumps at whole zooms instead of
    // growing between them.
    if (v.isCameraFunction()) return paintvalues::evaluateCamera(v.asCameraFunction(), std::floor(zoom), 1.0f);
    if (v.isCompositeFunction()) {
        // The flag is set on a copy, because the same property is also evaluated at the fractional
        // zoom for the ordinary width.
        style::CompositeFunction<float> f = v.asCompositeFunction();
        f.useIntegerZoom = true;
        return f;
    }
    return paintvalues::evaluate(v, zoom, 1.0f);
}

// Lets paint functions read a tile feature's properties. It holds only a reference, so it must not
// outlive the feature; both uses below keep it on the stack for one call.
class FeatureValues final : public PaintFeature {
public:
    explicit FeatureValues(const GeometryTileFeature& feature_) : feature(feature_) {}
    std::optional<Value> getValue(const std::string& key) const override { return feature.getValue(key); }

private:
    const GeometryTileFeature& feature;
};

} // namespace

EvaluatedPaintProperties LineEvaluated::binderProperties() const {
    // createBucket() builds the binders from this list and drawTile() selects the program variant
    // and draws with it, so the order here has to stay the same for both.
    return {EvaluatedPaintProperty(opacity), EvaluatedPaintProperty(color),  EvaluatedPaintProperty(width),
            EvaluatedPaintProperty(gapWidth), EvaluatedPaintProperty(offset), EvaluatedPaintProperty(blur),
            EvaluatedPaintProperty(floorWidth)};
}

// Each property is evaluated on its own at the one time `now`, with its own fallback. The result
// is a plain value that needs neither the transitions nor the parameters afterwards.
LineEvaluated evaluateLine(style::LinePaintTransitions& u, const PropertyEvaluationParameters& parameters) {
    const float z = parameters.z;
    const TimePoint now = parameters.now;
    // The inner lambda runs after `at` has returned, so it carries its own copy of the fallback,
    // while the zoom is captured by reference and lives as long as this function.
    auto at = [&](const auto& fallback) {
        return [&, fallback](const auto& value) { return paintvalues::evaluate(value, z, fallback); };
    };
    auto ev = [now](auto& value, const auto& evaluate) {
        return paintvalues::evaluateTransitioning(value, now, evaluate, paintvalues::TransitionMix{});
    };
    LineEvaluated e;
    e.opacity = ev(u.LineOpacity, at(1.0f));
    e.color = ev(u.LineColor, at(Color::black()));
    e.translate = ev(u.LineTranslate, at(style::Float2{{0, 0}}));
    e.translateAnchor = ev(u.LineTranslateAnchor, at(style::TranslateAnchorType::Map));
    e.width = ev(u.LineWidth, at(1.0f));
    e.gapWidth = ev(u.LineGapWidth, at(0.0f));
    e.offset = ev(u.LineOffset, at(0.0f));
    e.blur = ev(u.LineBlur, at(0.0f));
    // Dash arrays and patterns cannot be blended number by number like a width. They evaluate to a
    // pair, from and to, with a scale for each and a mix t. The fallback is empty, which
    // drawTile() takes as not set.
    e.dasharray = ev(u.LineDasharray, [&](const style::PropertyValue<style::FloatList>& v) {
        return v.match(CrossFadedPropertyEvaluator<std::vector<float>>(parameters, std::vector<float>()));
    });
    e.pattern = ev(u.LinePattern, [&](const style::PropertyValue<std::string>& v) {
        return v.match(CrossFadedPropertyEvaluator<std::string>(parameters, std::string()));
    });
    // The line width is evaluated a second time, through the same transition at the same time. For
    // a width that depends on zoom, at zoom 13.7 `width` belongs to 13.7 and `floorWidth` to 13.
    e.floorWidth = ev(u.LineWidth, [&](const auto& v) { return atIntegerZoom(v, z); });
    return e;
}

LineEvaluated evaluateLine(const style::LinePaintProperties& paint, const PropertyEvaluationParameters& parameters) {
    // This has to be a named variable, since the other overload takes the transitions by non-const
    // reference and would not accept a temporary.
    auto unevaluated = paintvalues::untransitioned<style::LinePaintTransitions>(paint);
    return evaluateLine(unevaluated, parameters);
}

// Here `impl` is the parameter, not the member function of that name. It is not moved into the
// base, because the next initialiser still reads its paint.
RenderLineLayer::RenderLineLayer(Immutable<style::LineLayer::Impl> impl)
    : RenderLayer(style::LayerType::Line, impl),
      unevaluated(paintvalues::untransitioned<style::LinePaintTransitions>(impl->paint)) {}

// The cast is unchecked and relies on baseImpl holding a line layer's Impl, which is what the
// constructor hands to the base.
const style::LineLayer::Impl& RenderLineLayer::impl() const {
    return static_cast<const style::LineLayer::Impl&>(*baseImpl);
}

// Changes only the unevaluated properties; `evaluated` keeps its earlier values until evaluate()
// runs again.
void RenderLineLayer::transition(const TransitionParameters& parameters) {
    paintvalues::transitionPaint(unevaluated, impl().paint, parameters);
}

// Composite and instruction layers report no transition whatever their paint says. Heat-map layers
// are not exempt and go by their paint like plain lines.
bool RenderLineLayer::hasTransition() const {
    if (impl().isComposite() || impl().isInstruction()) return false;
    return paintvalues::hasTransition(unevaluated, impl().paint);
}

void RenderLineLayer::evaluate(const PropertyEvaluationParameters& parameters) {
    // The parts hold their own paint values, so the layer's opacity, colour and width must not
    // hide them. `evaluated` is left as it was.
    if (impl().isComposite()) {
        passes = RenderPass::Translucent;
        return;
    }
    evaluated = evaluateLine(unevaluated, parameters);
    // A value that differs by feature has no single constant, so the visible fallback stands in
    // and the layer is kept. A constant width of 0 gives no pass at all, while a width taken from
    // feature data counts as 1 here and is drawn.
    const float opacity = paintvalues::constantOr(evaluated.opacity, 1.0f);
    const float alpha = paintvalues::constantOr(evaluated.color, Color::black()).a;
    const float width = paintvalues::constantOr(evaluated.width, 1.0f);
    passes = opacity > 0 && alpha > 0 && width > 0 ? RenderPass::Translucent : RenderPass::None;
}

std::unique_ptr<LineBucket> RenderLineLayer::createBucket(uint32_t overscaling, float zoom) const {
    // The binders are stored under this layer's id, the key by which drawTile() finds them again.
    // They are made from `evaluated`, whose members are zero before the first evaluate().
    auto bucket = std::make_unique<LineBucket>(impl().layout, overscaling, zoom);
    bucket->addLayer(getID(), evaluated.binderProperties(), zoom);
    return bucket;
}

// One flag serves all kinds of layer and is not reset here, so later mismatches stay silent even
// if another bucket was expected. A null bucket is reported the same way, since dynamic_cast turns
// null into null.
void RenderLineLayer::wrongBucket(const char* expected) {
    if (loggedWrongBucket) return;
    loggedWrongBucket = true;
    Log::record(EventSeverity::Warning, Event::Render, "Layer %s: a tile's bucket is no %s; the tile is skipped",
                getID().c_str(), expected);
}

void RenderLineLayer::render(PaintParameters& parameters, RenderSource*) {
    if (parameters.pass == RenderPass::Opaque) return;
    const auto& description = impl();
    if (description.isComposite()) {
        renderComposite(parameters);
        return;
    }
    if (description.isInstruction()) {
        renderMarkerInstructions(parameters);
        return;
    }
    if (description.isInterpHeatmap()) {
        renderInterpHeatmap(parameters);
        return;
    }
    // Made once outside the loop, so the earlier scissor state returns after the last tile and not
    // between tiles.
    TileScissor scissor(parameters.context);
    for (RenderTile& tile : renderTiles) {
        auto* bucket = dynamic_cast<LineBucket*>(tile.tile.getBucket(description));
        if (!bucket) {
            wrongBucket("line bucket");
            continue;
        }
        // The result must go on to drawTile(): true means the box replaces the stencil test, false
        // means the box, if there is one, only saves shading and the stencil test still does the
        // clipping.
        const bool exact = scissor.limitTo(parameters, tile);
        drawTile(parameters, evaluated, tile, *bucket, getID(), exact);
    }
}

// Mirrors the branches of render(): the plain path is the only one that uses TileScissor, so a new
// kind of layer has to be added in both places.
bool RenderLineLayer::clipsTilesByScissor() const {
    const auto& description = impl();
    return !description.isComposite() && !description.isInstruction() && !description.isInterpHeatmap();
}

// Gives every part its own layer index and counts down through them. With start 5 and three parts,
// the parts are drawn at 7, 6 and 5. Each tile uses the same range again, so a part has the same
// index in every tile that has the same number of parts.
void RenderLineLayer::renderComposite(PaintParameters& parameters) {
    const uint32_t start = parameters.currentLayer;
    for (RenderTile& tile : renderTiles) {
        parameters.currentLayer = start;
        parameters.currentLayerConsistencyCheck();
        auto* composite = dynamic_cast<CompositeLineBucket*>(tile.tile.getBucket(impl()));
        if (!composite) {
            wrongBucket("composite line bucket");
            continue;
        }
        const std::size_t n = composite->partCount();
        // Without this check n - 1 would wrap around for an empty bucket.
        if (n == 0) continue;
        parameters.currentLayer = start + uint32_t(n - 1);
        parameters.currentLayerConsistencyCheck();
        for (std::size_t k = 0; k < n; ++k) {
            LinePart part = composite->part(k);
            drawTile(parameters, part.evaluated, tile, part.bucket, part.id);
            // No step after the last part: it already sits at `start`, and one more would leave
            // the range of this layer.
            if (k + 1 < n) {
                parameters.currentLayer -= 1;
                parameters.currentLayerConsistencyCheck();
            }
        }
    }
    parameters.currentLayer = start;
}

void RenderLineLayer::renderMarkerInstructions(PaintParameters& parameters) {
    if (!parameters.programs) return;
    for (RenderTile& tile : renderTiles) {
        auto* bucket = dynamic_cast<MarkerInstructionBucket*>(tile.tile.getBucket(impl()));
        if (!bucket) {
            wrongBucket("instruction bucket");
            continue;
        }
        // prepare() goes first because draw() hands out the buffers that it uploads.
        bucket->prepare(parameters);
        MarkerInstructionBucket::Draw draw = bucket->draw();
        if (!draw.indexBuffer || !draw.segments || draw.segments->empty()) continue;
        mat4 matrix = tile.matrix;
        const float zoom = float(parameters.state.getZoom());
        // Markers have no data-driven paint, so the program variant is chosen with empty
        // properties and the draw gets no binders; these have to agree. With the stencil test off,
        // no tile mask cuts a quad that crosses the tile's edge.
        parameters.programs->marker.get({}).draw(
            parameters.context, gl::Triangles{}, parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly),
            gl::StencilMode::disabled(), parameters.colorModeForRenderPass(),
            programs::markerUniformValues(matrix, zoom, tile.id.canonical.z), draw.layout, *draw.indexBuffer,
            *draw.segments, nullptr, {}, zoom, getID(), draw.callback);
    }
}

void RenderLineLayer::renderInterpHeatmap(PaintParameters& parameters) {
    for (RenderTile& tile : renderTiles) {
        auto* bucket = dynamic_cast<InterpHeatmapDrawable*>(tile.tile.getBucket(impl()));
        if (!bucket) {
            wrongBucket("heat-map bucket");
            continue;
        }
        // The bucket gets neither the layer's paint values nor a depth or stencil mode. The paint
        // only decides, in evaluate(), whether the layer is drawn at all.
        bucket->draw(parameters, getID(), tile);
    }
}

// The branches only choose a program and its uniforms; the single draw at the end serves all
// three. The two failures differ: an unusable dash array falls through to the solid line, an
// unavailable pattern returns without drawing.
void RenderLineLayer::drawTile(PaintParameters& parameters, const LineEvaluated& e, const RenderTile& tile,
                               LineBucket& bucket, const std::string& layerID, bool clippedByScissor) {
    if (parameters.pass == RenderPass::Opaque) return;
    if (!parameters.programs || !bucket.vertexBuffer || !bucket.indexBuffer) return;
    // The id must be one the bucket was given binders for: the layer's own for plain lines, the
    // part's for composite ones.
    PaintPropertyBinders* binders = bucket.binders(layerID);
    if (!binders) return;

    gl::Context& context = parameters.context;
    Programs& programs = *parameters.programs;
    // The same object selects the program variant and supplies the draw, so the shader's inputs
    // match the values bound to it.
    const EvaluatedPaintProperties properties = e.binderProperties();
    const float zoom = float(parameters.state.getZoom());
    const uint8_t tileZoom = tile.id.canonical.z;
    const mat4 matrix = tile.translatedMatrix(e.translate, e.translateAnchor, parameters.state);
    const gl::Float2 pixelsToGLUnits{parameters.pixelsToGLUnits[0], parameters.pixelsToGLUnits[1]};

    gl::Program* program = nullptr;
    std::vector<gl::UniformValue> uniforms;

    if (!e.dasharray.from.empty()) {
        // A dash array that cannot be laid out (no positive total, a length
        // that is negative, not a number or absurdly large) draws the line
        // solid; each such array is logged once.
        const std::vector<float>& from = e.dasharray.from;
        // An unusable `to` is replaced by `from`, so the line shows one steady dash instead of
        // losing it. Both operands are const lvalues of one type, so this binds without a copy and
        // the address comparison for the scale below works.
        const std::vector<float>& to = LineAtlas::isUsableDashArray(e.dasharray.to) ? e.dasharray.to : from;
        LinePatternPos posA, posB;
        if (LineAtlas::isUsableDashArray(from) && parameters.lineAtlas) {
            const LinePatternCap cap =
                bucket.layout.cap == style::LineCapType::Round ? LinePatternCap::Round : LinePatternCap::Square;
            // Both lookups come before the bind and before the atlas size is read, so any change
            // they make to the atlas is already included.
            posA = parameters.lineAtlas->atlas.getDashPosition(from, cap);
            posB = parameters.lineAtlas->atlas.getDashPosition(to, cap);
        }
        if (posA.width > 0 && posB.width > 0) {
            parameters.lineAtlas->bind(context, 0);
            program = &programs.lineSDF.get(properties);
            const float toScale = &to == &from ? e.dasharray.fromScale : e.dasharray.toScale;
            uniforms = programs::lineSDFUniformValues(
                matrix, zoom, tileZoom, pixelsToGLUnits, parameters.pixelRatio, {posA.width, posA.height, posA.y},
                e.dasharray.fromScale, {posB.width, posB.height, posB.y}, toScale, e.dasharray.t,
                float(parameters.lineAtlas->atlas.getSize().width));
        } else if (parameters.lineAtlas && loggedDashArrays.insert(LineAtlas::dashKey(from, LinePatternCap::Square)).second) {
            // Reached only when the key was new to the set. The key is made with the square cap
            // whatever the layout says, so an array has one key for both caps.
            Log::record(EventSeverity::Warning, Event::Render,
                        "Layer %s: a dash array of %zu lengths cannot be drawn; the line is drawn solid",
                        layerID.c_str(), from.size());
        }
    } else if (!e.pattern.from.empty()) {
        // A pattern the style's images do not have (yet) leaves the tile
        // undrawn.
        if (!parameters.imageManager || !parameters.patternAtlas) return;
        ImageManager& images = *parameters.imageManager;
        const auto from = images.getPattern(e.pattern.from);
        // With no second pattern, the first serves as both ends of the mix.
        const auto to = e.pattern.to.empty() ? from : images.getPattern(e.pattern.to);
        if (!from || !to) return;
        const Size atlasSize = parameters.patternAtlas->bind(context, images, 0);
        if (atlasSize.isEmpty()) return;
        auto position = [](const ImagePosition& p) {
            const auto& r = p.textureRect;
            return programs::PatternPosition{p.pixelRatio, r[0], r[1], r[2], r[3]};
        };
        program = &programs.linePattern.get(properties);
        uniforms = programs::linePatternUniformValues(matrix, zoom, tileZoom, pixelsToGLUnits, atlasSize,
                                                      position(*from), e.pattern.fromScale, position(*to),
                                                      e.pattern.toScale, e.pattern.t);
    }
    // Reached without a program when neither dash nor pattern is set, or when the dash array could
    // not be placed in the atlas.
    if (!program) {
        program = &programs.line.get(properties);
        uniforms = programs::lineUniformValues(matrix, zoom, tileZoom, pixelsToGLUnits);
    }

    program->draw(context, gl::Triangles{}, parameters.depthModeForReadOnlySublayer(0),
                  clippedByScissor ? gl::StencilMode::disabled() : parameters.stencilModeForClipping(tile.clip),
                  parameters.colorModeForRenderPass(), uniforms,
                  programs::lineLayoutBindings(*bucket.vertexBuffer), *bucket.indexBuffer, bucket.segments, binders,
                  properties, zoom, layerID);
}

// With a gap the line is two strokes, one on each side of it: width 2 and gap 6 cover 6 + 2 * 2 =
// 10 pixels.
float RenderLineLayer::getLineWidth(const GeometryTileFeature& feature, float zoom) const {
    const FeatureValues values(feature);
    const float width = paintvalues::forFeature(evaluated.width, values, zoom, 1.0f);
    const float gap = paintvalues::forFeature(evaluated.gapWidth, values, zoom, 0.0f);
    return gap != 0 ? gap + 2 * width : width;
}

bool RenderLineLayer::queryIntersectsFeature(const GeometryCoordinates& queryGeometry,
                                             const GeometryTileFeature& feature, float zoom, float bearing,
                                             float pixelsToTileUnits) const {
    const auto translated = FeatureIndex::translateQueryGeometry(queryGeometry, evaluated.translate,
                                                                 evaluated.translateAnchor, bearing, pixelsToTileUnits);
    const FeatureValues values(feature);
    const float offset = paintvalues::forFeature(evaluated.offset, values, zoom, 0.0f) * pixelsToTileUnits;
    const GeometryCollection geometries = feature.getGeometries();
    const GeometryCollection offsetGeometry = offsetLine(geometries, offset);
    const float halfWidth = getLineWidth(feature, zoom) / 2 * pixelsToTileUnits;
    // offsetLine() returns nothing for an offset of 0, so the feature's own lines must be used
    // then; otherwise lines without an offset would never be hit.
    return util::polygonIntersectsBufferedMultiLine(translated ? *translated : queryGeometry,
                                                    offset != 0 ? offsetGeometry : geometries, halfWidth);
}

GeometryCollection offsetLine(const GeometryCollection& lines, double offset) {
    GeometryCollection result;
    // Callers have to handle this case themselves, as the empty result does not stand for
    // unchanged lines.
    if (offset == 0) return result;
    struct V {
        double x, y;
    };
    auto unit = [](V v) {
        const double l = std::hypot(v.x, v.y);
        // A zero-length vector stays zero instead of dividing by zero. Repeated points and exact
        // reversals therefore end with c equal to 0 below.
        return l == 0 ? V{0, 0} : V{v.x / l, v.y / l};
    };
    auto normal = [&](const GeometryCoordinate& a, const GeometryCoordinate& b) {
        const auto dx = int16_t(b.x - a.x), dy = int16_t(b.y - a.y);
        const V u = unit({double(dx), double(dy)});
        // A quarter turn of the direction: a segment running towards +x has the normal (0, 1), so
        // a positive offset moves it towards +y.
        return V{-u.y, u.x};
    };
    for (const auto& line : lines) {
        GeometryCoordinates out;
        out.reserve(line.size());
        for (std::size_t i = 0; i < line.size(); ++i) {
            // An end point has one neighbour; the missing side adds a zero vector, so the point
            // moves straight along the normal of its only segment.
            const V nIn = i > 0 ? normal(line[i - 1], line[i]) : V{0, 0};
            const V nOut = i + 1 < line.size() ? normal(line[i], line[i + 1]) : V{0, 0};
            const V m = unit({nIn.x + nOut.x, nIn.y + nOut.y});
            // c is the cosine between the joint direction m and a segment's normal. Dividing the
            // offset by it keeps both segments at the full distance. For (0,0), (10,0), (10,10)
            // and offset 2, the corner has normals (0,1) and (-1,0), c is about 0.707, the shift
            // is (-2, 2) and the corner lands on (8, 2).
            const double c = i + 1 < line.size() ? m.x * nOut.x + m.y * nOut.y : m.x * nIn.x + m.y * nIn.y;
            GeometryCoordinate p = line[i];
            // Where the line turns back on itself (or around a repeated
            // point) there is no miter: the point keeps its place.
            if (c != 0 && std::isfinite(c)) {
                // A very sharp turn makes c tiny and the shift huge, and converting a double
                // outside the range of int16_t is undefined, so it is clamped first. Fractions are
                // cut towards zero: 2.7 becomes 2 and -2.7 becomes -2.
                auto shift = [](double v) { return int16_t(std::max(-32768.0, std::min(32767.0, std::trunc(v)))); };
                p.x = int16_t(p.x + shift(m.x * offset / c));
                p.y = int16_t(p.y + shift(m.y * offset / c));
            }
            out.push_back(p);
        }
        result.push_back(std::move(out));
    }
    return result;
}

} // namespace navgl
