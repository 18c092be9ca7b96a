#pragma once

// Offline regions: the tile-pyramid definition of a region (style URL,
// bounds, zoom range, pixel ratio) with its JSON text form, the tiles it
// covers for one source, the region record, its download status, and the
// receiver of download progress.

#include "engine/base/export.hpp"
#include "engine/base/latlng_bounds.hpp"
#include "engine/storage/response.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace navgl {

// Source type codes as the style gives them.
namespace offline_source_type {
constexpr uint8_t Vector = 0;
constexpr uint8_t Raster = 1;
constexpr uint8_t GeoJSON = 2;
constexpr uint8_t Video = 3;
constexpr uint8_t Image = 5;
} // namespace offline_source_type

// A tile of the pyramid, rows counted from the north.
struct OfflineTileID {
    uint8_t z = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    friend bool operator==(const OfflineTileID& a, const OfflineTileID& b) {
        return a.z == b.z && a.x == b.x && a.y == b.y;
    }
};

class QOV_EXPORT OfflineTilePyramidRegionDefinition {
public:
    // Throws std::invalid_argument "Invalid offline region definition" for a
    // negative or non-finite minZoom, a negative or NaN maxZoom, minZoom above
    // maxZoom, or a negative or non-finite pixel ratio. maxZoom may be
    // infinite: no upper limit.
    OfflineTilePyramidRegionDefinition(std::string styleURL, LatLngBounds bounds, double minZoom, double maxZoom,
                                       float pixelRatio);

    // The tiles of `tileSize` pixels that cover the bounds, zoom level by zoom
    // level over the source's zoom range, each level from the centre outward.
    // Levels beyond 32 cannot be named by tile ids and are left out.
    std::vector<OfflineTileID> tileCover(uint8_t sourceType, uint16_t tileSize, uint8_t rangeMin,
                                         uint8_t rangeMax) const;
    // How many tiles tileCover gives (saturating at the largest count).
    uint32_t tileCount(uint8_t sourceType, uint16_t tileSize, uint8_t rangeMin, uint8_t rangeMax) const;
    // The same count in 64 bits, saturating at its largest value: what a
    // region of the whole world down to zoom 22 and beyond covers.
    uint64_t wholeTileCount(uint8_t sourceType, uint16_t tileSize, uint8_t rangeMin, uint8_t rangeMax) const;

    friend bool operator==(const OfflineTilePyramidRegionDefinition& a, const OfflineTilePyramidRegionDefinition& b);

    std::string styleURL;
    LatLngBounds bounds;
    double minZoom;
    double maxZoom;
    float pixelRatio;
};

// The compact JSON form: "style_url", "bounds" (south, west, north, east),
// "min_zoom", "max_zoom" (only when finite), "pixel_ratio".
QOV_EXPORT std::string encodeOfflineRegionDefinition(const OfflineTilePyramidRegionDefinition&);
// Throws std::runtime_error "Malformed offline region definition",
// std::domain_error for a bad coordinate, or the constructor's error.
QOV_EXPORT OfflineTilePyramidRegionDefinition decodeOfflineRegionDefinition(const std::string&);

class QOV_EXPORT OfflineRegion {
public:
    OfflineRegion(int64_t id, OfflineTilePyramidRegionDefinition definition, std::vector<uint8_t> metadata)
        : id(id), definition(std::move(definition)), metadata(std::move(metadata)) {}

    int64_t getID() const { return id; }
    const OfflineTilePyramidRegionDefinition& getDefinition() const { return definition; }
    const std::vector<uint8_t>& getMetadata() const { return metadata; }

private:
    int64_t id;
    OfflineTilePyramidRegionDefinition definition;
    std::vector<uint8_t> metadata;
};

enum class OfflineRegionDownloadState : uint8_t { Inactive = 0, Active = 1 };

// Completed figures include the tiles; the tile figures count tiles alone.
// Sizes are bytes as stored.
struct OfflineRegionStatus {
    OfflineRegionDownloadState downloadState = OfflineRegionDownloadState::Inactive;
    uint64_t completedResourceCount = 0;
    uint64_t completedResourceSize = 0;
    uint64_t completedTileCount = 0;
    uint64_t completedTileSize = 0;
    uint64_t requiredResourceCount = 0;
    bool requiredResourceCountIsPrecise = false;

    bool complete() const { return completedResourceCount >= requiredResourceCount; }
};

class QOV_EXPORT OfflineRegionObserver {
public:
    virtual ~OfflineRegionObserver();
    virtual void statusChanged(OfflineRegionStatus) {}
    virtual void responseError(Response::Error) {}
    virtual void tileCountLimitExceeded(uint64_t /* limit */) {}
};

namespace offline {

// The tile zoom that a camera zoom needs for tiles of `tileSize` pixels:
// rounded for raster and video sources, floored for the others.
QOV_EXPORT double coveringZoomLevel(double zoom, uint8_t sourceType, uint16_t tileSize);

// The tiles at zoom z (at most 32) inside the box, nearest the box's centre
// first (then by column, then row). Longitudes past the antimeridian wrap;
// each tile comes once, however many worlds the box spans.
QOV_EXPORT std::vector<OfflineTileID> tileCover(const LatLngBounds& bounds, int32_t z);

// How many tiles of `tileSize` pixels at zoom z the box touches: as many as
// tileCover gives, for zooms up to 62.
QOV_EXPORT uint64_t tileCount(const LatLngBounds& bounds, uint8_t z, uint16_t tileSize);

} // namespace offline
} // namespace navgl
