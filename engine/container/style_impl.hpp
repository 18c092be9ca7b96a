#pragma once

// The style container: the one style a map shows. It loads a document from
// a URL through the file source or takes it as text, has the style parser
// read it, takes the parsed sources, layers and light over (with this
// system's rules: source overrides, removed layers, caching off for the
// download grid, symbol-layer fixes), and then adds, removes and finds
// sources, layers and images for the map. Everything that happens is
// reported to one observer; no exception from loading or parsing reaches the
// caller or the file source's callback.
//
// Lives on the map's thread; only the shared record lists leave it.

#include "engine/base/export.hpp"
#include "engine/base/latlng.hpp"
#include "engine/camera/camera_options.hpp"
#include "engine/container/collection.hpp"
#include "engine/container/observer.hpp"
#include "engine/container/sprite_loading.hpp"
#include "engine/container/style_teardown.hpp"
#include "engine/sources/source.hpp"
#include "engine/style/image.hpp"
#include "engine/style/layer.hpp"
#include "engine/style/light.hpp"
#include "engine/style/transition_options.hpp"
#include "engine/util/async_request.hpp"
#include "engine/util/exception.hpp"
#include "engine/util/noncopyable.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace navgl {

class FileSource;
class Response;
class Scheduler;

namespace style {

// The document's default camera; every part is set after a load.
struct DefaultCamera {
    std::optional<LatLng> center;
    std::optional<double> zoom;
    std::optional<double> angle; // from "bearing"
    std::optional<double> pitch;
};

// The map's style facade; the container is its implementation. Every call
// through which a caller may change the style (the editing look-ups
// included) sets the implementation's mutated mark first. The operations are
// defined with the map.
class QOV_EXPORT Style {
public:
    class Impl;

    Style(Scheduler& scheduler, FileSource& fileSource, float pixelRatio);
    ~Style();
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;

    void loadJSON(const std::string& json);
    void loadURL(const std::string& url, bool encrypted = false);
    std::string getJSON() const;
    std::string getURL() const;
    std::string getName() const;
    // The document's camera as camera options (angle and pitch in radians).
    CameraOptions getDefaultCamera() const;
    TransitionOptions getTransitionOptions() const;
    void setTransitionOptions(const TransitionOptions& options);

    void setLight(std::unique_ptr<Light> light);
    Light* getLight();
    const Light* getLight() const;

    const Image* getImage(const std::string& id) const;
    void addImage(std::unique_ptr<Image> image);
    void removeImage(const std::string& id);

    std::vector<Source*> getSources();
    std::vector<const Source*> getSources() const;
    Source* getSource(const std::string& id);
    const Source* getSource(const std::string& id) const;
    void addSource(std::unique_ptr<Source> source);
    std::unique_ptr<Source> removeSource(const std::string& id);

    std::vector<Layer*> getLayers();
    std::vector<const Layer*> getLayers() const;
    Layer* getLayer(const std::string& id);
    const Layer* getLayer(const std::string& id) const;
    void addLayer(std::unique_ptr<Layer> layer, const std::optional<std::string>& beforeLayerID = std::nullopt);
    std::unique_ptr<Layer> removeLayer(const std::string& id);

    const std::unique_ptr<Impl> impl;
};

class QOV_EXPORT Style::Impl : public StyleSpriteObserver,
                               public SourceObserver,
                               public LayerObserver,
                               public LightObserver,
                               private util::noncopyable {
public:
    // Without a sprite loader the sprite counts as loaded (and empty) at once.
    Impl(Scheduler& scheduler, FileSource& fileSource, float pixelRatio,
         std::unique_ptr<StyleSpriteLoader> spriteLoader = nullptr);
    ~Impl() override;

    void loadJSON(const std::string& json);
    void loadURL(const std::string& url, bool encrypted = false);

    std::string getJSON() const { return json; }
    std::string getURL() const { return url; }

    // A null observer installs the do-nothing observer.
    void setObserver(Observer* observer);

    bool isLoaded() const;
    // Whether the sprite's images are those of the display's ratio: not
    // while the sprite asked for again at a new ratio is coming (the
    // earlier images are drawn meanwhile).
    bool spriteAtPixelRatio() const { return !reloadingSprite; }

    std::vector<Source*> getSources() { return sources.getWrappers(); }
    Source* getSource(const std::string& id) const { return sources.get(id); }
    // Throws std::runtime_error "Source <id> already exists".
    void addSource(std::unique_ptr<Source> source);
    std::unique_ptr<Source> removeSource(const std::string& id);

    std::vector<Layer*> getLayers() { return layers.getWrappers(); }
    Layer* getLayer(const std::string& id) const { return layers.get(id); }
    // Throws std::runtime_error "Layer <id> already exists".
    Layer* addLayer(std::unique_ptr<Layer> layer, const std::optional<std::string>& beforeLayerID = std::nullopt);
    std::unique_ptr<Layer> removeLayer(const std::string& id);

    const Image* getImage(const std::string& id) const { return images.get(id); }
    void addImage(std::unique_ptr<Image> image);
    void removeImage(const std::string& id);

    // The display's ratio. A loaded style's sprite is fetched again for it;
    // its images replace the sprite's earlier ones but not those added
    // under the same names since. The earlier images stay until the new
    // ones are in, and for good when the new sheet cannot be had.
    void setPixelRatio(float ratio);

    Light* getLight() const { return light.get(); }
    void setLight(std::unique_ptr<Light> light);

    std::string getName() const { return name; }
    DefaultCamera getDefaultCamera() const { return defaultCamera; }
    std::string getGlyphURL() const { return glyphURL; }
    TransitionOptions& getTransitionOptions() { return transitionOptions; }
    std::exception_ptr getLastError() const { return lastError; }

    Immutable<std::vector<Immutable<Image::Impl>>> getImageImpls() const { return images.getImpls(); }
    Immutable<std::vector<Immutable<Source::Impl>>> getSourceImpls() const { return sources.getImpls(); }
    Immutable<std::vector<Immutable<Layer::Impl>>> getLayerImpls() const { return layers.getImpls(); }

    void dumpDebugLogs() const;

    // Where the parts of a replaced style are taken down (on a thread of its
    // own unless told otherwise).
    StyleTeardown& getTeardown() { return teardown; }

    // Set by the facade when it edits a loaded style; a mutated, loaded
    // style ignores later answers for its document.
    bool mutated = false;

private:
    void parse(const std::string& json);
    void takeOver(const std::string& json);
    void onStyleResponse(const Response& response, bool encrypted);
    void reportParseFailure(const std::string& message, std::exception_ptr error);

    // SourceObserver
    void onSourceLoaded(Source&) override;
    void onSourceChanged(Source&) override;
    void onSourceError(Source&, std::exception_ptr) override;
    void onSourceDescriptionChanged(Source&) override;
    // LayerObserver
    void onLayerChanged(Layer&) override;
    // LightObserver
    void onLightChanged(const Light&) override;
    // StyleSpriteObserver
    void onSpriteLoaded(std::vector<std::unique_ptr<Image>>) override;
    void onSpriteError(std::exception_ptr) override;

    // Hands the current sources, layers and images to the teardown and
    // leaves the collections empty.
    void retireParts();
    void putImage(std::unique_ptr<Image> image);

    // First, so that it is destroyed last: the parts it still holds do not
    // depend on the rest of this object.
    StyleTeardown teardown;
    bool loaded = false;
    bool spriteLoaded = false;
    Scheduler& scheduler;
    FileSource& fileSource;
    std::string url;
    std::string json;
    std::unique_ptr<AsyncRequest> styleRequest;
    std::unique_ptr<StyleSpriteLoader> spriteLoader;
    float pixelRatio;
    // The sprite of the loaded style, for a new load at another ratio.
    std::string spriteURL;
    SharedKeyBytes spriteKey;
    // The images that are still the sprite's own, and whether the sprite
    // coming is a load at a new ratio.
    std::unordered_set<std::string> spriteImageIDs;
    bool reloadingSprite = false;
    std::string glyphURL;
    Collection<Image> images;
    Collection<Source> sources;
    Collection<Layer> layers;
    TransitionOptions transitionOptions;
    std::unique_ptr<Light> light;
    std::string name;
    DefaultCamera defaultCamera;
    Observer nullObserver;
    Observer* observer = &nullObserver;
    std::exception_ptr lastError;
};

// An error's message: what() of a standard exception, "Unknown exception
// type" for anything else, "(null)" for no error.
inline std::string errorMessage(std::exception_ptr error) { return util::exceptionText(std::move(error)); }

} // namespace style
} // namespace navgl
