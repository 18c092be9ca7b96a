// The yardstick of the launch benchmark: the least a Qt OpenGL program does
// to show a frame. A QApplication with the same attribute the program sets,
// one 800 x 600 QOpenGLWidget that clears to one colour, shown; the process
// then runs until it is ended, as seabrim-qt does.

#include <QApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

namespace {

class ClearedWindow final : public QOpenGLWidget, protected QOpenGLFunctions {
protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override {
        // The colour the benchmark waits for on the screen.
        glClearColor(0x20 / 255.f, 0x80 / 255.f, 0xc0 / 255.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    ClearedWindow window;
    window.resize(800, 600);
    window.show();
    return app.exec();
}
