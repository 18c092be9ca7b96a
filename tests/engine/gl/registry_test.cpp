#include "engine/gl/line_program.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/gl/programs.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <cmath>
#include <vector>

using namespace navgl;
using qovtest::fakeGl;
using ::testing::IsEmpty;

namespace {

class Registry : public qovtest::FakeContextTest {
protected:
    void SetUp() override {
        FakeContextTest::SetUp();
        qovtest::enableAllFakeExtensions();
        initialize();
        log().clear();
    }
    static std::vector<const PlainProgram*> plainPrograms(const Programs& programs) {
        return {&programs.raster, &programs.debug, &programs.collisionBox, &programs.extrusionTexture};
    }
    // The four plain programs and one variant of every map (all properties
    // at their constant defaults): all eighteen programs.
    static void buildAll(Programs& programs) {
        for (const PlainProgram* plain : plainPrograms(programs)) EXPECT_TRUE(*plain);
        programs.forEachMap([](ProgramMap& map) { map.get(defaultPaintProperties(map.programInfo().properties)); });
    }
};

TEST_F(Registry, BuildsEveryProgramOnFirstUseOnly) {
    Programs programs(*context, ProgramParameters(1.0f, false));
    EXPECT_EQ(fakeGl().callsNamed("glCreateProgram").size(), 0u) << "a new registry compiles nothing";
    int variants = 0;
    programs.forEachMap([&](ProgramMap& m) { variants += int(m.builtCount()); });
    EXPECT_EQ(variants, 0);
    for (const PlainProgram* plain : plainPrograms(programs)) EXPECT_FALSE(plain->tried());

    // A plain program is built at the first ask, once.
    ASSERT_TRUE(programs.raster);
    const gl::Program* raster = &*programs.raster;
    EXPECT_EQ(programs.raster.get(), raster);
    EXPECT_EQ(fakeGl().callsNamed("glCreateProgram").size(), 1u);
    EXPECT_FALSE(programs.debug.tried()) << "the others wait for their own first use";

    const auto fillDefaults = defaultPaintProperties(programs.fill.programInfo().properties);
    gl::Program& fill = programs.fill.get(fillDefaults);
    EXPECT_EQ(&programs.fill.get(fillDefaults), &fill);
    EXPECT_NE(programs.fillPattern.get(fillDefaults).id(), fill.id());
    EXPECT_EQ(programs.fillPattern.programInfo().name, "fill_pattern");

    const auto symbolDefaults = defaultPaintProperties(programs.symbolGlyph.programInfo().properties);
    EXPECT_NE(&programs.symbolGlyph.get(symbolDefaults), &programs.symbolIconSDF.get(symbolDefaults));
    EXPECT_EQ(&programs.marker.get({}), &programs.marker.get({}));
}

TEST_F(Registry, SecondStartLoadsEveryProgramFromTheCacheWithoutCompiling) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ProgramParameters parameters(1.0f, false, dir.path().toStdString());
    {
        Programs programs(*context, parameters);
        buildAll(programs);
    }
    EXPECT_EQ(fakeGl().callsNamed("glCreateProgram").size(), 18u) << "eighteen programs in one pass";
    // symbol_sdf for icons and for text share one file: the text map's
    // variant already loads from the file the icon map wrote.
    EXPECT_EQ(fakeGl().compiles, 2 * 17);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 17);

    context = std::make_unique<gl::Context>();
    initialize();
    fakeGl().compiles = 0;
    fakeGl().binaryUploads = 0;
    log().clear();
    {
        Programs programs(*context, parameters);
        buildAll(programs);
    }
    EXPECT_EQ(fakeGl().compiles, 0);
    EXPECT_EQ(fakeGl().binaryUploads, 18);
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(Registry, AProgramThatCannotBeBuiltIsLoggedOnceAndLeftEmpty) {
    fakeGl().compileStatus = 0;
    Programs programs(*context, ProgramParameters(1.0f, false));
    for (int ask = 0; ask < 2; ++ask) {
        for (const PlainProgram* plain : plainPrograms(programs)) {
            EXPECT_FALSE(*plain);
            EXPECT_EQ(plain->get(), nullptr);
        }
    }
    const auto fillDefaults = defaultPaintProperties(programs.fill.programInfo().properties);
    EXPECT_EQ(programs.fill.tryGet(fillDefaults), nullptr);
    EXPECT_EQ(programs.fill.tryGet(fillDefaults), nullptr);
    const auto lines = messages();
    for (const char* name : {"raster", "debug", "collision_box", "extrusion_texture"}) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             std::string("Program ") + name + " cannot be used: shader failed to compile"),
                  1)
            << name;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Program fill (key 7) cannot be used: shader failed to compile"), 1);

    fakeGl().compileStatus = 1;
    EXPECT_NE(programs.fillOutline.tryGet(fillDefaults), nullptr) << "the other programs still build";
}

TEST(RasterValues, FactorsStayFinite) {
    EXPECT_EQ(programs::rasterSaturationFactor(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(programs::rasterSaturationFactor(1.0f), -999.0f);
    EXPECT_FLOAT_EQ(programs::rasterSaturationFactor(-0.5f), 0.5f);
    EXPECT_EQ(programs::rasterContrastFactor(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(programs::rasterContrastFactor(0.5f), 2.0f);
    EXPECT_FLOAT_EQ(programs::rasterContrastFactor(-0.5f), 0.5f);
    const float one = programs::rasterContrastFactor(1.0f);
    EXPECT_TRUE(std::isfinite(one)) << "a contrast of 1 must not divide by zero";
    EXPECT_GT(one, 1e6f);
    EXPECT_TRUE(std::isfinite(programs::rasterContrastFactor(2.0f)));
    EXPECT_EQ(programs::rasterSpinWeights(0.0f), (gl::Float3{1.0f, 0.0f, 0.0f}));
}

TEST(LineValues, RatioIsPixelsPerTileUnit) {
    EXPECT_FLOAT_EQ(programs::lineRatio(10.0f, 10), 0.0625f);
    EXPECT_FLOAT_EQ(programs::lineRatio(11.0f, 10), 0.125f);
}

TEST(LineValues, DashAndPatternUniforms) {
    const gl::Mat4 m{};
    const auto sdf = programs::lineSDFUniformValues(m, 10.5f, 10, {2.0f, 4.0f}, 1.0f, {10.0f, 14.0f / 512, 0.25f}, 1.0f,
                                                    {20.0f, 2.0f / 512, 0.5f}, 0.5f, 0.3f, 256.0f);
    ASSERT_EQ(sdf.size(), programs::lineSDFProgram().ownUniforms.size());
    EXPECT_EQ(sdf[2], gl::UniformValue(gl::Float2{0.5f, 0.25f}));
    EXPECT_EQ(sdf[3], gl::UniformValue(gl::Float2{1.0f / 160.0f, -7.0f / 512}))
        << "16 tile units a pixel at the integer zoom";
    EXPECT_EQ(sdf[4], gl::UniformValue(gl::Float2{1.0f / 160.0f, -1.0f / 512}));
    EXPECT_EQ(sdf[5], gl::UniformValue(0.25f));
    EXPECT_EQ(sdf[7], gl::UniformValue(0.3f));
    EXPECT_EQ(sdf[8], gl::UniformValue(256.0f / (10.0f * 256.0f) * 0.5f));

    const auto pattern = programs::linePatternUniformValues(m, 11.0f, 10, {1.0f, 1.0f}, {64, 32},
                                                            {2.0f, 4, 6, 16, 8}, 1.0f, {1.0f, 20, 0, 8, 8}, 2.0f, 0.75f);
    ASSERT_EQ(pattern.size(), programs::linePatternProgram().ownUniforms.size());
    EXPECT_EQ(pattern[3], gl::UniformValue(gl::UShort2{4, 6}));
    EXPECT_EQ(pattern[4], gl::UniformValue(gl::UShort2{20, 14}));
    EXPECT_EQ(pattern[7], gl::UniformValue(gl::Float2{8.0f * 8.0f, 4.0f})) << "8 tile units a pixel at zoom 11";
    EXPECT_EQ(pattern[8], gl::UniformValue(gl::Float2{16.0f * 8.0f, 8.0f}));
    EXPECT_EQ(pattern[9], gl::UniformValue(Size{64, 32}));
    EXPECT_EQ(pattern[10], gl::UniformValue(0.75f));
}

using Markers = qovtest::FakeContextTest;

TEST_F(Markers, TexturesAreBoundThroughTheContextAndReleasedThroughIt) {
    auto callback = std::make_unique<programs::MarkerTextureCallback>(*context);
    PremultipliedImage image({2, 2});
    auto a = std::make_shared<gl::Texture>(context->createTextureFromImage(image, 0));
    auto b = std::make_shared<gl::Texture>(context->createTextureFromImage(image, 0));
    callback->add(a);
    callback->add(b);
    const uint32_t idA = a->texture.get();
    calls();
    (*callback)(0);
    EXPECT_THAT(calls(), ::testing::ElementsAre("glBindTexture(0x0DE1, " + std::to_string(idA) + ")"));
    EXPECT_EQ(context->texture[0].getCurrentValue(), idA);
    (*callback)(0);
    EXPECT_THAT(calls(), IsEmpty()) << "already bound: the cache knows it";
    (*callback)(5);
    EXPECT_THAT(calls(), IsEmpty()) << "no texture for that segment";
    a.reset();
    EXPECT_EQ(context->pooledTextures.size(), 62u) << "the callback still holds texture a";
    callback.reset();
    EXPECT_EQ(context->pooledTextures.size(), 63u) << "released to the pool, not deleted directly";
    EXPECT_THAT(calls(), IsEmpty());
}

} // namespace
