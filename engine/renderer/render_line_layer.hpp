#pragma once

// The render layer of line layers. Ordinary lines are drawn with one of the
// three line programs: dashed (the line atlas) when a dash array is set,
// else patterned (the image atlas) when a pattern is set, else solid. Chart
// layers are recognised by the marker at the start of their id and drawn
// from their own buckets:
//   "__comp__"  composite buckets of line parts, each part in its own style
//               and depth slot (first part on top);
//   "__carc__"  instruction markers, textured quads of the marker program;
//   "__ihmap__" interpolated heat maps, which draw themselves.
// A bucket of the wrong kind for the layer's marker is skipped and logged
// once.

#include "engine/base/export.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/gl/program.hpp"
#include "engine/renderer/paint_transitions.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/layers/line_layer_impl.hpp"
#include "engine/tiles/cross_faded.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace navgl {

class LineBucket;

struct LineEvaluated {
    EvaluatedPaintValue<float> opacity = 0.0f;
    EvaluatedPaintValue<Color> color = Color{0, 0, 0, 0};
    style::Float2 translate{{0, 0}};
    style::TranslateAnchorType translateAnchor = style::TranslateAnchorType::Map;
    EvaluatedPaintValue<float> width = 0.0f;
    EvaluatedPaintValue<float> gapWidth = 0.0f;
    EvaluatedPaintValue<float> offset = 0.0f;
    EvaluatedPaintValue<float> blur = 0.0f;
    Faded<std::vector<float>> dasharray{};
    Faded<std::string> pattern{};
    EvaluatedPaintValue<float> floorWidth = 0.0f;

    // Opacity, colour, width, gap width, offset, blur and floor width in the
    // line programs' order.
    EvaluatedPaintProperties binderProperties() const;
};

// The line paint values at the parameters' zoom and time; the floor width
// is the width taken at the integer zoom.
QOV_EXPORT LineEvaluated evaluateLine(style::LinePaintTransitions&, const PropertyEvaluationParameters&);
// The same without transitions.
QOV_EXPORT LineEvaluated evaluateLine(const style::LinePaintProperties& paint, const PropertyEvaluationParameters&);

// A part of a composite line bucket: its own id, paint values and geometry.
struct LinePart {
    const std::string& id;
    const LineEvaluated& evaluated;
    LineBucket& bucket;
};

// The buckets of "__comp__" line layers.
class QOV_EXPORT CompositeLineBucket {
public:
    virtual ~CompositeLineBucket() = default;
    virtual std::size_t partCount() const = 0;
    virtual LinePart part(std::size_t index) = 0;
};

// The buckets of "__carc__" layers: marker quads, each segment with its own
// texture bound by the callback.
class QOV_EXPORT MarkerInstructionBucket {
public:
    struct Draw {
        gl::AttributeBindings layout;
        const gl::IndexBuffer* indexBuffer = nullptr;
        SegmentVector* segments = nullptr;
        gl::SegmentCallback* callback = nullptr;
    };
    virtual ~MarkerInstructionBucket() = default;
    // Builds the textures and uploads the buffers on the first call.
    virtual void prepare(PaintParameters&) = 0;
    // What to draw; no segments while there is nothing.
    virtual Draw draw() = 0;
};

// The buckets of "__ihmap__" layers.
class QOV_EXPORT InterpHeatmapDrawable {
public:
    virtual ~InterpHeatmapDrawable() = default;
    virtual void draw(PaintParameters&, const std::string& layerID, const RenderTile&) = 0;
};

class QOV_EXPORT RenderLineLayer final : public RenderLayer {
public:
    explicit RenderLineLayer(Immutable<style::LineLayer::Impl> impl);

    const style::LineLayer::Impl& impl() const;

    void transition(const TransitionParameters&) override;
    void evaluate(const PropertyEvaluationParameters&) override;
    bool hasTransition() const override;
    void render(PaintParameters&, RenderSource*) override;
    // Plain lines: composite lines, marker instructions and heat maps keep
    // the stencil clip.
    bool clipsTilesByScissor() const override;

    // Whether the feature's lines, offset and widened as drawn, meet the
    // query polygon (tile units). Blur and pattern play no part.
    bool queryIntersectsFeature(const GeometryCoordinates& queryGeometry, const GeometryTileFeature& feature,
                                float zoom, float bearing, float pixelsToTileUnits) const override;
    // The drawn width of a feature in pixels: gap + 2 x width with a gap,
    // else the width.
    float getLineWidth(const GeometryTileFeature& feature, float zoom) const;

    // A line bucket for a tile, with this layer's binders.
    std::unique_ptr<LineBucket> createBucket(uint32_t overscaling, float zoom) const;

    // Draws one line bucket of one tile in the current pass (nothing in the
    // opaque pass); without the stencil test where the scissor box set
    // clips the tile exactly.
    void drawTile(PaintParameters&, const LineEvaluated&, const RenderTile&, LineBucket&,
                  const std::string& layerID, bool clippedByScissor = false);

    style::LinePaintTransitions unevaluated;
    LineEvaluated evaluated;

private:
    void renderComposite(PaintParameters&);
    void renderMarkerInstructions(PaintParameters&);
    void renderInterpHeatmap(PaintParameters&);
    // Logs once per layer that a tile's bucket is not of the kind its id
    // asks for.
    void wrongBucket(const char* expected);
    bool loggedWrongBucket = false;
    std::set<uint64_t> loggedDashArrays; // keys of the line atlas
};

// Offsets each line by `offset` tile units along its normals (miter
// joins); empty for an offset of 0. A point where the line turns back on
// itself keeps its place.
QOV_EXPORT GeometryCollection offsetLine(const GeometryCollection& lines, double offset);

} // namespace navgl
