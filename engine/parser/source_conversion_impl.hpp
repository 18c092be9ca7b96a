/*
 * Builds raster, vector, GeoJSON and image sources from a description held in either value kind.
 * The source converter checks the object and its "type", then hands over to one helper per type,
 * which validates the members it needs and constructs the source. Failures return an empty
 * optional with a message in the shared error argument, and the first failure ends the conversion.
 * Inline tile sets and inline GeoJSON go through overloads chosen by value kind, since their
 * reading differs between JSON and Qt values.
 */
#pragma once

#include "engine/conversion/adapter.hpp"
#include "engine/conversion/coordinate.hpp"
#include "engine/geojson/geojson.hpp"
#include "engine/parser/source_conversion.hpp"
#include "engine/sources/geojson_source.hpp"
#include "engine/sources/image_source.hpp"
#include "engine/sources/tile_source.hpp"

#include <cmath>
#include <limits>

namespace navgl {
namespace style {
namespace conversion {

// The inline tile set of a raster or vector source, per value kind.
QOV_EXPORT std::optional<Tileset> sourceTileset(const JSValue* value, Error& error);
// These are plain overloads, not templates, so the helpers below can call one name for either
// kind; each overload needs its own definition.
QOV_EXPORT std::optional<Tileset> sourceTileset(const QVariant& value, Error& error);
// The inline "data" of a GeoJSON source, per value kind.
QOV_EXPORT std::optional<GeoJSON> sourceGeoJSON(const JSValue* value, Error& error);
QOV_EXPORT std::optional<GeoJSON> sourceGeoJSON(const QVariant& value, Error& error);

namespace source_detail {

// A "url" member takes precedence: when it is present, inline tile set members are not read. A
// "url" that is not a string is an error and does not fall back to the inline form.
template <class V>
std::optional<URLOrTileset> urlOrTileset(const V& value, Error& error) {
    std::optional<V> url = objectMember(value, "url");
    if (!url) {
        std::optional<Tileset> tileset = sourceTileset(value, error);
        if (!tileset) return std::nullopt;
        return URLOrTileset(std::move(*tileset));
    }
    std::optional<std::string> text = toString(*url);
    if (!text) {
        error.message = "source url must be a string";
        return std::nullopt;
    }
    return URLOrTileset(std::move(*text));
}

template <class V>
std::optional<std::unique_ptr<Source>> raster(const std::string& id, const V& value, Error& error) {
    std::optional<URLOrTileset> description = urlOrTileset(value, error);
    if (!description) return std::nullopt;
    // Used when the description has no "tileSize"; a present but unusable value is refused, not
    // replaced by this default.
    uint16_t tileSize = 512;
    if (std::optional<V> sizeValue = objectMember(value, "tileSize")) {
        std::optional<float> size = toNumber(*sizeValue);
        // A size below one pixel would later divide by zero.
        if (!size || !(*size >= 1.0f && *size <= 65535.0f)) {
            error.message = "invalid tileSize";
            return std::nullopt;
        }
        // Drops the fraction, so 256.9 becomes 256. The check above keeps the cast within 16 bits,
        // and its negated form also refuses NaN, for which both comparisons are false.
        tileSize = static_cast<uint16_t>(*size);
    }
    return std::unique_ptr<Source>(std::make_unique<RasterSource>(id, std::move(*description), tileSize));
}

template <class V>
std::optional<std::unique_ptr<Source>> vectorSource(const std::string& id, const V& value, Error& error) {
    std::optional<URLOrTileset> description = urlOrTileset(value, error);
    if (!description) return std::nullopt;
    return std::unique_ptr<Source>(std::make_unique<VectorSource>(id, std::move(*description)));
}

// Checks run in the order data present, options, data content, so a bad option is reported before
// bad data. An object is taken as inline GeoJSON and a string as a URL.
template <class V>
std::optional<std::unique_ptr<Source>> geojson(const std::string& id, const V& value, Error& error) {
    std::optional<V> data = objectMember(value, "data");
    if (!data) {
        error.message = "GeoJSON source must have a data value";
        return std::nullopt;
    }
    std::optional<GeoJSONOptions> options = convert<GeoJSONOptions>(value, error);
    if (!options) return std::nullopt;
    auto source = std::make_unique<GeoJSONSource>(id, *options);
    if (isObject(*data)) {
        std::optional<GeoJSON> content = sourceGeoJSON(*data, error);
        if (!content) return std::nullopt;
        // If the content had failed, the half-built source would have been freed by its unique_ptr
        // on return.
        source->setGeoJSON(std::move(*content));
    } else if (std::optional<std::string> url = toString(*data)) {
        source->setURL(*url);
    } else {
        error.message = "GeoJSON data must be a URL or an object";
        return std::nullopt;
    }
    return std::unique_ptr<Source>(std::move(source));
}

template <class V>
std::optional<std::unique_ptr<Source>> image(const std::string& id, const V& value, Error& error) {
    std::optional<V> urlValue = objectMember(value, "url");
    if (!urlValue) {
        error.message = "Image source must have a url value";
        return std::nullopt;
    }
    std::optional<std::string> url = toString(*urlValue);
    if (!url) {
        error.message = "Image url must be a URL string";
        return std::nullopt;
    }
    std::optional<V> coordinates = objectMember(value, "coordinates");
    if (!coordinates) {
        error.message = "Image source must have a coordinates values";
        return std::nullopt;
    }
    // The array test comes first, so the length is asked only of an array.
    if (!isArray(*coordinates) || arrayLength(*coordinates) != 4) {
        error.message = "Image coordinates must be an array of four longitude latitude pairs";
        return std::nullopt;
    }
    ImageCorners corners;
    for (std::size_t i = 0; i < 4; ++i) {
        // Corners keep the order of the description. One bad pair rejects the whole source, with
        // the message set by the coordinate converter.
        std::optional<LatLng> corner = convert<LatLng>(arrayMember(*coordinates, i), error);
        if (!corner) return std::nullopt;
        corners[i] = *corner;
    }
    // Constructed only after the URL and all four corners have been accepted.
    auto source = std::make_unique<ImageSource>(id, corners);
    source->setURL(*url);
    return std::unique_ptr<Source>(std::move(source));
}

// One option number: absent keeps `field`; present must be a number that
// fits the field once truncated.
template <class Field, class V>
bool integerOption(const V& value, const char* key, Field& field, Error& error) {
    std::optional<V> member = objectMember(value, key);
    // An absent member counts as success, so the caller's default stays in place.
    if (!member) return true;
    std::optional<float> number = toNumber(*member);
    if (!number) {
        error.message = std::string("GeoJSON source ") + key + " value must be a number";
        return false;
    }
    const float truncated = std::trunc(*number);
    // The range is tested after truncation: -0.5 becomes zero and passes, while -1 is refused. For
    // an 8-bit field 255.9 is stored as 255 and 256 is refused. NaN fails both comparisons and is
    // refused by the negation.
    if (!(truncated >= 0.0f && truncated <= float(std::numeric_limits<Field>::max()))) {
        error.message = std::string("GeoJSON source ") + key + " value is out of range";
        return false;
    }
    field = static_cast<Field>(truncated);
    return true;
}

} // namespace source_detail

// Starts from the defaults of GeoJSONOptions and overwrites only the members that are present. The
// first bad member discards the whole set, so the caller never sees partly read options.
template <class V>
std::optional<GeoJSONOptions> Converter<GeoJSONOptions>::operator()(const V& value, Error& error) const {
    using source_detail::integerOption;
    GeoJSONOptions options;
    if (!integerOption(value, "minzoom", options.minzoom, error)) return std::nullopt;
    if (!integerOption(value, "maxzoom", options.maxzoom, error)) return std::nullopt;
    if (!integerOption(value, "buffer", options.buffer, error)) return std::nullopt;
    if (std::optional<V> member = objectMember(value, "tolerance")) {
        std::optional<float> number = toNumber(*member);
        if (!number) {
            error.message = "GeoJSON source tolerance value must be a number";
            return std::nullopt;
        }
        // Unlike the integer options, tolerance keeps its fraction and has no range limit beyond
        // being finite.
        if (!std::isfinite(*number)) {
            error.message = "GeoJSON source tolerance value is out of range";
            return std::nullopt;
        }
        // The number has passed through float, so 0.1 arrives as about 0.10000000149 even though
        // the field receives a double.
        options.tolerance = double(*number);
    }
    if (std::optional<V> member = objectMember(value, "cluster")) {
        std::optional<bool> flag = toBool(*member);
        if (!flag) {
            error.message = "GeoJSON source cluster value must be a boolean";
            return std::nullopt;
        }
        options.cluster = *flag;
    }
    // The cluster numbers are read and checked even when "cluster" is false or absent, so a bad
    // one still rejects the source.
    if (!integerOption(value, "clusterMaxZoom", options.clusterMaxZoom, error)) return std::nullopt;
    if (!integerOption(value, "clusterRadius", options.clusterRadius, error)) return std::nullopt;
    return options;
}

// The id comes from the caller, not from the description, and is passed on to the new source.
template <class V>
std::optional<std::unique_ptr<Source>> Converter<std::unique_ptr<Source>>::operator()(const V& value,
                                                                                     Error& error,
                                                                                     const std::string& id) const {
    if (!isObject(value)) {
        error.message = "source must be an object";
        return std::nullopt;
    }
    std::optional<V> typeValue = objectMember(value, "type");
    if (!typeValue) {
        error.message = "source must have a type";
        return std::nullopt;
    }
    std::optional<std::string> type = toString(*typeValue);
    if (!type) {
        error.message = "source type must be a string";
        return std::nullopt;
    }
    // The comparison is exact and case-sensitive, so "Raster" falls through to the invalid type
    // error. A new source type needs a helper above and a line here.
    if (*type == "raster") return source_detail::raster(id, value, error);
    if (*type == "vector") return source_detail::vectorSource(id, value, error);
    if (*type == "geojson") return source_detail::geojson(id, value, error);
    if (*type == "image") return source_detail::image(id, value, error);
    error.message = "invalid source type";
    return std::nullopt;
}

// Expand it where Kind names the value type. The converter bodies exist only in this header, so
// code that sees just the declarations depends on these instantiations at link time.
#define NAVGL_PARSER_INSTANTIATE_SOURCES()                                                                  \
    template std::optional<std::unique_ptr<Source>> Converter<std::unique_ptr<Source>>::operator()(         \
        const Kind&, Error&, const std::string&) const;                                                     \
    template std::optional<GeoJSONOptions> Converter<GeoJSONOptions>::operator()(const Kind&, Error&) const;

} // namespace conversion
} // namespace style
} // namespace navgl
