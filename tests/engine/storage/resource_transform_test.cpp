#include "engine/util/actor.hpp"
#include "engine/storage/resource_transform.hpp"
#include "engine/util/run_loop.hpp"

#include "tests/support/wait.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace navgl;

TEST(ResourceTransform, DeliversRewrittenURLOnce) {
    util::RunLoop loop;
    std::vector<Resource::Kind> kinds;
    Actor<ResourceTransform> transform(loop, [&](Resource::Kind kind, const std::string& url) {
        kinds.push_back(kind);
        return url + (url.find('?') == std::string::npos ? "?" : "&") + "key=1";
    });
    std::vector<std::string> delivered;
    transform.self().invoke(&ResourceTransform::transform, Resource::Kind::Style,
                            std::string("https://example.test/style.json"),
                            ResourceTransform::FinishedCallback(
                                [&](const std::string& url) { delivered.push_back(url); }));
    qovtest::waitFor([&] { return !delivered.empty(); }, 5000);
    for (int i = 0; i < 10; ++i) {
        loop.runOnce();
    }
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], "https://example.test/style.json?key=1");
    EXPECT_EQ(kinds, (std::vector<Resource::Kind>{ Resource::Kind::Style }));
}
