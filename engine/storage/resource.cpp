/*
 * Builds the descriptions of what to fetch, one factory for each kind of resource. Style, source
 * and image URLs are taken as they are, sprite URLs get a suffix spliced in, and glyph and tile
 * URLs are filled in from templates, where an unknown token yields empty text. A tile also carries
 * its coordinates and template as TileData, taken from the same values as its URL, so the two
 * agree.
 */
#include "engine/storage/resource.hpp"

#include "engine/base/number_format.hpp"
#include "engine/storage/url.hpp"

namespace navgl {

LocalFilePieces::~LocalFilePieces() = default;

LocalFileReader::~LocalFileReader() = default;

TileCacheOptions::TileCacheOptions(std::string cachePath_,
                                   std::string tileExtension_,
                                   uint8_t mode_,
                                   int32_t minZoom_,
                                   std::shared_ptr<const std::vector<uint8_t>> ek_,
                                   std::shared_ptr<const CacheType::QovSqliteCache> sqliteCache_)
    : cachePath(std::move(cachePath_)),
      tileExtension(std::move(tileExtension_)),
      mode(mode_),
      minZoom(minZoom_),
      ek(std::move(ek_)),
      sqliteCache(std::move(sqliteCache_)) {}

Resource::Resource(Kind kind_,
                   std::string url_,
                   std::optional<TileData> tileData_,
                   LoadingMethod loadingMethod_,
                   const std::optional<TileCacheOptions>& tileCacheOptions_)
    : kind(kind_),
      loadingMethod(loadingMethod_),
      url(std::move(url_)),
      tileData(std::move(tileData_)),
      tileCacheOptions(tileCacheOptions_) {}

Resource Resource::style(const std::string& url) {
    return Resource(Style, url);
}

Resource Resource::source(const std::string& url) {
    return Resource(Source, url);
}

Resource Resource::image(const std::string& url) {
    return Resource(Image, url);
}

namespace {

std::string spriteURL(const std::string& base, float pixelRatio, const char* suffix) {
    const util::URL url(base);
    std::string result;
    // Eight characters is the longest addition, "@2x.json".
    result.reserve(base.size() + 8);
    result.append(base, 0, url.path.first + url.path.second);
    if (pixelRatio > 1) {
        result += "@2x";
    }
    result += suffix;
    result.append(base, url.query.first, url.query.second);
    return result;
}

} // namespace

Resource Resource::spriteImage(const std::string& base, float pixelRatio) {
    return Resource(SpriteImage, spriteURL(base, pixelRatio, ".png"));
}

Resource Resource::spriteJSON(const std::string& base, float pixelRatio) {
    return Resource(SpriteJSON, spriteURL(base, pixelRatio, ".json"));
}

Resource Resource::glyphs(const std::string& urlTemplate,
                          const FontStack& fontStack,
                          const GlyphRange& glyphRange) {
    return Resource(Glyphs, util::replaceTokens(urlTemplate, [&](const std::string& token) -> std::string {
        if (token == "fontstack") {
            std::string joined;
            for (std::size_t i = 0; i < fontStack.size(); ++i) {
                if (i) joined += ',';
                joined += fontStack[i];
            }
            // Encoded after joining, so the font names and the commas between them go through as
            // one piece.
            return util::percentEncode(joined);
        }
        // The pair 0 and 255 becomes "0-255".
        if (token == "range") {
            return util::formatInteger(int64_t(glyphRange.first)) + "-" +
                   util::formatInteger(int64_t(glyphRange.second));
        }
        return {};
    }));
}

Resource Resource::tile(const std::string& urlTemplate,
                        float pixelRatio,
                        int32_t x,
                        int32_t y,
                        int8_t z,
                        TileScheme scheme,
                        LoadingMethod loadingMethod,
                        const std::optional<TileCacheOptions>& tileCacheOptions) {
    const bool supportsRatio = urlTemplate.find("{ratio}") != std::string::npos;
    // 2^z in 32-bit arithmetic; modular on purpose so that no zoom is
    // undefined behaviour.
    const uint32_t dim = (z >= 0 && z < 32) ? (uint32_t(1) << z) : 0u;
    // TMS counts rows from the south: at zoom 3, row 2 becomes 8 - 1 - 2 = 5. The parameter itself
    // is changed, so the tokens below and tileData.y all see the flipped row and must not flip it
    // again.
    if (scheme == TileScheme::TMS) {
        y = static_cast<int32_t>(dim - 1u - static_cast<uint32_t>(y));
    }

    auto bit = [](int32_t v, int n) -> unsigned {
        // Shifting a 32-bit value by 32 or more is undefined, so higher bits read as 0.
        return n < 32 ? (static_cast<uint32_t>(v) >> n) & 1u : 0u;
    };

    std::string url = util::replaceTokens(urlTemplate, [&](const std::string& token) -> std::string {
        if (token == "z") return util::formatInteger(int64_t(z));
        if (token == "x") return util::formatInteger(int64_t(x));
        if (token == "y") return util::formatInteger(int64_t(y));
        if (token == "quadkey") {
            std::string quadkey;
            if (z > 0) {
                quadkey.reserve(std::size_t(z));
                // One digit per zoom level, highest bit first, the row's bit counting double: x =
                // 3, y = 5 at zoom 3 gives "213". Zoom 0 gives empty text.
                for (int n = z - 1; n >= 0; --n) {
                    quadkey += static_cast<char>('0' + 2 * bit(y, n) + bit(x, n));
                }
            }
            return quadkey;
        }
        if (token == "bbox-epsg-3857") {
            constexpr double origin = 20037508.342789244;
            // Metres per pixel for 256-pixel tiles. 256 times the constant is twice origin, so the
            // single tile of zoom 0 spans -origin to +origin, and at zoom 1 column 1 runs from 0
            // to +origin.
            const double r = 156543.03392804097 / double(int64_t(1) << (z >= 0 && z < 63 ? z : 0));
            // Row counted from the south, taken from the (flipped) row.
            const int64_t yb = int64_t(int32_t(dim - 1u - static_cast<uint32_t>(y)));
            // Widened before multiplying: at zoom 24 the last column, 16777215, times 256 no
            // longer fits a signed 32-bit integer.
            const double minX = double(256 * int64_t(x)) * r - origin;
            const double minY = double(256 * yb) * r - origin;
            const double maxX = double(256 * (int64_t(x) + 1)) * r - origin;
            const double maxY = double(256 * (yb + 1)) * r - origin;
            return util::formatFixed(minX, 6) + "," + util::formatFixed(minY, 6) + "," +
                   util::formatFixed(maxX, 6) + "," + util::formatFixed(maxY, 6);
        }
        if (token == "prefix") {
            static const char digits[] = "0123456789abcdef";
            std::string prefix(2, '0');
            // The low four bits of column and row as one hex digit each: x = 18, y = 5 gives "25".
            // The unsigned casts keep the index within the table for negative input too.
            prefix[0] = digits[static_cast<uint32_t>(x) & 15u];
            prefix[1] = digits[static_cast<uint32_t>(y) & 15u];
            return prefix;
        }
        if (token == "ratio") {
            return pixelRatio > 1 ? "@2x" : "";
        }
        return {};
    });

    TileData tileData;
    tileData.urlTemplate = urlTemplate;
    // Without a {ratio} token the URL is the same at every pixel ratio, so the tile is recorded as
    // ratio 1 even on a dense screen. With the token, a ratio of 1.5 or 3 is recorded as 2,
    // matching "@2x".
    tileData.pixelRatio = (pixelRatio > 1 && supportsRatio) ? 2 : 1;
    tileData.x = x;
    tileData.y = y;
    tileData.z = z;
    tileData.scheme = scheme;
    return Resource(Tile, std::move(url), std::move(tileData), loadingMethod, tileCacheOptions);
}

} // namespace navgl
