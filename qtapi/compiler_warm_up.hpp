#pragma once

// A process's first shader compile sets the GL driver's compiler up (its
// built-in functions and types; on the software driver about 10 ms), and
// the driver keeps that set-up while any context that has compiled lives.
// The map's first chart frame would pay it on the GUI thread. The warm-up
// compiles a small vertex and fragment shader in a context of its own, on a
// thread beside the GUI thread, while the window goes on making its views;
// the map's first compile then finds the compiler set up. Its context goes
// with the warm-up, which the map releases once its own context has drawn a
// whole frame (and so compiled, keeping the set-up for the process).
//
// GUI thread only: the warm-up's offscreen surface is made and destroyed
// there.

#include "engine/base/export.hpp"

#include <qopengl.h>

#include <future>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions;

namespace navglh {

// Compiles `text` as a shader of `type` in the current context and deletes
// it again: whether it compiled.
QOV_EXPORT bool compileShader(QOpenGLFunctions& gl, GLenum type, const char* text);

class QOV_EXPORT CompilerWarmUp {
public:
    // Starts the warm-up in a context of the current context's format, once
    // per process. Null on every later call, without a current context, off
    // the GUI thread, and where the current context is not Mesa's (or is
    // Mesa's nouveau).
    static std::unique_ptr<CompilerWarmUp> startOnce();

    // Waits for the thread, then destroys its context and surface.
    ~CompilerWarmUp();

    // Waits for the thread: whether its context compiled both shaders.
    bool compiled();

    CompilerWarmUp(const CompilerWarmUp&) = delete;
    CompilerWarmUp& operator=(const CompilerWarmUp&) = delete;

private:
    CompilerWarmUp() = default;

    struct Made {
        // Null where it could not be made; handed back to the GUI thread.
        std::unique_ptr<QOpenGLContext> context;
        bool compiled = false;
    };

    std::unique_ptr<QOffscreenSurface> surface;
    std::future<Made> job;
    Made made;
    void finish();
};

} // namespace navglh
