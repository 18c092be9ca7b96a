// A raster tile drawn end to end on Mesa's software renderer: PNG bytes from
// the file source, decoded by the tile's worker on the pool, drawn by a
// raster layer through the raster render source. The picture is saved as PNG
// in the test output folder.

#include "tests/engine/tiles/fake_tile.hpp"
#include "tests/engine/tileworker/source_pixel_scene.hpp"
#include "tests/engine/tileworker/tile_worker_support.hpp"
#include "tests/support/headless_view.hpp"

#include "engine/renderer/renderer.hpp"
#include "engine/sources/tile_source.hpp"
#include "engine/style/layers/raster_layer_impl.hpp"
#include "engine/tileworker/render_tile_sources.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace navgl::test;
using qovtest::Rgba;

TEST(RasterSourcePixels, RasterTileBytesAreDrawnThroughTheRasterSource) {
    SourcePixelScene scene;

    auto sourceImpl = makeMutable<style::RasterSource::Impl>("imagery", uint16_t(512));
    sourceImpl->tileset = Tileset({"https://tiles.example/{z}/{x}/{y}.png"}, ZoomRange{0, 0});
    const Immutable<style::Source::Impl> impl(std::move(sourceImpl));
    RenderRasterSource source(impl);
    scene.renderer.addSource(source);

    const LayerImpls layers{Immutable<style::Layer::Impl>(makeMutable<style::RasterLayer::Impl>("sat", "imagery"))};

    // The world tile: west half red, east half blue.
    PremultipliedImage tile({64, 64});
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            uint8_t* p = tile.data.get() + (y * 64 + x) * 4;
            p[0] = x < 32 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 32 ? 0 : 255;
            p[3] = 255;
        }
    }
    ASSERT_NO_FATAL_FAILURE(scene.loadTheWorldTile(
        source, impl, layers, dataResponse(std::make_shared<const std::string>(encodePNG(tile)))));

    const PremultipliedImage image = scene.draw(layers, "raster-tile-through-raster-source.png");
    EXPECT_EQ(qovtest::pixel(image, 100, 256), (Rgba{255, 0, 0, 255})) << "west half";
    EXPECT_EQ(qovtest::pixel(image, 412, 256), (Rgba{0, 0, 255, 255})) << "east half";
    EXPECT_EQ(qovtest::pixel(image, 5, 5), (Rgba{255, 0, 0, 255})) << "the tile fills the view";
}
