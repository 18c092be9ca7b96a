#include "qtapi/compiler_warm_up.hpp"

#include "engine/util/beside.hpp"
#include "engine/util/log.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>

#include <atomic>
#include <utility>

namespace navglh {

namespace {

std::atomic<bool> started{false};

// A texture read, a smooth step and a length: the built-ins every compile
// looks up are made either way, and these are among what the map's
// programs use.
const char* const vertexText =
    "attribute vec2 a_pos;\n"
    "varying vec2 v_pos;\n"
    "void main() {\n"
    "    v_pos = a_pos;\n"
    "    gl_Position = vec4(a_pos, 0.0, 1.0);\n"
    "}\n";
const char* const fragmentText =
    "uniform sampler2D u_image;\n"
    "varying vec2 v_pos;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(u_image, v_pos) * smoothstep(0.0, 1.0, length(v_pos));\n"
    "}\n";

bool compileOne(QOpenGLFunctions& gl, GLenum type, const char* text) {
    const GLuint shader = gl.glCreateShader(type);
    if (shader == 0) return false;
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    GLint status = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    gl.glDeleteShader(shader);
    return status == GL_TRUE;
}

// The set-up warmed here is that of Mesa's GLSL compiler, which every Mesa
// driver shares; other drivers are left alone, as is Mesa's nouveau, whose
// contexts Qt does not use on other threads. (Qt's own check of threaded
// contexts makes a context of its own, which would cost what the warm-up
// saves.)
bool isMesa(QOpenGLContext& context) {
    QOpenGLFunctions* gl = context.functions();
    const auto* version = reinterpret_cast<const char*>(gl->glGetString(GL_VERSION));
    const auto* vendor = reinterpret_cast<const char*>(gl->glGetString(GL_VENDOR));
    if (!version || !vendor) return false;
    return QByteArray(version).contains(" Mesa ") && !QByteArray(vendor).contains("nouveau");
}

} // namespace

std::unique_ptr<CompilerWarmUp> CompilerWarmUp::startOnce() {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    QCoreApplication* application = QCoreApplication::instance();
    if (!current || !application || QThread::currentThread() != application->thread()) return nullptr;
    if (!isMesa(*current)) return nullptr;
    if (started.exchange(true)) return nullptr;

    std::unique_ptr<CompilerWarmUp> warmUp(new CompilerWarmUp);
    warmUp->surface = std::make_unique<QOffscreenSurface>();
    warmUp->surface->setFormat(current->format());
    warmUp->surface->create();
    if (!warmUp->surface->isValid()) return nullptr;

    QOffscreenSurface* surface = warmUp->surface.get();
    QThread* gui = QThread::currentThread();
    const QSurfaceFormat format = current->format();
    warmUp->job = navgl::util::runBeside([surface, gui, format]() -> std::unique_ptr<QOpenGLContext> {
        try {
            auto context = std::make_unique<QOpenGLContext>();
            context->setFormat(format);
            if (!context->create() || !context->makeCurrent(surface)) {
                context->moveToThread(gui);
                return context;
            }
            QOpenGLFunctions* gl = context->functions();
            const bool both = compileOne(*gl, GL_VERTEX_SHADER, vertexText) &&
                              compileOne(*gl, GL_FRAGMENT_SHADER, fragmentText);
            context->doneCurrent();
            // The GUI thread destroys it.
            context->moveToThread(gui);
            context->setProperty("compiledBoth", both);
            return context;
        } catch (const std::exception& e) {
            navgl::Log::record(navgl::EventSeverity::Warning, navgl::Event::OpenGL,
                               std::string("Shader compiler warm-up failed: ") + e.what());
        } catch (...) {
            navgl::Log::record(navgl::EventSeverity::Warning, navgl::Event::OpenGL,
                               "Shader compiler warm-up failed");
        }
        return nullptr;
    });
    return warmUp;
}

void CompilerWarmUp::finish() {
    if (done) return;
    done = true;
    if (!job.valid()) return;
    context = job.get();
    compiledBoth = context && context->property("compiledBoth").toBool();
}

bool CompilerWarmUp::compiled() {
    finish();
    return compiledBoth;
}

CompilerWarmUp::~CompilerWarmUp() {
    finish();
    context.reset();
    surface.reset();
}

} // namespace navglh
