// The annotation manager: ids, point and shape storage, the style content
// it keeps in place across style loads, and the tile data it builds.

#include "engine/annotation/annotation_manager.hpp"
#include "engine/annotation/annotation_source.hpp"
#include "engine/container/style_impl.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "engine/util/scheduler.hpp"
#include "tests/support/fake_file_source.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace navgl;

namespace {

// Drops each mailbox it is handed, so no message posted through this scheduler is ever run. The
// tests can therefore rely only on what the manager and the style do within the call itself.
struct NullScheduler : Scheduler {
    void schedule(std::weak_ptr<Mailbox>) override {}
};

// One background layer and no sources: any source or further layer found in a test's style was put
// there by the manager.
const char* const emptyStyle = R"({"version": 8, "sources": {}, "layers": [{"id": "bg", "type": "background"}]})";

// Stands in for a map tile: it keeps the last data delivered and counts the deliveries. The count
// is needed because a delivery may carry null, which the data pointer alone cannot tell from no
// delivery.
struct FakeTile : AnnotationTileReceiver {
    explicit FakeTile(CanonicalTileID id_) : id(id_) {}
    CanonicalTileID annotationTileID() const override { return id; }
    void setAnnotationData(std::unique_ptr<AnnotationTileData> data_) override {
        data = std::move(data_);
        ++deliveries;
    }
    // Gives 0 for a tile without data, for a missing layer and for an empty layer alike. A test
    // that has to tell these apart looks at data itself, as the south tile's does.
    std::size_t features(const std::string& layer) const {
        if (!data) return 0;
        auto l = data->getLayer(layer);
        return l ? l->featureCount() : 0;
    }
    CanonicalTileID id;
    std::unique_ptr<AnnotationTileData> data;
    int deliveries = 0;
};

class AnnotationManagerTest : public ::testing::Test {
protected:
    // The style has to be loaded before the manager is told of it, since onStyleLoaded puts the
    // manager's own source and layers into the style that is there.
    AnnotationManagerTest() {
        style.loadJSON(emptyStyle);
        manager.onStyleLoaded();
    }
    // Members are built in this order and destroyed in reverse: the style is constructed from the
    // scheduler and the file source, and the manager from the style, so the manager goes first at
    // the end.
    NullScheduler scheduler;
    test::FakeFileSource fileSource;
    style::Style::Impl style{scheduler, fileSource, 1.0f};
    AnnotationManager manager{style};
};

LineAnnotation line(double width) {
    LineAnnotation a;
    // South-west quarter of the world only.
    a.geometry = geometry::line_string<double>{{-100, -40}, {-10, -60}};
    a.width = width;
    a.opacity = 0.5f;
    a.color = Color::red();
    return a;
}

// Only the size and the pixel ratio matter here; w and h are in image pixels, and no pixel is
// filled in.
std::unique_ptr<style::Image> image(const std::string& id, uint32_t w, uint32_t h, float ratio) {
    return std::make_unique<style::Image>(id, PremultipliedImage({w, h}), ratio);
}

} // namespace

TEST_F(AnnotationManagerTest, IdsGrowAcrossRemovalsAndFailedAdditions) {
    EXPECT_EQ(manager.addAnnotation(SymbolAnnotation{{1, 2}, "a"}, 20), 0u);
    EXPECT_EQ(manager.addAnnotation(line(2), 20), 1u);
    manager.removeAnnotation(0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad {
        geometry::point<double> p;
        const char* message;
    };
    for (const Bad& bad : {Bad{{0, 91}, "latitude must be between -90 and 90"}, Bad{{0, nan}, "latitude must not be NaN"},
                           Bad{{std::numeric_limits<double>::infinity(), 0}, "longitude must not be infinite"}}) {
        try {
            manager.addAnnotation(SymbolAnnotation{bad.p, ""}, 20);
            // Reached only if the addition did not throw.
            ADD_FAILURE() << bad.message;
        } catch (const std::domain_error& e) {
            EXPECT_STREQ(e.what(), bad.message);
        }
    }
    EXPECT_EQ(manager.addAnnotation(SymbolAnnotation{{3, 4}, ""}, 20), 5u);
    // The line and the last point are left: id 0 was removed and the refused points were not
    // stored.
    EXPECT_EQ(manager.annotationCount(), 2u);
}

// An update with a coordinate that is not valid is refused: the stored
// point keeps its place and the tile data still shows it.
TEST_F(AnnotationManagerTest, InvalidPointUpdateKeepsTheOldPoint) {
    const AnnotationID id = manager.addAnnotation(SymbolAnnotation{{5, 5}, "buoy"}, 20);
    FakeTile world({0, 0, 0});
    manager.addTile(world);
    manager.updateData();
    // updateData has handed out the addition, so any dirt seen after the failed update would come
    // from that update.
    EXPECT_FALSE(manager.isDirty());
    // Latitude 95 is out of range, while the longitude and the icon are unchanged.
    EXPECT_THROW(manager.updateAnnotation(id, SymbolAnnotation{{5, 95}, "buoy"}, 20), std::domain_error);
    EXPECT_FALSE(manager.isDirty());
    auto data = manager.getTileData({0, 0, 0});
    ASSERT_TRUE(data);
    auto points = data->getLayer(AnnotationManager::PointLayerID);
    ASSERT_EQ(points->featureCount(), 1u);
    EXPECT_EQ(points->getFeature(0)->getValue("sprite"), std::optional<Value>(Value(std::string("buoy"))));
    // The tile is a local and dies before the fixture's manager, which goes on delivering to
    // registered tiles, so it has to be taken out first.
    manager.removeTile(world);
}

// The result of updateAnnotation says whether something waits to be rendered, not whether this
// call changed anything. It turns false only once updateData has run and the new annotation equals
// the stored one.
TEST_F(AnnotationManagerTest, UpdatesReportPendingChanges) {
    const AnnotationID id = manager.addAnnotation(SymbolAnnotation{{5, 5}, "a"}, 20);
    // Unchanged, but the addition is not rendered yet.
    EXPECT_TRUE(manager.updateAnnotation(id, SymbolAnnotation{{5, 5}, "a"}, 20));
    manager.updateData();
    EXPECT_FALSE(manager.updateAnnotation(id, SymbolAnnotation{{5, 5}, "a"}, 20));
    // An id that was never given out is ignored: the result is false and nothing is thrown.
    EXPECT_FALSE(manager.updateAnnotation(99, SymbolAnnotation{{6, 6}, "a"}, 20));
    EXPECT_TRUE(manager.updateAnnotation(id, SymbolAnnotation{{5, 5}, "b"}, 20));
    manager.updateData();
    // Moving from longitude 5 to -5 takes the point from the east zoom-1 tile to the west one. The
    // tile data below is asked for without another updateData and already shows the move.
    EXPECT_TRUE(manager.updateAnnotation(id, SymbolAnnotation{{-5, 5}, "b"}, 20));
    auto data = manager.getTileData({1, 0, 0});
    EXPECT_EQ(data->getLayer(AnnotationManager::PointLayerID)->featureCount(), 1u);
    EXPECT_EQ(manager.getTileData({1, 1, 0})->getLayer(AnnotationManager::PointLayerID)->featureCount(), 0u);
}

TEST_F(AnnotationManagerTest, PointsGoToEveryTileTheyTouch) {
    // Without annotations no tile gets data.
    FakeTile west({1, 0, 0}), east({1, 1, 0});
    manager.addTile(west);
    manager.addTile(east);
    EXPECT_FALSE(west.data);
    // Adding a tile delivers at once, even when there is nothing to show; the delivery is then
    // null.
    EXPECT_EQ(west.deliveries, 1);

    // Longitude 0 is the edge shared by both zoom-1 tiles, so this point counts in each: west
    // holds it and the one at -100, which makes 2, and east holds it alone.
    const AnnotationID border = manager.addAnnotation(SymbolAnnotation{{0, 10}, ""}, 20);
    manager.addAnnotation(SymbolAnnotation{{-100, 10}, "w"}, 20);
    EXPECT_EQ(west.deliveries, 1); // nothing until the next frame's update
    manager.updateData();
    EXPECT_EQ(west.features(AnnotationManager::PointLayerID), 2u);
    EXPECT_EQ(east.features(AnnotationManager::PointLayerID), 1u);
    auto feature = east.data->getLayer(AnnotationManager::PointLayerID)->getFeature(0);
    EXPECT_EQ(feature->getID(), std::optional<FeatureIdentifier>(uint64_t(border)));
    // A symbol given without an icon name is shown with the default marker. The name can be read
    // by key, though getProperties lists nothing.
    EXPECT_EQ(feature->getValue("sprite"), std::optional<Value>(Value(std::string("default_marker"))));
    EXPECT_TRUE(feature->getProperties().empty());
    EXPECT_EQ(feature->getType(), FeatureType::Point);
    // Longitude 0 is the east tile's west edge.
    EXPECT_EQ(feature->getGeometries()[0][0].x, 0);
    EXPECT_THROW(east.data->getLayer(AnnotationManager::PointLayerID)->getFeature(1), std::out_of_range);

    // A south-hemisphere tile still gets the (empty) point layer.
    FakeTile south({1, 0, 1});
    // Annotations exist by now, so the delivery made on adding the tile carries data without
    // waiting for updateData.
    manager.addTile(south);
    ASSERT_TRUE(south.data);
    EXPECT_TRUE(south.data->getLayer(AnnotationManager::PointLayerID));
    EXPECT_EQ(south.features(AnnotationManager::PointLayerID), 0u);
    EXPECT_EQ(south.data->layerNameList(), nullptr);
    manager.removeTile(west);
    manager.removeTile(east);
    manager.removeTile(south);
}

TEST_F(AnnotationManagerTest, ShapesOwnOneLayerEach) {
    const AnnotationID id = manager.addAnnotation(line(2), 20);
    // A shape's layer id is the common prefix followed by the annotation id, and the same string
    // names its layer in the tile data.
    const std::string layerID = AnnotationManager::ShapeLayerID + std::to_string(id);
    auto* layer = style.getLayer(layerID);
    ASSERT_TRUE(layer && layer->as<style::LineLayer>());
    EXPECT_EQ(layer->as<style::LineLayer>()->getLineWidth(), style::DataDrivenPropertyValue<float>(2.0f));
    EXPECT_EQ(layer->as<style::LineLayer>()->getLineJoin(),
              style::DataDrivenPropertyValue<style::LineJoinType>(style::LineJoinType::Round));
    // Shapes lie below the points.
    auto layers = style.getLayers();
    // The last layer in the list is drawn on top.
    EXPECT_EQ(layers.back()->getID(), AnnotationManager::PointLayerID);
    EXPECT_EQ(layers[layers.size() - 2]->getID(), layerID);

    EXPECT_TRUE(manager.updateAnnotation(id, line(6), 20));
    // The update changes the existing layer in place; a new layer under the same id would leave
    // this pointer dangling and fail here.
    ASSERT_EQ(style.getLayer(layerID), layer);
    EXPECT_EQ(layer->as<style::LineLayer>()->getLineWidth(), style::DataDrivenPropertyValue<float>(6.0f));

    // The line lies in the south-west zoom-1 tile only.
    std::map<std::string, bool> reached;
    for (uint32_t x = 0; x < 2; ++x)
        for (uint32_t y = 0; y < 2; ++y) {
            // Unlike the point layer, a shape's layer is missing from tiles the shape does not
            // reach, so its mere presence is the answer.
            auto data = manager.getTileData({1, x, y});
            reached[std::to_string(x) + "/" + std::to_string(y)] = bool(data->getLayer(layerID));
        }
    EXPECT_EQ(reached, (std::map<std::string, bool>{{"0/0", false}, {"0/1", true}, {"1/0", false}, {"1/1", false}}));

    manager.removeAnnotation(id);
    EXPECT_EQ(style.getLayer(layerID), nullptr);
    // The point layer does not depend on any annotation: no symbol was added in this test.
    EXPECT_TRUE(style.getLayer(AnnotationManager::PointLayerID));
}

TEST_F(AnnotationManagerTest, FillRingsAreClosedAndClipped) {
    FillAnnotation fill;
    // A triangle across the antimeridian-free centre, given open.
    fill.geometry = geometry::polygon<double>{{{-20, -20}, {20, -20}, {0, 20}}};
    fill.color = Color::blue();
    const AnnotationID id = manager.addAnnotation(fill, 20);
    auto* layer = style.getLayer(AnnotationManager::ShapeLayerID + std::to_string(id));
    ASSERT_TRUE(layer && layer->as<style::FillLayer>());
    // The north-east zoom-1 tile starts at longitude 0, so the triangle's western half has to be
    // cut off.
    auto data = manager.getTileData({1, 1, 0});
    auto shape = data->getLayer(AnnotationManager::ShapeLayerID + std::to_string(id));
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->featureCount(), 1u);
    auto feature = shape->getFeature(0);
    EXPECT_EQ(feature->getType(), FeatureType::Polygon);
    EXPECT_EQ(feature->getValue(""), std::optional<Value>(Value(std::string())));
    EXPECT_EQ(feature->getValue("sprite"), std::nullopt);
    const auto rings = feature->getGeometries();
    ASSERT_FALSE(rings.empty());
    EXPECT_EQ(rings[0].front(), rings[0].back());
    // Starting from 0, the tile's west edge, only points beyond that edge can lower the minimum.
    int16_t minX = 0;
    for (const auto& p : rings[0]) minX = std::min(minX, p.x);
    EXPECT_EQ(minX, -255); // clipped with the shape buffer beyond the tile's west edge

    struct Case {
        geometry::linear_ring<double> ring;
        std::size_t expected;
    };
    // An open ring of three points gains its first point again and has 4; one already closed stays
    // at 4 rather than gaining a fifth; an empty ring has no first point to repeat and stays
    // empty.
    for (const Case& c : {Case{{{0, 0}, {1, 0}, {0, 1}}, 4}, Case{{{0, 0}, {1, 0}, {0, 1}, {0, 0}}, 4}, Case{{}, 0}}) {
        const auto closed = closeRings(geometry::polygon<double>{c.ring});
        EXPECT_EQ(std::get<geometry::polygon<double>>(closed)[0].size(), c.expected);
    }
}

TEST_F(AnnotationManagerTest, NewStyleGetsEverythingBack) {
    manager.addImage(image("buoy", 8, 40, 2));
    // Half the image's height in logical pixels, upwards: 40 pixels at ratio 2 are 20, and half of
    // that gives -10. A name that was never added gives 0.
    EXPECT_DOUBLE_EQ(manager.getTopOffsetPixelsForImage("buoy"), -10);
    EXPECT_DOUBLE_EQ(manager.getTopOffsetPixelsForImage("never"), 0);
    const AnnotationID shape = manager.addAnnotation(line(2), 20);
    manager.addAnnotation(SymbolAnnotation{{1, 1}, "buoy"}, 20);

    // Loading another style drops what the manager had added. Nothing comes back until
    // onStyleLoaded is called, which restores source, layers and images from the manager's own
    // storage.
    style.loadJSON(R"({"version": 8, "sources": {}, "layers": [{"id": "other", "type": "background"}]})");
    EXPECT_EQ(style.getSource(AnnotationManager::SourceID), nullptr);
    manager.onStyleLoaded();
    ASSERT_TRUE(style.getSource(AnnotationManager::SourceID));
    EXPECT_TRUE(style.getSource(AnnotationManager::SourceID)->isLoaded());
    EXPECT_EQ(style.getSource(AnnotationManager::SourceID)->getType(), style::SourceType::Annotations);
    auto* points = style.getLayer(AnnotationManager::PointLayerID);
    ASSERT_TRUE(points && points->as<style::SymbolLayer>());
    // The token is filled from each feature's sprite value, so images have to be in the style
    // under the same prefix: "buoy" is stored as "com.navgl.annotations.buoy".
    EXPECT_EQ(points->as<style::SymbolLayer>()->getIconImage(),
              style::DataDrivenPropertyValue<std::string>("com.navgl.annotations.{sprite}"));
    EXPECT_TRUE(style.getLayer(AnnotationManager::ShapeLayerID + std::to_string(shape)));
    EXPECT_TRUE(style.getImage("com.navgl.annotations.buoy"));

    manager.removeImage("buoy");
    EXPECT_FALSE(style.getImage("com.navgl.annotations.buoy"));
    EXPECT_DOUBLE_EQ(manager.getTopOffsetPixelsForImage("buoy"), 0);
    // An image without pixels is refused, whether on being made or on being added.
    EXPECT_ANY_THROW(manager.addImage(image("empty", 0, 0, 1)));
}
