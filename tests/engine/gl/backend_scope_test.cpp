/*
 * Drives BackendScope with a stub backend that logs activate and deactivate calls to a vector
 * shared by the backends of one test, so the exact switching order can be asserted. A last case
 * checks how a size is scaled to pixels.
 */
#include "engine/gl/headless_frontend.hpp"
#include "engine/gl/renderer_backend.hpp"

#include <gmock/gmock.h>

#include <thread>

using namespace navgl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class CountingBackend : public RendererBackend {
public:
    CountingBackend(const char* name_, std::vector<std::string>& events_) : name(name_), events(events_) {}
    void updateAssumedState() override {}
    void bind() override {}
    Size getFramebufferSize() const override { return {}; }
    gl::ProcAddress getExtensionFunctionPointer(const char*) override { return nullptr; }
    void activate() override { events.push_back(std::string("activate ") + name); }
    void deactivate() override { events.push_back(std::string("deactivate ") + name); }

    const char* name;
    // Held by reference, so the vector must outlive the backend; the tests declare it first.
    std::vector<std::string>& events;
};

TEST(BackendScope, NestingActivatesEachBackendOnce) {
    std::vector<std::string> events;
    CountingBackend a("A", events), b("B", events);
    EXPECT_FALSE(BackendScope::exists());
    {
        BackendScope outer(a);
        EXPECT_TRUE(BackendScope::exists());
        {
            BackendScope same(a);
            EXPECT_THAT(events, ElementsAre("activate A"));
        }
        EXPECT_THAT(events, ElementsAre("activate A"));
        {
            // Entering B first deactivates A, and leaving B reactivates A, so A is activated twice
            // in the final log although its outer scope stayed open throughout.
            BackendScope other(b);
        }
    }
    EXPECT_FALSE(BackendScope::exists());
    EXPECT_THAT(events, ElementsAre("activate A", "deactivate A", "activate B", "deactivate B", "activate A",
                                    "deactivate A"));
}

TEST(BackendScope, ImplicitScopesTouchNothingAndScopesArePerThread) {
    std::vector<std::string> events;
    CountingBackend a("A", events);
    {
        BackendScope implicit(a, BackendScope::ScopeType::Implicit);
        // Starts true so the check fails unless the other thread really writes false; join makes
        // that write visible before it is read.
        bool seenElsewhere = true;
        std::thread([&] { seenElsewhere = BackendScope::exists(); }).join();
        EXPECT_FALSE(seenElsewhere);
    }
    EXPECT_THAT(events, IsEmpty());
}

TEST(HeadlessFrontend, PixelSizeTruncatesTheScaledSize) {
    EXPECT_EQ(HeadlessFrontend::pixelSize({512, 512}, 1.5f), (Size{768, 768}));
    EXPECT_EQ(HeadlessFrontend::pixelSize({100, 100}, 1.33f), (Size{133, 133}));
}

} // namespace
