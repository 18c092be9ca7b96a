#pragma once

// The pixel harness of GL tests: an offscreen W x H view on the engine's
// headless backend, current for the harness's lifetime.
//
//     qovtest::HeadlessView view(64, 48);
//     view.context().clear(navgl::Color::red(), {}, {});
//     navgl::PremultipliedImage image = view.read();   // top row first
//     EXPECT_EQ(qovtest::pixel(image, 0, 0), (qovtest::Rgba{255, 0, 0, 255}));
//     view.save(image, "clear-red.png");                // under the test output folder
//
// Create no other QGuiApplication first: the backend's hidden GL widget
// needs a QApplication, which the harness makes on first use.

#include "engine/gl/context.hpp"
#include "engine/gl/headless_frontend.hpp"
#include "engine/util/image.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace qovtest {

using Rgba = std::array<int, 4>;

class HeadlessView {
public:
    HeadlessView(uint32_t width, uint32_t height, float pixelRatio = 1.0f);
    ~HeadlessView();

    navgl::gl::Context& context();
    navgl::HeadlessFrontend& frontend() { return *frontend_; }
    navgl::HeadlessBackend& backend() { return *frontend_->getBackend(); }
    // Binds the view's framebuffer and viewport again (after drawing into
    // another framebuffer).
    void bind();
    navgl::PremultipliedImage read();
    // Writes the image as PNG under the test output folder; false on failure.
    bool save(const navgl::PremultipliedImage& image, const std::string& fileName) const;

private:
    std::unique_ptr<navgl::HeadlessFrontend> frontend_;
    std::unique_ptr<navgl::BackendScope> scope_;
};

// The pixel at (x, y), y from the top.
Rgba pixel(const navgl::PremultipliedImage& image, uint32_t x, uint32_t y);
// Each channel within `tolerance`.
bool near(const Rgba& a, const Rgba& b, int tolerance);

// The process's QApplication, created on first use.
void widgetApp();

} // namespace qovtest

namespace std {
inline ostream& operator<<(ostream& os, const qovtest::Rgba& p) {
    return os << "(" << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3] << ")";
}
} // namespace std
