/*
 * Checks the copy-on-write handles that hold style records. A Mutable is filled in, then moved
 * into an Immutable, whose copies share the record by pointer. Later edits either swap in a new
 * record by hand or go through editableRecord, and the tests compare get() addresses to tell an
 * edit in place from an edit on a copy. Holding Derived records through Immutable<Base> also
 * exercises the casts between the two.
 */
#include "engine/style/immutable.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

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
    // Copying the whole Derived record carries name along with value, so the edited record still
    // reads "a" below.
    auto copy = navgl::makeMutable<Derived>(*typed);
    copy->value = 4;
    frozen = std::move(copy);
    EXPECT_NE(frozen.get(), shared.get());
    EXPECT_EQ(static_cast<const Derived&>(*shared).value, 3);
    EXPECT_EQ(static_cast<const Derived&>(*frozen).value, 4);
    EXPECT_EQ(frozen->name, "a");
}

TEST(Immutable, EditableRecordEditsInPlaceOnlyWhenUnshared) {
    navgl::Immutable<Base> holder = navgl::makeMutable<Derived>(1);
    const Base* built = holder.get();
    EXPECT_TRUE(holder.isUnique());

    // Only holder: the record itself is edited.
    navgl::editableRecord<Derived>(holder).value = 2;
    EXPECT_EQ(holder.get(), built);

    // Shared: the edit goes to a fresh copy; the other holder's snapshot stays.
    navgl::Immutable<Base> snapshot = holder;
    EXPECT_FALSE(holder.isUnique());
    navgl::editableRecord<Derived>(holder).value = 3;
    EXPECT_NE(holder.get(), snapshot.get());
    EXPECT_EQ(static_cast<const Derived&>(*snapshot).value, 2);
    EXPECT_EQ(static_cast<const Derived&>(*holder).value, 3);
    EXPECT_TRUE(holder.isUnique());
}

TEST(Immutable, ReadersOnOtherThreadsKeepTheirSnapshot) {
    navgl::Immutable<Base> holder = navgl::makeMutable<Derived>(0);
    std::atomic<bool> sawChange{false};
    // The capture copies the handle before the edits start, so the record has two holders. The
    // edit with i = 1 must therefore move holder to a copy; writing in place would race with the
    // reader's loop and set sawChange.
    std::thread reader([snapshot = holder, &sawChange] {
        for (int i = 0; i < 20000; ++i) {
            if (static_cast<const Derived&>(*snapshot).value != 0) sawChange = true;
        }
    });
    for (int i = 1; i <= 1000; ++i) navgl::editableRecord<Derived>(holder).value = i;
    reader.join();
    EXPECT_FALSE(sawChange.load());
    EXPECT_EQ(static_cast<const Derived&>(*holder).value, 1000);
}
