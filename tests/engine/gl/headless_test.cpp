/*
 * Renders through the headless view on a real driver and checks the pixels read back, from plain
 * clears up to the fill program with its binary cache. Most tests follow one path: build a view,
 * clear or draw through its context, read an image, then compare single pixels. The later tests
 * make frames fail on purpose and follow the exception from render() to the error handler and the
 * log. The fill tests share two helpers, one that turns a key into paint properties and one that
 * draws a square with them.
 */
#include "engine/gl/fill_program.hpp"
#include "engine/gl/frame_failure_log.hpp"
#include "engine/gl/program_map.hpp"
#include "engine/globals/gl_functions.hpp"
#include "engine/util/log.hpp"
#include "tests/support/headless_view.hpp"
#include "tests/support/log_capture.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace navgl;
using qovtest::Rgba;

namespace {

constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};

gl::Mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

TEST(HeadlessBackend, ClearedViewReadsBackRed) {
    qovtest::HeadlessView view(64, 48);
    view.context().clear(Color::red(), {}, {});
    const PremultipliedImage image = view.read();
    ASSERT_EQ(image.size, (Size{64, 48}));
    view.save(image, "headless-clear-red-64x48.png");
    for (uint32_t y = 0; y < 48; ++y) {
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(qovtest::pixel(image, x, y), red) << x << "," << y;
    }
}

TEST(HeadlessBackend, FirstImageRowIsTheTopOfTheFrame) {
    qovtest::HeadlessView view(32, 16);
    gl::Context& context = view.context();
    context.clear(Color::blue(), {}, {});
    context.scissorTest = true;
    // The box starts at GL row 12 and covers rows 12 to 15, the top of a 16-row frame. In the
    // image these become rows 0 to 3, so the red pixels are expected at (0, 0) and (3, 3).
    gl::glScissor(0, 16 - 4, 4, 4); // GL counts rows from the bottom
    context.clear(Color::red(), {}, {});
    // Has to be switched off again, or later clears in this context would stay limited to the 4x4
    // corner.
    context.scissorTest = false;
    const PremultipliedImage image = view.read();
    view.save(image, "headless-top-left-red.png");
    EXPECT_EQ(qovtest::pixel(image, 0, 0), red);
    EXPECT_EQ(qovtest::pixel(image, 3, 3), red);
    // Bottom left and top right must stay blue, which rules out an image that is upside down or
    // mirrored.
    EXPECT_EQ(qovtest::pixel(image, 0, 15), blue);
    EXPECT_EQ(qovtest::pixel(image, 31, 0), blue);
}

TEST(HeadlessBackend, SecondBindMakesNoNewViewAndSizeChangeDoes) {
    qovtest::HeadlessView view(16, 16);
    gl::Context& context = view.context();
    // Binding again at an unchanged size keeps the existing framebuffer, so nothing is abandoned.
    view.bind();
    EXPECT_TRUE(context.abandonedFramebuffers.empty());
    view.frontend().setSize({8, 4});
    // The size change gives up the old framebuffer and its two renderbuffers at once, but they are
    // only queued. The GL objects are deleted in performCleanup(), further down.
    EXPECT_EQ(context.abandonedFramebuffers.size(), 1u);
    EXPECT_EQ(context.abandonedRenderbuffers.size(), 2u);
    view.bind();
    context.clear(Color::red(), {}, {});
    EXPECT_EQ(view.read().size, (Size{8, 4}));
    context.performCleanup();
    EXPECT_TRUE(context.abandonedFramebuffers.empty());
}

// One evaluated fill property set per key: bit i set means constant.
EvaluatedPaintProperties fillPropertiesForKey(uint32_t key, Color color) {
    // The values are pushed in the order opacity, colour, outline colour, and bits 0, 1 and 2 of
    // the key follow that order. Key 5, binary 101, makes opacity and outline constant and reads
    // the colour from the feature property "c".
    EvaluatedPaintProperties p;
    p.push_back(key & 1 ? EvaluatedPaintValue<float>(1.0f)
                        : EvaluatedPaintValue<float>(style::SourceFunction<float>("o", style::IdentityStops<float>())));
    p.push_back(key & 2 ? EvaluatedPaintValue<Color>(color)
                        : EvaluatedPaintValue<Color>(style::SourceFunction<Color>("c", style::IdentityStops<Color>())));
    p.push_back(key & 4 ? EvaluatedPaintValue<Color>(Color::black())
                        : EvaluatedPaintValue<Color>(style::SourceFunction<Color>("oc", style::IdentityStops<Color>())));
    return p;
}

TEST(FillProgram, BuildsForEveryKeyWithTheDocumentedLocations) {
    qovtest::HeadlessView view(8, 8);
    ProgramMap map(view.context(), ProgramParameters(1.0f, false), programs::fillProgram());
    for (uint32_t key = 0; key < 8; ++key) {
        gl::Program& program = map.get(fillPropertiesForKey(key, Color::red()));
        // a_pos first; then opacity and colour when read from attributes;
        // "fill" has no outline colour attribute at all.
        std::vector<std::optional<int32_t>> expected = {0, std::nullopt, std::nullopt, std::nullopt};
        // Locations are handed out without gaps after a_pos at 0. Key 0 gives opacity 1 and colour
        // 2; key 1 has constant opacity, so colour moves up to 1; key 3 has neither.
        int32_t next = 1;
        if (!(key & 1)) expected[1] = next++;
        if (!(key & 2)) expected[2] = next++;
        EXPECT_EQ(program.attributeLocations(), expected) << "key " << key;
        EXPECT_GE(program.uniformStates()[0].location, 0) << "u_matrix, key " << key;
    }
    // Every key builds its own program, even those that differ only in the outline bit and end up
    // with the same attribute locations.
    EXPECT_EQ(map.builtCount(), 8u);
}

// A quad over the middle half of an 8192-unit tile drawn with the identity
// matrix scaled to clip space.
void drawSquare(gl::Context& context, ProgramMap& map, Color color, const std::string& layer, SegmentVector& segments) {
    struct Vertex {
        int16_t x, y;
    };
    const std::vector<Vertex> vertices = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // Two triangles that share the diagonal from vertex 0 to vertex 2.
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    gl::VertexBuffer vb = context.createVertexBuffer(vertices);
    gl::IndexBuffer ib = context.createIndexBuffer(indices);
    // The caller owns the segments, and a list that is already filled is used again. The single
    // segment starts at vertex 0 and index 0 and spans 4 vertices and 6 indices.
    if (segments.empty()) segments.emplace_back(0, 0, 4, 6);
    // Key 7 makes all three properties constant, so the position is the only attribute the draw
    // has to supply.
    const auto evaluated = fillPropertiesForKey(7, color);
    PaintPropertyBinders binders(programs::fillProperties(), evaluated, 0.0f);
    gl::Mat4 m = identity();
    // Scales the corners from -1 and 1 to -0.5 and 0.5 in clip space. In a 64-pixel view that
    // covers pixels 16 to 47 in both directions.
    m[0] = m[5] = 0.5; // half the view
    map.get(evaluated).draw(context, gl::Triangles{}, gl::DepthMode::disabled(), gl::StencilMode::disabled(),
                            gl::ColorMode::alphaBlended(), programs::fillUniformValues(m, {64, 64}),
                            {programs::fillPositionBinding(vb)}, ib, segments, &binders, evaluated, 0.0f, layer);
}

TEST(FillProgram, DrawsAFilledSquare) {
    qovtest::HeadlessView view(64, 64);
    gl::Context& context = view.context();
    ProgramMap map(context, ProgramParameters(1.0f, false), programs::fillProgram());
    context.clear(Color::white(), {}, {});
    SegmentVector segments;
    drawSquare(context, map, Color::blue(), "square", segments);
    const PremultipliedImage image = view.read();
    view.save(image, "fill-square-blue.png");
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 32, 32), blue, 1)) << qovtest::pixel(image, 32, 32);
    // Pixel 17 lies just inside the edge at 16, while 4 and 60 lie well outside it and must keep
    // the exact white of the clear.
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 17, 17), blue, 1));
    EXPECT_EQ(qovtest::pixel(image, 4, 4), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(qovtest::pixel(image, 60, 32), (Rgba{255, 255, 255, 255}));
}

TEST(FillProgram, BinaryCacheRoundTripsOnTheDriver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The third argument is the cache directory. Both views use the same parameters, so the second
    // one looks where the first one wrote.
    const ProgramParameters parameters(1.0f, false, dir.path().toStdString());
    {
        // The inner scope destroys the first map and view before the second pair is built, so only
        // the file on disk carries over.
        qovtest::HeadlessView view(64, 64);
        // A driver may offer no binary formats, in which case no file would be written and the
        // count below could not hold.
        if (!view.context().supportsProgramBinaries()) GTEST_SKIP() << "the driver keeps no program binaries";
        ProgramMap map(view.context(), parameters, programs::fillProgram());
        map.get(fillPropertiesForKey(7, Color::red()));
    }
    const QStringList files = QDir(dir.path()).entryList({"com.navgl.shader.fill.*.pbf"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << "one cache file for key 7";

    qovtest::HeadlessView view(64, 64);
    gl::Context& context = view.context();
    ProgramMap map(context, parameters, programs::fillProgram());
    context.clear(Color::white(), {}, {});
    SegmentVector segments;
    // Draws with the same key 7 that the first map built, so the program asked for is the one in
    // the cache file.
    drawSquare(context, map, Color::red(), "cached", segments);
    const PremultipliedImage image = view.read();
    view.save(image, "fill-square-from-binary-cache.png");
    EXPECT_TRUE(qovtest::near(qovtest::pixel(image, 32, 32), red, 1)) << qovtest::pixel(image, 32, 32);
}

TEST(HeadlessFrontend, AFailingFrameIsReportedLoggedOnceAndTheNextFrameRuns) {
    qovtest::widgetApp();
    HeadlessFrontend frontend({16, 16}, 1.0f);
    int reported = 0;
    frontend.setErrorHandler([&](std::exception_ptr) { ++reported; });
    auto failing = [](gl::Context&) { throw std::runtime_error("shader failed to compile"); };
    // render() catches the exception, passes it to the handler and returns false. Both failures
    // are reported, although they carry the same text.
    EXPECT_FALSE(frontend.render(failing));
    EXPECT_FALSE(frontend.render(failing));
    EXPECT_EQ(reported, 2);
    // A frame that threw must not leave the frontend unusable: the next one succeeds and its red
    // clear can be read back.
    EXPECT_TRUE(frontend.render([](gl::Context& c) { c.clear(Color::red(), {}, {}); }));
    const PremultipliedImage image = frontend.readStillImage();
    EXPECT_EQ(qovtest::pixel(image, 8, 8), red);
}

TEST(HeadlessFrontend, AnUnusableViewFailsEachFrameQuietlyUntilTheSizeChanges) {
    qovtest::widgetApp();
    // Declared outside the block so that it outlives the frontend and also captures what is logged
    // while that is destroyed.
    qovtest::LogCapture capture;
    {
        // A framebuffer of size 0x0 cannot be completed, so making the view fails before the frame
        // function is reached and drawn stays false.
        HeadlessFrontend frontend({0, 0}, 1.0f);
        std::vector<std::string> reported;
        frontend.setErrorHandler([&](std::exception_ptr e) {
            try {
                // An exception_ptr gives no access to its text, so it is rethrown here to read
                // what().
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                reported.push_back(x.what());
            }
        });
        bool drawn = false;
        auto frame = [&](gl::Context&) { drawn = true; };
        EXPECT_FALSE(frontend.render(frame));
        // Taken after the first failure and compared after the second. An equal count shows that
        // the second frame reported the stored error and did not try to create another
        // framebuffer.
        const std::size_t framebuffers = frontend.getBackend()->getContext().abandonedFramebuffers.size();
        EXPECT_FALSE(frontend.render(frame));
        EXPECT_FALSE(drawn);
        ASSERT_EQ(reported.size(), 2u);
        EXPECT_EQ(reported[0].rfind("Couldn't create framebuffer: ", 0), 0u) << reported[0];
        EXPECT_EQ(reported[1], reported[0]);
        EXPECT_EQ(frontend.getBackend()->getContext().abandonedFramebuffers.size(), framebuffers)
            << "no new framebuffer for a size that failed";
        const auto messages = capture.messages();
        // Counts only the lines with this prefix, since other messages may be logged as well. Two
        // failed frames with the same text must give one line.
        const auto failures = std::count_if(messages.begin(), messages.end(), [](const std::string& l) {
            return l.rfind("Frame failed: ", 0) == 0;
        });
        EXPECT_EQ(failures, 1) << "logged once";

        // A new size clears the remembered failure, so the next render() builds a view again.
        frontend.setSize({8, 8});
        EXPECT_TRUE(frontend.render(frame));
        EXPECT_TRUE(drawn);
    }
}

// Failures of many frames: each distinct text once, in the order met, and
// anything that is no standard exception under one "unknown error".
TEST(FrameFailureLog, SaysEachDistinctFailureOnce) {
    qovtest::LogCapture capture;
    gl::FrameFailureLog log;
    // Three rounds of four records make twelve calls but only three lines. The int and the string
    // literal are not standard exceptions, so they share the "unknown error" line.
    for (int frame = 0; frame < 3; ++frame) {
        log.record(std::make_exception_ptr(std::runtime_error("no framebuffer")));
        log.record(std::make_exception_ptr(42));
        log.record(std::make_exception_ptr(std::logic_error("lost context")));
        log.record(std::make_exception_ptr("text"));
    }
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"Frame failed: no framebuffer", "Frame failed: unknown error",
                                                            "Frame failed: lost context"}));
}

TEST(HeadlessBackend, DestroyingANeverActivatedBackendIsHarmless) {
    qovtest::widgetApp();
    // The backend is never bound or asked for its context, so its destructor runs without the view
    // having been set up.
    auto backend = std::make_unique<HeadlessBackend>(Size{4, 4});
    EXPECT_NO_THROW(backend.reset());
}

} // namespace
