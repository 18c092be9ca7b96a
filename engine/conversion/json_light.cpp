// The light converter for JSON values.

#include "engine/conversion/light.hpp"

#include "engine/conversion/function.hpp"
#include "engine/conversion/json_adapter.hpp"
#include "engine/style/light.hpp"

namespace navgl {
namespace style {
namespace conversion {

namespace {

// Converts the member `name` when present and stores it with `set`; false on
// failure (the error then holds the member converter's message).
template <class T, class V, class Setter>
bool convertLightMember(const V& value, const char* name, Light& light, Setter set, Error& error) {
    const std::optional<V> member = objectMember(value, name);
    if (!member) {
        // An absent member counts as success: the setter is not called, and the light keeps what
        // its default constructor gave it.
        return true;
    }
    // T is named by the caller because it cannot be deduced from the arguments; it selects the
    // converter, which fills `error` itself on failure.
    std::optional<T> converted = convert<T>(*member, error);
    if (!converted) {
        return false;
    }
    (light.*set)(std::move(*converted));
    return true;
}

} // namespace

template <class V>
std::optional<Light> Converter<Light>::operator()(const V& value, Error& error) const {
    if (!isObject(value)) {
        error.message = "light must be an object";
        return std::nullopt;
    }
    Light light;
    // The && chain stops at the first failure, so the order of the calls decides which message is
    // reported. With a faulty "color" and a faulty "intensity", the error is the one for "color",
    // and "intensity" is never converted, so it cannot overwrite the message.
    const bool converted =
        convertLightMember<PropertyValue<LightAnchorType>>(value, "anchor", light, &Light::setAnchor, error) &&
        convertLightMember<TransitionOptions>(value, "anchor-transition", light, &Light::setAnchorTransition, error) &&
        convertLightMember<PropertyValue<Color>>(value, "color", light, &Light::setColor, error) &&
        convertLightMember<TransitionOptions>(value, "color-transition", light, &Light::setColorTransition, error) &&
        convertLightMember<PropertyValue<Position>>(value, "position", light, &Light::setPosition, error) &&
        convertLightMember<TransitionOptions>(value, "position-transition", light, &Light::setPositionTransition,
                                              error) &&
        convertLightMember<PropertyValue<float>>(value, "intensity", light, &Light::setIntensity, error) &&
        convertLightMember<TransitionOptions>(value, "intensity-transition", light, &Light::setIntensityTransition,
                                              error);
    if (!converted) {
        // Members set before the failure are dropped with the local light; callers get a whole
        // light or none.
        return std::nullopt;
    }
    return light;
}

// The template body is visible in this source file only, so code elsewhere links against this
// instantiation. Another value type would need a line of its own here.
template std::optional<Light> Converter<Light>::operator()(const JSValue* const&, Error&) const;

} // namespace conversion
} // namespace style
} // namespace navgl
