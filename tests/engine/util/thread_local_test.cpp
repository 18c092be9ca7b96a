/*
 * Checks that a slot keeps a separate pointer for each thread and each object, null until set.
 */
#include "engine/util/thread_local.hpp"

#include <gtest/gtest.h>

#include <thread>

using navgl::util::ThreadLocal;

TEST(ThreadLocal, EachThreadSeesItsOwnPointer) {
    ThreadLocal<int> slot;
    int mine = 1, theirs = 2;
    EXPECT_EQ(slot.get(), nullptr);
    slot.set(&mine);
    EXPECT_EQ(slot.get(), &mine);

    // Joined at once, so the check of mine below runs after the other thread's set.
    std::thread([&] {
        EXPECT_EQ(slot.get(), nullptr); // not the constructing thread's value
        slot.set(&theirs);
        EXPECT_EQ(slot.get(), &theirs);
    }).join();

    EXPECT_EQ(slot.get(), &mine);
    slot.set(nullptr);
    EXPECT_EQ(slot.get(), nullptr);
}

TEST(ThreadLocal, SlotsAreIndependent) {
    ThreadLocal<int> a, b;
    int x = 0;
    a.set(&x);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(a.get(), &x);
}
