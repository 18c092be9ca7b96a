#pragma once

// The style's light, which shades extruded fills: a handle over a shared
// immutable record that every edit replaces. Unlike layer setters, every
// light setter (transitions too) makes a new record and notifies.

#include "engine/base/export.hpp"
#include "engine/style/immutable.hpp"
#include "engine/style/property_value.hpp"
#include "engine/style/transition_options.hpp"

namespace navgl {
namespace style {

class Light;

class LightObserver {
public:
    virtual ~LightObserver() = default;
    virtual void onLightChanged(const Light&) = 0;
};

class QOV_EXPORT Light {
public:
    class Impl;

    Light();
    Light(const Light&) = default;
    Light& operator=(const Light&) = default;

    // A null observer installs the do-nothing observer.
    void setObserver(LightObserver* observer);

#define NAVGL_LIGHT_PROPERTY(Name, Key, T, Default)                            \
    static PropertyValue<T> getDefault##Name();                                \
    PropertyValue<T> get##Name() const;                                        \
    void set##Name(PropertyValue<T> value);                                    \
    TransitionOptions get##Name##Transition() const;                           \
    void set##Name##Transition(const TransitionOptions& options);
#include "engine/style/light_properties.def"

    Immutable<Impl> impl;

private:
    LightObserver* observer;
};

class Light::Impl {
public:
#define NAVGL_LIGHT_PROPERTY(Name, Key, T, Default) Transitionable<PropertyValue<T>> Name;
#include "engine/style/light_properties.def"
};

} // namespace style
} // namespace navgl
