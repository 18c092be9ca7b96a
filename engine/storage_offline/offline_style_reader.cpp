/*
 * Reduces a style document or a source description to the few facts an offline download needs.
 * Both entry points lean on the style parser and meet in one helper that condenses a tileset, so
 * inline and separately loaded tilesets come out in the same form. The functions are handed out as
 * a pair of callbacks, which the file-source providers then carry.
 */
#include "engine/storage_offline/offline_style_reader.hpp"

#include "engine/parser/parser.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/sources/image_source.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/sources/tileset.hpp"
#include "engine/style/types.hpp"

#include <variant>

namespace navgl {

namespace {

OfflineStyleSummary::Tileset summarize(const Tileset& tileset) {
    OfflineStyleSummary::Tileset out;
    out.tiles = tileset.tiles;
    out.minZoom = tileset.zoomRange.min;
    out.maxZoom = tileset.zoomRange.max;
    out.scheme = tileset.scheme == Tileset::Scheme::TMS ? Resource::TileScheme::TMS : Resource::TileScheme::XYZ;
    return out;
}

// A tiled source holds either a URL or an inline tileset, and just that one member of out is
// filled. With a URL the tileset stays at its defaults; its description can be read later through
// readSource.
void tiled(const style::TilesetSource& source, OfflineStyleSummary::Source& out) {
    const auto& urlOrTileset = source.getURLOrTileset();
    if (const auto* url = std::get_if<std::string>(&urlOrTileset)) {
        out.url = *url;
    } else {
        out.tileset = summarize(std::get<Tileset>(urlOrTileset));
    }
}

OfflineStyleSummary readStyle(const std::string& json) {
    OfflineStyleSummary summary;
    style::Parser parser;
    parser.publishColorConstants = false;
    parser.parse(json); // whatever was found is used
    for (const auto& source : parser.sources) {
        OfflineStyleSummary::Source out;
        // The type is stored as a plain number, so a reader of the summary must cast it back to
        // style::SourceType.
        out.type = static_cast<uint8_t>(source->getType());
        // The casts below are unchecked and rely on getType() naming the real class of the source.
        switch (source->getType()) {
        case style::SourceType::Vector:
            tiled(static_cast<const style::VectorSource&>(*source), out);
            break;
        case style::SourceType::Raster: {
            const auto& raster = static_cast<const style::RasterSource&>(*source);
            tiled(raster, out);
            out.tileSize = raster.getTileSize();
            break;
        }
        case style::SourceType::GeoJSON:
            // A source without a URL is recorded with an empty one and is still listed.
            out.url = static_cast<const style::GeoJSONSource&>(*source).getURL().value_or("");
            break;
        case style::SourceType::Image:
            out.url = static_cast<const style::ImageSource&>(*source).getURL().value_or("");
            break;
        // Other source types are listed with their type alone.
        default:
            break;
        }
        summary.sources.push_back(std::move(out));
    }
    summary.glyphURL = parser.glyphURL;
    summary.spriteURL = parser.spriteURL;
    summary.fontStacks = parser.fontStacks();
    return summary;
}

std::optional<OfflineStyleSummary::Tileset> readSource(const std::string& json) {
    std::string error;
    // The parser's error text is dropped; the caller learns only that there is no tileset.
    auto tileset = style::conversion::parseTileJSON(json, error);
    if (!tileset) {
        return std::nullopt;
    }
    return summarize(*tileset);
}

} // namespace

OfflineStyleReader offlineStyleReader() {
    OfflineStyleReader reader;
    reader.readStyle = readStyle;
    reader.readSource = readSource;
    return reader;
}

DefaultFileSource::Providers standardFileSourceProviders() {
    // The first two providers are left at their empty defaults; only the offline reader is
    // supplied here.
    return DefaultFileSource::Providers({}, {}, offlineStyleReader());
}

} // namespace navgl
