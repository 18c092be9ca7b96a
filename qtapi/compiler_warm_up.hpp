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

#include <future>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;

namespace navglh {

class QOV_EXPORT CompilerWarmUp {
public:
    // Starts the warm-up in a context of the current context's format, once
    // per process. Null on every later call, without a current context, off
    // the GUI thread, and where contexts cannot be used on other threads.
    static std::unique_ptr<CompilerWarmUp> startOnce();

    // Waits for the thread, then destroys its context and surface.
    ~CompilerWarmUp();

    // Waits for the thread: whether its context compiled both shaders.
    bool compiled();

    CompilerWarmUp(const CompilerWarmUp&) = delete;
    CompilerWarmUp& operator=(const CompilerWarmUp&) = delete;

private:
    CompilerWarmUp() = default;

    std::unique_ptr<QOffscreenSurface> surface;
    // The thread's context, handed back to the GUI thread when the thread
    // ends; null where none could be made.
    std::future<std::unique_ptr<QOpenGLContext>> job;
    std::unique_ptr<QOpenGLContext> context;
    bool done = false;
    bool compiledBoth = false;
    void finish();
};

} // namespace navglh
