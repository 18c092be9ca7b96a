/*
 * Creates the context of a backend on demand and keeps the platform's GL context current while
 * scopes nest. Each thread has its own chain of scopes: the slot holds the innermost one, and the
 * links to its neighbours let a scope see whether its backend is already in use next to it. Scopes
 * must end in the reverse order of their creation.
 */
#include "engine/gl/renderer_backend.hpp"

#include "engine/util/thread_local.hpp"

namespace navgl {

RendererBackend::RendererBackend() = default;
RendererBackend::~RendererBackend() = default;

gl::Context& RendererBackend::getContext() {
    std::call_once(initialized, [this] {
        auto fresh = std::make_unique<gl::Context>();
        fresh->initializeExtensions(
            [this](const char* name) { return getExtensionFunctionPointer(name); });
        fresh->enableDebugging();
        // Stored only once set-up has succeeded, so a throw above leaves the member empty for the
        // next try.
        context = std::move(fresh);
    });
    return *context;
}

PremultipliedImage RendererBackend::readFramebuffer(Size size) {
    return getContext().readFramebufferImage(size, true);
}

void RendererBackend::assumeFramebufferBinding(uint32_t framebuffer) {
    getContext().bindFramebuffer.setCurrentValue(framebuffer);
}
void RendererBackend::assumeViewport(int32_t x, int32_t y, Size size) {
    getContext().viewport.setCurrentValue({x, y, size});
}
void RendererBackend::setFramebufferBinding(uint32_t framebuffer) { getContext().bindFramebuffer = framebuffer; }
void RendererBackend::setViewport(int32_t x, int32_t y, Size size) { getContext().viewport = {x, y, size}; }

namespace {
util::ThreadLocal<BackendScope>& currentScope() {
    static util::ThreadLocal<BackendScope> slot;
    return slot;
}
} // namespace

BackendScope::BackendScope(RendererBackend& backend_, ScopeType type)
    : priorScope(currentScope().get()), backend(backend_), scopeType(type) {
    if (priorScope) {
        // Linked before deactivate, which reads nextScope: when both scopes use the same backend,
        // the outer one leaves it active and the new one does not activate it again.
        priorScope->nextScope = this;
        priorScope->deactivate();
    }
    activate();
    currentScope().set(this);
}

BackendScope::~BackendScope() {
    deactivate();
    if (priorScope) {
        // The outer scope still links to this one here, so on a shared backend its activate does
        // nothing. With different backends this one has just been deactivated and the outer one is
        // made current again.
        priorScope->activate();
        currentScope().set(priorScope);
        priorScope->nextScope = nullptr;
    } else {
        currentScope().set(nullptr);
    }
}

bool BackendScope::exists() { return currentScope().get() != nullptr; }

void BackendScope::activate() {
    if (scopeType == ScopeType::Explicit && !(priorScope && &priorScope->backend == &backend) &&
        !(nextScope && &nextScope->backend == &backend)) {
        backend.activate();
        activated = true;
    }
}

void BackendScope::deactivate() {
    if (activated && !(nextScope && &nextScope->backend == &backend)) {
        backend.deactivate();
        activated = false;
    }
}

} // namespace navgl
