#pragma once

// The description of a vector or raster source, and its conversion from
// TileJSON.

#include "engine/base/export.hpp"
#include "engine/util/chrono.hpp"

#include <rapidjson/fwd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

// A zoom range, minimum and maximum as unsigned bytes.
struct ZoomRange {
    uint8_t min = 0;
    uint8_t max = 22;
    friend bool operator==(const ZoomRange& a, const ZoomRange& b) { return a.min == b.min && a.max == b.max; }
    friend bool operator!=(const ZoomRange& a, const ZoomRange& b) { return !(a == b); }
};

class QOV_EXPORT Tileset {
public:
    enum class Scheme : uint8_t { XYZ = 0, TMS = 1 };

    Tileset(std::vector<std::string> tiles = {}, ZoomRange zoomRange = {}, std::string attribution = {},
            Scheme scheme = Scheme::XYZ);

    std::vector<std::string> tiles;
    ZoomRange zoomRange;
    std::string attribution;
    Scheme scheme = Scheme::XYZ;
    std::array<float, 3> center{{0, 0, 0}}; // longitude, latitude, zoom
    std::string extension;                  // tile file suffix
    int32_t gridZoom = -1;                  // download-grid zoom, -1 for none
    int32_t tileSize = -1;                  // -1 for none
    TimePoint createdAt;

    // Tiles, zoom range, creation time and scheme; the other fields take no part.
    friend QOV_EXPORT bool operator==(const Tileset& a, const Tileset& b);
    friend bool operator!=(const Tileset& a, const Tileset& b) { return !(a == b); }
};

namespace style {
namespace conversion {

// Converts a parsed TileJSON value into a tileset. On failure `error` holds
// the message of the first failing key and nothing is returned.
QOV_EXPORT std::optional<Tileset> convertTileset(const rapidjson::Value& value, std::string& error);

// Parses TileJSON text and converts it. A syntax error gives the reader's
// character offset, " - " and its message.
QOV_EXPORT std::optional<Tileset> parseTileJSON(const std::string& json, std::string& error);

} // namespace conversion
} // namespace style
} // namespace navgl
