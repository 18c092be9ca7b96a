// The style facade over the style container.

#include "engine/container/style_impl.hpp"
#include "engine/symbols/sprite_loader.hpp"

#include <cmath>

namespace navgl {
namespace style {

// Forwards the public style calls to the Impl it owns, which holds the document, sources, layers,
// images and light. What this layer adds is the impl's mutated flag, the conversion of the default
// camera, and read-only views of the source and layer lists. Adding or removing a source, layer or
// image sets the flag before the call is passed on, and so do the non-const getters. Nothing here
// clears it.
Style::Style(Scheduler& scheduler, FileSource& fileSource, float pixelRatio)
    : impl(std::make_unique<Impl>(scheduler, fileSource, pixelRatio, std::make_unique<SpriteLoader>(pixelRatio))) {}
Style::~Style() = default;

void Style::loadJSON(const std::string& json) { impl->loadJSON(json); }
void Style::loadURL(const std::string& url, bool encrypted) { impl->loadURL(url, encrypted); }
std::string Style::getJSON() const { return impl->getJSON(); }
std::string Style::getURL() const { return impl->getURL(); }
std::string Style::getName() const { return impl->getName(); }

CameraOptions Style::getDefaultCamera() const {
    const DefaultCamera document = impl->getDefaultCamera();
    CameraOptions camera;
    camera.center = document.center;
    camera.zoom = document.zoom;
    // The angle changes sign as well as unit: 90 degrees in the document becomes -π/2 radians. An
    // angle or pitch the document lacks leaves the camera's field as constructed.
    if (document.angle) camera.angle = -*document.angle * M_PI / 180;
    if (document.pitch) camera.pitch = *document.pitch * M_PI / 180;
    return camera;
}

TransitionOptions Style::getTransitionOptions() const { return impl->getTransitionOptions(); }
void Style::setTransitionOptions(const TransitionOptions& options) {
    impl->mutated = true;
    impl->getTransitionOptions() = options;
}

void Style::setLight(std::unique_ptr<Light> light) { impl->setLight(std::move(light)); }
Light* Style::getLight() {
    // The caller can change the light through the returned pointer without another call here, so
    // handing it out already counts as a mutation. On a non-const Style even a plain read picks
    // this overload; read through a const Style to leave the flag alone.
    impl->mutated = true;
    return impl->getLight();
}
const Light* Style::getLight() const { return impl->getLight(); }

const Image* Style::getImage(const std::string& id) const { return impl->getImage(id); }
void Style::addImage(std::unique_ptr<Image> image) {
    impl->mutated = true;
    impl->addImage(std::move(image));
}
void Style::removeImage(const std::string& id) {
    impl->mutated = true;
    impl->removeImage(id);
}

std::vector<Source*> Style::getSources() {
    impl->mutated = true;
    return impl->getSources();
}
std::vector<const Source*> Style::getSources() const {
    const auto all = impl->getSources();
    // A vector of Source* does not convert to one of const Source*, so the pointers are copied;
    // the sources themselves are not.
    return std::vector<const Source*>(all.begin(), all.end());
}
Source* Style::getSource(const std::string& id) {
    impl->mutated = true;
    return impl->getSource(id);
}
const Source* Style::getSource(const std::string& id) const { return impl->getSource(id); }
void Style::addSource(std::unique_ptr<Source> source) {
    impl->mutated = true;
    impl->addSource(std::move(source));
}
std::unique_ptr<Source> Style::removeSource(const std::string& id) {
    // Set before the id is looked up, so an unknown id marks the style too.
    impl->mutated = true;
    return impl->removeSource(id);
}

std::vector<Layer*> Style::getLayers() {
    impl->mutated = true;
    return impl->getLayers();
}
std::vector<const Layer*> Style::getLayers() const {
    const auto all = impl->getLayers();
    return std::vector<const Layer*>(all.begin(), all.end());
}
Layer* Style::getLayer(const std::string& id) {
    impl->mutated = true;
    return impl->getLayer(id);
}
const Layer* Style::getLayer(const std::string& id) const { return impl->getLayer(id); }
void Style::addLayer(std::unique_ptr<Layer> layer, const std::optional<std::string>& beforeLayerID) {
    impl->mutated = true;
    impl->addLayer(std::move(layer), beforeLayerID);
}
std::unique_ptr<Layer> Style::removeLayer(const std::string& id) {
    impl->mutated = true;
    return impl->removeLayer(id);
}

} // namespace style
} // namespace navgl
