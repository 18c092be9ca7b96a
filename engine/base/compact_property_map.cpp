/*
 * Stores a property map as one packed, reference-counted block, with its keys in a separate list
 * that blocks with the same keys can share. Every change goes through replace, which sorts the
 * entries, packs them into a new block and swaps it in, so maps that share the old block keep
 * their entries. Readers find a key by binary search in the key list and decode the value of the
 * same index on each call. Blocks and key lists may be held from several threads, hence the atomic
 * counts; the cache of recent key lists belongs to one thread.
 */
#include "engine/base/value.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace navgl {

namespace {

// The keys of a block, in byte order, each its length and bytes: an
// allocation of its own, shared by the blocks with the same keys that a
// thread made lately (a document's features mostly repeat a few sets of
// keys). Never changed once made.
struct KeyList {
    // Starts at 1 for whoever made the list. Mutable, because holders count through pointers to
    // const.
    mutable std::atomic<uint32_t> refs{1};
    uint32_t count = 0;
    uint32_t size = 0;

    const uint32_t* offsets() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    uint32_t* offsets() { return reinterpret_cast<uint32_t*>(this + 1); }
    // The bytes begin after `count` offsets, so `count` must be set before data() is used.
    const char* data() const { return reinterpret_cast<const char*>(offsets() + count); }
    char* data() { return reinterpret_cast<char*>(offsets() + count); }
};

// Relaxed order is enough, as the caller already has a hold that keeps the list alive.
void retain(const KeyList* keys) { keys->refs.fetch_add(1, std::memory_order_relaxed); }

void release(const KeyList* keys) {
    // The last holder must see what the others did before they let go, hence acquire and release.
    // The memory came from a plain operator new, so destructor and deallocation are separate
    // steps.
    if (keys->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        keys->~KeyList();
        ::operator delete(const_cast<KeyList*>(keys));
    }
}

} // namespace

// One allocation: this header, `count` offsets of the values into the data,
// then the data, the values one after another: a tag byte and what the tag
// needs (see `Tag`). The keys are in `keys`. Lengths, counts and integers
// are unsigned LEB128 numbers; signed integers are zigzag-coded first.
struct CompactPropertyMap::Block {
    std::atomic<uint32_t> refs{1};
    uint32_t count = 0;
    uint32_t size = 0;
    // Held by the block and given back in its destructor; null only until the code that makes the
    // block sets it.
    const KeyList* keys = nullptr;

    Block() = default;
    ~Block() {
        if (keys) release(keys);
    }
    // A copied header would lack the offsets and data behind it and would release the keys a
    // second time.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    const uint32_t* offsets() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    uint32_t* offsets() { return reinterpret_cast<uint32_t*>(this + 1); }
    const char* data() const { return reinterpret_cast<const char*>(offsets() + count); }
    char* data() { return reinterpret_cast<char*>(offsets() + count); }
};

namespace {

enum Tag : uint8_t { Null, False, True, Unsigned, Signed, Double, Text, List, Map };

// Seven bits per byte, lowest first, with the top bit set on all but the last. 300 is written as
// 0xAC 0x02: its low seven bits, 44, with the top bit, then 300 >> 7 = 2.
void putNumber(std::string& out, uint64_t n) {
    while (n >= 0x80) {
        out.push_back(char(uint8_t(n) | 0x80));
        n >>= 7;
    }
    out.push_back(char(n));
}

// The reverse of putNumber: 0xAC 0x02 gives 44 + (2 << 7) = 300. `p` must stand at the start of a
// number and is left just behind it, so that reads can follow one another.
uint64_t takeNumber(const char*& p) {
    uint64_t n = 0;
    for (unsigned shift = 0;; shift += 7) {
        const uint8_t byte = uint8_t(*p++);
        n |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return n;
    }
}

void putText(std::string& out, std::string_view text) {
    putNumber(out, text.size());
    out.append(text.data(), text.size());
}

// The view points into the packed data and lasts only as long as that memory.
std::string_view takeText(const char*& p) {
    const std::size_t length = std::size_t(takeNumber(p));
    std::string_view text(p, length);
    p += length;
    return text;
}

// Each entry's part, as `put` writes it, one after another into `data`, and
// where each begins into `offsets`.
template <class Put>
void putEntries(const std::vector<CompactPropertyMap::value_type>& entries, std::vector<uint32_t>& offsets,
                std::string& data, Put put) {
    offsets.reserve(entries.size());
    for (const auto& entry : entries) {
        offsets.push_back(uint32_t(data.size()));
        put(entry);
        // Checked after each entry, so the next offset fits 32 bits. The entry count fits too,
        // since each key or value takes at least one byte.
        if (data.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("properties too large");
    }
}

// One allocation of a `Header` (with its `count` and `size`), the offsets
// and the data.
template <class Header>
Header* allocate(const std::vector<uint32_t>& offsets, const std::string& data) {
    void* memory = ::operator new(sizeof(Header) + offsets.size() * sizeof(uint32_t) + data.size());
    Header* made = new (memory) Header();
    // Set before the copies below, because data() uses it to find where the bytes begin.
    made->count = uint32_t(offsets.size());
    made->size = uint32_t(data.size());
    std::memcpy(made->offsets(), offsets.data(), offsets.size() * sizeof(uint32_t));
    std::memcpy(made->data(), data.data(), data.size());
    return made;
}

// The key lists a thread made or used last, newest first, each held once
// more by the list: a block whose keys match one of them shares it.
class RecentKeys {
public:
    RecentKeys() = default;
    RecentKeys(const RecentKeys&) = delete;
    RecentKeys& operator=(const RecentKeys&) = delete;
    // Gives back only the cache's own holds when the thread ends; lists still used by blocks live
    // on.
    ~RecentKeys() {
        for (const KeyList* keys : lists) release(keys);
    }

    // The keys of `entries` (sorted, without repeats), held for the caller.
    const KeyList* keysOf(const std::vector<CompactPropertyMap::value_type>& entries) {
        for (std::size_t i = 0; i < lists.size(); ++i) {
            if (!matches(*lists[i], entries)) continue;
            const KeyList* found = lists[i];
            // Moves the hit to the front and shifts the newer ones back by one: with A, B, C and a
            // hit on C the order becomes C, A, B. `found` is read first because lists[i] names
            // another list afterwards.
            std::rotate(lists.begin(), lists.begin() + std::ptrdiff_t(i), lists.begin() + std::ptrdiff_t(i) + 1);
            retain(found);
            return found;
        }
        const KeyList* made = make(entries);
        if (lists.size() == kKept) {
            // Drops the list unused for longest, which is freed here only if no block holds it.
            release(lists.back());
            lists.pop_back();
        }
        lists.insert(lists.begin(), made);
        // The count of 1 from making the list belongs to the cache; this second hold is the
        // caller's.
        retain(made);
        return made;
    }

private:
    static constexpr std::size_t kKept = 8;

    // Both sides are sorted and free of repeats, so comparing position by position is enough once
    // the counts agree.
    static bool matches(const KeyList& keys, const std::vector<CompactPropertyMap::value_type>& entries) {
        if (keys.count != entries.size()) return false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const char* p = keys.data() + keys.offsets()[i];
            if (takeText(p) != entries[i].first) return false;
        }
        return true;
    }

    static const KeyList* make(const std::vector<CompactPropertyMap::value_type>& entries) {
        std::string data;
        std::vector<uint32_t> offsets;
        putEntries(entries, offsets, data, [&](const auto& entry) { putText(data, entry.first); });
        return allocate<KeyList>(offsets, data);
    }

    std::vector<const KeyList*> lists;
};

// A map's entries in the byte order of their keys.
std::vector<const PropertyMap::value_type*> sortedEntries(const PropertyMap& map) {
    std::vector<const PropertyMap::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    return entries;
}

void putValue(std::string& out, const Value& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullValue>) {
                out.push_back(char(Null));
            } else if constexpr (std::is_same_v<T, bool>) {
                out.push_back(char(v ? True : False));
            } else if constexpr (std::is_same_v<T, uint64_t>) {
                out.push_back(char(Unsigned));
                putNumber(out, v);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                out.push_back(char(Signed));
                // Zigzag coding puts the sign in the lowest bit, so that small negative numbers
                // stay short: -3 becomes 5 and 3 becomes 6. Written without it, -1 would take ten
                // bytes.
                putNumber(out, (uint64_t(v) << 1) ^ uint64_t(v >> 63));
            } else if constexpr (std::is_same_v<T, double>) {
                out.push_back(char(Double));
                char bytes[sizeof(double)];
                std::memcpy(bytes, &v, sizeof bytes);
                out.append(bytes, sizeof bytes);
            } else if constexpr (std::is_same_v<T, std::string>) {
                out.push_back(char(Text));
                putText(out, v);
            } else if constexpr (std::is_same_v<T, ValueList>) {
                out.push_back(char(List));
                putNumber(out, v.size());
                for (const Value& element : v) putValue(out, element);
            } else {
                out.push_back(char(Map));
                putNumber(out, v.size());
                for (const auto* entry : sortedEntries(v)) {
                    putText(out, entry->first);
                    putValue(out, entry->second);
                }
            }
        },
        value.base());
}

// Reads one value as putValue wrote it and leaves `p` behind it, which is what lets lists and maps
// read their elements in a row.
Value takeValue(const char*& p) {
    switch (Tag(uint8_t(*p++))) {
    case Null: return NullValue();
    case False: return false;
    case True: return true;
    case Unsigned: return takeNumber(p);
    case Signed: {
        const uint64_t n = takeNumber(p);
        // The lowest bit picks an all-ones or all-zeros mask: 5 gives 2 ^ ~0 = -3, and 6 gives 3 ^
        // 0 = 3.
        return int64_t((n >> 1) ^ (~(n & 1) + 1));
    }
    case Double: {
        double d;
        // Copied out because the bytes may start at any address, not only one aligned for a
        // double.
        std::memcpy(&d, p, sizeof d);
        p += sizeof d;
        return d;
    }
    case Text: return std::string(takeText(p));
    case List: {
        ValueList list(std::size_t(takeNumber(p)));
        for (Value& element : list) element = takeValue(p);
        return list;
    }
    case Map: {
        const std::size_t count = std::size_t(takeNumber(p));
        PropertyMap map;
        map.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Read in a statement of its own: both reads advance `p`, and the order in which
            // function arguments are evaluated is not fixed.
            std::string key(takeText(p));
            map.emplace(std::move(key), takeValue(p));
        }
        return map;
    }
    }
    return NullValue(); // not written by putValue
}

} // namespace

CompactPropertyMap::CompactPropertyMap(const PropertyMap& map) {
    std::vector<value_type> entries;
    entries.reserve(map.size());
    for (const auto& [key, value] : map) entries.emplace_back(key, value);
    replace(entries);
}

CompactPropertyMap::CompactPropertyMap(std::initializer_list<std::pair<const std::string, Value>> list) {
    std::vector<value_type> entries(list.begin(), list.end());
    replace(entries);
}

// Sorts the caller's vector and removes repeated keys from it in place.
CompactPropertyMap CompactPropertyMap::fromEntries(std::vector<value_type>& entries) {
    CompactPropertyMap made;
    made.replace(entries);
    return made;
}

CompactPropertyMap::CompactPropertyMap(const CompactPropertyMap& other) noexcept : block(other.block) {
    if (block) block->refs.fetch_add(1, std::memory_order_relaxed);
}

CompactPropertyMap& CompactPropertyMap::operator=(const CompactPropertyMap& other) noexcept {
    // The old block moves into `copy` and is let go when that is destroyed, which also makes
    // self-assignment harmless.
    CompactPropertyMap copy(other);
    std::swap(block, copy.block);
    return *this;
}

CompactPropertyMap& CompactPropertyMap::operator=(CompactPropertyMap&& other) noexcept {
    if (this != &other) {
        // `taken` carries the old block away, so it is let go here and does not linger in `other`.
        CompactPropertyMap taken(std::move(other));
        std::swap(block, taken.block);
    }
    return *this;
}

CompactPropertyMap::~CompactPropertyMap() {
    if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Also gives back the block's hold on its key list.
        block->~Block();
        ::operator delete(block);
    }
}

// Makes `entries` the whole content of the map. The map itself changes only in the last statement,
// so an exception on the way leaves it as it was.
void CompactPropertyMap::replace(std::vector<value_type>& entries) {
    // Of equal keys the last one counts, as when a map is filled in order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The stable sort keeps equal keys in the order given, so skipping all but the last of a
        // run keeps the newest. a=1, b=2, a=3 sorts to a=1, a=3, b=2 and ends as a=3, b=2.
        if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
        if (kept != i) entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);

    Block* made = nullptr;
    // An empty map has no block at all; size(), unshared() and operator== count on a null block
    // meaning empty.
    if (!entries.empty()) {
        std::string data;
        std::vector<uint32_t> offsets;
        // Values are packed in the order of the sorted keys, so one index serves both the key list
        // and the block.
        putEntries(entries, offsets, data, [&](const auto& entry) { putValue(data, entry.second); });
        thread_local RecentKeys recent;
        const KeyList* keys = recent.keysOf(entries);
        try {
            made = allocate<Block>(offsets, data);
        } catch (...) {
            // keysOf has already counted a hold for the block, and with no block to own it that
            // hold must be given back.
            release(keys);
            throw;
        }
        made->keys = keys;
    }
    *this = CompactPropertyMap(made);
}

// Copies the header, offsets and values but goes on sharing the key list. Offsets count from the
// start of the data, so they hold in the new block unchanged.
CompactPropertyMap CompactPropertyMap::unshared() const {
    if (!block) return {};
    void* memory = ::operator new(blockBytes());
    Block* made = new (memory) Block();
    made->count = block->count;
    made->size = block->size;
    made->keys = block->keys;
    retain(made->keys);
    std::memcpy(made->offsets(), block->offsets(), blockBytes() - sizeof(Block));
    return CompactPropertyMap(made);
}

bool CompactPropertyMap::sharesBlock() const { return block && block->refs.load(std::memory_order_acquire) > 1; }

std::size_t CompactPropertyMap::size() const { return block ? block->count : 0; }

// The key list is not counted, as other blocks may share it.
std::size_t CompactPropertyMap::blockBytes() const {
    return block ? sizeof(Block) + block->count * sizeof(uint32_t) + block->size : 0;
}

// `index` must be below size(), which also rules out the null block. The view is valid only while
// some block or cache holds the key list.
std::string_view CompactPropertyMap::keyAt(std::size_t index) const {
    const KeyList& keys = *block->keys;
    const char* p = keys.data() + keys.offsets()[index];
    return takeText(p);
}

Value CompactPropertyMap::valueAt(std::size_t index) const {
    const char* p = block->data() + block->offsets()[index];
    return takeValue(p);
}

// Binary search by byte order, the order replace sorted in. Among a, c, e a search for d moves low
// to 2, then high to 2, and returns size(), here 3, as the sign of a missing key; find() turns
// that into end().
std::size_t CompactPropertyMap::indexOf(std::string_view key) const {
    std::size_t low = 0, high = size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const int order = keyAt(middle).compare(key);
        if (order == 0) return middle;
        if (order < 0) low = middle + 1;
        else high = middle;
    }
    return size();
}

std::optional<Value> CompactPropertyMap::get(std::string_view key) const {
    const std::size_t index = indexOf(key);
    if (index == size()) return std::nullopt;
    return valueAt(index);
}

bool CompactPropertyMap::contains(std::string_view key) const { return indexOf(key) != size(); }

Value CompactPropertyMap::at(std::string_view key) const {
    const std::size_t index = indexOf(key);
    if (index == size()) throw std::out_of_range("no property " + std::string(key));
    return valueAt(index);
}

CompactPropertyMap::const_iterator CompactPropertyMap::find(std::string_view key) const {
    return const_iterator(this, indexOf(key));
}

CompactPropertyMap::const_iterator CompactPropertyMap::begin() const { return const_iterator(this, 0); }

CompactPropertyMap::const_iterator CompactPropertyMap::end() const { return const_iterator(this, size()); }

// Builds a new pair on each call, so changing it does not change the map.
CompactPropertyMap::value_type CompactPropertyMap::const_iterator::operator*() const {
    return {std::string(map->keyAt(index)), map->valueAt(index)};
}

PropertyMap CompactPropertyMap::toMap() const {
    PropertyMap map;
    map.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) map.emplace(std::string(keyAt(i)), valueAt(i));
    return map;
}

// Unpacks and repacks all entries, so filling a map key by key costs far more than passing them
// together to fromEntries.
void CompactPropertyMap::set(std::string_view key, Value value) {
    std::vector<value_type> entries;
    entries.reserve(size() + 1);
    for (std::size_t i = 0; i < size(); ++i) {
        if (keyAt(i) != key) entries.emplace_back(std::string(keyAt(i)), valueAt(i));
    }
    // The key is copied before replace drops the old block, so it may itself be a view from keyAt.
    entries.emplace_back(std::string(key), std::move(value));
    replace(entries);
}

// Keeps the value of a key that is already there and returns false, whereas set overwrites it.
bool CompactPropertyMap::emplace(std::string_view key, Value value) {
    if (contains(key)) return false;
    set(key, std::move(value));
    return true;
}

bool CompactPropertyMap::erase(std::string_view key) {
    const std::size_t index = indexOf(key);
    if (index == size()) return false;
    std::vector<value_type> entries;
    entries.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        if (i != index) entries.emplace_back(std::string(keyAt(i)), valueAt(i));
    }
    // Erasing the last entry leaves no block.
    replace(entries);
    return true;
}

bool operator==(const CompactPropertyMap& a, const CompactPropertyMap& b) {
    if (a.block == b.block) return true;
    if (a.size() != b.size()) return false;
    // Sizes are equal and the blocks differ, so neither is null here. Equal bytes under the same
    // key list settle the matter, but a mismatch does not: equal keys may sit in separate lists,
    // and 0.0 and -0.0 differ in bytes. The loop below then compares entry by entry.
    if (a.block->keys == b.block->keys && a.block->size == b.block->size &&
        std::memcmp(a.block->offsets(), b.block->offsets(),
                    a.block->count * sizeof(uint32_t) + a.block->size) == 0)
        return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.keyAt(i) != b.keyAt(i) || a.valueAt(i) != b.valueAt(i)) return false;
    }
    return true;
}

} // namespace navgl
