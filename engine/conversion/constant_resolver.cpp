/*
 * Keeps one shared resolver pointer per thread, which scopes swap in and out and resolveConstant()
 * consults for strings that begin with '@'.
 */
#include "engine/conversion/constant_resolver.hpp"

#include <rapidjson/document.h>

#include <utility>

namespace navgl {
namespace style {
namespace conversion {

namespace {
thread_local std::shared_ptr<const JSValueConstantResolver> currentResolver;
} // namespace

JSValueConstantResolver::~JSValueConstantResolver() = default;

void setConstantResolver(std::shared_ptr<const JSValueConstantResolver> resolver) {
    currentResolver = std::move(resolver);
}

std::shared_ptr<const JSValueConstantResolver> currentConstantResolver() {
    return currentResolver;
}

bool isConstantName(const JSValue& value) {
    return value.IsString() && value.GetStringLength() != 0 && value.GetString()[0] == '@';
}

const JSValue* resolveConstant(const JSValue* value) {
    if (!isConstantName(*value)) return value;
    // A plain pointer spares a reference count per value; the thread's slot keeps the resolver
    // alive as long as resolve() does not replace it.
    const JSValueConstantResolver* resolver = currentResolver.get();
    return resolver ? resolver->resolve(value) : value;
}

// Nested scopes must end in reverse order on the thread that began them, since each puts back what
// it found.
ConstantResolverScope::ConstantResolverScope(std::shared_ptr<const JSValueConstantResolver> resolver)
    : previous(std::exchange(currentResolver, std::move(resolver))) {}

ConstantResolverScope::~ConstantResolverScope() {
    currentResolver = std::move(previous);
}

} // namespace conversion
} // namespace style
} // namespace navgl
