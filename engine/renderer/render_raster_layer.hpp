#pragma once

// The render layer of raster layers: evaluates the raster paint values and,
// in the translucent pass, draws each tile's raster bucket with the raster
// program (opacity, hue rotation, saturation, contrast, brightness), over the
// whole tile with the shared raster quad or through the bucket's own mask
// quads; the picture of an image source with its own quad, once per world
// copy. `renderRasterTile` offers the same draw to other layers (weather
// colour fields) with paint values of their own.

#include "engine/base/export.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/renderer/paint_transitions.hpp"
#include "engine/renderer/render_layer.hpp"
#include "engine/style/layers/raster_layer_impl.hpp"

#include <string>

namespace navgl {

class RasterBucket;

struct RasterEvaluated {
    float opacity = 0;
    float hueRotate = 0;
    float brightnessMin = 0;
    float brightnessMax = 0;
    float saturation = 0;
    float contrast = 0;
    float fadeDuration = 0;

    programs::RasterAdjustments adjustments() const;
};

QOV_EXPORT RasterEvaluated evaluateRaster(const style::RasterPaintProperties& paint, float zoom);

// Draws one tile's raster bucket in the translucent pass; nothing in other
// passes or without data.
QOV_EXPORT void renderRasterTile(PaintParameters&, const RasterEvaluated&, const std::string& layerID,
                                 const RenderTile&, RasterBucket&);

class QOV_EXPORT RenderRasterLayer final : public RenderLayer {
public:
    explicit RenderRasterLayer(Immutable<style::RasterLayer::Impl> impl);

    const style::RasterLayer::Impl& impl() const;

    void transition(const TransitionParameters&) override;
    void evaluate(const PropertyEvaluationParameters&) override;
    bool hasTransition() const override;
    void render(PaintParameters&, RenderSource*) override;

    RasterEvaluated evaluated;

private:
    style::RasterPaintTransitions transitions;
    // Draws an image source's picture once per matrix of the source.
    void renderImage(PaintParameters&, RenderSource&);
};

} // namespace navgl
