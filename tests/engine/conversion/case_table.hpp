#pragma once

// Case tables run through both value kinds. A case gives the JSON text, the
// expected outcome, and, where the Qt variant behaves differently, the Qt
// outcome.

#include "tests/engine/conversion/both_kinds.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace navgl {
namespace test {

template <class T>
struct Expect {
    std::optional<T> value;
    std::string error;
};

template <class T>
Expect<T> ok(T value) {
    return {std::move(value), ""};
}

template <class T>
Expect<T> fail(std::string message) {
    return {std::nullopt, std::move(message)};
}

template <class T>
struct Case {
    Case(std::string json_, Expect<T> expect_) : json(std::move(json_)), expect(std::move(expect_)) {}
    Case(std::string json_, Expect<T> expect_, Expect<T> qt_)
        : json(std::move(json_)), expect(std::move(expect_)), qt(std::move(qt_)) {}

    std::string json;
    Expect<T> expect;
    std::optional<Expect<T>> qt;  // the Qt outcome when it differs
};

template <class T>
using Compare = std::function<bool(const T&, const T&)>;

template <class T>
void expectOutcome(const Outcome<T>& actual, const Expect<T>& expected, const std::string& where,
                   const Compare<T>& same, bool untouchedOnSuccess) {
    if (expected.value) {
        ASSERT_TRUE(actual.value) << where << ": failed with \"" << actual.error << "\"";
        EXPECT_TRUE(same(*actual.value, *expected.value)) << where << ": wrong value";
        if (untouchedOnSuccess) {
            EXPECT_EQ(actual.error, "") << where;
        }
    } else {
        EXPECT_FALSE(actual.value) << where << ": succeeded, expected \"" << expected.error << "\"";
        EXPECT_EQ(actual.error, expected.error) << where;
    }
}

// Unless `untouchedOnSuccess` is false, a success must leave the error as it was.
template <class T>
void runTable(const std::vector<Case<T>>& cases,
              const Compare<T>& same = [](const T& a, const T& b) { return a == b; },
              bool untouchedOnSuccess = true) {
    JsonStore store;
    for (const Case<T>& c : cases) {
        const BothOutcomes<T> outcomes = runBoth<T>(store, c.json);
        expectOutcome(outcomes.json, c.expect, "JSON " + c.json, same, untouchedOnSuccess);
        expectOutcome(outcomes.qt, c.qt ? *c.qt : c.expect, "Qt " + c.json, same, untouchedOnSuccess);
    }
}

} // namespace test
} // namespace navgl
