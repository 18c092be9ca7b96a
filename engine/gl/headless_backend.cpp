/*
 * Gives the engine an offscreen target: a hidden QGLWidget supplies the GL context, and
 * renderbuffers of the wanted size take the drawing. Both are made late, the widget on the first
 * activate() and the view on the first bind(). A view that fails to build is remembered until
 * setSize().
 */
#include "engine/gl/headless_backend.hpp"

#include "engine/util/log.hpp"

#include <QOpenGLContext>

// QGLWidget is deprecated in Qt 5.15 but still the hidden context the
// offscreen backend is specified on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <QGLWidget>

namespace navgl {

namespace {

class QtImpl final : public HeadlessBackend::Impl {
public:
    QtImpl() : widget(nullptr, nullptr, Qt::WindowFlags()) {}
    void activateContext() override { widget.makeCurrent(); }
    void deactivateContext() override { widget.doneCurrent(); }

private:
    QGLWidget widget;
};

} // namespace
#pragma GCC diagnostic pop

// Members are destroyed in reverse order, so the framebuffer goes before the renderbuffers
// attached to it.
struct HeadlessBackend::View {
    gl::Renderbuffer<gl::RenderbufferType::RGBA> color;
    gl::Renderbuffer<gl::RenderbufferType::DepthStencil> depthStencil;
    gl::Framebuffer framebuffer;
};

HeadlessBackend::HeadlessBackend(Size size_) : size(size_) {}

HeadlessBackend::~HeadlessBackend() {
    // Teardown needs the context current; an exception leaving a destructor would end the process,
    // so a failure is logged instead.
    try {
        BackendScope scope(*this, BackendScope::ScopeType::Explicit);
        view.reset();
        destroyContext();
    } catch (const std::exception& e) {
        Log::record(EventSeverity::Error, Event::OpenGL, "Headless backend teardown failed: %s", e.what());
    }
    // Comes last, since the scope above still needs the widget's context.
    impl.reset();
}

gl::ProcAddress HeadlessBackend::getExtensionFunctionPointer(const char* name) {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    return current ? reinterpret_cast<gl::ProcAddress>(current->getProcAddress(name)) : nullptr;
}

void HeadlessBackend::activate() {
    if (!impl) impl = std::make_unique<QtImpl>();
    impl->activateContext();
}

void HeadlessBackend::deactivate() {
    if (impl) impl->deactivateContext();
}

void HeadlessBackend::bind() {
    gl::Context& context = getContext();
    if (!view) {
        // After a failure each bind() rethrows the stored exception without another attempt or log
        // line.
        if (viewFailure) std::rethrow_exception(viewFailure);
        try {
            auto color = context.createRenderbuffer<gl::RenderbufferType::RGBA>(size);
            auto depthStencil = context.createRenderbuffer<gl::RenderbufferType::DepthStencil>(size);
            auto framebuffer = context.createFramebuffer(color, depthStencil);
            // Set only once all three objects exist, so a throw midway leaves `view` null.
            view.reset(new View{std::move(color), std::move(depthStencil), std::move(framebuffer)});
        } catch (const std::exception& e) {
            viewFailure = std::current_exception();
            Log::record(EventSeverity::Error, Event::OpenGL, "Offscreen view of %ux%u unusable: %s",
                        size.width, size.height, e.what());
            throw;
        }
    }
    context.bindFramebuffer = view->framebuffer.framebuffer.get();
    context.scissorTest = false;
    context.viewport = {0, 0, size};
}

PremultipliedImage HeadlessBackend::readStillImage() { return readFramebuffer(size); }

void HeadlessBackend::setSize(Size size_) {
    size = size_;
    // The old view has the old size; clearing the failure too lets the next bind() try again, as
    // another size may succeed.
    view.reset();
    viewFailure = nullptr;
}

} // namespace navgl
