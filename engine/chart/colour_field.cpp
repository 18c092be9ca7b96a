/*
 * Colours the point samples of a tile, lays them into a small square image and draws it stretched
 * over the tile. The bucket builder reads one integer per feature, colours it on the scale of the
 * layer's kind and passes the samples to buildSampleImage, which premultiplies them and may fill
 * gaps. The finished image moves into a bucket, whose draw uploads it first if that has not
 * happened yet.
 */
#include "engine/chart/colour_field.hpp"

#include "engine/chart/chart_attributes.hpp"
#include "engine/gl/context.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/gl/programs.hpp"
#include "engine/tiles/render_parameters.hpp"
#include "engine/tiles/render_tile.hpp"
#include "engine/style/layers/chart_markers.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/util/log.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace navgl {

// A band includes its lower limit and excludes its upper one. With bands 0 to 5 and 5 to 10, the
// value 5 takes the second, -1 the first, and 12 the last; a value in a hole between bands also
// ends up with the last colour. No bands give a transparent colour.
QovRgbaStruct colourOnBands(const navglh::WeatherBands& bands, double value) {
    if (bands.empty()) return QovRgbaStruct{0, 0, 0, 0};
    if (value < bands.front().lower) return bands.front().colour;
    for (const auto& band : bands) {
        if (band.lower <= value && value < band.upper) return band.colour;
    }
    return bands.back().colour;
}

// Blends linearly between the two stops around the value, which must be in ascending order. With
// red 100 at 10 and red 200 at 20, the value 15 gives 100 + 100 * 5 / 10 = 150. Values beyond
// either end take the end stop's colour unchanged.
QovRgbaStruct colourOnRamp(const navglh::WeatherRamp& ramp, double value) {
    if (ramp.empty()) return QovRgbaStruct{0, 0, 0, 0};
    if (value <= ramp.front().value) return ramp.front().colour;
    for (std::size_t i = 1; i < ramp.size(); ++i) {
        const auto& b = ramp[i - 1];
        const auto& c = ramp[i];
        if (b.value < value && value <= c.value) {
            QovRgbaStruct out;
            // Blended colours are opaque whatever alpha the stops have; only the end colours keep
            // their own.
            out.a = 255;
            auto channel = [&](uint8_t from, uint8_t to) {
                if (c.value == b.value) return uint8_t((double(from) + double(to)) * 0.5);
                return uint8_t(double(from) + (double(to) - double(from)) * (value - b.value) / (c.value - b.value));
            };
            out.r = channel(b.colour.r, c.colour.r);
            out.g = channel(b.colour.g, c.colour.g);
            out.b = channel(b.colour.b, c.colour.b);
            return out;
        }
    }
    return ramp.back().colour;
}

QovRgbaStruct colourForValue(const navglh::WeatherColourScales& scales, int32_t kind, double value) {
    if (kind == 0) return colourOnBands(scales.windBands(), value);
    return colourOnRamp(scales.rampForKind(kind), value);
}

namespace {

void putPremultiplied(uint8_t* p, const QovRgbaStruct& c) {
    // Adding 127 rounds to the nearest integer instead of down: 201 at alpha 128 is 100.9 and is
    // stored as 101.
    p[0] = uint8_t((unsigned(c.r) * c.a + 127) / 255);
    p[1] = uint8_t((unsigned(c.g) * c.a + 127) / 255);
    p[2] = uint8_t((unsigned(c.b) * c.a + 127) / 255);
    p[3] = c.a;
}

} // namespace

PremultipliedImage fillImageGaps(const PremultipliedImage& image) {
    // Reads from the input and writes to a copy, so a pixel filled in this pass does not feed its
    // neighbours. Gaps therefore shrink by one pixel per call, not all at once.
    PremultipliedImage out(image.size);
    if (!image.valid()) return out;
    std::memcpy(out.data.get(), image.data.get(), image.bytes());
    const int w = int(image.size.width), h = int(image.size.height);
    auto px = [&](int x, int y) { return image.data.get() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (px(x, y)[3] != 0) continue;
            unsigned sum[4] = {0, 0, 0, 0};
            unsigned n = 0;
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                // Edge pixels have fewer neighbours; this must precede the read, which has no
                // bounds check.
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                const uint8_t* q = px(nx[k], ny[k]);
                if (q[3] == 0) continue;
                for (int c = 0; c < 4; ++c) sum[c] += q[c];
                ++n;
            }
            if (n == 0) continue;
            // The mean of premultiplied neighbours (opaque ones give alpha 255).
            uint8_t* o = out.data.get() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            // Colour and alpha share the divisor n, so a colour channel stays at or below alpha as
            // premultiplied data requires. Channel values 100 and 201 give 301 / 2 = 150.
            for (int c = 0; c < 4; ++c) o[c] = uint8_t(sum[c] / n);
        }
    }
    return out;
}

PremultipliedImage buildSampleImage(const std::vector<ColourSample>& samples, const std::string& tileName) {
    const std::size_t n = samples.size();
    // The smallest square that has a pixel for every sample: 100 samples give a side of 10, 101
    // give 11. Fewer than 50 fall under the minimum of 8.
    std::size_t s = std::size_t(std::ceil(std::sqrt(double(n))));
    if (s < 8) s = 8;
    std::fprintf(stderr, "Computed extent: %s : numsamples=%zu adhoc=%zu: \n", tileName.c_str(), n, s);
    PremultipliedImage image{Size{uint32_t(s), uint32_t(s)}};
    // Alpha 0 marks a pixel without a sample, which is what fillImageGaps looks for.
    std::memset(image.data.get(), 0, image.bytes());
    // Tile units per pixel: with a side of 8 a cell is 1024 units, so x = 8191 falls in column 7,
    // while x = 8192 gives column 8 and is skipped.
    const double cell = 8192.0 / double(s);
    for (const ColourSample& sample : samples) {
        const auto column = int64_t(double(sample.x) / cell);
        const auto row = int64_t(double(sample.y) / cell);
        if (row < 0 || column < 0 || row >= int64_t(s) || column >= int64_t(s)) {
            std::fprintf(stderr,
                         "Illegal Input: Iamge you created has fewere pixels than color array you passed:(%d, %d) "
                         "in (%zu, %zu)\n",
                         int(row), int(column), s, s);
            continue;
        }
        // When two samples fall in the same cell, the later one replaces the earlier.
        putPremultiplied(image.data.get() + (std::size_t(row) * s + std::size_t(column)) * 4, sample.colour);
    }
    // A side of 20 corresponds to at most 400 samples.
    if (s <= 20) return fillImageGaps(image);
    return image;
}

namespace {

// The attribute bindings in draw depend on this layout: position at byte 0, texture coordinate at
// byte 4, two 16-bit values each.
struct RasterVertex {
    int16_t pos[2];
    int16_t texture[2];
};

} // namespace

void InterpHeatmapBucket::upload(gl::Context& context) {
    if (image_.valid()) {
        texture_ = context.createTextureFromImage(image_, 0);
    }
    // The whole tile, the image's first row along its top edge.
    const std::vector<RasterVertex> quad = {
        {{0, 0}, {0, 0}}, {{8192, 0}, {8192, 0}}, {{0, 8192}, {0, 8192}}, {{8192, 8192}, {8192, 8192}}};
    quad_ = context.createVertexBuffer(quad);
    // Two triangles that share the diagonal from vertex 1 to vertex 2.
    quadIndices_ = context.createIndexBuffer(std::vector<uint16_t>{0, 1, 2, 1, 2, 3});
    // Cleared so that a repeated upload still leaves one segment, covering 4 vertices and 6
    // indices.
    quadSegments_.clear();
    quadSegments_.emplace_back(0, 0, 4, 6);
    uploaded = true;
}

void InterpHeatmapBucket::draw(PaintParameters& parameters, const std::string& layerID, const RenderTile& tile) {
    if (parameters.pass != RenderPass::Translucent || !parameters.programs || !parameters.programs->raster) return;
    if (!uploaded) upload(parameters.context);
    // An invalid image leaves no texture after upload, and nothing is drawn.
    if (!texture_ || !quad_ || !quadIndices_) return;
    gl::Context& context = parameters.context;
    // Units 0 and 1 get the same texture, so sampling either one gives this image.
    context.bindTexture(*texture_, 0, gl::TextureFilter::Linear);
    context.bindTexture(*texture_, 1, gl::TextureFilter::Linear);
    programs::RasterAdjustments adjustments;
    adjustments.opacity = rasterOpacity;
    const mat4 matrix = tile.translatedMatrix({{0, 0}}, style::TranslateAnchorType::Map, parameters.state);
    const gl::AttributeBindings layout = {
        gl::attributeBinding(0x1402 /* GL_SHORT */, 2, 0, *quad_, sizeof(RasterVertex)),
        gl::attributeBinding(0x1402, 2, 4, *quad_, sizeof(RasterVertex)),
    };
    parameters.programs->raster->draw(context, gl::Triangles{},
                                      parameters.depthModeForSublayer(0, gl::DepthMode::ReadOnly),
                                      parameters.stencilModeForClipping(tile.clip),
                                      parameters.colorModeForRenderPass(), programs::rasterUniformValues(matrix, adjustments),
                                      layout, *quadIndices_, quadSegments_, nullptr, {},
                                      float(parameters.state.getZoom()), layerID);
}

bool isInterpHeatmapLayer(const style::Layer::Impl& layer) {
    return layer.type == style::LayerType::Line && style::layerIdHasMarker(layer.id, style::interpHeatmapLayerMarker);
}

std::shared_ptr<Bucket> buildInterpHeatmapBucket(const std::atomic<bool>& obsolete, const GeometryTileLayer& tileLayer,
                                                 const OverscaledTileID& tileID, const style::LineLayer::Impl& layer,
                                                 const std::shared_ptr<const navglh::SharedTileWorkderData>& shared) {
    if (!shared) {
        Log::record(EventSeverity::Warning, Event::General, std::string("Shared data is nullptr"));
        return nullptr;
    }
    const std::string& id = layer.id;
    // Guards the substr below: for a shorter id, size() - 4 would wrap around to a huge position.
    if (id.size() < 4) return nullptr;
    const int32_t kind = navglh::weatherKindFromName(id.substr(id.size() - 4));
    if (kind < 0) return nullptr;
    // The line pattern serves here as a template for the value, not as the name of an image.
    const std::string column = evaluateText(layer.paint.LinePattern.value, chartPaintZoom);
    if (column.empty()) {
        Log::record(EventSeverity::Warning, Event::General, std::string("Interp column is not present"));
        return nullptr;
    }

    struct Sample {
        int32_t x, y, value;
    };
    std::vector<Sample> samples;
    const std::size_t count = tileLayer.featureCount();
    for (std::size_t i = 0; i < count; ++i) {
        // Checked for each feature, so work on an abandoned tile stops early.
        if (obsolete.load()) return nullptr;
        const auto feature = tileLayer.getFeature(i);
        // Only the integer part counts: "12.700000" is read as 12. A feature without a number is
        // skipped, not treated as zero.
        const auto value = leadingInt32(expandFor(column, *feature));
        if (!value) {
            std::fprintf(stderr, "An error occured parsing the string value to inerpolate\n");
            continue;
        }
        // A sample must be exactly one part with exactly one point; the size check here also
        // protects the access to geometry[0] below.
        const GeometryCollection geometry = feature->getGeometries();
        if (geometry.size() != 1) {
            std::fprintf(stderr, "Interp for geometry with multipe lines = %zu\n", geometry.size());
            continue;
        }
        if (geometry[0].size() != 1) {
            std::fprintf(stderr, "Instruction line has multiple points = %zu\n", geometry[0].size());
            continue;
        }
        samples.push_back({geometry[0][0].x, geometry[0][0].y, *value});
    }
    if (samples.empty()) return nullptr;

    // Fetched once, so all samples of the tile are coloured on the same scales.
    const auto scales = shared->getWeatherColourScales();
    std::vector<ColourSample> coloured;
    coloured.reserve(samples.size());
    for (const Sample& s : samples) coloured.push_back({s.x, s.y, colourForValue(*scales, kind, double(s.value))});
    // Used only in the diagnostic line that buildSampleImage prints; no file is written under this
    // name.
    const std::string name = std::to_string(tileID.canonical.z) + "_" + std::to_string(tileID.canonical.x) + "_" +
                             std::to_string(tileID.canonical.y) + ".png";
    return std::make_shared<InterpHeatmapBucket>(buildSampleImage(coloured, name));
}

} // namespace navgl
