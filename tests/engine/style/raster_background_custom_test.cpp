/*
 * Checks the layers without layout properties: raster, background and custom. Their layout text is
 * empty, and edits to paint, visibility or zoom make no layout difference, unlike visibility on a
 * line layer. Raster and background clones drop paint, while a custom layer cannot be cloned at
 * all. The last test covers the peer slot in a layer, whose destroy operation must run when the
 * layer dies.
 */
#include "engine/style/layers/background_layer.hpp"
#include "engine/style/layers/background_layer_impl.hpp"
#include "engine/style/layers/custom_layer.hpp"
#include "engine/style/layers/custom_layer_impl.hpp"
#include "engine/style/layers/raster_layer.hpp"
#include "engine/style/layers/raster_layer_impl.hpp"

#include "layer_test_support.hpp"

using namespace style_test;

TEST(RasterLayer, EveryPropertyOfTheTable) {
// Only the paint macro is needed, as the raster table has no layout entries.
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) STYLE_TEST_PAINT_PROPERTY(RasterLayer, Name, Key)
#include "engine/style/layers/raster_properties.def"
}

TEST(BackgroundLayer, EveryPropertyOfTheTable) {
#define NAVGL_PAINT_PROPERTY(Name, Key, Kind, T, Default) STYLE_TEST_PAINT_PROPERTY(BackgroundLayer, Name, Key)
#include "engine/style/layers/background_properties.def"
}

TEST(RasterLayer, DefaultsAndNoLayoutDifference) {
    EXPECT_EQ(RasterLayer::getDefaultRasterOpacity(), PropertyValue<float>(1.0f));
    EXPECT_EQ(RasterLayer::getDefaultRasterFadeDuration(), PropertyValue<float>(300.0f));
    EXPECT_EQ(RasterLayer::getDefaultRasterBrightnessMax(), PropertyValue<float>(1.0f));
    EXPECT_EQ(RasterLayer::getDefaultRasterContrast(), PropertyValue<float>(0.0f));

    RasterLayer a("a", "satellite");
    RasterLayer b("b", "satellite");
    EXPECT_EQ(uint32_t(a.getType()), 4u);
    b.setRasterOpacity(0.3f);
    b.setRasterHueRotate(90.0f);
    // The layers differ in id and paint yet share one key, so neither takes part in it.
    EXPECT_EQ(layerLayoutKey(*a.baseImpl), layerLayoutKey(*b.baseImpl));
    EXPECT_FALSE(b.baseImpl->hasLayoutDifference(*a.baseImpl));
    // The zoom range is part of the key, as the background key below shows, so the keys are
    // compared before these edits.
    b.setVisibility(VisibilityType::None);
    b.setMinZoom(5);
    EXPECT_FALSE(b.baseImpl->hasLayoutDifference(*a.baseImpl));
    EXPECT_EQ(layoutText(a), "");

    auto clone = b.cloneRef("c");
    auto& c = static_cast<RasterLayer&>(*clone);
    EXPECT_TRUE(c.getRasterHueRotate().isUndefined());
    EXPECT_EQ(c.getSourceID(), "satellite");
    EXPECT_EQ(c.getVisibility(), VisibilityType::None);
}

TEST(BackgroundLayer, DefaultsAndEdits) {
    BackgroundLayer layer("bg");
    EXPECT_EQ(uint32_t(layer.getType()), 5u);
    EXPECT_EQ(layer.getSourceID(), "");
    EXPECT_EQ(BackgroundLayer::getDefaultBackgroundColor(), PropertyValue<Color>(Color(0, 0, 0, 1)));
    EXPECT_EQ(BackgroundLayer::getDefaultBackgroundPattern(), PropertyValue<std::string>(std::string()));
    EXPECT_EQ(BackgroundLayer::getDefaultBackgroundOpacity(), PropertyValue<float>(1.0f));

    CountingObserver observer;
    layer.setObserver(&observer);
    layer.setBackgroundColor(Color(0.1f, 0.2f, 0.3f, 1.0f));
    layer.setBackgroundColor(Color(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(observer.count, 1);
    // Only alpha changes, from 1.0 to 0.9, and that is enough for the colors to differ.
    layer.setBackgroundColor(Color(0.1f, 0.2f, 0.3f, 0.9f));
    EXPECT_EQ(observer.count, 2);

    BackgroundLayer other("other");
    other.setVisibility(VisibilityType::None);
    EXPECT_FALSE(other.baseImpl->hasLayoutDifference(*layer.baseImpl));

    layer.setBackgroundPattern(std::string("waves"));
    auto clone = layer.cloneRef("c");
    EXPECT_TRUE(static_cast<BackgroundLayer&>(*clone).getBackgroundPattern().isUndefined());
    // The key begins with the type number 5 and shows the unset zoom bounds as infinities. The
    // pattern set above does not appear, since paint stays out of it.
    EXPECT_EQ(layerLayoutKey(*layer.baseImpl), R"([5,"","",-Infinity,Infinity,0,null])");
}

namespace {
// The bodies are empty because the test checks only which function pointer was stored where.
void initialize(void*) {}
void render(void*, const CustomLayerRenderParameters&) {}
void contextLost(void*) {}
void deinitialize(void*) {}
} // namespace

TEST(CustomLayer, CallbacksVisibilityAndClone) {
    int context = 0;
    CustomLayer withoutLost("c", initialize, render, deinitialize, &context);
    EXPECT_EQ(withoutLost.impl().contextLostFn, nullptr);
    EXPECT_EQ(withoutLost.impl().initializeFn, &initialize);
    EXPECT_EQ(withoutLost.impl().renderFn, &render);
    EXPECT_EQ(withoutLost.impl().deinitializeFn, &deinitialize);
    EXPECT_EQ(withoutLost.impl().context, &context);
    EXPECT_EQ(uint32_t(withoutLost.getType()), 6u);
    EXPECT_EQ(withoutLost.getSourceID(), "");

    // contextLost goes before deinitialize. Both have the same signature as initialize, so swapped
    // arguments would still compile.
    CustomLayer layer("d", initialize, render, contextLost, deinitialize, &context);
    EXPECT_EQ(layer.impl().contextLostFn, &contextLost);
    CountingObserver observer;
    layer.setObserver(&observer);
    // A new layer is already visible, so this edit changes nothing and sends no notice.
    layer.setVisibility(VisibilityType::Visible);
    EXPECT_EQ(observer.count, 0);
    layer.setVisibility(VisibilityType::None);
    EXPECT_EQ(observer.count, 1);
    const auto before = layer.baseImpl;
    layer.setMinZoom(2);
    EXPECT_NE(layer.baseImpl.get(), before.get());
    EXPECT_EQ(observer.count, 1);
    EXPECT_EQ(layer.impl().renderFn, &render); // kept by the copy

    // Callers of cloneRef must expect null for this type.
    EXPECT_EQ(layer.cloneRef("e"), nullptr);
    EXPECT_FALSE(layer.baseImpl->hasLayoutDifference(*withoutLost.baseImpl));
    EXPECT_EQ(layoutText(layer), "");
}

namespace {
int destroyed = 0;
// Adding the stored number instead of counting calls also proves that the right storage was
// passed: 7 means one call, while two would give 14.
void destroyPeer(void* storage) { destroyed += *static_cast<int*>(storage); }
// The layer keeps only a pointer to this table, so it must outlive the layer.
const LayerPeer::Operations peerOps{destroyPeer};
} // namespace

TEST(Layer, PeerIsDestroyedWithTheLayer) {
    {
        auto layer = std::make_unique<BackgroundLayer>("bg");
        EXPECT_TRUE(layer->peer.empty());
        *reinterpret_cast<int*>(layer->peer.storage) = 7;
        // The storage is filled before the operations are attached, so destroyPeer has a valid int
        // to read when the scope ends.
        layer->peer.operations = &peerOps;
    }
    EXPECT_EQ(destroyed, 7);
}
