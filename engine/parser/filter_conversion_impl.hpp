#pragma once

// Definition of the filter converter; included by the instantiation files.

#include "engine/conversion/adapter.hpp"
#include "engine/parser/filter_conversion.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace navgl {
namespace style {
namespace conversion {
namespace filter_detail {


template <class V>
std::optional<FeatureType> toFeatureType(const V& value, Error& error) {
    std::optional<std::string> text = toString(value);
    if (!text) {
        error.message = "value for $type filter must be a string";
        return std::nullopt;
    }
    const std::string_view name = *text;
    if (name == "Point") return FeatureType::Point;
    if (name == "LineString") return FeatureType::LineString;
    if (name == "Polygon") return FeatureType::Polygon;
    error.message = "value for $type filter must be Point, LineString, or Polygon";
    return std::nullopt;
}

template <class V>
std::optional<Value> toFilterValue(const V& value, Error& error) {
    std::optional<Value> result = toValue(value);
    if (!result) {
        error.message = "filter expression value must be a boolean, number, or string";
        return std::nullopt;
    }
    return result;
}

template <class V>
std::optional<FeatureIdentifier> toIdentifier(const V& value, Error& error) {
    std::optional<Value> result = toValue(value);
    if (!result) {
        error.message = "filter expression value must be a boolean, number, or string";
        return std::nullopt;
    }
    if (const auto* u = std::get_if<uint64_t>(&*result)) return FeatureIdentifier(*u);
    if (const auto* i = std::get_if<int64_t>(&*result)) return FeatureIdentifier(*i);
    if (const auto* d = std::get_if<double>(&*result)) return FeatureIdentifier(*d);
    if (const auto* s = std::get_if<std::string>(&*result)) return FeatureIdentifier(*s);
    error.message = "filter expression value for $id must be a number or string";
    return std::nullopt;
}

template <class V>
std::optional<std::string> toKey(const V& value, std::size_t index, Error& error) {
    std::optional<std::string> key = toString(arrayMember(value, index));
    if (!key) error.message = "filter expression key must be a string";
    return key;
}

template <class Result, class V>
std::optional<Filter> convertEquality(const V& value, Error& error, bool typeAndId) {
    if (arrayLength(value) < 3) {
        error.message = "filter expression must have 3 elements";
        return std::nullopt;
    }
    std::optional<std::string> key = toKey(value, 1, error);
    if (!key) return std::nullopt;
    if constexpr (std::is_same<Result, EqualsFilter>::value || std::is_same<Result, NotEqualsFilter>::value) {
        constexpr bool equals = std::is_same<Result, EqualsFilter>::value;
        if (typeAndId && std::string_view(*key) == "$type") {
            std::optional<FeatureType> type = toFeatureType(arrayMember(value, 2), error);
            if (!type) return std::nullopt;
            if (equals) return Filter(TypeEqualsFilter{*type});
            return Filter(TypeNotEqualsFilter{*type});
        }
        if (typeAndId && std::string_view(*key) == "$id") {
            std::optional<FeatureIdentifier> id = toIdentifier(arrayMember(value, 2), error);
            if (!id) return std::nullopt;
            if (equals) return Filter(IdentifierEqualsFilter{std::move(*id)});
            return Filter(IdentifierNotEqualsFilter{std::move(*id)});
        }
    }
    std::optional<Value> operand = toFilterValue(arrayMember(value, 2), error);
    if (!operand) return std::nullopt;
    return Filter(Result{std::move(*key), std::move(*operand)});
}

template <class V>
std::optional<Filter> convertMembership(const V& value, Error& error, bool in) {
    const std::size_t length = arrayLength(value);
    if (length < 2) {
        error.message = "filter expression must at least 2 elements";
        return std::nullopt;
    }
    std::optional<std::string> key = toKey(value, 1, error);
    if (!key) return std::nullopt;
    if (std::string_view(*key) == "$type") {
        std::vector<FeatureType> types;
        for (std::size_t i = 2; i < length; ++i) {
            std::optional<FeatureType> type = toFeatureType(arrayMember(value, i), error);
            if (!type) return std::nullopt;
            types.push_back(*type);
        }
        if (in) return Filter(TypeInFilter{std::move(types)});
        return Filter(TypeNotInFilter{std::move(types)});
    }
    if (std::string_view(*key) == "$id") {
        std::vector<FeatureIdentifier> ids;
        for (std::size_t i = 2; i < length; ++i) {
            std::optional<FeatureIdentifier> id = toIdentifier(arrayMember(value, i), error);
            if (!id) return std::nullopt;
            ids.push_back(std::move(*id));
        }
        if (in) return Filter(IdentifierInFilter{std::move(ids)});
        return Filter(IdentifierNotInFilter{std::move(ids)});
    }
    std::vector<Value> values;
    for (std::size_t i = 2; i < length; ++i) {
        std::optional<Value> operand = toFilterValue(arrayMember(value, i), error);
        if (!operand) return std::nullopt;
        values.push_back(std::move(*operand));
    }
    if (in) return Filter(InFilter{std::move(*key), std::move(values)});
    return Filter(NotInFilter{std::move(*key), std::move(values)});
}

template <class V>
std::optional<Filter> convertFilter(const V& value, Error& error, std::size_t depth);

template <class Result, class V>
std::optional<Filter> convertCombination(const V& value, Error& error, std::size_t depth) {
    if (depth >= maxFilterNesting) {
        error.message = "filter expression is nested too deeply";
        return std::nullopt;
    }
    const std::size_t length = arrayLength(value);
    std::vector<Filter> filters;
    filters.reserve(length > 1 ? length - 1 : 0);
    for (std::size_t i = 1; i < length; ++i) {
        std::optional<Filter> element = convertFilter(arrayMember(value, i), error, depth + 1);
        if (!element) return std::nullopt;
        filters.push_back(std::move(*element));
    }
    return Filter(Result{std::move(filters)});
}

template <class V>
std::optional<Filter> convertPresence(const V& value, Error& error, bool has) {
    if (arrayLength(value) < 2) {
        error.message = "filter expression must have 2 elements";
        return std::nullopt;
    }
    std::optional<std::string> key = toKey(value, 1, error);
    if (!key) return std::nullopt;
    if (std::string_view(*key) == "$id") {
        if (has) return Filter(HasIdentifierFilter{});
        return Filter(NotHasIdentifierFilter{});
    }
    if (has) return Filter(HasFilter{std::move(*key)});
    return Filter(NotHasFilter{std::move(*key)});
}

template <class V>
std::optional<Filter> convertFilter(const V& value, Error& error, std::size_t depth) {
    if (!isArray(value)) {
        error.message = "filter expression must be an array";
        return std::nullopt;
    }
    if (arrayLength(value) < 1) {
        error.message = "filter expression must have at least 1 element";
        return std::nullopt;
    }
    std::optional<std::string> op = toString(arrayMember(value, 0));
    if (!op) {
        error.message = "filter operator must be a string";
        return std::nullopt;
    }
    const std::string_view name = *op;
    if (name == "==") return convertEquality<EqualsFilter>(value, error, true);
    if (name == "!=") return convertEquality<NotEqualsFilter>(value, error, true);
    if (name == ">") return convertEquality<GreaterThanFilter>(value, error, false);
    if (name == ">=") return convertEquality<GreaterThanEqualsFilter>(value, error, false);
    if (name == "<") return convertEquality<LessThanFilter>(value, error, false);
    if (name == "<=") return convertEquality<LessThanEqualsFilter>(value, error, false);
    if (name == "in") return convertMembership(value, error, true);
    if (name == "!in") return convertMembership(value, error, false);
    if (name == "all") return convertCombination<AllFilter>(value, error, depth);
    if (name == "any") return convertCombination<AnyFilter>(value, error, depth);
    if (name == "none") return convertCombination<NoneFilter>(value, error, depth);
    if (name == "has") return convertPresence(value, error, true);
    if (name == "!has") return convertPresence(value, error, false);
    error.message = "filter operator must be one of \"==\", \"!=\", \">\", \">=\", \"<\", \"<=\", \"in\", \"!in\", "
                    "\"all\", \"any\", \"none\", \"has\", or \"!has\"";
    return std::nullopt;
}

} // namespace filter_detail

template <class V>
std::optional<Filter> Converter<Filter>::operator()(const V& value, Error& error) const {
    return filter_detail::convertFilter(value, error, 0);
}

} // namespace conversion
} // namespace style
} // namespace navgl
