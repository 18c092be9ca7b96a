/*
 * Looks up named constants in two tables: pointers into the style document, refilled by
 * parseConstants, and built-in values owned here, set once by the constructor. resolveConstant
 * searches the document table before the built-in one, and StyleConstantsResolver forwards to it
 * through a pointer.
 */
#include "engine/conversion/style_constants.hpp"

#include <rapidjson/document.h>

namespace navgl {
namespace style {
namespace conversion {

namespace {
std::string stringOf(const JSValue& value) {
    // The explicit length keeps text with embedded NUL characters whole.
    return std::string(value.GetString(), value.GetStringLength());
}
} // namespace

StyleConstants::StyleConstants(double offsetSafetyDepth, double offsetDryingDepth) {
    addBuiltinConstants(offsetSafetyDepth, offsetDryingDepth);
}

StyleConstants::~StyleConstants() = default;

void StyleConstants::addBuiltinConstants(double offsetSafetyDepth, double offsetDryingDepth) {
    builtinConstants[safetyDepthName] = std::make_unique<JSValue>(offsetSafetyDepth);
    builtinConstants[dryingDepthName] = std::make_unique<JSValue>(offsetDryingDepth);
}

std::optional<std::string> StyleConstants::parseConstants(const JSValue& value) {
    // Cleared ahead of the type check, so a bad value also drops the previous document's entries
    // instead of leaving pointers to them.
    constants.clear();
    if (!value.IsObject()) {
        return std::string("constants must be an object");
    }
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        if (isConstantName(it->name)) {
            // Stores the address of the member's value, not a copy: changing or freeing the
            // document leaves this pointer dangling. When a name occurs twice, the later member
            // wins.
            constants[stringOf(it->name)] = &it->value;
        }
    }
    return std::nullopt;
}

void StyleConstants::clearConstants() {
    constants.clear();
}

const JSValue* StyleConstants::resolveConstant(const JSValue* value) const {
    // Document constants are kept only under such names, and the built-in
    // one has one.
    if (!isConstantName(*value)) {
        return value;
    }
    const std::string name = stringOf(*value);
    if (auto it = constants.find(name); it != constants.end()) {
        return it->second;
    }
    if (auto it = builtinConstants.find(name); it != builtinConstants.end()) {
        return it->second.get();
    }
    // An unknown constant name comes back as the plain string it is; no error is raised.
    return value;
}

void StyleConstants::exportStringConstants(std::map<std::string, std::string>& map) const {
    for (const auto& [name, value] : constants) {
        if (value->IsString()) {
            map[name] = stringOf(*value);
        }
    }
}

std::shared_ptr<const JSValueConstantResolver> StyleConstants::makeResolver() const {
    return std::make_shared<StyleConstantsResolver>(*this);
}

const JSValue* StyleConstantsResolver::resolve(const JSValue* value) const {
    return constants->resolveConstant(value);
}

} // namespace conversion
} // namespace style
} // namespace navgl
