#include "engine/style/immutable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Base {
    virtual ~Base() = default;
    std::string name;
};
struct Derived : Base {
    explicit Derived(int v) : value(v) {}
    int value;
};

} // namespace

TEST(Immutable, FrozenRecordsAreSharedAndCopiesAreNew) {
    navgl::Mutable<Derived> m = navgl::makeMutable<Derived>(3);
    m->name = "a";
    navgl::Immutable<Base> frozen = std::move(m);
    navgl::Immutable<Base> shared = frozen;
    EXPECT_EQ(frozen.get(), shared.get());
    EXPECT_EQ(frozen.useCount(), 2);

    // An edit copies, changes the copy and stores it; holders of the old
    // record keep seeing it unchanged.
    const auto typed = navgl::staticImmutableCast<Derived>(frozen);
    auto copy = navgl::makeMutable<Derived>(*typed);
    copy->value = 4;
    frozen = std::move(copy);
    EXPECT_NE(frozen.get(), shared.get());
    EXPECT_EQ(static_cast<const Derived&>(*shared).value, 3);
    EXPECT_EQ(static_cast<const Derived&>(*frozen).value, 4);
    EXPECT_EQ(frozen->name, "a");
}
