/*
 * Checks that layerKeyOf gives equal strings equal keys and different strings different keys, and
 * that knownLayerKey finds a key without making one. The first test compares pairs of ids on one
 * thread. The second has eight threads key the same ids at once and compares what each of them
 * got.
 */
#include "engine/util/layer_key.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace navgl;

TEST(LayerKey, EqualIdsShareAKeyAndOthersNever) {
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"depare", "depare", true},
        {"depare", "Depare", false},
        {"depare", "depare ", false},
        {"", "", true},
        {"", "depare", false},
        {"a layer id well past the short-string limit 1", "a layer id well past the short-string limit 1", true},
        {"a layer id well past the short-string limit 1", "a layer id well past the short-string limit 2", false},
    };
    for (const auto& c : cases) {
        const LayerKey a = layerKeyOf(c.a), b = layerKeyOf(c.b);
        EXPECT_NE(a, noLayerKey) << '"' << c.a << '"';
        EXPECT_EQ(a == b, c.same) << '"' << c.a << "\" and \"" << c.b << '"';
        EXPECT_EQ(knownLayerKey(c.a), a);
    }
}

TEST(LayerKey, AskingMakesNoKeyAndThreadsAgree) {
    EXPECT_EQ(knownLayerKey("never keyed before this test"), noLayerKey);
    // The second ask would find a key if the first had made one.
    EXPECT_EQ(knownLayerKey("never keyed before this test"), noLayerKey);

    // Eight threads key the same 200 ids in different orders.
    constexpr int ids = 200;
    std::vector<std::vector<LayerKey>> seen(8, std::vector<LayerKey>(ids));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &seen] {
            for (int k = 0; k < ids; ++k) {
                // Odd threads walk backwards: at k = 0 thread 0 keys id 0 while thread 1 keys id
                // 199.
                const int i = t % 2 ? ids - 1 - k : k;
                // Each thread writes only its own presized row, so the rows need no lock.
                seen[std::size_t(t)][std::size_t(i)] = layerKeyOf("threaded " + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<LayerKey> distinct(seen[0].begin(), seen[0].end());
    EXPECT_EQ(distinct.size(), std::size_t(ids));
    for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[std::size_t(t)], seen[0]) << "thread " << t;
    EXPECT_EQ(knownLayerKey("threaded 7"), seen[0][7]);
}
