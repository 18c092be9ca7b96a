// The chart builders behind the tile worker's routes, with the real worker:
// features whose attributes are missing, of the wrong type or malformed are
// skipped (or drawn in the default style), never fatal to the tile.

#include "tests/engine/tileworker/tile_worker_support.hpp"

#include "engine/chart/chart_bucket_builders.hpp"
#include "engine/chart/composite_line.hpp"
#include "engine/chart/instruction_symbol_bucket.hpp"
#include "engine/geojson/geojson.hpp"
#include "engine/geojson/tiler.hpp"
#include "engine/globals/testing.hpp"
#include "engine/renderer/paint_evaluation.hpp"
#include "engine/tileworker/geometry_tile.hpp"
#include "engine/tileworker/vector_tile.hpp"

#include <gtest/gtest.h>

using namespace navgl;
using namespace navgl::test;

namespace {

// Six features that the arc layer and the line layer both read. Of the four points, one has a full
// instruction and the others have a number, a text that is too short and no value. Of the two
// lines, the first has a readable colour and width; the second has a number for the colour and a
// word for the width.
const char* chartDocument =
    R"({"type":"FeatureCollection","features":[)"
    R"({"type":"Feature","properties":{"carc":"#000000,1,#FF0000,4,0,120,10,20"},"geometry":{"type":"Point","coordinates":[10,10]}},)"
    R"({"type":"Feature","properties":{"carc":5},"geometry":{"type":"Point","coordinates":[20,10]}},)"
    R"({"type":"Feature","properties":{"carc":"#000000,1"},"geometry":{"type":"Point","coordinates":[30,10]}},)"
    R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[40,10]}},)"
    R"({"type":"Feature","properties":{"colour":"#FF0000","width":300},"geometry":{"type":"LineString","coordinates":[[-40,-30],[40,-30]]}},)"
    R"({"type":"Feature","properties":{"colour":7,"width":"thick"},"geometry":{"type":"LineString","coordinates":[[-40,-20],[40,-20]]}})"
    R"(]})";

} // namespace

TEST(ChartRoutes, BadFeaturesAreSkippedThroughTheRealWorker) {
    globals_detail::resetAllForTesting();
    ManualScheduler render;
    ThreadPool pool{1};
    TransformState state;
    TileParameters parameters{1.0f, 0, state};
    parameters.workerScheduler = &pool;
    // No file source is set: the GeoJSON tile receives its features directly in the constructor,
    // so there is nothing to request.
    parameters.workerHooks = makeChartWorkerHooks();
    RecordingObserver observer;

    std::string error;
    auto document = geojson::parse(chartDocument, error);
    ASSERT_TRUE(document) << error;
    geojson::GeoJSONTiler tiler(*document);
    auto tile = std::make_unique<GeoJSONTile>(OverscaledTileID(0, 0, 0), "marks", parameters, tiler.getTile(0, 0, 0));
    // Set before the layers are, so that an error raised by the first parse is recorded.
    tile->setObserver(&observer);

    auto arcs = makeMutable<style::LineLayer::Impl>("__carc__lights", "marks");
    // The three layers name different source layers, yet the arcs and the lines are both built
    // from the one document: this tile offers the same features under either name.
    arcs->sourceLayer = "a";
    arcs->layout.IconInstruction = std::string("{carc}");
    auto lines = makeMutable<style::LineLayer::Impl>("__comp__lines", "marks");
    lines->sourceLayer = "b";
    lines->layout.Color = std::string("{colour}");
    lines->layout.Width = std::string("{width}");
    // A colour field without the shared weather data draws nothing.
    auto field = makeMutable<style::LineLayer::Impl>("__ihmap__fieldwind", "marks");
    field->sourceLayer = "c";
    field->paint.LinePattern.value = std::string("{spd}");
    // The builders print from the worker's thread, so the capture has to stay open until the tile
    // is complete.
    testing::internal::CaptureStderr();
    tile->setLayers({std::move(arcs), std::move(lines), std::move(field)});
    tile->setPlacementConfig(PlacementConfig{});
    ASSERT_TRUE(render.runUntil([&] { return tile->isComplete(); }));
    testing::internal::GetCapturedStderr();

    EXPECT_TRUE(observer.errors.empty());
    EXPECT_TRUE(tile->isRenderable());
    auto* markers = dynamic_cast<InstructionSymbolBucket*>(tile->getBucket("__carc__lights"));
    ASSERT_TRUE(markers);
    ASSERT_EQ(markers->instructions().size(), 1u) << "a number, a short text and no value are skipped";

    auto* composite = dynamic_cast<CompositeLineBucketImpl*>(tile->getBucket("__comp__lines"));
    ASSERT_TRUE(composite);
    ASSERT_EQ(composite->partCount(), 2u) << "the points carry no line style";
    std::vector<std::pair<Color, float>> styles;
    for (std::size_t k = 0; k < composite->partCount(); ++k) {
        const LinePart part = composite->part(k);
        // The fallbacks, transparent and 0, differ from the values expected below. A style that
        // isn't a constant therefore fails the checks instead of passing for the default width of
        // 1.
        styles.emplace_back(paintvalues::constantOr(part.evaluated.color, Color::transparent()),
                            paintvalues::constantOr(part.evaluated.width, 0.0f));
    }
    // "#FF0000..." sorts before "7...": a number reads as a packed RGB colour,
    // the unreadable width leaves the default.
    ASSERT_EQ(styles.size(), 2u);
    // Widths are given in hundredths of a pixel: 300 reads as 3.0.
    EXPECT_EQ(styles[0], (std::pair<Color, float>{Color::red(), 3.0f}));
    // 7 is 0x000007 as packed RGB, so red and green are 0 and blue is 7 / 255.
    EXPECT_NEAR(styles[1].first.b, 7.0f / 255.0f, 1e-4f);
    EXPECT_FLOAT_EQ(styles[1].second, 1.0f);
    // A layer without a bucket is a normal outcome: the tile still completed and no error reached
    // the observer.
    EXPECT_EQ(tile->getBucket("__ihmap__fieldwind"), nullptr);
    // The tile goes before the observer and the pool it points to.
    tile.reset();
    globals_detail::resetAllForTesting();
}
