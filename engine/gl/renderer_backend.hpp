#pragma once

// The renderer's view of a GL surface: it owns the engine's gl::Context
// (made on first use), knows the framebuffer and viewport to draw into and
// can make its platform GL context current. BackendScope makes a backend
// current on a thread for the duration of a block; scopes nest per thread.

#include "engine/base/export.hpp"
#include "engine/gl/context.hpp"
#include "engine/util/image.hpp"
#include "engine/util/noncopyable.hpp"
#include "engine/util/size.hpp"

#include <memory>
#include <mutex>

namespace navgl {

class QOV_EXPORT RendererBackend : private util::noncopyable {
public:
    RendererBackend();
    virtual ~RendererBackend();

    // Records what the host bound before a frame (no GL call).
    virtual void updateAssumedState() = 0;
    // Binds the backend's own framebuffer and viewport.
    virtual void bind() = 0;
    virtual Size getFramebufferSize() const = 0;
    virtual gl::ProcAddress getExtensionFunctionPointer(const char* name) = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;

    // Made on the first call (extensions probed, then debug output enabled);
    // when making it throws, the next call tries again.
    gl::Context& getContext();

    // The framebuffer id the context holds when a framebuffer is bound whose
    // id it has not been told.
    static constexpr uint32_t implicitFramebufferId = 0xFFFFFFFFu;

protected:
    PremultipliedImage readFramebuffer(Size size);
    void assumeFramebufferBinding(uint32_t framebuffer);
    void assumeViewport(int32_t x, int32_t y, Size size);
    void setFramebufferBinding(uint32_t framebuffer);
    void setViewport(int32_t x, int32_t y, Size size);

    // Destroys the context now (its destructor frees GL objects when a GL
    // context is current).
    void destroyContext() { context.reset(); }

private:
    std::unique_ptr<gl::Context> context;
    std::once_flag initialized;
};

class QOV_EXPORT BackendScope : private util::noncopyable {
public:
    // Implicit: the host already made the GL context current; the scope does
    // not touch it. Explicit: the scope activates the backend itself.
    enum class ScopeType : uint8_t { Implicit, Explicit };

    explicit BackendScope(RendererBackend& backend, ScopeType type = ScopeType::Explicit);
    ~BackendScope();

    static bool exists();

private:
    void activate();
    void deactivate();

    BackendScope* priorScope;
    BackendScope* nextScope = nullptr;
    RendererBackend& backend;
    const ScopeType scopeType;
    bool activated = false;
};

} // namespace navgl
