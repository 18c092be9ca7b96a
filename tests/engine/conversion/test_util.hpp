#pragma once

// Helpers for the conversion tests: JSON text to a document kept alive by the
// fixture, and the bridge from JSON to the Qt variants the map API passes.

#include "engine/conversion/conversion.hpp"

#include <rapidjson/document.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

namespace navgl {
namespace test {

// Owns every document it parsed, so the returned pointers stay valid.
class JsonStore {
public:
    const JSValue* parse(const std::string& text) {
        auto& doc = docs.emplace_back(std::make_unique<JSDocument>());
        doc->Parse(text.c_str(), text.size());
        if (doc->HasParseError()) {
            throw std::invalid_argument("bad JSON in test: " + text);
        }
        return doc.get();
    }

private:
    std::deque<std::unique_ptr<JSDocument>> docs;
};

} // namespace test
} // namespace navgl
