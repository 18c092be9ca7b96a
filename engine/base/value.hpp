#pragma once

// Feature property values and feature identifiers.

#include "engine/base/export.hpp"
#include "engine/base/geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace navgl {

struct NullValue {
    friend bool operator==(NullValue, NullValue) { return true; }
    friend bool operator!=(NullValue, NullValue) { return false; }
};

struct Value;
using ValueList = std::vector<Value>;
using PropertyMap = std::unordered_map<std::string, Value>;

using ValueBase =
    std::variant<NullValue, bool, uint64_t, int64_t, double, std::string, ValueList, PropertyMap>;

// A feature property value: null, bool, unsigned 64-bit, signed 64-bit, double,
// text, a list of values or a map from text to value. Equality is strict on the
// alternative: uint64 1 and int64 1 are different values.
struct Value : ValueBase {
    using ValueBase::ValueBase;
    Value() = default;
    Value(const char* s) : ValueBase(std::string(s)) {}
    Value(int v) : ValueBase(int64_t(v)) {}
    Value(unsigned v) : ValueBase(uint64_t(v)) {}
    Value(float v) : ValueBase(double(v)) {}

    const ValueBase& base() const { return *this; }
    ValueBase& base() { return *this; }

    bool isNull() const { return std::holds_alternative<NullValue>(*this); }
    template <class T>
    const T* getIf() const { return std::get_if<T>(&base()); }
    template <class T>
    T* getIf() { return std::get_if<T>(&base()); }

    QOV_EXPORT friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }
};

// A feature's properties: read like a PropertyMap, held compactly. The
// values are packed into one immutable block (in the byte order of their
// keys, each value in a few bytes), which copies share; a change builds a new
// block, so no other copy sees it. The keys are held apart, once for all the
// blocks with the same keys that a thread made among its last few. Reading gives values, not references into the
// block. A document's features keep their properties this way from the
// reader on, and tiles cut from them share the same blocks.
class QOV_EXPORT CompactPropertyMap {
public:
    class const_iterator;
    using value_type = std::pair<std::string, Value>;

    CompactPropertyMap() = default;
    CompactPropertyMap(const PropertyMap& map);
    CompactPropertyMap(std::initializer_list<std::pair<const std::string, Value>> entries);
    // Entries in any order; of equal keys the last one counts.
    static CompactPropertyMap fromEntries(std::vector<value_type>& entries);
    CompactPropertyMap(const CompactPropertyMap& other) noexcept;
    CompactPropertyMap(CompactPropertyMap&& other) noexcept : block(other.block) { other.block = nullptr; }
    CompactPropertyMap& operator=(const CompactPropertyMap& other) noexcept;
    CompactPropertyMap& operator=(CompactPropertyMap&& other) noexcept;
    ~CompactPropertyMap();

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // The value of `key`, if there is one.
    std::optional<Value> get(std::string_view key) const;
    bool contains(std::string_view key) const;
    std::size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
    // The value of `key`; throws std::out_of_range when there is none.
    Value at(std::string_view key) const;
    const_iterator find(std::string_view key) const;
    const_iterator begin() const;
    const_iterator end() const;

    PropertyMap toMap() const;
    operator PropertyMap() const { return toMap(); }

    // Changes build a new block for this map only.
    void set(std::string_view key, Value value);
    // Sets `key` only when it has no value yet; tells whether it did.
    bool emplace(std::string_view key, Value value);
    bool erase(std::string_view key);

    // `map["key"] = value` sets a value.
    class Setter {
    public:
        Setter& operator=(Value value) {
            map.set(key, std::move(value));
            return *this;
        }

    private:
        friend class CompactPropertyMap;
        Setter(CompactPropertyMap& map_, std::string_view key_) : map(map_), key(key_) {}
        CompactPropertyMap& map;
        std::string key;
    };
    Setter operator[](std::string_view key) { return Setter(*this, key); }

    // The same entries in a block of this map's own, made by the calling
    // thread: the original's block can then be freed with what was
    // allocated around it.
    CompactPropertyMap unshared() const;

    // Whether another map reads the same block.
    bool sharesBlock() const;
    // Whether both read the same block (copies of one another).
    bool sharesBlockWith(const CompactPropertyMap& other) const { return block && block == other.block; }
    // Bytes held by the block, for measurements.
    std::size_t blockBytes() const;

    QOV_EXPORT friend bool operator==(const CompactPropertyMap& a, const CompactPropertyMap& b);
    friend bool operator!=(const CompactPropertyMap& a, const CompactPropertyMap& b) { return !(a == b); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CompactPropertyMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        using pointer = void;

        const_iterator() = default;
        // The entry, made when asked for: it lives as long as the result.
        value_type operator*() const;
        const_iterator& operator++() {
            ++index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index == b.index; }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.index != b.index; }

    private:
        friend class CompactPropertyMap;
        const_iterator(const CompactPropertyMap* map_, std::size_t index_) : map(map_), index(index_) {}
        const CompactPropertyMap* map = nullptr;
        std::size_t index = 0;
    };

private:
    struct Block;
    explicit CompactPropertyMap(Block* made) : block(made) {}
    std::string_view keyAt(std::size_t index) const;
    Value valueAt(std::size_t index) const;
    // The index of `key`, or size() when there is none.
    std::size_t indexOf(std::string_view key) const;
    void replace(std::vector<value_type>& entries);

    Block* block = nullptr;
};

// A feature identifier; a default-constructed identifier is the unsigned 0.
using FeatureIdentifier = std::variant<uint64_t, int64_t, double, std::string>;

// A feature in longitude and latitude (or any double plane).
struct Feature {
    geometry::geometry<double> geometry;
    CompactPropertyMap properties;
    std::optional<FeatureIdentifier> id;

    friend bool operator==(const Feature& a, const Feature& b) {
        return a.geometry == b.geometry && a.properties == b.properties && a.id == b.id;
    }
    friend bool operator!=(const Feature& a, const Feature& b) { return !(a == b); }
};

QOV_EXPORT size_t hashValue(const Value& v);

// Short human-readable form for messages and diagnostics (not a serialisation).
QOV_EXPORT std::string toDebugString(const Value& v);

} // namespace navgl

template <>
struct std::hash<navgl::NullValue> {
    size_t operator()(navgl::NullValue) const noexcept { return 0x6e756c6cu; }
};

template <>
struct std::hash<navgl::Value> {
    size_t operator()(const navgl::Value& v) const noexcept { return navgl::hashValue(v); }
};
