#pragma once

// What the program checks before it opens its window, so that a machine that
// cannot show the chart is told so in words and the program ends with a
// non-zero code instead of crashing in the driver or in Qt's platform set-up:
// a window system to open the window on, and an OpenGL driver that runs the
// chart's shader programs (OpenGL 2.0 with shading language 1.10, or OpenGL ES
// 2.0). A machine on which no OpenGL context can be made at all is left to
// the main window, which shows the reason over the chart's place.

#include <QByteArray>
#include <QString>

namespace qov {

// What the machine's OpenGL driver offers, as its context reports it.
struct OpenGlOffer {
    bool openGlEs = false;
    int majorVersion = 0;
    int minorVersion = 0;
    QByteArray versionText;       // GL_VERSION
    QByteArray shadingLanguage;   // GL_SHADING_LANGUAGE_VERSION, empty when none
    bool shaderPrograms = false;  // the context can link shader programs
};

// Empty when `offer` can draw the chart; else the sentence that says what is
// missing.
QString openGlShortfall(const OpenGlOffer& offer);

// Makes a context of the default format on an offscreen surface and reads
// what it offers; false when none could be made or made current. Needs a
// QGuiApplication.
bool probeOpenGl(OpenGlOffer* offer);

// The sentence for a start whose window system could not be opened, from the
// platform asked for (QT_QPA_PLATFORM, empty for the default) and the X
// display named (DISPLAY).
QString noWindowSystemText(const QString& platform, const QString& display);

// From here until the next call to `endPlatformStart`, a fatal message (Qt
// ends the process with one when its platform cannot be opened) is printed
// with the sentence of `noWindowSystemText` and the process exits with code
// 2, without the abort and its core dump.
void beginPlatformStart();
void endPlatformStart();

} // namespace qov
