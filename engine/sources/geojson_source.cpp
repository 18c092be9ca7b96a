#include "engine/sources/geojson_source.hpp"

#include "engine/geojson/geojson_json.hpp"
#include "engine/storage/asset_file_source.hpp"
#include "engine/util/log.hpp"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <thread>

namespace navgl {
namespace style {

namespace {

// From pixels of a 512-pixel tile to units of the 8192 tile extent, rounded
// half away from zero. Values that would not fit 16 bits are held at the top.
uint16_t toTileUnits(double pixels, const char* what) {
    double units = std::round(pixels * 16.0);
    if (!(units <= 65535.0)) {
        Log::record(EventSeverity::Warning, Event::ParseStyle, "%s of %f pixels is too large; using 65535 tile units",
                    what, pixels);
        return 65535;
    }
    if (units < 0) return 0;
    return uint16_t(units);
}

// Frees what it is given on a thread of its own: the documents and indexes
// of replaced source data are large, and the thread that replaces them (the
// GUI thread, usually) should not spend a frame on freeing them. A short
// queue: when it is full, or the thread is gone at exit, the caller frees.
class BackgroundRelease {
public:
    // Called from destructors: never throws. When the thread cannot be had,
    // the item is freed here.
    static void release(std::shared_ptr<const void> item) noexcept {
        if (!item || gone.load()) return;
        try {
            BackgroundRelease& self = instance();
            {
                std::lock_guard<std::mutex> lock(self.mutex);
                if (self.stopping || self.queue.size() >= maximumQueued) return;
                self.queue.push_back(std::move(item));
            }
            self.wake.notify_one();
        } catch (...) {
        }
    }

    ~BackgroundRelease() {
        gone.store(true);
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (thread.joinable()) thread.join();
    }

private:
    static constexpr std::size_t maximumQueued = 16;
    static std::atomic<bool> gone;

    BackgroundRelease() : thread([this] { run(); }) {}

    static BackgroundRelease& instance() {
        static BackgroundRelease self;
        return self;
    }

    void run() {
        for (;;) {
            std::shared_ptr<const void> item;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                item = std::move(queue.front());
                queue.pop_front();
            }
            item.reset();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<const void>> queue;
    bool stopping = false;
    std::thread thread;
};

std::atomic<bool> BackgroundRelease::gone{false};

template <class T>
void releaseInBackground(std::unique_ptr<T>& owned) {
    if (!owned) return;
    try {
        BackgroundRelease::release(std::shared_ptr<const void>(std::move(owned)));
    } catch (...) {
        // No shared owner to be had: `owned` keeps it, and frees it here.
    }
}

template <class T>
void releaseInBackground(std::shared_ptr<T>& shared) {
    if (shared) BackgroundRelease::release(std::move(shared));
}

// The collection a deferred producer makes; none for no producer.
std::shared_ptr<const GeoJSON> madeDocument(const std::shared_ptr<const DeferredFeatureCollection>& deferred) {
    if (!deferred) return nullptr;
    return std::make_shared<const GeoJSON>(deferred->make());
}

} // namespace

DeferredFeatureCollection::~DeferredFeatureCollection() = default;

GeoJSONData::~GeoJSONData() = default;

GeoJSONVTData::GeoJSONVTData(std::shared_ptr<const GeoJSON> data, const geojson::TilerOptions& options_)
    : document(std::move(data)), options(options_) {}

GeoJSONVTData::GeoJSONVTData(std::shared_ptr<const DeferredFeatureCollection> data,
                             const geojson::TilerOptions& options_)
    : deferred(std::move(data)), options(options_) {}

GeoJSONVTData::GeoJSONVTData(GeoJSON data, const geojson::TilerOptions& options_)
    : owned(std::make_unique<GeoJSON>(std::move(data))), options(options_) {}

GeoJSONVTData::~GeoJSONVTData() {
    releaseInBackground(cutter);
    releaseInBackground(owned);
    releaseInBackground(document);
    releaseInBackground(deferred);
}

const geojson::GeoJSONTileCutter& GeoJSONVTData::getCutter() {
    if (const auto* ready = made.load(std::memory_order_acquire)) return *ready;
    std::lock_guard<std::mutex> lock(mutex);
    if (!cutter) {
        // Made or moved-in features are the cutter's own: it empties them
        // as it converts them. A shared document is only read.
        if (deferred) {
            cutter = std::make_unique<const geojson::GeoJSONTileCutter>(GeoJSON(deferred->make()), options);
        } else if (owned) {
            cutter = std::make_unique<const geojson::GeoJSONTileCutter>(std::move(*owned), options);
        } else {
            cutter = std::make_unique<const geojson::GeoJSONTileCutter>(std::move(document), options);
        }
        document.reset();
        owned.reset();
        deferred.reset();
        made.store(cutter.get(), std::memory_order_release);
    }
    return *cutter;
}

geojson::TileFeatures GeoJSONVTData::getTile(uint8_t z, uint32_t x, uint32_t y) {
    // The cutter is only read once made: tiles are cut without the lock.
    return getCutter().getTile(z, x, y);
}

SuperclusterData::SuperclusterData(std::shared_ptr<const GeoJSON> data, const geojson::ClusterOptions& options_)
    : document(std::move(data)), options(options_) {}

SuperclusterData::SuperclusterData(std::shared_ptr<const DeferredFeatureCollection> data,
                                   const geojson::ClusterOptions& options_)
    : deferred(std::move(data)), options(options_) {}

SuperclusterData::~SuperclusterData() {
    releaseInBackground(index);
    releaseInBackground(document);
    releaseInBackground(deferred);
}

geojson::TileFeatures SuperclusterData::getTile(uint8_t z, uint32_t x, uint32_t y) {
    const geojson::PointClusterIndex* built = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!index) {
            static const FeatureCollection none;
            if (!document) document = madeDocument(deferred);
            const auto* collection = document ? std::get_if<FeatureCollection>(&document->base()) : nullptr;
            index = std::make_unique<const geojson::PointClusterIndex>(collection ? *collection : none, options);
            document.reset();
            deferred.reset();
        }
        built = index.get();
    }
    // The built index is only read.
    return built->getTile(z, x, y);
}

// ---- record ----

GeoJSONSource::Impl::Impl(std::string id_, GeoJSONOptions options_)
    : Source::Impl(SourceType::GeoJSON, std::move(id_)), options(options_) {}

GeoJSONSource::Impl::Impl(const Impl& other, GeoJSON geojson) : Source::Impl(other), options(other.options) {
    const auto* collection = std::get_if<FeatureCollection>(&geojson.base());
    if (options.cluster && collection && !collection->empty()) {
        data = std::make_shared<SuperclusterData>(std::make_shared<const GeoJSON>(std::move(geojson)),
                                                  clusterOptions(options));
    } else {
        // The tiles' cutter takes the document as its own.
        data = std::make_shared<GeoJSONVTData>(std::move(geojson), tilerOptions(options));
    }
}

GeoJSONSource::Impl::Impl(const Impl& other, std::shared_ptr<const GeoJSON> geojson)
    : Source::Impl(other), options(other.options) {
    if (!geojson) geojson = std::make_shared<const GeoJSON>(FeatureCollection{});
    const auto* collection = std::get_if<FeatureCollection>(&geojson->base());
    if (options.cluster && collection && !collection->empty()) {
        data = std::make_shared<SuperclusterData>(std::move(geojson), clusterOptions(options));
    } else {
        data = std::make_shared<GeoJSONVTData>(std::move(geojson), tilerOptions(options));
    }
}

GeoJSONSource::Impl::Impl(const Impl& other, std::shared_ptr<const DeferredFeatureCollection> features)
    : Source::Impl(other), options(other.options) {
    // The same choice as for a document holding these features.
    if (options.cluster && features && !features->empty()) {
        data = std::make_shared<SuperclusterData>(std::move(features), clusterOptions(options));
    } else {
        data = std::make_shared<GeoJSONVTData>(std::move(features), tilerOptions(options));
    }
}

GeoJSONSource::Impl::~Impl() = default;

std::optional<std::string> GeoJSONSource::Impl::getAttribution() const { return std::nullopt; }

geojson::TilerOptions GeoJSONSource::Impl::tilerOptions(const GeoJSONOptions& o) {
    geojson::TilerOptions t;
    t.maxZoom = o.maxzoom;
    t.indexMaxZoom = 5;
    t.indexMaxPoints = 100000;
    t.tolerance = o.tolerance * 16;
    t.extent = 8192;
    t.buffer = toTileUnits(o.buffer, "GeoJSON buffer");
    t.lineMetrics = false;
    return t;
}

geojson::ClusterOptions GeoJSONSource::Impl::clusterOptions(const GeoJSONOptions& o) {
    geojson::ClusterOptions c;
    c.minZoom = 0;
    c.maxZoom = o.clusterMaxZoom;
    c.radius = toTileUnits(o.clusterRadius, "GeoJSON cluster radius");
    c.extent = 8192;
    return c;
}

// ---- handle ----

GeoJSONSource::GeoJSONSource(std::string id, GeoJSONOptions options)
    : Source(makeMutable<Impl>(std::move(id), options)) {}

GeoJSONSource::~GeoJSONSource() { req.reset(); }

const GeoJSONSource::Impl& GeoJSONSource::impl() const { return static_cast<const Impl&>(*baseImpl); }

void GeoJSONSource::setURL(const std::string& url_) {
    url = url_;
    if (loaded || req) {
        loaded = false;
        req.reset();
        observer->onSourceDescriptionChanged(*this);
    }
}

void GeoJSONSource::setGeoJSON(GeoJSON geojson) {
    req.reset();
    baseImpl = makeMutable<Impl>(impl(), std::move(geojson));
    observer->onSourceChanged(*this);
}

void GeoJSONSource::setGeoJSON(std::shared_ptr<const DeferredFeatureCollection> features) {
    req.reset();
    baseImpl = makeMutable<Impl>(impl(), std::move(features));
    observer->onSourceChanged(*this);
}

// A local document read in pieces on the file source's thread, so that its
// whole text is never in memory: the features are read as the text comes.
// Whatever the piece reading declines (every fault, a few odd forms, a file
// that cannot be read to its end) comes whole in the answer instead, and is
// read and worded as any answer's text.
class GeoJSONSource::FileReader final : public LocalFileReader {
public:
    static constexpr std::size_t pieceSize = std::size_t(1) << 20;

    bool read(LocalFilePieces& file) override {
        const geojson::TextPieces pieces = [&file](char* into, std::size_t capacity) {
            return file.read(into, capacity);
        };
        document = geojson::parsePieces(pieces, file.size(), pieceSize);
        if (file.failed()) document.reset();
        return bool(document);
    }

    // What was read, once, on the thread that gets the answer (the answer's
    // message orders it after the reading).
    std::optional<GeoJSON> take() {
        std::optional<GeoJSON> out = std::move(document);
        document.reset();
        return out;
    }

private:
    std::optional<GeoJSON> document;
};

void GeoJSONSource::loadDescription(FileSource& fileSource) {
    if (!url) {
        loaded = true;
        return;
    }
    if (req) return;
    Resource resource = Resource::source(*url);
    std::shared_ptr<FileReader> reader;
    if (LocalFileSource::acceptsURL(*url)) {
        reader = std::make_shared<FileReader>();
        resource.localFileReader = reader;
    }
    req = fileSource.request(resource, [this, reader](Response response) {
        // Nothing may escape an answer's callback: report it as a load error.
        try {
            handleResponse(std::move(response), reader);
        } catch (...) {
            observer->onSourceError(*this, std::current_exception());
        }
    });
}

void GeoJSONSource::handleResponse(Response response, const std::shared_ptr<FileReader>& reader) {
    if (response.error) {
        observer->onSourceError(*this, std::make_exception_ptr(std::runtime_error(response.error->message)));
        return;
    }
    if (response.notModified) return;
    std::optional<GeoJSON> geojson;
    if (!response.noContent && !response.data && reader) geojson = reader->take();
    if (geojson) {
        setLoadedData(std::move(*geojson));
        return;
    }
    if (response.noContent || !response.data) {
        observer->onSourceError(*this, std::make_exception_ptr(std::runtime_error("unexpectedly empty GeoJSON")));
        return;
    }
    std::string error;
    geojson = conversion::parseGeoJSON(*response.data, error);
    // The text goes before the tiles are cut: once loaded, workers may
    // start cutting at once, and the document's text is as large as the
    // features read from it.
    response.data.reset();
    if (!geojson) {
        Log::record(EventSeverity::Error, Event::ParseStyle, "Failed to parse GeoJSON data: %s", error.c_str());
        geojson = GeoJSON(FeatureCollection{});
    }
    setLoadedData(std::move(*geojson));
}

void GeoJSONSource::setLoadedData(GeoJSON geojson) {
    baseImpl = makeMutable<Impl>(impl(), std::move(geojson));
    loaded = true;
    observer->onSourceLoaded(*this);
}

namespace conversion {

std::optional<GeoJSON> parseGeoJSON(const std::string& text, std::string& error) {
    return geojson::parse(text, error);
}

std::optional<GeoJSON> toGeoJSON(const rapidjson::Value& value, std::string& error) {
    return geojson::toGeoJSON(value, error);
}

} // namespace conversion

} // namespace style
} // namespace navgl
