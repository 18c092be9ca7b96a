/*
 * Turns TileJSON text, or an already parsed JSON value, into a Tileset. Parsing hands the document
 * to convertTileset, which reads one member after another and stops at the first fatal problem
 * with a message in error. Some unusable optional values are instead logged or skipped, so the
 * defaults stay. Strings are copied into the result, which therefore outlives the document.
 */
#include "engine/sources/tileset.hpp"

#include "engine/base/json.hpp"
#include "engine/conversion/constant_resolver.hpp"
#include "engine/util/log.hpp"

#include <rapidjson/document.h>

#include <cctype>
#include <cmath>

namespace navgl {

Tileset::Tileset(std::vector<std::string> tiles_, ZoomRange zoomRange_, std::string attribution_, Scheme scheme_)
    : tiles(std::move(tiles_)),
      zoomRange(zoomRange_),
      attribution(std::move(attribution_)),
      scheme(scheme_),
      createdAt(Clock::now()) {}

// Creation time takes part, so two tilesets parsed from the same text at different times are
// unequal. Attribution, extension, centre, grid zoom and tile size are not compared.
bool operator==(const Tileset& a, const Tileset& b) {
    return a.tiles == b.tiles && a.zoomRange == b.zoomRange && a.createdAt == b.createdAt && a.scheme == b.scheme;
}

namespace style {
namespace conversion {

namespace {

// Download-grid zooms are used as shift counts of signed 32-bit values.
constexpr int32_t maxGridZoom = 30;

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    // FindMember requires an object, so other values are treated as having no members. A document
    // that is just an array thus ends with "source must have tiles".
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// A number read as a 32-bit float, as style values are.
std::optional<float> toNumber(const rapidjson::Value* v) {
    if (!v || !v->IsNumber()) return std::nullopt;
    return float(v->GetDouble());
}

// An absent key succeeds and leaves out at its default; false means present but unusable.
bool readZoom(const rapidjson::Value& value, const char* key, uint8_t& out) {
    const rapidjson::Value* v = member(value, key);
    if (!v) return true;
    auto n = toNumber(v);
    // Written as a negated range so that NaN fails too. The check comes before the cast, since
    // converting an out-of-range float to uint8_t is undefined. Fractions are cut: 14.7 gives 14,
    // while 255.5 is refused.
    if (!n || !(*n >= 0 && *n <= 255)) return false;
    out = uint8_t(*n);
    return true;
}

} // namespace

// On failure the partly filled result is dropped and the caller gets only the message.
std::optional<Tileset> convertTileset(const rapidjson::Value& value, std::string& error) {
    Tileset result;

    const rapidjson::Value* tiles = member(value, "tiles");
    if (!tiles) {
        error = "source must have tiles";
        return std::nullopt;
    }
    if (!tiles->IsArray()) {
        error = "source tiles must be an array";
        return std::nullopt;
    }
    for (const auto& t : tiles->GetArray()) {
        // An entry may name a constant instead of being the text itself, so the type is checked on
        // the resolved value. One bad entry rejects the whole tileset.
        const JSValue* resolved = resolveConstant(&t);
        if (!resolved || !resolved->IsString()) {
            error = "source tiles member must be a string";
            return std::nullopt;
        }
        result.tiles.emplace_back(resolved->GetString(), resolved->GetStringLength());
    }

    if (const rapidjson::Value* scheme = member(value, "scheme")) {
        // Other strings and non-string values keep the default scheme without an error.
        if (scheme->IsString() && std::string(scheme->GetString(), scheme->GetStringLength()) == "tms")
            result.scheme = Tileset::Scheme::TMS;
    }

    if (!readZoom(value, "minzoom", result.zoomRange.min)) {
        error = "invalid minzoom";
        return std::nullopt;
    }
    if (!readZoom(value, "maxzoom", result.zoomRange.max)) {
        error = "invalid maxzoom";
        return std::nullopt;
    }

    if (const rapidjson::Value* attribution = member(value, "attribution")) {
        if (!attribution->IsString()) {
            error = "source attribution must be a string";
            return std::nullopt;
        }
        result.attribution.assign(attribution->GetString(), attribution->GetStringLength());
    }

    if (const rapidjson::Value* extension = member(value, "extension")) {
        // A non-string extension is ignored, unlike a non-string attribution, which is fatal. The
        // source record later supplies a default for an empty one.
        if (extension->IsString()) result.extension.assign(extension->GetString(), extension->GetStringLength());
    }

    if (const rapidjson::Value* gridZoom = member(value, "gridzoom")) {
        auto n = toNumber(gridZoom);
        if (!n) {
            error = "invalid gridzom";
            return std::nullopt;
        }
        // The exclusive bound of 31 lets fractions through to be cut: 30.9 gives 30, while 31 and
        // -0.5 are logged and ignored. A shift by 31 would reach the sign bit.
        if (*n >= 0 && *n < float(maxGridZoom + 1)) {
            result.gridZoom = int32_t(*n);
        } else {
            Log::record(EventSeverity::Warning, Event::ParseStyle,
                        "ignoring gridzoom %f: outside 0 to %d", double(*n), int(maxGridZoom));
        }
    }

    if (const rapidjson::Value* tileSize = member(value, "tileSize")) {
        auto n = toNumber(tileSize);
        if (!n) {
            error = "invalid tileSize";
            return std::nullopt;
        }
        // Sizes must fit the 16-bit field of a raster source. 65535.5 is cut to 65535; 0.5 and
        // 65536 keep the default.
        if (*n >= 1 && *n < 65536) {
            result.tileSize = int32_t(*n);
        } else {
            Log::record(EventSeverity::Warning, Event::ParseStyle,
                        "ignoring tileSize %f: outside 1 to 65535", double(*n));
        }
    }

    if (const rapidjson::Value* center = member(value, "center")) {
        // A centre of the wrong shape, such as two numbers, is skipped silently; only three
        // numbers that form no position are logged.
        if (center->IsArray() && center->Size() == 3 && (*center)[0].IsNumber() && (*center)[1].IsNumber() &&
            (*center)[2].IsNumber()) {
            // Narrowed to float before the test below, so a value too large for float is judged in
            // the form it would be stored in. Latitude is the second entry and is limited to 90
            // degrees either way; longitude only has to be finite.
            std::array<float, 3> c{{float((*center)[0].GetDouble()), float((*center)[1].GetDouble()),
                                    float((*center)[2].GetDouble())}};
            // A centre that is no place on earth counts as absent.
            if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && c[1] >= -90 && c[1] <= 90) {
                result.center = c;
            } else {
                Log::record(EventSeverity::Warning, Event::ParseStyle, "ignoring center: not a valid position");
            }
        }
    }

    Log::record(EventSeverity::Warning, Event::ParseStyle, "TileSetCenter: '%f,%f,%f' ", double(result.center[0]),
                double(result.center[1]), double(result.center[2]));
    return result;
}

std::optional<Tileset> parseTileJSON(const std::string& json, std::string& error) {
    rapidjson::Document document;
    // A syntax error ends here with the parser's message; structural errors come from
    // convertTileset through the same string.
    if (std::optional<std::string> failure = parseJSON(document, json)) {
        error = std::move(*failure);
        return std::nullopt;
    }
    return convertTileset(document, error);
}

} // namespace conversion
} // namespace style
} // namespace navgl
