/*
 * Implements the light handle, whose getters read a shared record and whose setters replace it. A
 * setter copies the record, changes one field in the copy, installs it and then tells the
 * observer. The observer pointer is never null, because a do-nothing observer stands in when none
 * is set.
 */
#include "engine/style/light.hpp"

namespace navgl {
namespace style {

namespace {

class NullLightObserver final : public LightObserver {
public:
    void onLightChanged(const Light&) override {}
};

LightObserver* nullObserver() {
    // One instance serves all lights; it is made on first use and outlives this call, so handing
    // out its address is fine.
    static NullLightObserver observer;
    return &observer;
}

} // namespace

Light::Light() : impl(makeMutable<Impl>()), observer(nullObserver()) {}

// The light keeps only the pointer, so the observer has to live as long as it is set here.
void Light::setObserver(LightObserver* observer_) { observer = observer_ ? observer_ : nullObserver(); }

// The record is swapped before the observer is called, so a handler that reads the light sees the
// new value, while holders of the old record keep it unchanged.
#define NAVGL_LIGHT_PROPERTY(Name, Key, T, Default)                              \
    PropertyValue<T> Light::getDefault##Name() { return PropertyValue<T>(T(Default)); } \
    PropertyValue<T> Light::get##Name() const { return impl->Name.value; }      \
    void Light::set##Name(PropertyValue<T> value) {                              \
        auto copy = makeMutable<Impl>(*impl);                                    \
        copy->Name.value = std::move(value);                                     \
        impl = std::move(copy);                                                  \
        observer->onLightChanged(*this);                                         \
    }                                                                            \
    TransitionOptions Light::get##Name##Transition() const { return impl->Name.options; } \
    void Light::set##Name##Transition(const TransitionOptions& options) {        \
        auto copy = makeMutable<Impl>(*impl);                                    \
        copy->Name.options = options;                                            \
        impl = std::move(copy);                                                  \
        observer->onLightChanged(*this);                                         \
    }
#include "engine/style/light_properties.def"

} // namespace style
} // namespace navgl
