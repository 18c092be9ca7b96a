/*
 * Checks a lookup from layer id to bucket by comparing the name stored in each bucket it returns
 * with the name expected for the id. One test fills the index with 700 ids and probes it with
 * present and absent ones; the other assigns it repeatedly to see that no answer from an earlier
 * set remains. Both forms of key, the string and the key made by layerKeyOf, are tried, since they
 * must agree. The maps that own the buckets stay alive while the index is queried.
 */
#include "engine/tiles/bucket.hpp"
#include "engine/tiles/bucket_index.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

using namespace navgl;

namespace {

struct NamedBucket : Bucket {
    explicit NamedBucket(std::string name_) : name(std::move(name_)) {}
    void upload(gl::Context&) override {}
    bool hasData() const override { return true; }
    std::string name;
};

using Buckets = std::unordered_map<std::string, std::unique_ptr<Bucket>>;

// The cast is unchecked, so it holds just for buckets made as NamedBucket. A null bucket reads as
// "none", so a failed lookup shows up as a name mismatch.
std::string nameOf(const Bucket* bucket) {
    return bucket ? static_cast<const NamedBucket*>(bucket)->name : "none";
}

} // namespace

TEST(BucketIndex, FindsEveryLayerOfALargeTileAndNothingElse) {
    // Enough ids that slots collide and probe runs wrap round the table;
    // long ids live outside the string itself.
    Buckets buckets;
    const std::string longPrefix = "a layer id well past the short-string limit ";
    for (int i = 0; i < 700; ++i) {
        const std::string id = (i % 2 ? longPrefix : std::string("layer")) + std::to_string(i);
        buckets[id] = std::make_unique<NamedBucket>(id);
    }
    BucketIndex index;
    index.assign(buckets);
    ASSERT_EQ(index.size(), 700u);
    for (const auto& entry : buckets) {
        EXPECT_EQ(nameOf(index.find(entry.first)), entry.first);
        EXPECT_EQ(nameOf(index.find(layerKeyOf(entry.first))), entry.first);
    }

    // Near misses: id 1 is odd and so carries the long prefix, which leaves "layer1" absent; 0 is
    // even, so the prefix plus "0" is absent too; 700 is one past the last.
    const struct {
        std::string id;
    } missing[] = {{""}, {"layer"}, {"layer1"}, {"layer700"}, {longPrefix + "0"}, {"Layer0"}, {"layer0 "}};
    for (const auto& c : missing) {
        EXPECT_EQ(index.find(c.id), nullptr) << '"' << c.id << '"';
        EXPECT_EQ(index.find(layerKeyOf(c.id)), nullptr) << '"' << c.id << '"';
    }
    EXPECT_EQ(index.find(noLayerKey), nullptr);
}

TEST(BucketIndex, AnsweringAgainAfterTheBucketsChange) {
    BucketIndex index;
    EXPECT_EQ(index.find("land"), nullptr); // never assigned

    std::map<std::string, std::shared_ptr<Bucket>> first;
    first["land"] = std::make_shared<NamedBucket>("land 1");
    first["sea"] = std::make_shared<NamedBucket>("sea 1");
    index.assign(first);
    EXPECT_EQ(nameOf(index.find("land")), "land 1");

    // A new layout: other buckets, one layer gone, one new.
    std::map<std::string, std::shared_ptr<Bucket>> second;
    second["land"] = std::make_shared<NamedBucket>("land 2");
    second["depth"] = std::make_shared<NamedBucket>("depth 2");
    // No clear() in between: assign alone has to drop "sea".
    index.assign(second);
    EXPECT_EQ(nameOf(index.find("land")), "land 2");
    EXPECT_EQ(nameOf(index.find("depth")), "depth 2");
    EXPECT_EQ(index.find("sea"), nullptr);
    EXPECT_EQ(nameOf(index.find(layerKeyOf("land"))), "land 2");
    EXPECT_EQ(nameOf(index.find(layerKeyOf("depth"))), "depth 2");
    EXPECT_EQ(index.find(layerKeyOf("sea")), nullptr);

    index.assign(std::map<std::string, std::shared_ptr<Bucket>>{});
    EXPECT_EQ(index.find("land"), nullptr);
    EXPECT_EQ(index.find(layerKeyOf("land")), nullptr);
    index.assign(second);
    index.clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.find("land"), nullptr);
    EXPECT_EQ(index.find(layerKeyOf("land")), nullptr);
}
