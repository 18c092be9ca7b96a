/*
 * Runs the same sorted-insert and binary-search checks on IntVector and DoubleVector through one
 * typed suite, and checks appendPair on DoubleVector alone.
 */
#include "app/core/int_vectors.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qov;

template <typename V>
class SortedVectors : public ::testing::Test {};
using VectorTypes = ::testing::Types<IntVector, DoubleVector>;
TYPED_TEST_SUITE(SortedVectors, VectorTypes);

TYPED_TEST(SortedVectors, DescendingInsertsComeOutSortedAndSearchable) {
    TypeParam v(10);
    for (int i = 1516; i >= 0; --i) v.insertSorted(i);
    ASSERT_EQ(v.size(), 1517);
    for (int i = 0; i < 1517; ++i) {
        ASSERT_EQ(v[i], i);
        ASSERT_EQ(v.findIndexByBinarySearch(i), i);
    }
    // The cast to int is needed because % does not take the doubles of DoubleVector.
    v.values.erase(std::remove_if(v.values.begin(), v.values.end(), [](auto x) { return static_cast<int>(x) % 2 == 1; }),
                   v.values.end());
    // 0 to 1516 holds 1516 / 2 + 1 = 759 even numbers.
    EXPECT_EQ(v.size(), 759);
    for (int i = 0; i < v.size(); ++i) EXPECT_EQ(static_cast<int>(v[i]) % 2, 0);
}

TYPED_TEST(SortedVectors, InsertPositionsAndMisses) {
    TypeParam v;
    EXPECT_EQ(v.findIndexByBinarySearch(4), -1);
    for (int x : {1, 5, 9}) v.append(x);
    EXPECT_EQ(v.findIndexByBinarySearch(4), -1);
    // An equal value goes in after the one already there: 5 into 1, 5, 9 lands at index 2.
    EXPECT_EQ(v.insertSorted(5), 2);
    EXPECT_EQ(v.values, (decltype(v.values){1, 5, 5, 9}));
    EXPECT_EQ(v.insertSorted(10), 4);
    EXPECT_EQ(v.insertSorted(0), 0);
}

TEST(DoubleVector, AppendPair) {
    DoubleVector v;
    v.appendPair(3.5, -1.25);
    EXPECT_EQ(v.values, (std::vector<double>{3.5, -1.25}));
}
