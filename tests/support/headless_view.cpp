/*
 * Ties a headless frontend and the scope on its backend to one view's lifetime, and reads, saves
 * and compares the pixels drawn there. Construction goes from application to frontend to scope to
 * bind, and destruction undoes the last two in reverse.
 */
#include "tests/support/headless_view.hpp"

#include "tests/support/png_dump.hpp"

#include <QApplication>

#include <cstdlib>

namespace qovtest {

void widgetApp() {
    // Static because QApplication keeps referring to argc and argv after the constructor returns.
    static int argc = 1;
    static char name[] = "qov-gl-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

HeadlessView::HeadlessView(uint32_t width, uint32_t height, float pixelRatio) {
    widgetApp();
    frontend_ = std::make_unique<navgl::HeadlessFrontend>(navgl::Size{width, height}, pixelRatio);
    scope_ = std::make_unique<navgl::BackendScope>(backend());
    bind();
}

HeadlessView::~HeadlessView() {
    // The scope was built on the frontend's backend, so it goes first.
    scope_.reset();
    frontend_.reset();
}

navgl::gl::Context& HeadlessView::context() { return backend().getContext(); }

void HeadlessView::bind() { backend().bind(); }

navgl::PremultipliedImage HeadlessView::read() { return backend().readStillImage(); }

bool HeadlessView::save(const navgl::PremultipliedImage& image, const std::string& fileName) const {
    return writePng(outputPath(fileName), int(image.size.width), int(image.size.height), image.data.get());
}

Rgba pixel(const navgl::PremultipliedImage& image, uint32_t x, uint32_t y) {
    // Four bytes a pixel, rows without padding: at width 64, pixel (2, 1) starts at (64 + 2) * 4 =
    // 264.
    const uint8_t* p = image.data.get() + (std::size_t(y) * image.size.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool near(const Rgba& a, const Rgba& b, int tolerance) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

} // namespace qovtest
