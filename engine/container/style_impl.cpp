/*
 * Turns a style document into live sources, layers, images and light, and keeps them current. Text
 * given directly and the answer to a URL request meet in parse, which guards takeOver; that
 * retires the former parts, refills the collections, starts the sprite and only then marks the
 * style loaded. Sources, layers, light and sprite loader report back through the on... callbacks,
 * where a changed source or layer has its shared record refreshed before the observer hears of it.
 * The flags loaded, mutated, spriteLoaded and reloadingSprite decide how late answers are treated.
 */
#include "engine/container/style_impl.hpp"

#include "engine/globals/chart_settings.hpp"
#include "engine/parser/parser.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/storage/resource.hpp"
#include "engine/storage/response.hpp"
#include "engine/style/exceptions.hpp"
#include "engine/style/layers/background_layer.hpp"
#include "engine/style/layers/circle_layer.hpp"
#include "engine/style/layers/custom_layer.hpp"
#include "engine/style/layers/fill_extrusion_layer.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/raster_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "engine/util/chrono.hpp"
#include "engine/util/log.hpp"

#include <chrono>
#include <stdexcept>

namespace navgl {
namespace style {

namespace {

// Without a sprite loader: the sprite is empty and there at once.
class EmptySpriteLoader : public StyleSpriteLoader {
public:
    void setObserver(StyleSpriteObserver* o) override { observer = o; }
    // Answers inside the call, so a caller must have its own sprite flags reset before it calls
    // load, as takeOver does.
    void load(const std::string&, Scheduler&, FileSource&, SharedKeyBytes) override {
        if (observer) observer->onSpriteLoaded({});
    }

private:
    StyleSpriteObserver* observer = nullptr;
};

// Takes the place of the container as observer of a layer that removeLayer has handed out.
class NullLayerObserver : public LayerObserver {
public:
    void onLayerChanged(Layer&) override {}
};

NullLayerObserver nullLayerObserver;

} // namespace

Style::Impl::Impl(Scheduler& scheduler_, FileSource& fileSource_, float pixelRatio_,
                  std::unique_ptr<StyleSpriteLoader> spriteLoader_)
    : scheduler(scheduler_),
      fileSource(fileSource_),
      spriteLoader(spriteLoader_ ? std::move(spriteLoader_) : std::make_unique<EmptySpriteLoader>()),
      pixelRatio(pixelRatio_),
      light(std::make_unique<Light>()) {
    spriteLoader->setObserver(this);
    light->setObserver(this);
}

// The members are destroyed after this body, so everything that holds a pointer to this object is
// detached first; otherwise a callback during their destruction could reach a half-destroyed
// container.
Style::Impl::~Impl() {
    spriteLoader->setObserver(nullptr);
    for (Source* source : sources.getWrappers()) source->setObserver(nullptr);
    for (Layer* layer : layers.getWrappers()) layer->setObserver(nullptr);
    light->setObserver(nullptr);
}

void Style::Impl::setObserver(Observer* observer_) {
    observer = observer_ ? observer_ : &nullObserver;
}

void Style::Impl::loadJSON(const std::string& json_) {
    lastError = nullptr;
    observer->onStyleLoading();
    url.clear();
    parse(json_);
}

// Clearing loaded lets the coming answer through even when the present style was edited, because
// onStyleResponse drops answers only while both mutated and loaded are set. Storing the new
// request destroys the one before it.
void Style::Impl::loadURL(const std::string& url_, bool encrypted) {
    lastError = nullptr;
    observer->onStyleLoading();
    loaded = false;
    url = url_;
    styleRequest = fileSource.request(Resource::style(url), [this, encrypted](Response response) {
        // A file source callback: nothing may escape it.
        try {
            onStyleResponse(response, encrypted);
        } catch (...) {
            reportParseFailure("Failed to load style: " + errorMessage(std::current_exception()),
                               std::current_exception());
        }
    });
}

void Style::Impl::onStyleResponse(const Response& response, bool encrypted) {
    // With an expiry time, only that time counts; without one, any answer but an error is fresh.
    // If it expired a minute ago, the request is kept, and a later answer through it is parsed
    // again unless the style has been edited by then.
    const bool fresh = response.expires ? *response.expires > util::now() : !response.error;
    if (fresh || mutated) {
        // Destroys the request (and this callback's owner) last thing we do
        // with it; the response was copied in.
        styleRequest.reset();
    }
    // Edits to a loaded style win over a later answer for its document. A style edited before its
    // document arrived has loaded still false and takes the document.
    if (mutated && loaded) return;
    if (response.error) {
        const std::string message = "loading style failed: " + response.error->message;
        Log::record(EventSeverity::Error, Event::Setup, message);
        observer->onStyleError(std::make_exception_ptr(util::StyleLoadException(message)));
        observer->onResourceError(std::make_exception_ptr(std::runtime_error(response.error->message)));
        return;
    }
    // Neither answer carries a document, so the present style stays as it is.
    if (response.notModified || response.noContent) return;
    // A copy, since descrambling works in place on the text. An answer without data goes on to the
    // parser as empty text.
    std::string text = response.data ? *response.data : std::string();
    if (encrypted) {
        Log::record(EventSeverity::Info, Event::General, "Using encrypted style.");
        descrambleStyle(text);
    }
    parse(text);
}

void Style::Impl::reportParseFailure(const std::string& message, std::exception_ptr error) {
    Log::record(EventSeverity::Error, Event::ParseStyle, message);
    observer->onStyleError(std::make_exception_ptr(util::StyleParseException(message)));
    observer->onResourceError(error);
}

void Style::Impl::parse(const std::string& text) {
    // Any fault of parsing or takeover is the observer's error, never the
    // caller's exception; the style stays usable.
    try {
        takeOver(text);
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        reportParseFailure("Failed to parse style: " + errorMessage(error), error);
    }
}

void Style::Impl::takeOver(const std::string& text) {
    Parser parser;
    // The parser returns its error instead of throwing, and this return comes before any part of
    // the former style is touched, so a document that cannot be parsed does not replace it.
    if (std::exception_ptr error = parser.parse(text)) {
        reportParseFailure("Failed to parse style: " + errorMessage(error), error);
        return;
    }
    if (std::shared_ptr<const ParsedSourceUpdates> updates = getParsedSourceUpdates()) {
        parser.applyParsedSourceUpdates(*updates);
    }

    // The edits belonged to the former document. From here until the end of the takeover isLoaded
    // is false, also for an observer that asks from within one of the callbacks below.
    mutated = false;
    loaded = false;
    json = text;

    // Must come before the first addSource and addLayer, which throw on an id already present; a
    // new document commonly repeats ids of the old one.
    retireParts();

    transitionOptions = TransitionOptions(std::chrono::milliseconds(300), std::nullopt);

    const bool anyDisabled = parser.hasDisabledSources();
    for (auto& source : parser.sources) {
        if (anyDisabled && parser.isSourceDisabled(source->getID())) continue;
        if (source->getID() == "downloadgrid") {
            Log::record(EventSeverity::Info, Event::General, "Disabling caching for Grid Source");
            // Set before addSource, which starts loading the source's description at once.
            source->setCaching(false);
        }
        addSource(std::move(source));
    }
    for (auto& layer : parser.layers) {
        if (anyDisabled && parser.isSourceDisabled(layer->getSourceID())) continue;
        // Dropped by id, whatever source the layer draws from.
        if (isStyleLayerIDToRemove(layer->getID())) continue;
        addLayer(std::move(layer));
    }

    for (Layer* layer : layers.getWrappers()) {
        SymbolLayer* symbol = layer->as<SymbolLayer>();
        if (!symbol) continue;
        symbol->setDisableIntlVertChar(PropertyValue<bool>(true));
        const PropertyValue<SymbolPlacementType> placement = symbol->getSymbolPlacement();
        // Only a constant placement can be judged here. A constant Line gets both alignments set
        // to Viewport, over whatever the document said; a placement given by an expression keeps
        // the document's alignments.
        if (placement.isConstant() && placement.asConstant() == SymbolPlacementType::Line) {
            symbol->setTextPitchAlignment(PropertyValue<AlignmentType>(AlignmentType::Viewport));
            symbol->setIconPitchAlignment(PropertyValue<AlignmentType>(AlignmentType::Viewport));
        }
    }

    name = parser.name;
    defaultCamera.center = parser.latLng;
    defaultCamera.zoom = parser.zoom;
    defaultCamera.angle = parser.bearing;
    defaultCamera.pitch = parser.pitch;

    setLight(std::make_unique<Light>(parser.light));

    // Reset before load is called, because the loader may answer before it returns; a reset
    // afterwards would wipe out that answer and isLoaded would stay false. With reloadingSprite
    // false, the sprite's images replace any of the same name.
    spriteLoaded = false;
    spriteURL = parser.spriteURL;
    spriteKey = parser.sekBytes;
    spriteImageIDs.clear();
    reloadingSprite = false;
    spriteLoader->load(spriteURL, scheduler, fileSource, spriteKey);

    glyphURL = parser.glyphURL;

    // Reached only when nothing above threw. A duplicate source id, for example, throws in
    // addSource, is reported by parse and leaves loaded false.
    loaded = true;
    observer->onStyleLoaded();
}

// The two record lists are taken while the collections are still full. Holding them in parts keeps
// the collections' own release from being the last one, so the old lists can be freed by the
// teardown too.
void Style::Impl::retireParts() {
    struct Parts {
        std::vector<std::unique_ptr<Layer>> layers;
        std::vector<std::unique_ptr<Image>> images;
        std::vector<Immutable<Source::Impl>> sourceRecords;
        Immutable<std::vector<Immutable<Layer::Impl>>> layerList;
        Immutable<std::vector<Immutable<Source::Impl>>> sourceList;
    } parts{{}, {}, {}, layers.getImpls(), sources.getImpls()};
    // What is bound to this thread goes here and now: the observers, the
    // layers' binding peers, and the source handles with their file
    // requests (whose answers arrive on this thread) and peers. The layers,
    // the images and the sources' records (which may hold large GeoJSON
    // data) are plain data, taken down by the teardown.
    for (Layer* layer : layers.getWrappers()) {
        layer->setObserver(nullptr);
        layer->peer.reset();
    }
    std::vector<std::unique_ptr<Source>> oldSources = sources.release();
    for (const auto& source : oldSources) {
        source->setObserver(nullptr);
        // The record is shared before oldSources.clear() destroys the handle, so that the handle's
        // end does not free the record's data on this thread.
        parts.sourceRecords.push_back(source->baseImpl);
    }
    oldSources.clear();
    parts.layers = layers.release();
    parts.images = images.release();
    teardown.dispose(std::move(parts));
}

// A sprite that never arrived keeps this false. A reload for a new pixel ratio does not, since
// spriteLoaded stays true while it runs.
bool Style::Impl::isLoaded() const {
    if (!loaded || !spriteLoaded) return false;
    for (Source* source : sources.getWrappers()) {
        if (!source->isLoaded()) return false;
    }
    return true;
}

void Style::Impl::addSource(std::unique_ptr<Source> source) {
    // The collection itself accepts a repeated id, so uniqueness is enforced here.
    if (sources.get(source->getID())) {
        throw std::runtime_error("Source " + source->getID() + " already exists");
    }
    // The order matters: the source needs its observer and its place in the collection before it
    // loads, because an answer may arrive during loadDescription and the callbacks update the
    // record of a member, which throws for a stranger.
    source->setObserver(this);
    Source* stored = sources.add(std::move(source));
    stored->loadDescription(fileSource);
    // A source with inline tiles takes its tileset right here, without an
    // answer to announce it: record it, or the renderer never sees it.
    sources.update(*stored);
}

namespace {

bool usesSource(const Layer& layer, const std::string& id) {
    switch (layer.getType()) {
    case LayerType::Fill:
    case LayerType::Line:
    case LayerType::Circle:
    case LayerType::Symbol:
    case LayerType::Raster:
    case LayerType::FillExtrusion:
        return layer.getSourceID() == id;
    case LayerType::Background:
    case LayerType::Custom:
        return false;
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    throw std::runtime_error("unknown layer type");
}

} // namespace

// Null means either that a layer still draws from the source, which is logged, or that no source
// has this id. A source handed back no longer reports here.
std::unique_ptr<Source> Style::Impl::removeSource(const std::string& id) {
    for (Layer* layer : layers.getWrappers()) {
        if (usesSource(*layer, id)) {
            Log::record(EventSeverity::Warning, Event::General, "Source '%s' is in use, cannot remove", id.c_str());
            return nullptr;
        }
    }
    std::unique_ptr<Source> source = sources.remove(id);
    if (source) source->setObserver(nullptr);
    return source;
}

Layer* Style::Impl::addLayer(std::unique_ptr<Layer> layer, const std::optional<std::string>& beforeLayerID) {
    if (layers.get(layer->getID())) {
        throw std::runtime_error("Layer " + layer->getID() + " already exists");
    }
    layer->setObserver(this);
    Layer* stored = layers.add(std::move(layer), beforeLayerID);
    observer->onUpdate();
    return stored;
}

std::unique_ptr<Layer> Style::Impl::removeLayer(const std::string& id) {
    std::unique_ptr<Layer> layer = layers.remove(id);
    if (layer) {
        // The caller may go on editing the layer it receives. Its changes must not arrive in
        // onLayerChanged, where the update would throw for a layer that is no longer a member.
        layer->setObserver(&nullLayerObserver);
        observer->onUpdate();
    }
    return layer;
}

void Style::Impl::putImage(std::unique_ptr<Image> image) {
    // Adding alone would keep both images under the id, and look-ups would go on finding the older
    // one. The replacement goes to the end of the order.
    images.remove(image->getID());
    images.add(std::move(image));
}

void Style::Impl::addImage(std::unique_ptr<Image> image) {
    // From now on the id counts as the program's own. If the sprite brought "buoy" and the program
    // adds its own "buoy", a reload at a new ratio finds the image present but not listed here,
    // and skips the sprite's.
    spriteImageIDs.erase(image->getID());
    putImage(std::move(image));
}

void Style::Impl::removeImage(const std::string& id) {
    spriteImageIDs.erase(id);
    images.remove(id);
}

void Style::Impl::setPixelRatio(float ratio) {
    if (ratio == pixelRatio) return;
    pixelRatio = ratio;
    spriteLoader->setPixelRatio(ratio);
    // A document still coming loads its sprite at the new ratio; a sprite
    // still coming is asked for again at it.
    if (!loaded || spriteURL.empty()) return;
    // Only a sprite already in makes this a reload. If the first one is still coming, the flag
    // stays false and the new answer is treated as a first load.
    reloadingSprite = spriteLoaded;
    spriteLoader->load(spriteURL, scheduler, fileSource, spriteKey);
}

// The light must not be null. The change is announced by hand because replacing the object is not
// an edit that the new light would report.
void Style::Impl::setLight(std::unique_ptr<Light> light_) {
    light = std::move(light_);
    light->setObserver(this);
    onLightChanged(*light);
}

void Style::Impl::dumpDebugLogs() const {
    Log::record(EventSeverity::Info, Event::General, "styleURL: %s", url.c_str());
    for (Source* source : sources.getWrappers()) source->dumpDebugLogs();
}

void Style::Impl::onSourceLoaded(Source& source) {
    // Refreshed first, so an observer that fetches the source records from its callback gets the
    // new one.
    sources.update(source);
    observer->onSourceLoaded(source);
    observer->onUpdate();
}

void Style::Impl::onSourceChanged(Source& source) {
    sources.update(source);
    observer->onSourceChanged(source);
    observer->onUpdate();
}

namespace {

// A resource failure as the map's observer and a still request see it: it
// names what failed, and says so when the cause gave no reason.
std::exception_ptr namedFailure(const std::string& what, std::exception_ptr error) {
    std::string reason = errorMessage(error);
    if (reason.empty()) reason = "no reason given";
    return std::make_exception_ptr(std::runtime_error(what + ": " + reason));
}

} // namespace

void Style::Impl::onSourceError(Source& source, std::exception_ptr error) {
    lastError = error;
    const std::exception_ptr named = namedFailure("Failed to load source " + source.getID(), error);
    // The text goes through "%s" because a message from elsewhere may contain percent signs.
    Log::record(EventSeverity::Error, Event::Style, "%s", errorMessage(named).c_str());
    observer->onSourceError(source, error);
    observer->onResourceError(named);
}

void Style::Impl::onSourceDescriptionChanged(Source& source) {
    sources.update(source);
    observer->onSourceDescriptionChanged(source);
    // The new description may have left the source without a loaded tileset, so it is loaded
    // again. The second update records a tileset that was taken within that call, as in addSource.
    if (!source.isLoaded()) {
        source.loadDescription(fileSource);
        sources.update(source);
    }
}

void Style::Impl::onLayerChanged(Layer& layer) {
    layers.update(layer);
    observer->onUpdate();
}

// The light has no shared record list to refresh, so an update notice is enough.
void Style::Impl::onLightChanged(const Light&) {
    observer->onUpdate();
}

void Style::Impl::onSpriteLoaded(std::vector<std::unique_ptr<Image>> sprite) {
    for (auto& image : sprite) {
        // Copied, because the image is moved away before its id is noted below.
        std::string id = image->getID();
        // The program's own image under a sprite name stays.
        if (reloadingSprite && images.get(id) && !spriteImageIDs.count(id)) continue;
        putImage(std::move(image));
        spriteImageIDs.insert(std::move(id));
    }
    // Both flags are settled before the notice, so an observer asking isLoaded or
    // spriteAtPixelRatio gets the new state.
    reloadingSprite = false;
    spriteLoaded = true;
    observer->onUpdate();
}

// The sprite flags stay untouched: after a failed first load spriteLoaded remains false, and after
// a failed reload the earlier images stay in use with spriteAtPixelRatio still false.
void Style::Impl::onSpriteError(std::exception_ptr error) {
    lastError = error;
    const std::exception_ptr named = namedFailure("Failed to load sprite", error);
    Log::record(EventSeverity::Error, Event::Style, "%s", errorMessage(named).c_str());
    observer->onResourceError(named);
}

} // namespace style
} // namespace navgl
