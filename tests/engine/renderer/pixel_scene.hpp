#pragma once

// The scene of the fill and layer pixel tests: a 512 x 512 headless view at
// zoom 0 shows tile 0/0/0 exactly, 16 tile units a pixel; one tile set
// "chart" feeds the renderer.

#include "renderer_support.hpp"

#include "engine/renderer/renderer.hpp"
#include "tests/support/headless_view.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace rendertest {

struct PixelScene {
    PixelScene() : view(512, 512), renderer(view.context(), 1.0f) { renderer.addSource(chart.source); }
    // Draws one frame of `layers`, saves it as `png` and returns it.
    navgl::PremultipliedImage draw(const std::vector<navgl::Immutable<navgl::style::Layer::Impl>>& layers,
                                   const std::string& png) {
        renderer.render(navgl::RenderFrame{state, layers});
        navgl::PremultipliedImage image = view.read();
        view.save(image, png);
        return image;
    }
    qovtest::HeadlessView view;
    TileSet chart{"chart"};
    navgl::Renderer renderer;
    navgl::TransformState state = navgl::test::cameraAt({512, 512}, 0, 0, 0);
};

// Tile units of a pixel of the scene.
inline int16_t px(int pixel) { return int16_t(pixel * 16); }

} // namespace rendertest
