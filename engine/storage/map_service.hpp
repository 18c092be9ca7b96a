#pragma once

// Rewriting of "mapsvc://" URLs into map-service API URLs, and the canonical
// "mapsvc://tiles/" form of the tile URLs that a map-service source lists.

#include "engine/base/export.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace navgl {
namespace util {

QOV_EXPORT bool isMapServiceURL(const std::string& url);

// Throws std::runtime_error when a "mapsvc://" URL comes without a token.
QOV_EXPORT std::string normalizeSourceURL(const std::string& baseURL, const std::string& url,
                                          const std::string& accessToken);
QOV_EXPORT std::string normalizeStyleURL(const std::string& baseURL, const std::string& url,
                                         const std::string& accessToken);
QOV_EXPORT std::string normalizeSpriteURL(const std::string& baseURL, const std::string& url,
                                          const std::string& accessToken);
QOV_EXPORT std::string normalizeGlyphsURL(const std::string& baseURL, const std::string& url,
                                          const std::string& accessToken);
QOV_EXPORT std::string normalizeTileURL(const std::string& baseURL, const std::string& url,
                                        const std::string& accessToken);

// Chart tiles ("mapsvc://charts/<source>/<z>/<x>/<y><ext>") come from the
// chart tile server: `urlTemplate` with "{path}" (the path after "charts",
// starting with "/") and the other URL tokens of transformURL. Other URLs
// are returned unchanged.
QOV_EXPORT bool isChartTileURL(const std::string& url);
QOV_EXPORT std::string normalizeChartTileURL(const std::string& urlTemplate, const std::string& url);

// sourceType: 0 vector, 1 raster.
QOV_EXPORT std::string canonicalizeTileURL(const std::string& url, uint8_t sourceType, uint16_t tileSize);

// Canonicalizes every template in place when `sourceURL` is a map-service URL.
QOV_EXPORT void canonicalizeTileURLs(std::vector<std::string>& tiles, const std::string& sourceURL,
                                     uint8_t sourceType, uint16_t tileSize);

// For any tileset record with a `tiles` list of URL templates.
template <class TilesetT>
void canonicalizeTileset(TilesetT& tileset, const std::string& sourceURL, uint8_t sourceType,
                         uint16_t tileSize) {
    canonicalizeTileURLs(tileset.tiles, sourceURL, sourceType, tileSize);
}

} // namespace util
} // namespace navgl
