/*
 * Loads the tileset that describes a vector or raster source and publishes it as a new record. A
 * URL travels from loadDescription through loadFromUrl to handleResponse, where interpret sorts
 * the answer into ignore, retry, fail or loaded; an inline tileset skips that path. The shared
 * base class drives the sequence, and the two subclasses supply canonicalize and takeTileset. The
 * record is in place before observers hear of it.
 */
#include "engine/sources/tile_source.hpp"

#include "engine/storage/map_service.hpp"
#include "engine/util/log.hpp"

#include <stdexcept>

namespace navgl {
namespace style {

namespace {

// What a description answer means for its source.
struct Outcome {
    // The kind decides which field counts: message is filled for Fail and tileset for Loaded.
    // Nothing and Retry leave both empty.
    enum Kind { Nothing, Retry, Fail, Loaded } kind = Nothing;
    std::string message;
    std::optional<Tileset> tileset;
};

// The checks run in order of precedence: error, not modified, empty, then content. Transport
// errors and empty answers can lead to a retry, but text that arrives and does not parse fails at
// once, even with a fallback URL.
Outcome interpret(Response& response, const std::string& fallbackURL, const SharedKeyBytes& key) {
    Outcome out;
    if (response.error) {
        if (!fallbackURL.empty()) out.kind = Outcome::Retry;
        else {
            out.kind = Outcome::Fail;
            out.message = response.error->message;
        }
        return out;
    }
    // The tileset already held stays in force, so there is nothing to report.
    if (response.notModified) return out;
    if (response.noContent || !response.data) {
        if (!fallbackURL.empty()) out.kind = Outcome::Retry;
        else {
            out.kind = Outcome::Fail;
            out.message = "unexpectedly empty TileJSON";
        }
        return out;
    }
    // Changes the response body in place, so it must run once and before parsing. The test above
    // has already ensured that there is data.
    if (key) response.xorWithKey(*key);
    std::string error;
    out.tileset = conversion::parseTileJSON(*response.data, error);
    if (!out.tileset) {
        out.kind = Outcome::Fail;
        out.message = error;
        return out;
    }
    out.kind = Outcome::Loaded;
    return out;
}

} // namespace

// ---- description loading shared by vector and raster sources ----

TilesetSource::TilesetSource(Immutable<Source::Impl> impl_, URLOrTileset urlOrTileset_)
    : Source(std::move(impl_)), urlOrTileset(std::move(urlOrTileset_)) {}

// Pending callbacks hold this, so the request goes before the other members do.
TilesetSource::~TilesetSource() { req.reset(); }

std::optional<std::string> TilesetSource::getURL() const {
    if (const auto* url = std::get_if<std::string>(&urlOrTileset)) return *url;
    return std::nullopt;
}

void TilesetSource::overrideURL(const std::string& url, const std::string& fallback, SharedKeyBytes key) {
    // An inline tileset wins: the new URL, fallback and key are all dropped.
    if (!std::holds_alternative<std::string>(urlOrTileset)) return;
    urlOrTileset = url;
    fallbackURL = fallback;
    descriptionKey = std::move(key);
}

// Affects the next request that loadDescription starts; one already running keeps the key it
// captured.
void TilesetSource::setDescriptionKey(SharedKeyBytes key) { descriptionKey = std::move(key); }

void TilesetSource::loadDescription(FileSource& fileSource) {
    // Inline descriptions are stored as written, without canonicalize and without a call to the
    // observer. Each call builds a fresh record.
    if (const auto* tileset = std::get_if<Tileset>(&urlOrTileset)) {
        takeTileset(*tileset);
        loaded = true;
        return;
    }
    // The request pointer is kept after its answer, so later calls do nothing. An overrideURL
    // therefore has to come before the first loadDescription to have an effect.
    if (req) return;
    loadFromUrl(fileSource, std::get<std::string>(urlOrTileset), fallbackURL, descriptionKey);
}

void TilesetSource::loadFromUrl(FileSource& fileSource, const std::string& url, const std::string& fallback,
                                SharedKeyBytes key) {
    // The callback keeps a bare pointer for a possible retry, so the file source must outlive the
    // request. URL, fallback and key are captured by value, so later changes to the members do not
    // reach a request under way.
    FileSource* fs = &fileSource;
    req = fileSource.request(Resource::source(url), [this, fs, url, fallback, key](Response response) {
        // Nothing may escape an answer's callback: report it as a load error.
        try {
            handleResponse(std::move(response), *fs, url, fallback, key);
        } catch (...) {
            observer->onSourceError(*this, std::current_exception());
        }
    });
}

void TilesetSource::handleResponse(Response response, FileSource& fileSource, const std::string& url,
                                   const std::string& fallback, SharedKeyBytes key) {
    Outcome out = interpret(response, fallback, key);
    switch (out.kind) {
    case Outcome::Nothing: return;
    case Outcome::Retry:
        // Logged before the request is replaced, while the fallback text is certain to exist. The
        // retry passes an empty fallback, so a second failure ends as Fail instead of looping, and
        // it reuses the same key.
        Log::record(EventSeverity::Info, Event::General, "LoadError:Retry source load with %s", fallback.c_str());
        // Replaces (and so destroys) the request whose answer is running;
        // the arguments are this call's own copies.
        loadFromUrl(fileSource, std::string(fallback), std::string(), std::move(key));
        // Nothing may follow the retry here: url and fallback refer to values captured by the
        // request just replaced.
        return;
    case Outcome::Fail:
        observer->onSourceError(*this, std::make_exception_ptr(std::runtime_error(out.message)));
        return;
    case Outcome::Loaded: break;
    }
    // The URL is the one that answered, so after a retry the tileset is resolved against the
    // fallback address. This must precede takeTileset, which moves the tileset away.
    canonicalize(*out.tileset, url);
    takeTileset(std::move(*out.tileset));
    // Set before the notifications, so an observer that asks isLoaded gets true and sees the new
    // record.
    loaded = true;
    observer->onSourceLoaded(*this);
    // A new tileset always differs from the one before (its creation time).
    observer->onSourceChanged(*this);
}

// ---- vector ----

VectorSource::Impl::Impl(std::string id_) : Source::Impl(SourceType::Vector, std::move(id_)) {}

// Takes the id and chart keys from the old record but not its tileset. The fresh time stamp makes
// even an identical description compare as different.
VectorSource::Impl::Impl(const Impl& other, Tileset tileset_) : Source::Impl(other), tileset(std::move(tileset_)) {
    tileset->createdAt = Clock::now();
    applyTilesetExtras(*tileset);
}

std::optional<std::string> VectorSource::Impl::getAttribution() const {
    if (tileset) return tileset->attribution;
    return std::nullopt;
}

std::optional<Tileset> VectorSource::Impl::getTileset() const { return tileset; }

VectorSource::VectorSource(std::string id, URLOrTileset urlOrTileset_)
    : TilesetSource(makeMutable<Impl>(std::move(id)), std::move(urlOrTileset_)) {}

VectorSource::~VectorSource() = default;

// The cast is unchecked. It holds because the constructor and takeTileset store this class's own
// Impl; other code that assigns baseImpl must keep to that type.
const VectorSource::Impl& VectorSource::impl() const { return static_cast<const Impl&>(*baseImpl); }

void VectorSource::canonicalize(Tileset& tileset, const std::string& url) const {
    util::canonicalizeTileset(tileset, url, uint8_t(SourceType::Vector), 512);
}

// The new record is built completely from the current one before the pointer is switched, so
// holders of the old record see no change.
void VectorSource::takeTileset(Tileset tileset) { baseImpl = makeMutable<Impl>(impl(), std::move(tileset)); }

// ---- raster ----

RasterSource::Impl::Impl(std::string id_, uint16_t tileSize_)
    : Source::Impl(SourceType::Raster, std::move(id_)), tileSize(tileSize_) {}

// Starts with the previous tile size and lets the tileset replace it: 512 with a tileset of 256
// becomes 256, while a size outside the range below leaves 512.
RasterSource::Impl::Impl(const Impl& other, Tileset tileset_)
    : Source::Impl(other), tileSize(other.tileSize), tileset(std::move(tileset_)) {
    tileset->createdAt = Clock::now();
    applyTilesetExtras(*tileset);
    // The conversion only lets sizes of 1 to 65535 through.
    if (tileset->tileSize >= 1 && tileset->tileSize <= 65535) tileSize = uint16_t(tileset->tileSize);
}

std::optional<std::string> RasterSource::Impl::getAttribution() const {
    if (tileset) return tileset->attribution;
    return std::nullopt;
}

std::optional<Tileset> RasterSource::Impl::getTileset() const { return tileset; }

RasterSource::RasterSource(std::string id, URLOrTileset urlOrTileset_, uint16_t tileSize)
    : TilesetSource(makeMutable<Impl>(std::move(id), tileSize), std::move(urlOrTileset_)) {}

RasterSource::~RasterSource() = default;

const RasterSource::Impl& RasterSource::impl() const { return static_cast<const Impl&>(*baseImpl); }

// Reads the current record, so the result can change once a description has loaded.
uint16_t RasterSource::getTileSize() const { return impl().tileSize; }

void RasterSource::canonicalize(Tileset& tileset, const std::string& url) const {
    // Runs before the new tileset is stored, so the size passed is that of the record being
    // replaced, not the one the description names.
    util::canonicalizeTileset(tileset, url, uint8_t(SourceType::Raster), impl().tileSize);
}

void RasterSource::takeTileset(Tileset tileset) { baseImpl = makeMutable<Impl>(impl(), std::move(tileset)); }

} // namespace style
} // namespace navgl
