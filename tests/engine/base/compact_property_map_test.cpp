// Feature properties held compactly read back exactly what was put in:
// every kind of value, nested lists and maps, signed and unsigned integers
// kept apart; copies share one block until one of them is changed.

#include "engine/base/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace navgl;

namespace {

Value text(const char* s) { return Value(std::string(s)); }

const PropertyMap nested{{"list", Value(ValueList{Value(uint64_t(1)), text("a"), Value(NullValue()),
                                                   Value(ValueList{Value(false)})})},
                         {"map", Value(PropertyMap{{"k", text("v")}, {"deeper", Value(PropertyMap{{"n", Value(-2.5)}})}})},
                         {"empty list", Value(ValueList{})},
                         {"empty map", Value(PropertyMap{})}};

struct Case {
    const char* name;
    PropertyMap map;
};

const Case cases[] = {
    {"nothing", {}},
    {"text", {{"short", text("buoy")}, {"long", text("a name far longer than fifteen bytes")}, {"empty", text("")},
              {"utf-8", text("K\xc3\xb8" "benhavn")}, {"nul inside", Value(std::string("a\0b", 3))}}},
    {"integers", {{"zero", Value(uint64_t(0))}, {"signed zero", Value(int64_t(0))},
                  {"largest", Value(std::numeric_limits<uint64_t>::max())},
                  {"smallest", Value(std::numeric_limits<int64_t>::min())},
                  {"signed largest", Value(std::numeric_limits<int64_t>::max())}, {"minus one", Value(int64_t(-1))},
                  {"300", Value(uint64_t(300))}}},
    {"doubles", {{"half", Value(0.5)}, {"negative", Value(-123.456)}, {"tiny", Value(5e-324)},
                 {"huge", Value(1.7976931348623157e308)}, {"infinite", Value(-INFINITY)}, {"minus zero", Value(-0.0)}}},
    {"booleans and null", {{"yes", Value(true)}, {"no", Value(false)}, {"null", Value(NullValue())}}},
    {"nested", nested},
    {"keys", {{"", text("empty key")}, {"b", Value(uint64_t(2))}, {"a", Value(uint64_t(1))},
              {"ab", Value(uint64_t(3))}, {"B", Value(uint64_t(4))}}},
};

} // namespace

TEST(CompactPropertyMap, ReadsBackEveryKindOfValue) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompactPropertyMap compact(c.map);
        EXPECT_EQ(compact.size(), c.map.size());
        EXPECT_EQ(compact.empty(), c.map.empty());
        EXPECT_TRUE(compact.toMap() == c.map);
        for (const auto& [key, value] : c.map) {
            SCOPED_TRACE(key);
            const std::optional<Value> got = compact.get(key);
            ASSERT_TRUE(got);
            // Equal and of the same kind: an unsigned 0 is no signed 0.
            EXPECT_EQ(*got, value);
            EXPECT_EQ(got->index(), value.index());
            EXPECT_EQ(compact.at(key), value);
            EXPECT_TRUE(compact.contains(key));
        }
        EXPECT_FALSE(compact.get("no such key"));
        EXPECT_EQ(compact.count("no such key"), 0u);
        EXPECT_THROW(compact.at("no such key"), std::out_of_range);
        EXPECT_TRUE(compact.find("no such key") == compact.end());

        // Every entry once, in the byte order of the keys.
        std::vector<std::string> keys;
        for (const auto& [key, value] : compact) {
            keys.push_back(key);
            EXPECT_EQ(value, c.map.at(key));
        }
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        EXPECT_EQ(keys.size(), c.map.size());

        // Made again, or from the entries in another order: equal.
        EXPECT_EQ(CompactPropertyMap(c.map), compact);
        std::vector<CompactPropertyMap::value_type> reversed(c.map.begin(), c.map.end());
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(CompactPropertyMap::fromEntries(reversed), compact);
    }
    // A map with one value changed, added or dropped is another map.
    const CompactPropertyMap integers(cases[2].map);
    PropertyMap changed = cases[2].map;
    changed["zero"] = Value(int64_t(0));
    EXPECT_NE(CompactPropertyMap(changed), integers);
    changed = cases[2].map;
    changed["more"] = Value(true);
    EXPECT_NE(CompactPropertyMap(changed), integers);
    changed = cases[2].map;
    changed.erase("300");
    EXPECT_NE(CompactPropertyMap(changed), integers);
    // Equal values written differently are still equal.
    EXPECT_EQ(CompactPropertyMap({{"z", Value(0.0)}}), CompactPropertyMap({{"z", Value(-0.0)}}));
}

TEST(CompactPropertyMap, CopiesShareTheirValuesUntilOneChanges) {
    const CompactPropertyMap original(nested);
    CompactPropertyMap copy = original;
    EXPECT_TRUE(copy.sharesBlockWith(original));
    EXPECT_LT(original.blockBytes(), 200u);

    copy["map"] = text("replaced");
    copy["new"] = Value(uint64_t(7));
    EXPECT_FALSE(copy.sharesBlockWith(original));
    EXPECT_EQ(copy.at("map"), text("replaced"));
    EXPECT_EQ(copy.at("new"), Value(uint64_t(7)));
    EXPECT_EQ(copy.size(), nested.size() + 1);
    EXPECT_TRUE(original.toMap() == nested);

    EXPECT_FALSE(copy.emplace("new", Value(false)));
    EXPECT_EQ(copy.at("new"), Value(uint64_t(7)));
    EXPECT_TRUE(copy.emplace("newer", Value(false)));
    EXPECT_TRUE(copy.erase("new"));
    EXPECT_FALSE(copy.erase("new"));
    EXPECT_FALSE(copy.contains("new"));
    EXPECT_EQ(copy.at("newer"), Value(false));

    CompactPropertyMap moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.at("newer"), Value(false));
    moved = original;
    EXPECT_EQ(moved, original);
    for (const auto& [key, value] : nested) EXPECT_TRUE(moved.erase(key)) << key;
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved, CompactPropertyMap());
    EXPECT_TRUE(original.toMap() == nested);

    // Of keys given twice the last one counts, as when a map is filled in order.
    std::vector<CompactPropertyMap::value_type> twice{{"k", Value(uint64_t(1))}, {"j", Value(true)},
                                                      {"k", Value(uint64_t(2))}};
    const CompactPropertyMap last = CompactPropertyMap::fromEntries(twice);
    EXPECT_EQ(last.size(), 2u);
    EXPECT_EQ(last.at("k"), Value(uint64_t(2)));
}

// An unshared copy reads the same entries from a block of its own, which
// outlives the original's.
TEST(CompactPropertyMap, UnsharedCopiesHaveABlockOfTheirOwn) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto original = std::make_unique<CompactPropertyMap>(c.map);
        EXPECT_FALSE(original->sharesBlock());
        const CompactPropertyMap shared = *original;
        EXPECT_EQ(original->sharesBlock(), !c.map.empty());
        const CompactPropertyMap own = original->unshared();
        EXPECT_FALSE(own.sharesBlock());
        EXPECT_EQ(own, *original);
        EXPECT_EQ(own.blockBytes(), original->blockBytes());
        EXPECT_FALSE(own.sharesBlockWith(*original));
        original.reset();
        EXPECT_FALSE(shared.sharesBlock());
        EXPECT_TRUE(own.toMap() == c.map);
        EXPECT_EQ(own, shared);
        // A copy of it shares its block, as any copy does.
        const CompactPropertyMap copy = own;
        EXPECT_EQ(copy.sharesBlockWith(own), !c.map.empty());
    }
}

// Tiles are cut on several workers at once, each copying and dropping the
// same features' properties.
TEST(CompactPropertyMap, CopiesOnManyThreadsAtOnce) {
    const CompactPropertyMap shared(cases[1].map);
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                CompactPropertyMap copy = shared;
                CompactPropertyMap again(copy);
                copy = CompactPropertyMap();
                if (again.at("short") != text("buoy")) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    EXPECT_TRUE(shared.toMap() == cases[1].map);
}

// The maps a thread makes with the same keys hold those keys once: a block
// is its values alone. Keys shared that way, or made anew once a thread has
// made many other sets of keys since, read back as they were put in; maps
// made on one thread are read, compared and let go on others.
TEST(CompactPropertyMap, MapsWithTheSameKeysHoldThemOnce) {
    const std::string longKey(300, 'k');
    auto made = [&](uint64_t n) {
        return CompactPropertyMap({{longKey, Value(n)}, {"name", Value("buoy " + std::to_string(n))}, {"a", Value(true)}});
    };
    const CompactPropertyMap first = made(1);
    const CompactPropertyMap second = made(2);
    EXPECT_LT(second.blockBytes(), longKey.size());
    EXPECT_EQ(second.at(longKey), Value(uint64_t(2)));
    EXPECT_EQ(first.at(longKey), Value(uint64_t(1)));

    // Many other sets of keys in between: the keys are made anew.
    std::vector<CompactPropertyMap> others;
    for (int i = 0; i < 40; ++i) others.push_back(CompactPropertyMap({{"other " + std::to_string(i), Value(int64_t(-i))}}));
    const CompactPropertyMap later = made(1);
    EXPECT_EQ(later, first);
    EXPECT_NE(later, second);
    EXPECT_TRUE(later.toMap() == first.toMap());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(others[std::size_t(i)].at("other " + std::to_string(i)), Value(int64_t(-i)));

    // Made on four threads at once, with unshared copies of a map of this
    // thread's among them, then read and let go here.
    std::vector<std::vector<CompactPropertyMap>> perThread(4);
    std::vector<std::vector<PropertyMap>> wanted(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (uint64_t i = 0; i < 2000; ++i) {
                perThread[std::size_t(t)].push_back(i % 2 ? made(i) : CompactPropertyMap({{"t", Value(i)}}));
                if (i % 97 == 0) perThread[std::size_t(t)].push_back(first.unshared());
            }
        });
        for (uint64_t i = 0; i < 2000; ++i) {
            wanted[std::size_t(t)].push_back(i % 2 ? made(i).toMap() : PropertyMap{{"t", Value(i)}});
            if (i % 97 == 0) wanted[std::size_t(t)].push_back(first.toMap());
        }
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < 4; ++t) {
        ASSERT_EQ(perThread[t].size(), wanted[t].size());
        for (std::size_t i = 0; i < wanted[t].size(); ++i) {
            EXPECT_TRUE(perThread[t][i].toMap() == wanted[t][i]) << t << " " << i;
            for (const auto& [key, value] : wanted[t][i]) EXPECT_EQ(perThread[t][i].at(key), value);
        }
    }
    perThread.clear();
    EXPECT_EQ(first.at("name"), text("buoy 1"));
}
