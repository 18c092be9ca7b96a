/*
 * Judges whether the program can open its window and draw the chart, and words the reason when it
 * cannot. probeOpenGl fills an OpenGlOffer from a live context, and openGlShortfall compares that
 * with the chart's needs without touching OpenGL. Separately, beginPlatformStart and
 * endPlatformStart bracket the making of the application object with a message handler that turns
 * a fatal message into a sentence and exit code 2. The previous handler is kept in a file-wide
 * variable between the two calls, so the pair must not be nested.
 */
#include "launcher/start_checks.hpp"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QSurfaceFormat>
#include <QtGlobal>

#include <cstdlib>
#include <iostream>
#include <utility>

namespace qov {

namespace {

// The "major.minor" that starts a version string (an OpenGL ES shading
// language names itself first: "OpenGL ES GLSL ES 1.00"); {0, 0} when none.
std::pair<int, int> leadingVersion(const QByteArray& text) {
    int at = 0;
    while (at < text.size() && (text[at] < '0' || text[at] > '9')) ++at;
    // The dot is sought from the first digit on: "4.60 build 7" gives {4, 60}, and a text without
    // digits or without a dot gives {0, 0}.
    const int dot = text.indexOf('.', at);
    if (at >= text.size() || dot < 0) return {0, 0};
    bool majorOk = false;
    bool minorOk = false;
    const int major = text.mid(at, dot - at).toInt(&majorOk);
    int end = dot + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const int minor = text.mid(dot + 1, end - dot - 1).toInt(&minorOk);
    // Text between the first digit and the dot fails the conversion: "12 b.3" gives {0, 0}.
    if (!majorOk || !minorOk) return {0, 0};
    return {major, minor};
}

QString offered(const OpenGlOffer& offer) {
    QString text = QStringLiteral("the OpenGL driver offers ") +
                   (offer.versionText.isEmpty() ? QStringLiteral("OpenGL %1.%2").arg(offer.majorVersion).arg(offer.minorVersion)
                                                : QStringLiteral("OpenGL ") + QString::fromLatin1(offer.versionText));
    text += offer.shadingLanguage.isEmpty()
                ? QStringLiteral(" without a shading language")
                : QStringLiteral(" with shading language ") + QString::fromLatin1(offer.shadingLanguage);
    return text;
}

QtMessageHandler platformStartPrevious = nullptr;

void platformStartHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Messages of any type still reach the handler that was installed before; the fatal type alone
    // goes on to end the process.
    if (platformStartPrevious) platformStartPrevious(type, context, message);
    if (type != QtFatalMsg) return;
    std::cerr << noWindowSystemText(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"))
                     .toStdString()
              << std::endl;
    // _Exit runs no destructors or exit handlers, which would meet a half-made application object.
    // Returning instead would let Qt abort.
    std::_Exit(2);
}

} // namespace

QString openGlShortfall(const OpenGlOffer& offer) {
    const QString needs = QStringLiteral("Seabrim cannot show the chart: ") + offered(offer) +
                          QStringLiteral(", and the chart needs OpenGL 2.0 with shading language 1.10 or OpenGL ES 2.0.");
    // For OpenGL ES the major version and shader program support decide; the shading language is
    // not compared.
    if (offer.openGlEs) return offer.majorVersion >= 2 && offer.shaderPrograms ? QString() : needs;
    const std::pair<int, int> glsl = leadingVersion(offer.shadingLanguage);
    // Pairs compare by major, then minor: {1, 20} passes and {1, 0} fails. The {0, 0} of an
    // unreadable version fails too.
    if (!offer.shaderPrograms || glsl < std::make_pair(1, 10)) return needs;
    return QString();
}

bool probeOpenGl(OpenGlOffer* offer) {
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create()) return false;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, which may differ from the one
    // requested, so that the two match in makeCurrent.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    QOpenGLFunctions* gl = context.functions();
    const auto text = [gl](GLenum name) {
        // glGetString returns null on an error, and a QByteArray made from the copied text
        // outlives the context.
        const GLubyte* value = gl->glGetString(name);
        return value ? QByteArray(reinterpret_cast<const char*>(value)) : QByteArray();
    };
    offer->openGlEs = context.isOpenGLES();
    offer->majorVersion = context.format().majorVersion();
    offer->minorVersion = context.format().minorVersion();
    offer->versionText = text(GL_VERSION);
    offer->shaderPrograms = QOpenGLShaderProgram::hasOpenGLShaderPrograms(&context);
    // A driver without shader programs may not know this name, so it isn't asked and the text
    // stays empty.
    offer->shadingLanguage = offer->shaderPrograms ? text(GL_SHADING_LANGUAGE_VERSION) : QByteArray();
    // Reads away error flags the queries above may have left.
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    context.doneCurrent();
    return true;
}

QString noWindowSystemText(const QString& platform, const QString& display) {
    // Options after the colon are cut off: "xcb:key=value" gives "xcb". An empty name is treated
    // like xcb, so DISPLAY then chooses the sentence.
    const QString name = platform.section(QLatin1Char(':'), 0, 0);
    if ((name.isEmpty() || name == QLatin1String("xcb")) && display.isEmpty())
        return QStringLiteral("Seabrim cannot start: there is no display to open its window on (DISPLAY is not set).");
    if (name.isEmpty() || name == QLatin1String("xcb"))
        return QStringLiteral("Seabrim cannot start: the display \"") + display + QStringLiteral("\" could not be opened.");
    return QStringLiteral("Seabrim cannot start: the window system \"") + name + QStringLiteral("\" could not be opened.");
}

void beginPlatformStart() { platformStartPrevious = qInstallMessageHandler(platformStartHandler); }

// Restores the handler that beginPlatformStart replaced; call it once the application object
// exists, or later fatal messages would still be blamed on the window system.
void endPlatformStart() {
    qInstallMessageHandler(platformStartPrevious);
    platformStartPrevious = nullptr;
}

} // namespace qov
