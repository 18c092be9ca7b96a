// symbol_dump TILE STYLE [ZOOM]
//
// Lays out and places the symbol layers of a style over one vector tile (as
// tile 0/0/0 shown at ZOOM, default 0) and prints the placed symbols as one
// JSON document:
//   {"zoom":Z,"layers":[{"id":..., "sourceLayer":..., "features":N, "instances":N,
//     "text":[{"anchor":[x,y],"zoom":z,"glyphs":n,"vertical":false}],
//     "icons":[{"anchor":[x,y],"zoom":z}]}]}
// Layers come in style order and are placed in that order against one
// collision index, so earlier layers win; "clear-collision-cache" empties it.
// Glyphs and icons are stand-ins that keep the output independent of fonts
// and sprites: every requested glyph is 12 × 16 pixels with an advance of 12,
// every requested icon 16 × 16 pixels. Anchors are in tile units of 8192 a
// side, zooms rounded to thousandths. Exits 1 with a message on standard
// error for a bad argument, an unreadable file, a malformed style or tile.

#include "engine/parser/parser.hpp"
#include "engine/style/layer.hpp"
#include "engine/symbols/symbol_layout.hpp"
#include "engine/symbols/symbol_paint.hpp"
#include "engine/tiledata/vector_tile_data.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace navgl;

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

bool readFile(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void writeString(Writer& w, const std::string& s) { w.String(s.data(), rapidjson::SizeType(s.size())); }

// Thousandths, written as a plain JSON number independently of the locale.
void writeRounded(Writer& w, double v) {
    const double r = std::round(v * 1000) / 1000;
    if (r == std::floor(r) && std::fabs(r) < 1e15) {
        w.Int64(int64_t(r));
    } else {
        char buffer[64];
        auto res = std::to_chars(buffer, buffer + sizeof(buffer), r, std::chars_format::fixed, 3);
        std::string text(buffer, res.ptr);
        while (!text.empty() && text.back() == '0') text.pop_back();
        w.RawValue(text.data(), text.size(), rapidjson::kNumberType);
    }
}

std::shared_ptr<const Glyph> standInGlyph(GlyphID id) {
    auto g = std::make_shared<Glyph>();
    g->id = id;
    g->metrics = GlyphMetrics{12, 16, 0, -8, 12};
    g->bitmap = AlphaImage(Size(18, 22));
    return g;
}

ImageMap standInImages(const ImageDependencies& ids) {
    ImageMap images;
    for (const std::string& id : ids) {
        if (id.empty()) continue;
        PremultipliedImage image({16, 16});
        images.emplace(id, makeMutable<style::Image::Impl>(id, std::move(image), 1.0f));
    }
    return images;
}

void writeLabels(Writer& w, const std::vector<PlacedLabel>& labels, bool text) {
    w.StartArray();
    for (const PlacedLabel& l : labels) {
        w.StartObject();
        w.Key("anchor");
        w.StartArray();
        writeRounded(w, l.anchorPoint[0]);
        writeRounded(w, l.anchorPoint[1]);
        w.EndArray();
        w.Key("zoom");
        writeRounded(w, l.placementZoom);
        if (text) {
            w.Key("glyphs");
            w.Uint64(l.glyphOffsets.size());
            w.Key("vertical");
            w.Bool(l.useVerticalMode);
        }
        w.EndObject();
    }
    w.EndArray();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: symbol_dump TILE STYLE [ZOOM]\n");
        return 1;
    }
    uint8_t zoom = 0;
    if (argc == 4) {
        const std::string z = argv[3];
        unsigned value = 0;
        const auto r = std::from_chars(z.data(), z.data() + z.size(), value);
        if (r.ec != std::errc() || r.ptr != z.data() + z.size() || value > 24) {
            std::fprintf(stderr, "symbol_dump: bad zoom '%s' (0 to 24)\n", z.c_str());
            return 1;
        }
        zoom = uint8_t(value);
    }
    std::string tileBytes, styleText;
    if (!readFile(argv[1], tileBytes)) {
        std::fprintf(stderr, "symbol_dump: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!readFile(argv[2], styleText)) {
        std::fprintf(stderr, "symbol_dump: cannot read %s\n", argv[2]);
        return 1;
    }
    try {
        style::Parser parser;
        parser.publishColorConstants = false;
        if (auto error = parser.parse(styleText)) std::rethrow_exception(error);
        VectorTileData tile(std::make_shared<const std::string>(std::move(tileBytes)));
        tile.layerNameList(); // a malformed tile fails here, before any output

        PlacementConfig config;
        config.cameraToCenterDistance = config.cameraToTileDistance = 886.0f;
        auto fresh = std::make_unique<CollisionTile>(config);
        CollisionTile* index = fresh.get();

        rapidjson::StringBuffer out;
        Writer w(out);
        w.StartObject();
        w.Key("zoom");
        w.Uint(zoom);
        w.Key("layers");
        w.StartArray();
        for (const auto& layer : parser.layers) {
            const Immutable<style::Layer::Impl>& base = layer->baseImpl;
            if (base->type != style::LayerType::Symbol || base->visibility == style::VisibilityType::None) continue;
            if (!(base->minZoom <= zoom && base->maxZoom > zoom)) continue;
            auto sourceLayer = tile.getLayer(base->sourceLayer);
            if (!sourceLayer) continue;
            const auto impl = staticImmutableCast<style::SymbolLayer::Impl>(base);
            const SymbolPaintEvaluated paint = evaluateSymbolPaint(impl->paint, zoom);

            ImageDependencies imageDeps;
            GlyphDependencies glyphDeps;
            SymbolLayout layout({OverscaledTileID(zoom, 0, 0, 0, 0), false, 1.0f},
                                {SymbolLayerMember{impl, paint.icon, paint.text}}, std::move(sourceLayer), imageDeps,
                                glyphDeps);
            GlyphMap glyphs;
            for (const auto& font : glyphDeps) {
                Glyphs& g = glyphs[font.first];
                for (GlyphID id : font.second) g[id] = standInGlyph(id);
            }
            const GlyphAtlas glyphAtlas = makeGlyphAtlas(glyphs);
            const ImageMap images = standInImages(imageDeps);
            const ImageAtlas iconAtlas = makeImageAtlas(images);
            layout.prepare(glyphs, glyphAtlas.positions, images, iconAtlas.positions);

            w.StartObject();
            w.Key("id");
            writeString(w, base->id);
            w.Key("sourceLayer");
            writeString(w, base->sourceLayer);
            w.Key("features");
            w.Uint64(layout.features.size());
            w.Key("instances");
            w.Uint64(layout.symbolInstances.size());
            std::unique_ptr<SymbolBucket> bucket;
            if (layout.hasSymbolInstances()) bucket = layout.place(*index);
            static const std::vector<PlacedLabel> none;
            w.Key("text");
            writeLabels(w, bucket ? bucket->text.placedLabels : none, true);
            w.Key("icons");
            writeLabels(w, bucket ? bucket->icon.placedLabels : none, false);
            w.EndObject();
            if (layout.clearsCollisionCache()) {
                fresh = std::make_unique<CollisionTile>(config);
                index = fresh.get();
            }
        }
        w.EndArray();
        w.EndObject();
        std::printf("%s\n", out.GetString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "symbol_dump: %s\n", e.what());
        return 1;
    }
    return 0;
}
