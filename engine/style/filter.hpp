/*
 * Represents a filter as a value: one variant holds exactly one of the kinds, and three of those
 * kinds hold lists of further filters, so a filter forms a tree. The leaf kinds carry just their
 * operands and compare them inline, while the combining kinds declare a comparison that is defined
 * out of line. Comparing two filters goes through `base()` to the variant's own comparison, which
 * looks at the kind first and at the operands second, and then descends through the lists. Callers
 * find out the kind with `is` or `getIf` and read the operands from there.
 */
#pragma once

// A layer's feature filter: a closed set of 24 kinds. Built by the style
// parser, evaluated by the tile code, stored and compared by the style.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"
#include "engine/base/value.hpp"

#include <string>
#include <variant>
#include <vector>

namespace navgl {
namespace style {

// Needed ahead of the combining kinds, whose `std::vector<Filter>` members are declared while
// `Filter` is still incomplete. `std::vector` permits that as long as the type is complete before
// its members are used.
class Filter;

// The definition compares the `base()` references and not the filters themselves. Writing `a == b`
// there would pick this same overload again and recurse without end.
QOV_EXPORT bool operator==(const Filter& a, const Filter& b);
inline bool operator!=(const Filter& a, const Filter& b) { return !(a == b); }

// Every feature passes.
struct NullFilter {
    // There are no operands to differ. The variant calls this after it has found both sides to
    // hold this kind, but it still needs the operator to exist for its own comparison to compile.
    friend bool operator==(const NullFilter&, const NullFilter&) { return true; }
};

// Each expansion makes a separate struct, not an alias, because the variant tells kinds apart by
// type. The expansion ends in its own semicolon, so the uses below have none.
#define NAVGL_KEY_VALUE_FILTER(Name)                                         \
    struct Name {                                                            \
        std::string key;                                                     \
        Value value;                                                         \
        friend bool operator==(const Name& a, const Name& b) {               \
            return a.key == b.key && a.value == b.value;                     \
        }                                                                    \
    };
// Kinds with identical fields still differ as filters: an `EqualsFilter` and a `NotEqualsFilter`
// with the same key and value sit at variant indexes 1 and 2, so the comparison ends at the index
// and yields false.
NAVGL_KEY_VALUE_FILTER(EqualsFilter)
NAVGL_KEY_VALUE_FILTER(NotEqualsFilter)
NAVGL_KEY_VALUE_FILTER(LessThanFilter)
NAVGL_KEY_VALUE_FILTER(LessThanEqualsFilter)
NAVGL_KEY_VALUE_FILTER(GreaterThanFilter)
NAVGL_KEY_VALUE_FILTER(GreaterThanEqualsFilter)
#undef NAVGL_KEY_VALUE_FILTER

#define NAVGL_KEY_VALUES_FILTER(Name)                                        \
    struct Name {                                                            \
        std::string key;                                                     \
        std::vector<Value> values;                                           \
        friend bool operator==(const Name& a, const Name& b) {               \
            return a.key == b.key && a.values == b.values;                   \
        }                                                                    \
    };
NAVGL_KEY_VALUES_FILTER(InFilter)
NAVGL_KEY_VALUES_FILTER(NotInFilter)
#undef NAVGL_KEY_VALUES_FILTER

#define NAVGL_COMBINING_FILTER(Name)                                         \
    struct Name {                                                            \
        std::vector<Filter> filters;                                         \
        QOV_EXPORT friend bool operator==(const Name& a, const Name& b);     \
    };
NAVGL_COMBINING_FILTER(AnyFilter)
NAVGL_COMBINING_FILTER(AllFilter)
NAVGL_COMBINING_FILTER(NoneFilter)
#undef NAVGL_COMBINING_FILTER

#define NAVGL_KEY_FILTER(Name)                                                                 \
    struct Name {                                                                              \
        std::string key;                                                                       \
        friend bool operator==(const Name& a, const Name& b) { return a.key == b.key; }        \
    };
NAVGL_KEY_FILTER(HasFilter)
NAVGL_KEY_FILTER(NotHasFilter)
#undef NAVGL_KEY_FILTER

#define NAVGL_TYPE_FILTER(Name)                                                                \
    struct Name {                                                                              \
        FeatureType value = FeatureType::Unknown;                                              \
        friend bool operator==(const Name& a, const Name& b) { return a.value == b.value; }    \
    };
NAVGL_TYPE_FILTER(TypeEqualsFilter)
NAVGL_TYPE_FILTER(TypeNotEqualsFilter)
#undef NAVGL_TYPE_FILTER

#define NAVGL_TYPES_FILTER(Name)                                                               \
    struct Name {                                                                              \
        std::vector<FeatureType> values;                                                       \
        friend bool operator==(const Name& a, const Name& b) { return a.values == b.values; }  \
    };
NAVGL_TYPES_FILTER(TypeInFilter)
NAVGL_TYPES_FILTER(TypeNotInFilter)
#undef NAVGL_TYPES_FILTER

#define NAVGL_IDENTIFIER_FILTER(Name)                                                          \
    struct Name {                                                                              \
        FeatureIdentifier value;                                                               \
        friend bool operator==(const Name& a, const Name& b) { return a.value == b.value; }    \
    };
NAVGL_IDENTIFIER_FILTER(IdentifierEqualsFilter)
NAVGL_IDENTIFIER_FILTER(IdentifierNotEqualsFilter)
#undef NAVGL_IDENTIFIER_FILTER

#define NAVGL_IDENTIFIERS_FILTER(Name)                                                         \
    struct Name {                                                                              \
        std::vector<FeatureIdentifier> values;                                                 \
        friend bool operator==(const Name& a, const Name& b) { return a.values == b.values; }  \
    };
NAVGL_IDENTIFIERS_FILTER(IdentifierInFilter)
NAVGL_IDENTIFIERS_FILTER(IdentifierNotInFilter)
#undef NAVGL_IDENTIFIERS_FILTER

struct HasIdentifierFilter {
    friend bool operator==(const HasIdentifierFilter&, const HasIdentifierFilter&) { return true; }
};
// Also without fields, yet a type of its own: index 23 in the variant against 22 for
// `HasIdentifierFilter`, which is all that keeps the two apart.
struct NotHasIdentifierFilter {
    friend bool operator==(const NotHasIdentifierFilter&, const NotHasIdentifierFilter&) { return true; }
};

using FilterBase = std::variant<NullFilter,
                                EqualsFilter,
                                NotEqualsFilter,
                                LessThanFilter,
                                LessThanEqualsFilter,
                                GreaterThanFilter,
                                GreaterThanEqualsFilter,
                                InFilter,
                                NotInFilter,
                                AnyFilter,
                                AllFilter,
                                NoneFilter,
                                HasFilter,
                                NotHasFilter,
                                TypeEqualsFilter,
                                TypeNotEqualsFilter,
                                TypeInFilter,
                                TypeNotInFilter,
                                IdentifierEqualsFilter,
                                IdentifierNotEqualsFilter,
                                IdentifierInFilter,
                                IdentifierNotInFilter,
                                HasIdentifierFilter,
                                NotHasIdentifierFilter>;

// A class derived from the variant, not an alias for it, since an alias could not be forward
// declared and the recursive kinds need that. The inherited constructors let a filter be made
// directly from any one kind.
class Filter : public FilterBase {
public:
    using FilterBase::FilterBase;
    // Default constructors are not inherited through the using-declaration. This one builds the
    // variant's first alternative, so `NullFilter` must stay first in `FilterBase` for a fresh
    // filter to pass everything.
    Filter() = default;

    // Gives the plain variant by reference, without a copy, for the standard variant functions and
    // for comparison.
    const FilterBase& base() const { return *this; }
    FilterBase& base() { return *this; }

    // Looks at the outermost kind only: an `AllFilter` with an empty list is not null.
    bool isNull() const { return std::holds_alternative<NullFilter>(base()); }
    template <class T>
    bool is() const { return std::holds_alternative<T>(base()); }
    // Null when another kind is held: on a `LessThanFilter`, `getIf<EqualsFilter>()` gives null.
    // Otherwise the pointer leads into this filter, so it must not be used after the filter is
    // destroyed or given another kind.
    template <class T>
    const T* getIf() const { return std::get_if<T>(&base()); }
};

} // namespace style
} // namespace navgl
