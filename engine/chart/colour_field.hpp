#pragma once

// Interpolated colour fields of weather overlays ("__ihmap__" line layers):
// the point samples of one tile (one per grid node, the value in the column
// the layer's "line-pattern" template names) coloured through the weather
// colour scale of the field's kind and laid into a small square image that
// is stretched over the tile. The last four characters of the layer id name
// the kind: "wind", "wave", "prec", "pres", "atmp", "gust".
//
// Pixels are premultiplied as soon as they are coloured, so that the gap
// filling (and the texture sampling that stretches the image) blends
// premultiplied colours.

#include "engine/base/export.hpp"
#include "engine/base/tile_id.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/resources.hpp"
#include "engine/globals/shared_tile_worker_data.hpp"
#include "engine/renderer/render_line_layer.hpp"
#include "engine/style/layers/line_layer_impl.hpp"
#include "engine/tiles/bucket.hpp"
#include "engine/util/image.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

class GeometryTileLayer;
struct PaintParameters;
class RenderTile;

struct ColourSample {
    int32_t x = 0; // tile units, 0 to 8191 inside the tile
    int32_t y = 0;
    QovRgbaStruct colour;
};

// The colour of a value on the scale of a kind (0 wind bands, 1 to 5 ramps).
QOV_EXPORT QovRgbaStruct colourForValue(const navglh::WeatherColourScales& scales, int32_t kind, double value);
QOV_EXPORT QovRgbaStruct colourOnBands(const navglh::WeatherBands& bands, double value);
QOV_EXPORT QovRgbaStruct colourOnRamp(const navglh::WeatherRamp& ramp, double value);

// s x s pixels with s = max(8, ceil(sqrt(n))); samples outside are reported
// on stderr and skipped; gaps are filled once when s <= 20.
QOV_EXPORT PremultipliedImage buildSampleImage(const std::vector<ColourSample>& samples, const std::string& tileName);
// Every transparent pixel with an opaque 4-neighbour gets their mean.
QOV_EXPORT PremultipliedImage fillImageGaps(const PremultipliedImage& image);

class QOV_EXPORT InterpHeatmapBucket final : public Bucket, public InterpHeatmapDrawable {
public:
    explicit InterpHeatmapBucket(PremultipliedImage image) : image_(std::move(image)) {}

    void upload(gl::Context&) override;
    bool hasData() const override { return true; }

    // Draws the image over the tile in a translucent pass with the raster
    // program, sampled linearly, at the raster opacity.
    void draw(PaintParameters& parameters, const std::string& layerID, const RenderTile& tile) override;

    const PremultipliedImage& image() const { return image_; }
    // The raster's opacity over the chart.
    static constexpr float rasterOpacity = 0.6f;
    const std::optional<gl::Texture>& texture() const { return texture_; }

private:
    PremultipliedImage image_;
    std::optional<gl::Texture> texture_;
    std::optional<gl::VertexBuffer> quad_;
    std::optional<gl::IndexBuffer> quadIndices_;
    SegmentVector quadSegments_;
};

// Line layers whose id begins with "__ihmap__".
QOV_EXPORT bool isInterpHeatmapLayer(const style::Layer::Impl& layer);

// The bucket of one tile; null without shared data (logged), without a kind
// code, without a column template (logged), without usable samples, or when
// the tile became obsolete.
QOV_EXPORT std::shared_ptr<Bucket> buildInterpHeatmapBucket(const std::atomic<bool>& obsolete,
                                                            const GeometryTileLayer& tileLayer,
                                                            const OverscaledTileID& tileID,
                                                            const style::LineLayer::Impl& layer,
                                                            const std::shared_ptr<const navglh::SharedTileWorkderData>& shared);

} // namespace navgl
