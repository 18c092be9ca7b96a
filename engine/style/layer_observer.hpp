#pragma once

namespace navgl {
namespace style {

class Layer;

// Told about every change of a layer that needs a redraw or a new layout.
class LayerObserver {
public:
    virtual ~LayerObserver() = default;
    virtual void onLayerChanged(Layer&) = 0;
};

} // namespace style
} // namespace navgl
