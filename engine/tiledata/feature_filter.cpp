/*
 * Tests one feature against a filter tree by visiting its nodes with an Evaluator, which calls
 * itself for nested filters. Property tests fetch the value through the lookup and hand it to
 * order(), whose empty result makes equality and the relational tests fail. Negated property tests
 * are the opposite of a match, so a missing or incomparable property passes them. Identifier tests
 * go through filterValueEquals() instead, with no conversion between number kinds.
 */
#include "engine/tiledata/feature_filter.hpp"

#include "engine/tiledata/geometry_tile_data.hpp"

#include <algorithm>
#include <cmath>

namespace navgl {

namespace {

using namespace style;

// The order of two values under the comparison rules: -1, 0, 1, or nothing
// when they do not compare (null, mixed kinds, NaN, lists, maps).
std::optional<int> order(const Value& a, const Value& b) {
    // Built on < alone, so a NaN would come out as 0, equal to every number. The NaN test below
    // has to come before the call on doubles.
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // A bool on the left is settled here. A bool on the right of a number or string falls through
    // to the last return, because number() does not take bools.
    if (const bool* x = a.getIf<bool>()) {
        if (const bool* y = b.getIf<bool>()) return cmp(*x, *y);
        return std::nullopt;
    }
    // Integers of one kind are not converted: 9007199254740992 and 9007199254740993 differ here
    // but would round to the same double. An unsigned against a signed one goes on to the double
    // comparison, where such neighbours can compare equal.
    if (const uint64_t* x = a.getIf<uint64_t>()) {
        if (const uint64_t* y = b.getIf<uint64_t>()) return cmp(*x, *y);
    }
    if (const int64_t* x = a.getIf<int64_t>()) {
        if (const int64_t* y = b.getIf<int64_t>()) return cmp(*x, *y);
    }
    auto number = [](const Value& v) -> std::optional<double> {
        if (const uint64_t* u = v.getIf<uint64_t>()) return double(*u);
        if (const int64_t* i = v.getIf<int64_t>()) return double(*i);
        if (const double* d = v.getIf<double>()) return *d;
        return std::nullopt;
    };
    const auto x = number(a);
    const auto y = number(b);
    if (x && y) {
        if (std::isnan(*x) || std::isnan(*y)) return std::nullopt;
        return cmp(*x, *y);
    }
    if (const std::string* s = a.getIf<std::string>()) {
        if (const std::string* t = b.getIf<std::string>()) {
            // char_traits<char> compares bytes as unsigned, the shorter string first.
            const int c = s->compare(*t);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    }
    return std::nullopt;
}

// An empty order is not equal to 0, so values that do not compare, two nulls included, are
// unequal.
bool equal(const Value& a, const Value& b) { return order(a, b) == 0; }

// Keeps references to the identifier and the lookup, so it must not outlive them; evaluate() uses
// it as a temporary within one expression.
class Evaluator {
public:
    Evaluator(FeatureType type_, const std::optional<FeatureIdentifier>& id_, const PropertyLookup& lookup_)
        : type(type_), id(id_), lookup(lookup_) {}

    bool operator()(const Filter& filter) const { return std::visit(*this, filter.base()); }

    bool operator()(const NullFilter&) const { return true; }
    bool operator()(const EqualsFilter& f) const { return compare(f, [](int o) { return o == 0; }); }
    // Not built on compare(), which would fail a missing key. The string "5" against the number 5
    // passes here and fails EqualsFilter.
    bool operator()(const NotEqualsFilter& f) const {
        auto actual = lookup(f.key);
        return !actual || !equal(*actual, f.value);
    }
    bool operator()(const LessThanFilter& f) const { return compare(f, [](int o) { return o < 0; }); }
    bool operator()(const LessThanEqualsFilter& f) const { return compare(f, [](int o) { return o <= 0; }); }
    bool operator()(const GreaterThanFilter& f) const { return compare(f, [](int o) { return o > 0; }); }
    bool operator()(const GreaterThanEqualsFilter& f) const { return compare(f, [](int o) { return o >= 0; }); }
    bool operator()(const InFilter& f) const {
        auto actual = lookup(f.key);
        return actual && contains(f.values, *actual);
    }
    bool operator()(const NotInFilter& f) const {
        auto actual = lookup(f.key);
        return !actual || !contains(f.values, *actual);
    }
    // Stops at the first filter that passes. An empty list gives false here, but true for
    // AllFilter and NoneFilter below.
    bool operator()(const AnyFilter& f) const {
        return std::any_of(f.filters.begin(), f.filters.end(), [&](const Filter& g) { return (*this)(g); });
    }
    bool operator()(const AllFilter& f) const {
        return std::all_of(f.filters.begin(), f.filters.end(), [&](const Filter& g) { return (*this)(g); });
    }
    bool operator()(const NoneFilter& f) const {
        return std::none_of(f.filters.begin(), f.filters.end(), [&](const Filter& g) { return (*this)(g); });
    }
    // Asks whether the lookup returned something, not what it is: a null value that is returned
    // still counts as present.
    bool operator()(const HasFilter& f) const { return bool(lookup(f.key)); }
    bool operator()(const NotHasFilter& f) const { return !lookup(f.key); }
    bool operator()(const TypeEqualsFilter& f) const { return type == f.value; }
    bool operator()(const TypeNotEqualsFilter& f) const { return type != f.value; }
    bool operator()(const TypeInFilter& f) const { return hasType(f.values); }
    bool operator()(const TypeNotInFilter& f) const { return !hasType(f.values); }
    bool operator()(const IdentifierEqualsFilter& f) const { return filterValueEquals(id, f.value); }
    bool operator()(const IdentifierNotEqualsFilter& f) const { return filterValueNotEquals(id, f.value); }
    bool operator()(const IdentifierInFilter& f) const { return hasIdentifier(f.values); }
    bool operator()(const IdentifierNotInFilter& f) const { return !hasIdentifier(f.values); }
    bool operator()(const HasIdentifierFilter&) const { return bool(id); }
    bool operator()(const NotHasIdentifierFilter&) const { return !id; }

private:
    // A missing property or an empty order is false before the test is asked, so a text property
    // fails both "< 5" and ">= 5".
    template <class F, class Test>
    bool compare(const F& f, Test test) const {
        auto actual = lookup(f.key);
        if (!actual) return false;
        auto o = order(*actual, f.value);
        return o && test(*o);
    }
    static bool contains(const std::vector<Value>& values, const Value& actual) {
        return std::any_of(values.begin(), values.end(), [&](const Value& v) { return equal(actual, v); });
    }
    bool hasType(const std::vector<FeatureType>& types) const {
        return std::find(types.begin(), types.end(), type) != types.end();
    }
    // Without an identifier nothing matches, so IdentifierInFilter fails and IdentifierNotInFilter
    // passes.
    bool hasIdentifier(const std::vector<FeatureIdentifier>& ids) const {
        return std::any_of(ids.begin(), ids.end(), [&](const FeatureIdentifier& v) { return filterValueEquals(id, v); });
    }

    FeatureType type;
    const std::optional<FeatureIdentifier>& id;
    const PropertyLookup& lookup;
};

} // namespace

bool filterValueEquals(const std::optional<FeatureIdentifier>& id, const FeatureIdentifier& operand) {
    // Same kind and same value; variant equality compares doubles by value,
    // so a NaN equals nothing.
    return id && id->index() == operand.index() && *id == operand;
}

bool evaluate(const style::Filter& filter, FeatureType type, const std::optional<FeatureIdentifier>& id,
              const PropertyLookup& lookup) {
    return Evaluator(type, id, lookup)(filter);
}

// Properties are fetched on demand, so filters skipped by an early stop cost no lookup, while a
// key named in two visited nodes is read twice.
bool evaluate(const style::Filter& filter, const GeometryTileFeature& feature) {
    const std::optional<FeatureIdentifier> id = feature.getID();
    const PropertyLookup lookup = [&](const std::string& key) { return feature.getValue(key); };
    return evaluate(filter, feature.getType(), id, lookup);
}

} // namespace navgl
