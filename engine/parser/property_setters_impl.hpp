/*
 * Turns a property name and an untyped value into a typed setter call on a layer. The layer
 * property lists are expanded into two hash maps per value kind, one for paint and one for layout,
 * whose values are plain function pointers. A lookup by name finds the function, which casts the
 * layer, converts the value and only then calls the setter. The maps are filled on first use and
 * constant afterwards. A source file that includes this header defines Kind and expands the macro
 * at its end to emit the code for that value kind.
 */
#pragma once

// The setter tables, generated from the layer property tables
// (engine/style/layers/*_properties.def). Included by one file per value kind.

#include "engine/conversion/function.hpp"
#include "engine/conversion/values.hpp"
#include "engine/parser/property_setters.hpp"
#include "engine/style/layers/background_layer.hpp"
#include "engine/style/layers/circle_layer.hpp"
#include "engine/style/layers/fill_extrusion_layer.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/raster_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "engine/style/transition_options.hpp"

#include <string_view>
#include <unordered_map>
#include <utility>

namespace navgl {
namespace style {
namespace conversion {
namespace setter_detail {

inline Error unsupported() { return Error{"layer doesn't support this property"}; }

// The layer class, value type and member function are template arguments, so each instantiation is
// a separate function with the common PropertySetter<V> signature and fits in one table.
// Conversion comes before the setter call, which leaves the layer untouched when the cast or the
// conversion fails.
template <class V, class L, class PV, void (L::*setter)(PV)>
std::optional<Error> setProperty(Layer& layer, const V& value) {
    L* typed = layer.as<L>();
    // A key is tied to the layer class whose list supplied it, so a known name used on another
    // layer type ends here and not as "property not found".
    if (!typed) return unsupported();
    Error error;
    std::optional<PV> converted = convert<PV>(value, error);
    if (!converted) return error;
    (typed->*setter)(std::move(*converted));
    return std::nullopt;
}

// Keeps the order of setProperty, but the target type is fixed, so one template serves paint rows
// of different value types.
template <class V, class L, void (L::*setter)(const TransitionOptions&)>
std::optional<Error> setTransition(Layer& layer, const V& value) {
    L* typed = layer.as<L>();
    if (!typed) return unsupported();
    Error error;
    std::optional<TransitionOptions> converted = convert<TransitionOptions>(value, error);
    if (!converted) return error;
    (typed->*setter)(*converted);
    return std::nullopt;
}

template <class V>
std::optional<Error> setVisibility(Layer& layer, const V& value) {
    // An undefined value resets the layer to visible instead of failing conversion. No cast is
    // needed, because the setter belongs to Layer itself.
    if (isUndefined(value)) {
        layer.setVisibility(VisibilityType::Visible);
        return std::nullopt;
    }
    Error error;
    std::optional<VisibilityType> converted = convert<VisibilityType>(value, error);
    if (!converted) return error;
    layer.setVisibility(*converted);
    return std::nullopt;
}

template <class V>
using Table = std::unordered_map<std::string, PropertySetter<V>>;

// Table entries, one per row of a layer's property list; NAVGL_SETTER_LAYER
// names the layer class whose list is being read.
#define NAVGL_PAINT_SETTER_ENTRY(Name, Key, Kind, T, Default)                                               \
    table.emplace(Key, &setProperty<V, NAVGL_SETTER_LAYER, Kind<T>, &NAVGL_SETTER_LAYER::set##Name>);       \
    table.emplace(Key "-transition", &setTransition<V, NAVGL_SETTER_LAYER, &NAVGL_SETTER_LAYER::set##Name##Transition>);
// Layout rows give one entry, without the "-transition" companion that paint rows get.
#define NAVGL_LAYOUT_SETTER_ENTRY(Name, Key, Kind, T, Default) \
    table.emplace(Key, &setProperty<V, NAVGL_SETTER_LAYER, Kind<T>, &NAVGL_SETTER_LAYER::set##Name>);
// Expands to nothing: the lists are read by both builders, and each builder drops the rows of the
// kind it does not collect.
#define NAVGL_SKIP_PROPERTY(Name, Key, Kind, T, Default)

// emplace keeps the first entry for a key. If two lists shared a paint key, the earlier block
// would win and the later layer class would get the unsupported error, so keys must differ between
// lists.
template <class V>
Table<V> makePaintPropertySetters() {
    Table<V> table;
// The two builders give these row macros different meanings with no #undef here, so the included
// lists have to undefine them. Only the layer class macro is undefined here, after each list.
#define NAVGL_PAINT_PROPERTY NAVGL_PAINT_SETTER_ENTRY
#define NAVGL_LAYOUT_PROPERTY NAVGL_SKIP_PROPERTY
#define NAVGL_SETTER_LAYER FillLayer
#include "engine/style/layers/fill_properties.def"
#undef NAVGL_SETTER_LAYER
#define NAVGL_PAINT_PROPERTY NAVGL_PAINT_SETTER_ENTRY
#define NAVGL_LAYOUT_PROPERTY NAVGL_SKIP_PROPERTY
#define NAVGL_SETTER_LAYER LineLayer
#include "engine/style/layers/line_properties.def"
#undef NAVGL_SETTER_LAYER
#define NAVGL_PAINT_PROPERTY NAVGL_PAINT_SETTER_ENTRY
#define NAVGL_LAYOUT_PROPERTY NAVGL_SKIP_PROPERTY
#define NAVGL_SETTER_LAYER SymbolLayer
#include "engine/style/layers/symbol_properties.def"
#undef NAVGL_SETTER_LAYER
#define NAVGL_PAINT_PROPERTY NAVGL_PAINT_SETTER_ENTRY
#define NAVGL_LAYOUT_PROPERTY NAVGL_SKIP_PROPERTY
#define NAVGL_SETTER_LAYER CircleLayer
#include "engine/style/layers/circle_properties.def"
#undef NAVGL_SETTER_LAYER
#define NAVGL_PAINT_PROPERTY NAVGL_PAINT_SETTER_ENTRY
#define NAVGL_LAYOUT_PROPERTY NAVGL_SKIP_PROPERTY
#define NAVGL_SETTER_LAYER FillExtrusionLayer
#include "engine/style/layers/fill_extrusion_properties.def"
#undef NAVGL_SETTER_LAYER
#define NAVGL_PAINT_PROPERTY NAVGL_PAINT_SETTER_ENTRY
#define NAVGL_LAYOUT_PROPERTY NAVGL_SKIP_PROPERTY
#define NAVGL_SETTER_LAYER RasterLayer
#include "engine/style/layers/raster_properties.def"
#undef NAVGL_SETTER_LAYER
#define NAVGL_PAINT_PROPERTY NAVGL_PAINT_SETTER_ENTRY
#define NAVGL_LAYOUT_PROPERTY NAVGL_SKIP_PROPERTY
#define NAVGL_SETTER_LAYER BackgroundLayer
#include "engine/style/layers/background_properties.def"
#undef NAVGL_SETTER_LAYER
    return table;
}

// Reads only the fill, line and symbol lists: a layout row in another layer's list needs its own
// block here before it can be set by name.
template <class V>
Table<V> makeLayoutPropertySetters() {
    Table<V> table;
    table.emplace("visibility", &setVisibility<V>);
#define NAVGL_LAYOUT_PROPERTY NAVGL_LAYOUT_SETTER_ENTRY
#define NAVGL_PAINT_PROPERTY NAVGL_SKIP_PROPERTY
#define NAVGL_SETTER_LAYER FillLayer
#include "engine/style/layers/fill_properties.def"
#undef NAVGL_SETTER_LAYER
#define NAVGL_LAYOUT_PROPERTY NAVGL_LAYOUT_SETTER_ENTRY
#define NAVGL_PAINT_PROPERTY NAVGL_SKIP_PROPERTY
#define NAVGL_SETTER_LAYER LineLayer
#include "engine/style/layers/line_properties.def"
#undef NAVGL_SETTER_LAYER
#define NAVGL_LAYOUT_PROPERTY NAVGL_LAYOUT_SETTER_ENTRY
#define NAVGL_PAINT_PROPERTY NAVGL_SKIP_PROPERTY
#define NAVGL_SETTER_LAYER SymbolLayer
#include "engine/style/layers/symbol_properties.def"
#undef NAVGL_SETTER_LAYER
    return table;
}

#undef NAVGL_PAINT_SETTER_ENTRY
#undef NAVGL_LAYOUT_SETTER_ENTRY
#undef NAVGL_SKIP_PROPERTY

// There is one static table per value kind. The language runs its initialisation once, even if
// several threads make the first call together.
template <class V>
const Table<V>& paintTable() {
    static const Table<V> table = makePaintPropertySetters<V>();
    return table;
}

template <class V>
const Table<V>& layoutTable() {
    static const Table<V> table = makeLayoutPropertySetters<V>();
    return table;
}

// With a start position of 0, rfind tests only the beginning of the text and does not search the
// rest.
inline bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace setter_detail

template <class V>
std::optional<Error> setPaintProperty(Layer& layer, const std::string& name, const V& value) {
    const auto& table = setter_detail::paintTable<V>();
    // Transitions need no special case, since a name with the "-transition" suffix is a key of its
    // own.
    auto it = table.find(name);
    if (it == table.end()) return Error{"property not found" + name};
    return it->second(layer, value);
}

template <class V>
std::optional<Error> setLayoutProperty(Layer& layer, const std::string& name, const V& value) {
    const std::string_view n = name;
    // Decided before the lookup, for whatever layer type and without converting the value, so a
    // malformed value is accepted too.
    if (n == "placement-algorithm") return std::nullopt;
    const auto& table = setter_detail::layoutTable<V>();
    const std::string* key = &name;
    static const std::string lpriority = "lpriority";
    // The renaming and both id rules apply to line layers only; on a symbol layer "priority" is
    // looked up under its own name.
    if (layer.getType() == LayerType::Line) {
        if (n == "priority") key = &lpriority;
        const std::string& id = layer.getID();
        if (setter_detail::startsWith(id, "__carc__")) {
            // No error is returned and the value is never converted. Other names on such a layer
            // still go to the table.
            if (n == "symbol-placement" || n == "icon-allow-overlap" || n == "icon-ignore-placement" ||
                n == "clear-collision-cache" || n == "icon-image") {
                return std::nullopt;
            }
        } else if (setter_detail::startsWith(id, "__ihmap__")) {
            return std::nullopt;
        }
    }
    auto it = table.find(*key);
    // The message carries the caller's name, not the key, so a failed "priority" is not reported
    // as "lpriority".
    if (it == table.end()) return Error{"property not found" + name};
    return it->second(layer, value);
}

// Counts keys, not rows: a paint row adds its name and its transition, so 10 rows with distinct
// keys give 20.
template <class V>
std::size_t paintPropertyCount() { return setter_detail::paintTable<V>().size(); }

// Includes the hand-entered "visibility" besides the rows of the lists.
template <class V>
std::size_t layoutPropertyCount() { return setter_detail::layoutTable<V>().size(); }

// Kind must name the value type where this is expanded. The public header only declares these
// templates, so callers elsewhere link against the instantiations made here.
#define NAVGL_PARSER_INSTANTIATE_SETTERS()                                                                  \
    template std::optional<Error> setPaintProperty<Kind>(Layer&, const std::string&, const Kind&);          \
    template std::optional<Error> setLayoutProperty<Kind>(Layer&, const std::string&, const Kind&);         \
    template std::size_t paintPropertyCount<Kind>();                                                        \
    template std::size_t layoutPropertyCount<Kind>();

} // namespace conversion
} // namespace style
} // namespace navgl
