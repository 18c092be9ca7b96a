#pragma once

// The named constants of one style document ("constants" members whose names
// begin with @) and the built-in constants "@__getSafetyDepth__" and
// "@__getDryingDepth__".
//
// A style parser holds one StyleConstants. While it converts a document it
// installs `makeResolver()` with a ConstantResolverScope; the table then
// refers into that document and must be cleared before the document goes.

#include "engine/conversion/constant_resolver.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace navgl {
namespace style {
namespace conversion {

class QOV_EXPORT StyleConstants {
public:
    // The name of the built-in constant holding the safety depth less the
    // depth offset.
    static constexpr const char* safetyDepthName = "@__getSafetyDepth__";
    // The name of the built-in constant holding the charted depth below which
    // a sounding dries once the depth offset is added: 0 less the offset (a
    // filter ["<", "real0", this] draws what the chart shows as drying).
    static constexpr const char* dryingDepthName = "@__getDryingDepth__";

    // The built-in constants take `offsetSafetyDepth` and `offsetDryingDepth`
    // (metres) now and keep them for the life of this object.
    explicit StyleConstants(double offsetSafetyDepth, double offsetDryingDepth = 0.0);
    ~StyleConstants();
    StyleConstants(const StyleConstants&) = delete;
    StyleConstants& operator=(const StyleConstants&) = delete;

    // Reads the document's "constants" value. Returns the warning
    // "constants must be an object" (for the caller to log) when it is not an
    // object; the table then stays empty.
    std::optional<std::string> parseConstants(const JSValue& constants);

    // Forgets the document's constants (the built-in one stays).
    void clearConstants();

    // The value `value` stands for: a string naming a document constant gives
    // that constant, else one naming the built-in constant gives it, else the
    // value itself. One step only.
    const JSValue* resolveConstant(const JSValue* value) const;

    // Copies the string-valued document constants into `map` (name -> text).
    void exportStringConstants(std::map<std::string, std::string>& map) const;

    // A resolver bound to this object; it must not outlive it.
    std::shared_ptr<const JSValueConstantResolver> makeResolver() const;

private:
    void addBuiltinConstants(double offsetSafetyDepth, double offsetDryingDepth);

    std::unordered_map<std::string, const JSValue*> constants;
    std::unordered_map<std::string, std::unique_ptr<JSValue>> builtinConstants;
};

// The resolver of one StyleConstants (holds a plain pointer, owns nothing).
class QOV_EXPORT StyleConstantsResolver : public JSValueConstantResolver {
public:
    explicit StyleConstantsResolver(const StyleConstants& constants) : constants(&constants) {}
    const JSValue* resolve(const JSValue* value) const override;

private:
    const StyleConstants* constants;
};

} // namespace conversion
} // namespace style
} // namespace navgl
