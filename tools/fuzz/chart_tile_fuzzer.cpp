// libFuzzer target over a chart or weather tile as the chart symbology reads
// it on a tile worker: every layer of the tile goes through the composite
// fill builder (colours, patterns, opacities and priorities from the
// feature's attributes, depth areas shaded from their charted depth), the
// download grid, the composite line builder (colour, dash, gap, width and
// priority), the light-sector instructions ("carc") with the image of each
// small one drawn, and the colour field of a weather kind; then the nearby
// search looks for features at a point of the tile, as the object query
// does.
//
// Input: byte 0: bits 0-3 the tile's zoom, bit 4 custom depth shading, bits
// 5-7 the weather kind of the colour field (remainder by 6); bytes 1 and 2
// the search point (each times 32 tile units); the rest is the tile.
//
// Besides the sanitizers it checks: a malformed tile raises the reader's
// error and nothing else in the builders, and nothing at all in the search;
// every light-sector instruction read holds a finite angle pair and its image
// is no larger than the cap; a composite bucket has at least one part, a
// colour field image is not empty; every feature the search finds is there
// and describes itself.

#include "engine/chart/arc_instruction.hpp"
#include "engine/chart/colour_field.hpp"
#include "engine/chart/composite_fill.hpp"
#include "engine/chart/composite_line.hpp"
#include "engine/chart/instruction_symbol_bucket.hpp"
#include "engine/chart/nearby_search.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/globals/shared_tile_worker_data.hpp"
#include "engine/tiledata/vector_tile_data.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

using namespace navgl;

namespace {

const char* const kWeatherKinds[] = {"wind", "wave", "prec", "pres", "atmp", "gust"};

struct Layers {
    Immutable<style::FillLayer::Impl> fill = make("__comp__areas", [](style::FillLayer::Impl& l) {
        l.layout.LayoutFillColor = std::string("{color}");
        l.layout.LayoutPriority = std::string("{priority}");
        l.layout.LayoutFillImage = std::string("{pattern}");
        l.layout.LayoutFillOpacity = std::string("{opacity}");
    });
    Immutable<style::FillLayer::Impl> depth = make("__comp__depare", [](style::FillLayer::Impl& l) {
        l.layout.LayoutFillColor = std::string("#FF00FF");
    });
    Immutable<style::FillLayer::Impl> grid = make("__comp__grid__cells", [](style::FillLayer::Impl& l) {
        l.layout.LayoutPriority = std::string("{st}");
    });
    Immutable<style::LineLayer::Impl> lines = makeLine("__comp__lines", [](style::LineLayer::Impl& l) {
        l.layout.Color = std::string("{color}");
        l.layout.Dlen = std::string("{dlen}");
        l.layout.Dgap = std::string("{dgap}");
        l.layout.Width = std::string("{width}");
        l.layout.Lpriority = std::string("{lpriority}");
    });
    Immutable<style::LineLayer::Impl> arcs = makeLine("__carc__lights", [](style::LineLayer::Impl& l) {
        l.layout.IconInstruction = std::string("{carc}");
    });

    template <class F>
    static Immutable<style::FillLayer::Impl> make(const char* id, F set) {
        auto impl = makeMutable<style::FillLayer::Impl>(id, "charts");
        set(*impl);
        return Immutable<style::FillLayer::Impl>(std::move(impl));
    }
    template <class F>
    static Immutable<style::LineLayer::Impl> makeLine(const char* id, F set) {
        auto impl = makeMutable<style::LineLayer::Impl>(id, "charts");
        set(*impl);
        return Immutable<style::LineLayer::Impl>(std::move(impl));
    }
};

Immutable<style::LineLayer::Impl> colourFieldLayer(int kind) {
    auto impl = makeMutable<style::LineLayer::Impl>(std::string("__ihmap__field") + kWeatherKinds[kind], "weather");
    impl->paint.LinePattern.value = std::string("{spd}");
    return Immutable<style::LineLayer::Impl>(std::move(impl));
}

const StyleColorConstants& constants() {
    static const StyleColorConstants c = {{"@c_DEPIT", "#101010"}, {"@c_DEPVS", "#202020"},
                                          {"@c_DEPMS", "#303030"}, {"@c_DEPMD", "#404040"},
                                          {"@c_DEPDW", "#505050"}, {"@land", "#00ff00"}};
    return c;
}

void checkArcs(const Bucket* bucket) {
    const auto* arcs = dynamic_cast<const InstructionSymbolBucket*>(bucket);
    if (!arcs) return;
    for (const auto& instruction : arcs->instructions()) {
        if (!std::isfinite(instruction->startAngle) || !std::isfinite(instruction->endAngle))
            qovfuzz::fault("an instruction read holds an angle that is no number");
        // Small arcs only: a large one costs time and is refused by size alone.
        if (instruction->radius > 24 || instruction->legLength > 24) continue;
        const QImage image = drawArcImage(*instruction);
        if (image.width() > maxArcImageSide || image.height() > maxArcImageSide) {
            qovfuzz::fault("an arc image beyond the cap");
        }
        (void)toPremultiplied(image);
    }
}

void buildLayer(const GeometryTileLayer& layer, const OverscaledTileID& tile, int kind,
                const std::shared_ptr<const navglh::SharedTileWorkderData>& shared) {
    static const Layers layers;
    const std::atomic<bool> obsolete{false};
    bool taken = false;
    for (const auto* fill : {&layers.fill, &layers.depth, &layers.grid}) {
        auto bucket = buildCompositeFillLayerBucket(**fill, obsolete, layer, tile, taken);
        if (!taken) qovfuzz::fault("a composite fill layer was not taken");
        if (bucket && !bucket->hasData()) qovfuzz::fault("a composite fill bucket without parts");
        if (bucket && fill == &layers.grid) (void)toggleGridCellAt(*bucket, tile.canonical.z, 0.3, 0.7);
    }
    auto lines = buildCompositeLineBucket(*layers.lines, obsolete, layer, tile, constants());
    if (lines && !lines->hasData()) qovfuzz::fault("a composite line bucket without parts");
    auto arcs = buildInstructionSymbolLayerBucket(*layers.arcs, obsolete, layer, taken);
    if (!taken) qovfuzz::fault("an arc layer was not taken");
    checkArcs(arcs.get());
    auto field = buildInterpHeatmapBucket(obsolete, layer, tile, *colourFieldLayer(kind), shared);
    if (const auto* f = dynamic_cast<const InterpHeatmapBucket*>(field.get())) {
        if (!f->image().valid()) qovfuzz::fault("a colour field with an empty image");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const qovfuzz::QuietStderr quiet;
    static const auto shared = std::make_shared<navglh::SharedTileWorkderData>();
    static const bool ready = (resetStyleColorConstants(constants()), true);
    (void)ready;
    const uint8_t z = data[0] & 0x0f;
    setCustomDepthShadingEnabled((data[0] & 0x10) != 0);
    const int kind = (data[0] >> 5) % 6;
    const int32_t px = int32_t(data[1]) * 32;
    const int32_t py = int32_t(data[2]) * 32;
    const OverscaledTileID tile(z, 0, 0);

    const VectorTileData tileData(std::make_shared<const std::string>(reinterpret_cast<const char*>(data) + 3,
                                                                      size - 3));
    try {
        const auto names = tileData.layerNameList();
        for (const auto& name : *names) {
            std::unique_ptr<GeometryTileLayer> layer;
            try {
                layer = tileData.getLayer(name);
            } catch (const vtile::Error&) {
                continue; // a bad layer does not stop the others
            }
            if (!layer) continue;
            try {
                buildLayer(*layer, tile, kind, shared);
            } catch (const vtile::Error&) {
            }
        }
    } catch (const vtile::Error&) {
    }
    // The search leaves out what the tile cannot give: it raises nothing.
    FindNearbyFeaturesOnTile search("charts");
    FeaturesAtPoint result;
    search.find(&tileData, px, py, 0, &result);
    for (const auto& feature : result.features) {
        if (!feature) qovfuzz::fault("the search found a null feature");
        (void)feature->propertiesText();
        (void)feature->formattedText();
        int32_t i0, i1, i2;
        float f0, f1, f2, f3, f4;
        (void)feature->arcInstructionValues(i0, i1, i2, f0, f1, f2, f3, f4);
    }
    return 0;
}
