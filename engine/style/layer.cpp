/*
 * Implements the part common to all layer handles: reading values out of the current record and
 * keeping an observer that can be called without a null check. References returned by the getters
 * point into that record, not into the handle.
 */
#include "engine/style/layer.hpp"

#include "engine/style/layer_impl.hpp"

namespace navgl {
namespace style {

namespace {

class NullLayerObserver final : public LayerObserver {
public:
    void onLayerChanged(Layer&) override {}
};

// Stateless, so one instance, built on first use, serves every layer.
LayerObserver* nullObserver() {
    static NullLayerObserver observer;
    return &observer;
}

} // namespace

Layer::Impl::Impl(LayerType type_, std::string layerID, std::string sourceID)
    : type(type_), id(std::move(layerID)), source(std::move(sourceID)) {}

Layer::Impl::~Impl() = default;

Layer::Layer(Immutable<Impl> impl) : baseImpl(std::move(impl)), observer(nullObserver()) {}

// Runs before the members are destroyed, so `baseImpl` still exists while the peer's destroy
// function runs.
Layer::~Layer() { peer.reset(); }

LayerType Layer::getType() const { return baseImpl->type; }
const std::string& Layer::getID() const { return baseImpl->id; }
const std::string& Layer::getSourceID() const { return baseImpl->source; }
const std::string& Layer::getSourceLayer() const { return baseImpl->sourceLayer; }
const Filter& Layer::getFilter() const { return baseImpl->filter; }
VisibilityType Layer::getVisibility() const { return baseImpl->visibility; }
float Layer::getMinZoom() const { return baseImpl->minZoom; }
float Layer::getMaxZoom() const { return baseImpl->maxZoom; }

void Layer::setObserver(LayerObserver* observer_) { observer = observer_ ? observer_ : nullObserver(); }

} // namespace style
} // namespace navgl
