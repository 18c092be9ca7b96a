#pragma once

// The scene of a render source drawn end to end: a 512 x 512 headless view
// at zoom 0 (tile 0/0/0 exactly) with its renderer, and the tile parameters
// of a source whose tiles come from `fileSource`, are parsed on `pool` and
// are answered on `render`.

#include "tests/engine/tiles/fake_tile.hpp"
#include "tests/engine/tileworker/tile_worker_support.hpp"
#include "tests/support/headless_view.hpp"

#include "engine/renderer/renderer.hpp"
#include "engine/tileworker/render_tile_sources.hpp"

#include <gtest/gtest.h>

#include <string>

namespace navgl {
namespace test {

struct SourcePixelScene {
    SourcePixelScene() {
        parameters.workerScheduler = &pool;
        parameters.fileSource = &fileSource;
    }

    // Updates `source` for `layers`, answers its one tile request with
    // `tile` and waits until the tile is parsed; the source then holds that
    // one tile to draw.
    template <class Source, class Impl>
    void loadTheWorldTile(Source& source, const Impl& impl, const LayerImpls& layers, const Response& tile) {
        source.update(impl, layers, true, false, parameters);
        ASSERT_EQ(fileSource.requests.size(), 1u);
        fileSource.answer(0, tile);
        ASSERT_TRUE(render.runUntil([&] { return source.isLoaded(); }));
        source.update(impl, layers, true, false, parameters);
        ASSERT_EQ(source.getRenderTiles().size(), 1u);
    }

    // Draws one frame of `layers`, saves it as `png` and returns it.
    PremultipliedImage draw(const LayerImpls& layers, const std::string& png) {
        renderer.render(RenderFrame{state, layers});
        PremultipliedImage image = view.read();
        view.save(image, png);
        return image;
    }

    qovtest::HeadlessView view{512, 512};
    ManualScheduler render;
    ThreadPool pool{2};
    TileFileSource fileSource;
    Renderer renderer{view.context(), 1.0f};
    const TransformState state = cameraAt({512, 512}, 0, 0, 0);
    TileParameters parameters{1.0f, 0, state};
};

} // namespace test
} // namespace navgl
