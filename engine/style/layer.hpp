#pragma once

// A style layer: a handle that the style owns and callers edit, over an
// immutable record (`Layer::Impl`) that holds every value of the layer. An
// edit of a record that someone else also holds (the renderer, a tile worker)
// replaces it by an edited copy, so they keep a consistent snapshot while the
// style is edited; a record that only the handle holds (a layer being built)
// is edited in place.

#include "engine/base/export.hpp"
#include "engine/style/filter.hpp"
#include "engine/style/immutable.hpp"
#include "engine/style/layer_observer.hpp"
#include "engine/style/property_value.hpp"
#include "engine/style/transition_options.hpp"
#include "engine/style/types.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace navgl {
namespace style {

enum class LayerType : uint32_t {
    Fill = 0,
    Line = 1,
    Circle = 2,
    Symbol = 3,
    Raster = 4,
    Background = 5,
    Custom = 6,
    FillExtrusion = 7,
};

// Storage that a binding may attach to a layer; the layer only destroys what
// it holds when the layer goes away.
struct LayerPeer {
    struct Operations {
        void (*destroy)(void* storage);
    };

    alignas(void*) unsigned char storage[2 * sizeof(void*)] = {};
    const Operations* operations = nullptr;

    bool empty() const { return operations == nullptr; }
    void reset() {
        if (operations) {
            const Operations* ops = operations;
            operations = nullptr;
            if (ops->destroy) ops->destroy(storage);
        }
    }
};

class QOV_EXPORT Layer {
public:
    class Impl;

    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    virtual ~Layer();
    virtual void setVisibility(VisibilityType) = 0;
    virtual void setMinZoom(float) = 0;
    virtual void setMaxZoom(float) = 0;
    // A new layer of the same type under `id` with the same source, source
    // layer, filter, zoom range, visibility and layout, and an unset paint.
    // Layers that cannot be referred to give no layer.
    virtual std::unique_ptr<Layer> cloneRef(const std::string& id) const = 0;

    LayerType getType() const;
    const std::string& getID() const;
    const std::string& getSourceID() const;
    const std::string& getSourceLayer() const;
    const Filter& getFilter() const;
    VisibilityType getVisibility() const;
    float getMinZoom() const;
    float getMaxZoom() const;

    // A null observer installs the do-nothing observer.
    void setObserver(LayerObserver* observer);
    LayerObserver* getObserver() const { return observer; }

    template <class T>
    bool is() const {
        return getType() == T::layerType;
    }
    template <class T>
    T* as() {
        return is<T>() ? static_cast<T*>(this) : nullptr;
    }
    template <class T>
    const T* as() const {
        return is<T>() ? static_cast<const T*>(this) : nullptr;
    }

    Immutable<Impl> baseImpl;
    LayerPeer peer;

protected:
    explicit Layer(Immutable<Impl> impl);

    LayerObserver* observer;
};

// Declarations of the per-property accessors of a layer handle, expanded from
// a layer type's property table.
#define NAVGL_DECLARE_LAYOUT_ACCESSORS(Name, Kind, T) \
    static Kind<T> getDefault##Name();                \
    Kind<T> get##Name() const;                        \
    void set##Name(Kind<T> value);

#define NAVGL_DECLARE_PAINT_ACCESSORS(Name, Kind, T)               \
    static Kind<T> getDefault##Name();                             \
    Kind<T> get##Name() const;                                     \
    void set##Name(Kind<T> value);                                 \
    void set##Name##Transition(const TransitionOptions& options);  \
    TransitionOptions get##Name##Transition() const;

} // namespace style
} // namespace navgl
