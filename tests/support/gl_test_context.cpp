/*
 * Creates a compatibility-profile context for version 2.1, an offscreen surface and the binding of
 * the two, in that order, stopping at the first failure with the reason in error_. guiApp() comes
 * first because Qt's windowing classes need the application object.
 */
#include "tests/support/gl_test_context.hpp"

#include <QSurfaceFormat>

namespace qovtest {

QGuiApplication& guiApp() {
    // QGuiApplication keeps a reference to argc and the argv pointer, so both must outlive this
    // call.
    static int argc = 1;
    static char name[] = "qov-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance()
                                      ? static_cast<QGuiApplication*>(QGuiApplication::instance())
                                      : new QGuiApplication(argc, argv);
    return *app;
}

GlTestContext::GlTestContext() {
    guiApp();
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setAlphaBufferSize(8);

    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(format);
    if (!context_->create()) {
        error_ = "cannot create an OpenGL context";
        return;
    }
    surface_ = std::make_unique<QOffscreenSurface>();
    // Uses the format the context really got, which may differ from the one requested.
    surface_->setFormat(context_->format());
    surface_->create();
    if (!surface_->isValid()) {
        error_ = "cannot create an offscreen surface";
        return;
    }
    if (!context_->makeCurrent(surface_.get())) {
        error_ = "cannot make the context current";
        return;
    }
}

GlTestContext::~GlTestContext() {
    if (context_ && surface_) context_->doneCurrent();
}

} // namespace qovtest
