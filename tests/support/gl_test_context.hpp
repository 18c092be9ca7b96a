#pragma once

// An OpenGL context current on an offscreen surface, for GL tests. The context
// is a compatibility-profile (or unprofiled) one: the engine draws without
// vertex-array objects, with alpha textures and unversioned shaders.

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <memory>
#include <string>

namespace qovtest {

class GlTestContext {
public:
    GlTestContext();
    ~GlTestContext();

    // Empty when the context is usable, else why not.
    const std::string& error() const { return error_; }
    QOpenGLContext* context() const { return context_.get(); }
    QOpenGLFunctions* gl() const { return context_->functions(); }

private:
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::string error_;
};

// The process's QGuiApplication, created on first use.
QGuiApplication& guiApp();

} // namespace qovtest
