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

#include <string>
#include <string_view>

namespace navgl {
namespace style {
namespace conversion {
namespace layer_detail {

template <class V>
std::optional<std::string> sourceID(const V& value, Error& error) {
    std::optional<V> source = objectMember(value, "source");
    if (!source) {
        error.message = "layer must have a source";
        return std::nullopt;
    }
    std::optional<std::string> id = toString(*source);
    if (!id) error.message = "layer source must be a string";
    return id;
}

template <class L, class V>
std::optional<std::unique_ptr<Layer>> vectorLayer(const std::string& id, const V& value, Error& error) {
    std::optional<std::string> source = sourceID(value, error);
    if (!source) return std::nullopt;
    auto layer = std::make_unique<L>(id, *source);
    if (std::optional<V> sourceLayer = objectMember(value, "source-layer")) {
        std::optional<std::string> text = toString(*sourceLayer);
        if (!text) {
            error.message = "layer source-layer must be a string";
            return std::nullopt;
        }
        layer->setSourceLayer(*text);
    }
    if (std::optional<V> filterValue = objectMember(value, "filter")) {
        std::optional<Filter> filter = convert<Filter>(*filterValue, error);
        if (!filter) return std::nullopt;
        layer->setFilter(std::move(*filter));
    }
    return std::unique_ptr<Layer>(std::move(layer));
}

} // namespace layer_detail

template <class V>
std::optional<Error> setPaintProperties(Layer& layer, const V& value) {
    std::optional<V> paint = objectMember(value, "paint");
    if (!paint) return std::nullopt;
    return eachMember(*paint, MemberFunction<V>([&](const std::string& name, const V& member) {
        return setPaintProperty(layer, name, member);
    }));
}

template <class V>
std::optional<std::unique_ptr<Layer>> Converter<std::unique_ptr<Layer>>::operator()(const V& value,
                                                                                   Error& error) const {
    using namespace layer_detail;
    if (!isObject(value)) {
        error.message = "layer must be an object";
        return std::nullopt;
    }
    std::optional<V> idValue = objectMember(value, "id");
    if (!idValue) {
        error.message = "layer must have an id";
        return std::nullopt;
    }
    std::optional<std::string> id = toString(*idValue);
    if (!id) {
        error.message = "layer id must be a string";
        return std::nullopt;
    }
    std::optional<V> typeValue = objectMember(value, "type");
    if (!typeValue) {
        error.message = "layer must have a type";
        return std::nullopt;
    }
    std::optional<std::string> type = toString(*typeValue);
    if (!type) {
        error.message = "layer type must be a string";
        return std::nullopt;
    }

    const std::string_view kind = *type;
    std::optional<std::unique_ptr<Layer>> layer;
    if (kind == "fill") {
        layer = vectorLayer<FillLayer>(*id, value, error);
    } else if (kind == "fill-extrusion") {
        layer = vectorLayer<FillExtrusionLayer>(*id, value, error);
    } else if (kind == "line") {
        layer = vectorLayer<LineLayer>(*id, value, error);
    } else if (kind == "circle") {
        layer = vectorLayer<CircleLayer>(*id, value, error);
    } else if (kind == "symbol") {
        layer = vectorLayer<SymbolLayer>(*id, value, error);
    } else if (kind == "raster") {
        std::optional<std::string> source = sourceID(value, error);
        if (!source) return std::nullopt;
        layer = std::unique_ptr<Layer>(std::make_unique<RasterLayer>(*id, *source));
    } else if (kind == "background") {
        layer = std::unique_ptr<Layer>(std::make_unique<BackgroundLayer>(*id));
    } else {
        error.message = "invalid layer type";
        return std::nullopt;
    }
    if (!layer) return std::nullopt;

    if (std::optional<V> minzoom = objectMember(value, "minzoom")) {
        std::optional<float> zoom = toNumber(*minzoom);
        if (!zoom) {
            error.message = "minzoom must be numeric";
            return std::nullopt;
        }
        (*layer)->setMinZoom(*zoom);
    }
    if (std::optional<V> maxzoom = objectMember(value, "maxzoom")) {
        std::optional<float> zoom = toNumber(*maxzoom);
        if (!zoom) {
            error.message = "maxzoom must be numeric";
            return std::nullopt;
        }
        (*layer)->setMaxZoom(*zoom);
    }
    if (std::optional<V> layout = objectMember(value, "layout")) {
        if (!isObject(*layout)) {
            error.message = "layout must be an object";
            return std::nullopt;
        }
        Layer& target = **layer;
        std::optional<Error> failure =
            eachMember(*layout, MemberFunction<V>([&](const std::string& name, const V& member) {
                return setLayoutProperty(target, name, member);
            }));
        if (failure) {
            error = std::move(*failure);
            return std::nullopt;
        }
    }
    if (std::optional<Error> failure = setPaintProperties(**layer, value)) {
        error = std::move(*failure);
        return std::nullopt;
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
