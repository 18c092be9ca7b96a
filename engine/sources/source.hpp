#pragma once

// Style sources: the handle a style owns and edits, and the immutable record
// the renderer keeps. Every source carries the chart keys that say where and
// how its tiles are cached: a cache key, a loading mode, a tile extension,
// tile key bytes, a caching flag, and from its description a centre and a
// download-grid zoom.

#include "engine/base/export.hpp"
#include "engine/base/latlng.hpp"
#include "engine/sources/tileset.hpp"
#include "engine/storage/resource.hpp"
#include "engine/style/immutable.hpp"
#include "engine/style/types.hpp"
#include "engine/util/noncopyable.hpp"

#include <any>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navgl {

class FileSource;

namespace style {

// How the tiles of a source are loaded.
enum class SourceMode : uint8_t {
    NetworkOnly = 0, // from the network; the tile store is not read
    FileOnly = 1,    // from the tile store only (nearest stored ancestor for a missing tile)
    Hybrid = 2,      // from the tile store, else from the network
};

class Source;

class QOV_EXPORT SourceObserver {
public:
    virtual ~SourceObserver();
    virtual void onSourceLoaded(Source&) {}
    virtual void onSourceChanged(Source&) {}
    virtual void onSourceError(Source&, std::exception_ptr) {}
    virtual void onSourceDescriptionChanged(Source&) {}

    // The process-wide observer that does nothing.
    static SourceObserver* nullObserver();
};

using KeyBytes = std::vector<uint8_t>;
using SharedKeyBytes = std::shared_ptr<const KeyBytes>;

class QOV_EXPORT Source : private util::noncopyable {
public:
    class QOV_EXPORT Impl {
    public:
        Impl(SourceType type, std::string id);
        Impl(const Impl&);
        Impl& operator=(const Impl&) = delete;
        virtual ~Impl();

        virtual std::optional<std::string> getAttribution() const = 0;
        virtual std::optional<Tileset> getTileset() const;

        // Top directory, "/", source key; empty without a top directory or
        // when the key is not a single path component.
        std::string getCacheDirectory() const;
        // Copies the extension (".pbf" / ".png" by default), centre and grid
        // zoom of a newly loaded tileset.
        void applyTilesetExtras(const Tileset& tileset);
        std::optional<ZoomRange> getZoomRange() const;
        // Throws std::domain_error for a centre that is no position.
        LatLng getCenter() const;

        // The tile-cache options that tile requests of a vector or raster
        // source carry; none for other types, for a source without a
        // tileset, and for a file or hybrid source without a cache folder.
        std::optional<TileCacheOptions> makeTileCacheOptions() const;
        // The source's SQLite tile store; null for "qovweather" and for a
        // source without a cache folder.
        std::shared_ptr<const CacheType::QovSqliteCache> makeSqliteCache() const;

        const SourceType type;
        std::string id;
        std::string sourceKey;
        SourceMode mode = SourceMode::NetworkOnly;
        std::array<float, 3> center{{0, 0, 0}}; // longitude, latitude, zoom
        std::string tileExtension;
        int32_t gridZoom = -1;
        bool caching = true;
        SharedKeyBytes ek;
    };

    virtual ~Source();

    virtual void overrideURL(const std::string& url, const std::string& fallbackURL, SharedKeyBytes descriptionKey);
    virtual void setDescriptionKey(SharedKeyBytes descriptionKey);
    virtual void loadDescription(FileSource&) = 0;

    SourceType getType() const { return baseImpl->type; }
    std::string getID() const { return baseImpl->id; }
    std::optional<std::string> getAttribution() const { return baseImpl->getAttribution(); }

    void setObserver(SourceObserver* observer);
    SourceObserver* getObserver() const { return observer; }
    bool isLoaded() const { return loaded; }

    void dumpDebugLogs() const;

    // Chart keys. These write into the current record in place and notify
    // nobody: use them only before the source joins a style.
    void setSourceKey(const std::string& key);
    const std::string& getSourceKey() const { return baseImpl->sourceKey; }
    void setMode(SourceMode mode);
    void setEk(const KeyBytes& bytes);
    void setCaching(bool caching);

    std::optional<ZoomRange> getZoomRange() const { return baseImpl->getZoomRange(); }
    std::string getCacheDirectory() const { return baseImpl->getCacheDirectory(); }
    LatLng getCenter() const { return baseImpl->getCenter(); }
    int32_t getGridZoom() const { return baseImpl->gridZoom; }

    const Immutable<Impl>& impl() const { return baseImpl; }

    Immutable<Impl> baseImpl;
    std::any peer;

protected:
    explicit Source(Immutable<Impl> impl);
    // The record for in-place edits of the chart keys.
    Impl& mutableBase();

    SourceObserver* observer;
    bool loaded = false;
};

} // namespace style
} // namespace navgl
