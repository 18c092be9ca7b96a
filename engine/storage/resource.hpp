#pragma once

// The request record that every file source takes, with the per-source
// tile-cache options that vector and raster sources attach to their tiles.

#include "engine/base/export.hpp"
#include "engine/util/chrono.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navgl {

namespace CacheType {

// Names the SQLite tile store of one source. Never changed once made; shared
// by every copy of the tile-cache options it belongs to.
struct QovSqliteCache {
    std::string path;        // the source's cache folder followed by ".db"
    std::string name;        // the source key, also the store's table name
    bool compressed = false; // true for vector sources (tiles stored gzip'd)
};

} // namespace CacheType

// Tile-cache options of one vector or raster source, carried by its tile
// requests. Copies share the key bytes and the store record.
struct QOV_EXPORT TileCacheOptions {
    // Values of `mode` (the source's loading mode, one byte).
    enum Mode : uint8_t {
        NetworkOnly = 0,
        FileOnly = 1,
        Hybrid = 2,
    };

    TileCacheOptions() = default;
    TileCacheOptions(std::string cachePath,
                     std::string tileExtension,
                     uint8_t mode,
                     int32_t minZoom,
                     std::shared_ptr<const std::vector<uint8_t>> ek,
                     std::shared_ptr<const CacheType::QovSqliteCache> sqliteCache);

    std::string cachePath;     // top directory, "/", source key
    std::string tileExtension; // ".pbf", ".png" or the tileset's "extension"
    uint8_t mode = NetworkOnly;
    int32_t minZoom = 0;       // parent searches stop at this zoom
    std::shared_ptr<const std::vector<uint8_t>> ek;                // tile key bytes, or null
    std::shared_ptr<const CacheType::QovSqliteCache> sqliteCache; // null: folder cache
};

// A local file as it is read, a piece at a time.
class QOV_EXPORT LocalFilePieces {
public:
    virtual ~LocalFilePieces();
    // The next bytes: at most `capacity` of them at `into`, and how many; 0
    // at the file's end and from the first failure on.
    virtual std::size_t read(char* into, std::size_t capacity) = 0;
    // The size the file told when it was opened.
    virtual std::size_t size() const = 0;
    // true once a read failed or passed the whole-file cap, or the reading
    // stopped because nobody waits for the answer any more: what was read
    // is then not the whole file.
    virtual bool failed() const = 0;
};

// Takes a local file in pieces where the file source reads it (on that
// source's thread), for a reader that keeps less than the whole text, such
// as a large GeoJSON document's features. It may decline (give false), and
// must when `file.failed()`: the answer then carries the whole text, or the
// error of reading it, as it does without a reader. When it gives true the
// answer carries no data: what it made of the file is its own to hand over.
// It is asked once per request, on the file source's thread, before the
// answer is sent.
class QOV_EXPORT LocalFileReader {
public:
    virtual ~LocalFileReader();
    virtual bool read(LocalFilePieces& file) = 0;
};

class QOV_EXPORT Resource {
public:
    enum Kind : uint8_t {
        Unknown = 0,
        Style = 1,
        Source = 2,
        Tile = 3,
        Glyphs = 4,
        SpriteImage = 5,
        SpriteJSON = 6,
        Image = 7,
    };

    // Bit 0: the offline database may answer; bit 1: the network may.
    enum LoadingMethod : uint8_t {
        None = 0,
        Cache = 1,
        Network = 2,
        CacheOnly = 1,
        NetworkOnly = 2,
        All = 3,
    };

    // Row scheme of a tileset: XYZ rows count from the north, TMS rows
    // from the south.
    enum class TileScheme : uint8_t {
        XYZ = 0,
        TMS = 1,
    };

    struct TileData {
        std::string urlTemplate;
        uint8_t pixelRatio = 1;
        int32_t x = 0;
        int32_t y = 0; // as used in the URL: already flipped for TMS
        int8_t z = 0;
        // The tileset's row scheme, so that answers naming another tile
        // (redirects) can give its row counted from the north.
        TileScheme scheme = TileScheme::XYZ;
    };

    using FontStack = std::vector<std::string>;
    using GlyphRange = std::pair<uint16_t, uint16_t>;

    Resource(Kind kind,
             std::string url,
             std::optional<TileData> tileData = std::nullopt,
             LoadingMethod loadingMethod = All,
             const std::optional<TileCacheOptions>& tileCacheOptions = std::nullopt);

    static Resource style(const std::string& url);
    static Resource source(const std::string& url);
    static Resource image(const std::string& url);
    static Resource spriteImage(const std::string& base, float pixelRatio);
    static Resource spriteJSON(const std::string& base, float pixelRatio);
    static Resource glyphs(const std::string& urlTemplate,
                           const FontStack& fontStack,
                           const GlyphRange& glyphRange);
    static Resource tile(const std::string& urlTemplate,
                         float pixelRatio,
                         int32_t x,
                         int32_t y,
                         int8_t z,
                         TileScheme scheme,
                         LoadingMethod loadingMethod = All,
                         const std::optional<TileCacheOptions>& tileCacheOptions = std::nullopt);

    bool hasLoadingMethod(LoadingMethod method) const {
        return (loadingMethod & method) != 0;
    }

    Kind kind;
    LoadingMethod loadingMethod;
    std::string url;
    std::optional<TileData> tileData;

    std::optional<Timestamp> priorModified;
    std::optional<Timestamp> priorExpires;
    std::optional<std::string> priorEtag;
    std::shared_ptr<const std::string> priorData;

    std::optional<TileCacheOptions> tileCacheOptions;
    // For a "file://" URL: the reader that takes the file in pieces; file
    // sources that answer other URLs, or read no local files, leave it alone.
    std::shared_ptr<LocalFileReader> localFileReader;
};

} // namespace navgl
