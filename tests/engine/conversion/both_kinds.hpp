#pragma once

// Runs one converter on the same style value in both value kinds: the JSON
// value itself and its bridged Qt variant.

#include "engine/conversion/json_adapter.hpp"
#include "engine/conversion/qt_adapter.hpp"
#include "tests/engine/conversion/qt_bridge.hpp"

#include <optional>
#include <string>

namespace navgl {
namespace test {

template <class T>
struct Outcome {
    std::optional<T> value;
    std::string error;  // set when the value is empty
};

template <class T, class V>
Outcome<T> run(const V& value) {
    style::conversion::Error error{"untouched"};
    Outcome<T> outcome{style::conversion::convert<T>(value, error), {}};
    if (outcome.value) {
        // Success leaves the caller's error as it was.
        outcome.error = error.message == "untouched" ? "" : "error touched on success: " + error.message;
    } else {
        outcome.error = error.message;
    }
    return outcome;
}

// Both results of converting `text` (JSON) and its Qt form.
template <class T>
struct BothOutcomes {
    Outcome<T> json;
    Outcome<T> qt;
};

template <class T>
BothOutcomes<T> runBoth(JsonStore& store, const std::string& text) {
    const JSValue* value = store.parse(text);
    return {run<T>(value), run<T>(toQVariant(*value))};
}

} // namespace test
} // namespace navgl
