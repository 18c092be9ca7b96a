/*
 * Supplies the behaviour tiles share: state flags, timestamps and the two observers they report
 * to. The constructor and both setters put a do-nothing observer in place of null, which is why
 * markTriedCache() and notifyRedirect() call through the pointers unchecked. A tile does not own
 * its observers, so one has to be replaced before it is destroyed.
 */
#include "engine/tiles/tile.hpp"

#include "engine/util/log.hpp"

namespace navgl {

TileObserver::~TileObserver() = default;

TileObserver& TileObserver::null() {
    // Never deleted, so a tile destroyed late in process exit can still report to it.
    static TileObserver* observer = new TileObserver();
    return *observer;
}

TileRedirectObserver::~TileRedirectObserver() = default;

TileRedirectObserver& TileRedirectObserver::null() {
    static TileRedirectObserver* observer = new TileRedirectObserver();
    return *observer;
}

Tile::Tile(OverscaledTileID id_)
    : id(id_), observer(&TileObserver::null()), redirectObserver(&TileRedirectObserver::null()) {}

Tile::~Tile() = default;

void Tile::queryRenderedFeatures(FeaturesByLayer&, const GeometryCoordinates&, const TransformState&,
                                 const std::vector<const RenderLayer*>&, const RenderedQueryOptions&) {}

void Tile::querySourceFeatures(std::vector<Feature>&, const SourceQueryOptions&) {}

void Tile::setObserver(TileObserver* observer_) {
    observer = observer_ ? observer_ : &TileObserver::null();
}

void Tile::setRedirectObserver(TileRedirectObserver* observer_) {
    redirectObserver = observer_ ? observer_ : &TileRedirectObserver::null();
}

void Tile::markTriedCache() {
    triedCache = true;
    // The flag is set first, so the observer already sees hasTriedCache() as true.
    observer->onTileChanged(*this);
}

void Tile::setTimestamps(std::optional<Timestamp> modified_, std::optional<Timestamp> expires_) {
    modified = modified_;
    expires = expires_;
}

void Tile::notifyRedirect(const CanonicalTileID& target, bool missing, bool mark) {
    // Runs before the flags change: during this call a missing tile still shows its earlier loaded
    // and pending state.
    redirectObserver->onTileRedirect(*this, target, missing, mark);
    if (missing) {
        // Nothing more comes for a tile the store lacks.
        loaded = true;
        pending = false;
    }
}

void Tile::dumpDebugLogs() const {
    Log::record(EventSeverity::Info, Event::General, "Tile::id: %s", toString(id).c_str());
    Log::record(EventSeverity::Info, Event::General, "Tile::renderable: %s", renderable ? "yes" : "no");
    Log::record(EventSeverity::Info, Event::General, "Tile::complete: %s", isComplete() ? "yes" : "no");
}

} // namespace navgl
