/*
 * Checks the light's property record and the sprite image's constructor. Light setters replace the
 * record behind impl and then tell the observer, so the tests watch both the record's address and
 * a running count of notices. The image tests cover which arguments are refused, in which order,
 * and that a copy outlives its source.
 */
#include "engine/style/exceptions.hpp"
#include "engine/style/image.hpp"
#include "engine/style/light.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace navgl;
using namespace navgl::style;

namespace {

class LightCounter : public LightObserver {
public:
    void onLightChanged(const Light&) override { ++count; }
    int count = 0;
};

} // namespace

TEST(Light, Defaults) {
    Light light;
    EXPECT_TRUE(light.getAnchor().isUndefined());
    EXPECT_TRUE(light.getPosition().isUndefined());
    EXPECT_TRUE(light.getColor().isUndefined());
    EXPECT_TRUE(light.getIntensity().isUndefined());
    EXPECT_FALSE(light.getIntensityTransition().isDefined());
    EXPECT_EQ(Light::getDefaultAnchor(), PropertyValue<LightAnchorType>(LightAnchorType::Viewport));
    EXPECT_EQ(Light::getDefaultColor(), PropertyValue<Color>(Color(1, 1, 1, 1)));
    EXPECT_EQ(Light::getDefaultIntensity(), PropertyValue<float>(0.5f));

    const Position position = Light::getDefaultPosition().asConstant();
    EXPECT_FLOAT_EQ(position.radial, 1.15f);
    EXPECT_FLOAT_EQ(position.azimuthal, 210.0f);
    EXPECT_FLOAT_EQ(position.polar, 30.0f);
    // The cartesian values fit x = r cos(a + 90) sin(p), y = r sin(a + 90) sin(p), z = r cos(p).
    // With r = 1.15, a = 210 and p = 30, x is 1.15 * 0.5 * 0.5 = 0.2875.
    EXPECT_NEAR(position.x, 0.2875f, 1e-5);
    EXPECT_NEAR(position.y, -0.49796f, 1e-5);
    EXPECT_NEAR(position.z, 0.99593f, 1e-5);
}

TEST(Light, PositionFromSphericalValues) {
    const Position p(std::array<float, 3>{{1.0f, 0.0f, 90.0f}});
    EXPECT_NEAR(p.x, 0.0f, 1e-6);
    EXPECT_NEAR(p.y, 1.0f, 1e-6);
    EXPECT_NEAR(p.z, 0.0f, 1e-6);
    EXPECT_EQ(p.getSpherical(), (std::array<float, 3>{{1.0f, 0.0f, 90.0f}}));
}

TEST(Light, EverySetterMakesANewRecordAndNotifies) {
    Light light;
    LightCounter counter;
    light.setObserver(&counter);

    // Keeping this handle keeps the first record alive, so its address cannot be reused and a
    // different address proves a new record.
    const auto first = light.impl;
    light.setIntensity(0.5f);
    light.setIntensity(0.5f); // no comparison: still a change
    EXPECT_EQ(counter.count, 2);
    EXPECT_NE(light.impl.get(), first.get());

    light.setAnchor(LightAnchorType::Map);
    light.setColor(Color::white());
    light.setPosition(Position(std::array<float, 3>{{1, 2, 3}}));
    EXPECT_EQ(counter.count, 5);

    const auto before = light.impl;
    // Unlike a layer's transition setters, which stay silent, the light's transition setters do
    // notify.
    light.setPositionTransition(TransitionOptions(std::chrono::milliseconds(10), std::chrono::milliseconds(5)));
    EXPECT_EQ(counter.count, 6);
    EXPECT_NE(light.impl.get(), before.get());
    light.setPositionTransition(TransitionOptions(std::chrono::milliseconds(20)));
    // The second options object has no delay, and the whole transition is replaced, so the earlier
    // 5 ms is gone.
    EXPECT_FALSE(light.getPositionTransition().delay);
    EXPECT_EQ(light.getPosition().asConstant().polar, 3.0f);

    // Copies share the record; a null observer installs the do-nothing one.
    Light copy = light;
    EXPECT_EQ(copy.impl.get(), light.impl.get());
    copy.setObserver(nullptr);
    copy.setIntensity(1.0f);
    // Seven is the six above plus the second transition; the copy's edit adds nothing and leaves
    // this light's intensity at 0.5.
    EXPECT_EQ(counter.count, 7);
    EXPECT_EQ(light.getIntensity(), PropertyValue<float>(0.5f));
}

TEST(StyleImage, ChecksDimensionsThenPixelRatio) {
    struct Case {
        uint32_t width, height;
        float ratio;
        const char* error;
    };
    // The first case breaks both rules, so its expected text shows that the size is tested before
    // the ratio.
    const Case cases[] = {
        {0, 10, 0.0f, "Sprite image dimensions may not be zero"},
        {10, 0, 1.0f, "Sprite image dimensions may not be zero"},
        {2, 2, 0.0f, "Sprite pixelRatio may not be <= 0"},
        {2, 2, -1.0f, "Sprite pixelRatio may not be <= 0"},
        {2, 2, 0.5f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width * 100 + c.height);
        // Both outcomes are checked: a case that should throw but does not fails on c.error, and
        // an unexpected throw stops at the ASSERT before the null text is compared.
        try {
            style::Image image("icon", PremultipliedImage(Size(c.width, c.height)), c.ratio);
            EXPECT_EQ(c.error, nullptr);
            EXPECT_EQ(image.getID(), "icon");
            EXPECT_EQ(image.getPixelRatio(), c.ratio);
            EXPECT_FALSE(image.isSdf());
        } catch (const util::SpriteImageException& e) {
            ASSERT_NE(c.error, nullptr);
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // An image without its pixel array is refused too.
    EXPECT_THROW(style::Image("x", PremultipliedImage(Size(2, 2), std::unique_ptr<uint8_t[]>()), 1.0f),
                 util::SpriteImageException);
}

TEST(StyleImage, CopiesShareThePixels) {
    PremultipliedImage pixels(Size(1, 1));
    pixels.data[0] = 200;
    auto first = std::make_unique<style::Image>("a", std::move(pixels), 2.0f, true);
    style::Image copy = *first;
    // The source is destroyed before the reads, so the copy must keep the pixels alive by itself.
    first.reset();
    EXPECT_EQ(copy.getImage().data[0], 200);
    EXPECT_EQ(copy.getImage().size, Size(1, 1));
    EXPECT_TRUE(copy.isSdf());
}
