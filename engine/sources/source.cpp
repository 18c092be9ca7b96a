/*
 * Implements what the kinds of source share: a record with identity and cache settings, and a
 * handle that points to the current record and to an observer. Cache locations are worked out on
 * demand from the source key, so the folder, the SQLite store and the tile options follow the
 * key's present value. Subclasses publish a new description by copying the record, while the
 * chart-key setters here write into the existing one.
 */
#include "engine/sources/source.hpp"

#include "engine/globals/chart_settings.hpp"
#include "engine/util/log.hpp"

namespace navgl {
namespace style {

namespace {
SourceObserver nullSourceObserver;

// Keeps a key from changing which folder it lands in: "streets" passes, while "..", "a/b" and
// "a\b" fail. Both separators are refused whatever the platform.
bool isSinglePathComponent(const std::string& key) {
    if (key == "." || key == "..") return false;
    return key.find('/') == std::string::npos && key.find('\\') == std::string::npos;
}
} // namespace

SourceObserver::~SourceObserver() = default;

SourceObserver* SourceObserver::nullObserver() { return &nullSourceObserver; }

// ---- record ----

Source::Impl::Impl(SourceType type_, std::string id_) : type(type_), id(std::move(id_)), sourceKey(id) {}

// Carries the chart keys over, which is how a mode or tile key set before loading survives when a
// subclass builds its next record from this one.
Source::Impl::Impl(const Impl&) = default;

Source::Impl::~Impl() = default;

std::optional<Tileset> Source::Impl::getTileset() const { return std::nullopt; }

std::string Source::Impl::getCacheDirectory() const {
    std::string top = getTopDirForFiles();
    if (top.empty()) return {};
    if (!isSinglePathComponent(sourceKey)) return {};
    // Adds the separator only when needed: "/data" and "/data/" with key "streets" both give
    // "/data/streets".
    if (top.back() != '/') top += '/';
    return top + sourceKey;
}

void Source::Impl::applyTilesetExtras(const Tileset& tileset) {
    tileExtension = tileset.extension;
    // An extension holding a path separator is discarded and then treated like a missing one, so
    // the defaults below apply. Types other than raster and vector are left with an empty
    // extension.
    if (tileExtension.find('/') != std::string::npos || tileExtension.find('\\') != std::string::npos)
        tileExtension.clear();
    if (tileExtension.empty()) {
        if (type == SourceType::Raster) tileExtension = ".png";
        else if (type == SourceType::Vector) tileExtension = ".pbf";
    }
    center = tileset.center;
    gridZoom = tileset.gridZoom;
}

std::optional<ZoomRange> Source::Impl::getZoomRange() const {
    if (auto tileset = getTileset()) return tileset->zoomRange;
    return std::nullopt;
}

// The array holds longitude first, LatLng takes latitude first: {13.5, 52.5, 10} becomes
// LatLng(52.5, 13.5).
LatLng Source::Impl::getCenter() const { return LatLng(double(center[1]), double(center[0])); }

std::shared_ptr<const CacheType::QovSqliteCache> Source::Impl::makeSqliteCache() const {
    if (sourceKey == "qovweather") return nullptr;
    std::string dir = getCacheDirectory();
    // Without a cache folder there is no store either (not a file ".db"
    // wherever the process happens to run).
    if (dir.empty()) return nullptr;
    auto cache = std::make_shared<CacheType::QovSqliteCache>();
    // The store sits beside the cache folder, not in it: "/data/streets" gives "/data/streets.db".
    cache->path = dir + ".db";
    cache->name = sourceKey;
    cache->compressed = type == SourceType::Vector;
    return cache;
}

std::optional<TileCacheOptions> Source::Impl::makeTileCacheOptions() const {
    if (type != SourceType::Vector && type != SourceType::Raster) return std::nullopt;
    std::string path = getCacheDirectory();
    // A network-only source goes on with an empty path and then carries a null SQLite store.
    if (mode != SourceMode::NetworkOnly && path.empty()) return std::nullopt;
    auto tileset = getTileset();
    if (!tileset) return std::nullopt;
    return TileCacheOptions(std::move(path), tileExtension, uint8_t(mode), int32_t(tileset->zoomRange.min), ek,
                            makeSqliteCache());
}

// ---- handle ----

Source::Source(Immutable<Impl> impl) : baseImpl(std::move(impl)), observer(SourceObserver::nullObserver()) {}

// Releases the attached peer while the record and the other base members still exist.
Source::~Source() { peer.reset(); }

void Source::overrideURL(const std::string&, const std::string&, SharedKeyBytes) {}

void Source::setDescriptionKey(SharedKeyBytes) {}

// Null is swapped for the do-nothing observer, so the pointer can be called without a check.
void Source::setObserver(SourceObserver* o) { observer = o ? o : SourceObserver::nullObserver(); }

void Source::dumpDebugLogs() const {
    Log::record(EventSeverity::Info, Event::General, "Source::id: %s", baseImpl->id.c_str());
    Log::record(EventSeverity::Info, Event::General, "Source::loaded: %d", loaded ? 1 : 0);
}

// Writes through a const record, so an edit is seen by everyone who shares it, and the pointer
// itself does not change.
Source::Impl& Source::mutableBase() { return const_cast<Impl&>(*baseImpl); }

void Source::setSourceKey(const std::string& key) { mutableBase().sourceKey = key; }

void Source::setMode(SourceMode mode) { mutableBase().mode = mode; }

void Source::setEk(const KeyBytes& bytes) {
    // A null pointer, not an empty vector, stands for "no key".
    if (bytes.empty()) {
        mutableBase().ek = nullptr;
        return;
    }
    auto copy = std::make_shared<KeyBytes>();
    copy->reserve(bytes.size());
    for (uint8_t b : bytes) copy->push_back(b);
    mutableBase().ek = std::move(copy);
}

void Source::setCaching(bool caching) { mutableBase().caching = caching; }

} // namespace style
} // namespace navgl
