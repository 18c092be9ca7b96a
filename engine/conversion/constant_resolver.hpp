#pragma once

// Style constants on the JSON side: while a style document is converted, array
// elements and the member values of object walks that name a constant stand
// for the constant's value.
//
// The current resolver belongs to the calling thread, so conversions on
// different threads (the style loader, an offline download) never see each
// other's constants. Install one for the length of a conversion with
// ConstantResolverScope.

#include "engine/conversion/conversion.hpp"

#include <memory>

namespace navgl {
namespace style {
namespace conversion {

class QOV_EXPORT JSValueConstantResolver {
public:
    virtual ~JSValueConstantResolver();
    // Returns `value` itself or the value that it stands for.
    virtual const JSValue* resolve(const JSValue* value) const = 0;
};

// Makes `resolver` (possibly empty) the current resolver of this thread,
// releasing the previous one.
QOV_EXPORT void setConstantResolver(std::shared_ptr<const JSValueConstantResolver> resolver);

// The current resolver of this thread, or empty.
QOV_EXPORT std::shared_ptr<const JSValueConstantResolver> currentConstantResolver();

// Whether `value` can name a constant: constants are named by strings
// beginning with '@'.
QOV_EXPORT bool isConstantName(const JSValue& value);

// With a current resolver, its resolution of `value`; otherwise `value`. A
// value that cannot name a constant is returned without asking the resolver.
QOV_EXPORT const JSValue* resolveConstant(const JSValue* value);

// Installs a resolver on this thread for the scope's lifetime and puts the
// previous one back on every way out.
class QOV_EXPORT ConstantResolverScope {
public:
    explicit ConstantResolverScope(std::shared_ptr<const JSValueConstantResolver> resolver);
    ~ConstantResolverScope();
    ConstantResolverScope(const ConstantResolverScope&) = delete;
    ConstantResolverScope& operator=(const ConstantResolverScope&) = delete;

private:
    std::shared_ptr<const JSValueConstantResolver> previous;
};

} // namespace conversion
} // namespace style
} // namespace navgl
