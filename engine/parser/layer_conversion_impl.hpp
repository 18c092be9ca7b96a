#pragma once

#include "engine/conversion/adapter.hpp"
#include "engine/parser/filter_conversion.hpp"
#include "engine/parser/layer_conversion.hpp"
#include "engine/parser/property_setters.hpp"
#include "engine/style/layers/background_layer.hpp"
#include "engine/style/layers/circle_layer.hpp"
#include "engine/style/layers/fill_extrusion_layer.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/raster_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"

#include <array>
#include <string>
#include <string_view>

namespace navgl {
namespace style {
namespace conversion {
namespace layer_detail {

// The members a layer object is read from, found in one walk.
enum Member { Id, Type, Source, SourceLayer, FilterMember, MinZoom, MaxZoom, Layout, Paint, MemberCount };
constexpr std::array<const char*, MemberCount> memberNames = {
    "id", "type", "source", "source-layer", "filter", "minzoom", "maxzoom", "layout", "paint"};

template <class V>
using Members = std::array<std::optional<V>, MemberCount>;

template <class V>
std::optional<std::string> sourceID(const Members<V>& members, Error& error) {
    if (!members[Source]) {
        error.message = "layer must have a source";
        return std::nullopt;
    }
    std::optional<std::string> id = toString(*members[Source]);
    if (!id) error.message = "layer source must be a string";
    return id;
}

template <class L, class V>
std::optional<std::unique_ptr<Layer>> vectorLayer(const std::string& id, const Members<V>& members, Error& error) {
    std::optional<std::string> source = sourceID(members, error);
    if (!source) return std::nullopt;
    auto layer = std::make_unique<L>(id, *source);
    if (members[SourceLayer]) {
        std::optional<std::string> text = toString(*members[SourceLayer]);
        if (!text) {
            error.message = "layer source-layer must be a string";
            return std::nullopt;
        }
        layer->setSourceLayer(*text);
    }
    if (members[FilterMember]) {
        std::optional<Filter> filter = convert<Filter>(*members[FilterMember], error);
        if (!filter) return std::nullopt;
        layer->setFilter(std::move(*filter));
    }
    return std::unique_ptr<Layer>(std::move(layer));
}

template <class V>
std::optional<Error> setPaintMembers(Layer& layer, const V& paint) {
    return eachMember(paint, MemberFunction<V>([&](const std::string& name, const V& member) {
        return setPaintProperty(layer, name, member);
    }));
}

} // namespace layer_detail

template <class V>
std::optional<Error> setPaintProperties(Layer& layer, const V& value) {
    std::optional<V> paint = objectMember(value, "paint");
    if (!paint) return std::nullopt;
    return layer_detail::setPaintMembers(layer, *paint);
}

template <class V>
std::optional<std::unique_ptr<Layer>> Converter<std::unique_ptr<Layer>>::operator()(const V& value,
                                                                                   Error& error) const {
    using namespace layer_detail;
    if (!isObject(value)) {
        error.message = "layer must be an object";
        return std::nullopt;
    }
    const Members<V> members = objectMembers(value, memberNames);
    if (!members[Id]) {
        error.message = "layer must have an id";
        return std::nullopt;
    }
    std::optional<std::string> id = toString(*members[Id]);
    if (!id) {
        error.message = "layer id must be a string";
        return std::nullopt;
    }
    if (!members[Type]) {
        error.message = "layer must have a type";
        return std::nullopt;
    }
    std::optional<std::string> type = toString(*members[Type]);
    if (!type) {
        error.message = "layer type must be a string";
        return std::nullopt;
    }

    const std::string_view kind = *type;
    std::optional<std::unique_ptr<Layer>> layer;
    if (kind == "fill") {
        layer = vectorLayer<FillLayer>(*id, members, error);
    } else if (kind == "fill-extrusion") {
        layer = vectorLayer<FillExtrusionLayer>(*id, members, error);
    } else if (kind == "line") {
        layer = vectorLayer<LineLayer>(*id, members, error);
    } else if (kind == "circle") {
        layer = vectorLayer<CircleLayer>(*id, members, error);
    } else if (kind == "symbol") {
        layer = vectorLayer<SymbolLayer>(*id, members, error);
    } else if (kind == "raster") {
        std::optional<std::string> source = sourceID(members, error);
        if (!source) return std::nullopt;
        layer = std::unique_ptr<Layer>(std::make_unique<RasterLayer>(*id, *source));
    } else if (kind == "background") {
        layer = std::unique_ptr<Layer>(std::make_unique<BackgroundLayer>(*id));
    } else {
        error.message = "invalid layer type";
        return std::nullopt;
    }
    if (!layer) return std::nullopt;

    if (members[MinZoom]) {
        std::optional<float> zoom = toNumber(*members[MinZoom]);
        if (!zoom) {
            error.message = "minzoom must be numeric";
            return std::nullopt;
        }
        (*layer)->setMinZoom(*zoom);
    }
    if (members[MaxZoom]) {
        std::optional<float> zoom = toNumber(*members[MaxZoom]);
        if (!zoom) {
            error.message = "maxzoom must be numeric";
            return std::nullopt;
        }
        (*layer)->setMaxZoom(*zoom);
    }
    if (members[Layout]) {
        if (!isObject(*members[Layout])) {
            error.message = "layout must be an object";
            return std::nullopt;
        }
        Layer& target = **layer;
        std::optional<Error> failure =
            eachMember(*members[Layout], MemberFunction<V>([&](const std::string& name, const V& member) {
                return setLayoutProperty(target, name, member);
            }));
        if (failure) {
            error = std::move(*failure);
            return std::nullopt;
        }
    }
    if (members[Paint]) {
        if (std::optional<Error> failure = setPaintMembers(**layer, *members[Paint])) {
            error = std::move(*failure);
            return std::nullopt;
        }
    }
    return layer;
}

#define NAVGL_PARSER_INSTANTIATE_LAYERS()                                                                   \
    template std::optional<std::unique_ptr<Layer>> Converter<std::unique_ptr<Layer>>::operator()(           \
        const Kind&, Error&) const;                                                                         \
    template std::optional<Error> setPaintProperties<Kind>(Layer&, const Kind&);                            \
    template std::optional<Filter> Converter<Filter>::operator()(const Kind&, Error&) const;

} // namespace conversion
} // namespace style
} // namespace navgl
