/*
 * Drives a gl::Context against a fake GL that records each call as text, then compares that text
 * with what the state cache should have let through. The record is emptied by calls(), so a
 * comparison covers the stretch since the previous take, and a bare calls() statement throws away
 * the calls of the setup. The three suite names are aliases of one fixture and differ only in how
 * the tests are reported. Tests that loop over a table and need a fresh start call SetUp()
 * themselves, which rebuilds both the context and the fake.
 */
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

using namespace navgl;
using namespace navgl::gl;
using qovtest::fakeGl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using ContextState = qovtest::FakeContextTest;

// A state slot starts dirty, so the first assignment reaches GL even when the value equals the
// cached one. After that an assignment is compared with the cache: three assignments here give two
// calls, because the second 0x0201 matches.
TEST_F(ContextState, FirstAssignmentAlwaysCallsThenOnlyChangesDo) {
    context->depthFunc = 0x0201; // GL_LESS, equal to the initial cached value
    context->depthFunc = 0x0201;
    context->depthFunc = 0x0203;
    EXPECT_THAT(calls(), ElementsAre("glDepthFunc(0x0201)", "glDepthFunc(0x0203)"));

    // NaN compares unequal to itself, so the cached width never matches and both assignments are
    // issued. The depth calls were already taken above, which leaves exactly these two in the
    // record.
    context->lineWidth = std::nanf("");
    context->lineWidth = std::nanf("");
    EXPECT_EQ(calls().size(), 2u) << "a NaN is issued again every time";
}

TEST_F(ContextState, DirtyStateReissuesDrawingStateButNotBackendState) {
    context->program = 5;
    context->viewport = {0, 0, {64, 48}};
    // Drops the two setup calls, so that the list checked below holds only what the dirty state
    // caused to be issued again.
    calls();
    context->setDirtyState();
    // Both values are the ones already cached. The program is issued again because setDirtyState()
    // marked it dirty; the viewport was not marked, so its equal value is still filtered out.
    context->program = 5;
    context->viewport = {0, 0, {64, 48}};
    EXPECT_THAT(calls(), ElementsAre("glUseProgram(5)"));
}

// Each mode setter is a sequence of cached assignments, and the table fixes both their order and
// which of them are left out. Disabled stencil, for example, stops after glDisable, while disabled
// depth goes on to set func, mask and range.
TEST_F(ContextState, ModesApplyInOrder) {
    struct Case {
        const char* name;
        std::function<void(Context&)> apply;
        std::vector<std::string> expected;
    };
    // Some expected numbers are derived. The draw case starts at index 6, and with two bytes per
    // index the offset passed to GL is 6 * 2 = 12, next to an index count that also happens to be
    // 12. In the clear cases 1024 is the stencil bit alone, and 16640 is 0x4000 + 0x0100, colour
    // plus depth. A buffer's write mask is opened before glClear, since GL applies the masks to
    // clears too.
    const std::vector<Case> cases = {
        {"disabled depth still applies func, mask and range",
         [](Context& c) { c.setDepthMode(DepthMode::disabled()); },
         {"glDisable(0x0B71)", "glDepthFunc(0x0207)", "glDepthMask(0)", "glDepthRangef(0, 1)"}},
        {"always with read-write enables the test",
         [](Context& c) { c.setDepthMode({0x0207, DepthMode::ReadWrite, {0.0f, 1.0f}}); },
         {"glEnable(0x0B71)", "glDepthFunc(0x0207)", "glDepthMask(1)", "glDepthRangef(0, 1)"}},
        {"always with mask 0 only disables stencil",
         [](Context& c) { c.setStencilMode(StencilMode::disabled()); },
         {"glDisable(0x0B90)"}},
        {"always with mask 0xFF enables stencil with compare mask 0",
         [](Context& c) { c.setStencilMode({StencilMode::Always{}, 0, 0xFF, 0x1E00, 0x1E00, 0x1E01}); },
         {"glEnable(0x0B90)", "glStencilMask(255)", "glStencilOp(0x1E00, 0x1E00, 0x1E01)",
          "glStencilFunc(0x0207, 0, 0)"}},
        {"equal keeps its compare mask",
         [](Context& c) { c.setStencilMode({StencilMode::Equal{0x0F}, 3, 0, 0x1E00, 0x1E00, 0x1E00}); },
         {"glEnable(0x0B90)", "glStencilMask(0)", "glStencilOp(0x1E00, 0x1E00, 0x1E00)",
          "glStencilFunc(0x0202, 3, 15)"}},
        {"replace turns blending off, then the mask",
         [](Context& c) { c.setColorMode(ColorMode::unblended()); },
         {"glDisable(0x0BE2)", "glColorMask(1, 1, 1, 1)"}},
        {"subtract sets colour, equation and factors",
         [](Context& c) { c.setColorMode({ColorMode::Subtract{1, 0x0303}, {}, {true, true, true, false}}); },
         {"glEnable(0x0BE2)", "glBlendColor(0, 0, 0, 0)", "glBlendEquation(0x800A)",
          "glBlendFunc(0x0001, 0x0303)", "glColorMask(1, 1, 1, 0)"}},
        {"clear with only stencil clears only stencil, mask 0xFF",
         [](Context& c) { c.clear({}, {}, 0); },
         {"glClearStencil(0)", "glStencilMask(255)", "glClear(1024)"}},
        {"clear with nothing still calls glClear(0)", [](Context& c) { c.clear({}, {}, {}); }, {"glClear(0)"}},
        {"clear colour and depth",
         [](Context& c) { c.clear(Color::red(), 1.0f, {}); },
         {"glClearColor(1, 0, 0, 1)", "glColorMask(1, 1, 1, 1)", "glClearDepthf(1)", "glDepthMask(1)",
          "glClear(16640)"}},
        {"lines set the line width, triangles nothing",
         [](Context& c) {
             c.setDrawMode(Lines{2.0f});
             // Triangles leave the cached width alone, so the LineStrip that follows finds 2 still
             // in place and adds no call. One glLineWidth(2) therefore covers all three modes.
             c.setDrawMode(Triangles{});
             c.setDrawMode(LineStrip{2.0f});
         },
         {"glLineWidth(2)"}},
        {"draw passes the byte offset of 16-bit indices",
         [](Context& c) { c.draw(Triangles::primitive, 6, 12); },
         {"glDrawElements(0x0004, 12, 0x1403, 12)"}},
    };
    for (const auto& c : cases) {
        // Without a fresh context the values cached by one case would swallow calls expected by
        // the next. The first two cases both expect glDepthFunc(0x0207), which only appears while
        // that slot is dirty.
        SetUp();
        c.apply(*context);
        EXPECT_EQ(calls(), c.expected) << c.name;
    }
}

// Reading a cached value or its dirty flag makes no GL call, and neither does constructing the
// context. The initial values matter less than the flag: while it is set, the first assignment is
// issued whatever the cache holds.
TEST_F(ContextState, FreshContextIsDirtyWithItsInitialValues) {
    EXPECT_TRUE(context->blend.getCurrentValue()) << "blend starts true, not GL's false";
    EXPECT_EQ(context->pixelStorePack.getCurrentValue(), 4);
    EXPECT_EQ(context->stencilMask.getCurrentValue(), 0xFFFFFFFFu);
    EXPECT_TRUE(context->blend.isDirty());
    EXPECT_THAT(calls(), IsEmpty());
}

using Objects = qovtest::FakeContextTest;

TEST_F(Objects, TexturePoolGeneratesSixtyFourAtATime) {
    std::vector<UniqueTexture> textures;
    // The first 64 textures use up one generated batch, and the 65th finds the pool empty and
    // triggers the second.
    for (int i = 0; i < 65; ++i) textures.push_back(context->createTexture({1, 1}, nullptr, TextureFormat::RGBA, 0));
    EXPECT_EQ(fakeGl().callsNamed("glGenTextures"), (std::vector<std::string>{"glGenTextures(64)", "glGenTextures(64)"}));
}

TEST_F(Objects, ReleasingSeventyPoolsSixtyFourAndAbandonsSix) {
    {
        std::vector<UniqueTexture> textures;
        // Seventy textures need two batches, 128 ids in all, so 58 unused ids are still pooled at
        // this point. They must be dropped before the scope ends, or the released textures would
        // find little room in the pool.
        for (int i = 0; i < 70; ++i) textures.push_back(context->createTexture({1, 1}, nullptr, TextureFormat::RGBA, 0));
        context->pooledTextures.clear(); // start the release from an empty pool
    }
    // The pool takes released ids up to 64, and the remaining 70 - 64 = 6 go to the abandoned list
    // to wait for a cleanup.
    EXPECT_EQ(context->pooledTextures.size(), 64u);
    EXPECT_EQ(context->abandonedTextures.size(), 6u);
    calls();
    context->performCleanup();
    auto deleted = calls();
    ASSERT_EQ(deleted.size(), 1u);
    // Calling rfind with position 0 is a prefix test. It pins the count of deleted ids and leaves
    // their values and order open.
    EXPECT_EQ(deleted[0].rfind("glDeleteTextures(6, [", 0), 0u) << deleted[0];
    // This is the context's own reset(), reached through the pointer, and not the reset() of the
    // unique_ptr that holds it. It also deletes the pooled ids, which performCleanup() had left
    // alone.
    context->reset();
    deleted = calls();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].rfind("glDeleteTextures(64, [", 0), 0u) << deleted[0];
}

TEST_F(Objects, CreatingATextureUploadsThroughTheCache) {
    // The returned handle dies at the end of this statement. Its id goes back without a GL call,
    // so the expected list ends with the texture parameters.
    context->createTexture({4, 2}, nullptr, TextureFormat::Alpha, 1);
    // Unit 1 becomes 0x84C0 + 1 = 0x84C1. The fake prints the internal format in decimal and the
    // format in hex, so 6406 and 0x1906 are the same value. An alignment of 1 stops GL from
    // expecting padded rows in the image data.
    EXPECT_THAT(calls(), ElementsAre("glGenTextures(64)", "glPixelStorei(0x0CF5, 1)", "glActiveTexture(0x84C1)",
                                     "glBindTexture(0x0DE1, 64)",
                                     "glTexImage2D(0x0DE1, 0, 6406, 4, 2, 0, 0x1906, 0x1401, ptr)",
                                     "glTexParameteri(0x0DE1, 0x2802, 33071)", "glTexParameteri(0x0DE1, 0x2803, 33071)",
                                     "glTexParameteri(0x0DE1, 0x2801, 9728)", "glTexParameteri(0x0DE1, 0x2800, 9728)"));
}

TEST_F(Objects, BindTextureWithNothingChangedIssuesNothing) {
    AlphaImage image({2, 2});
    Texture t = context->createAlphaTexture(image, 0);
    calls();
    // The default filter and wrap arguments equal what the texture already has, and unit and
    // binding are cached from the upload, so nothing is left to issue.
    context->bindTexture(t, 0);
    EXPECT_THAT(calls(), IsEmpty());
    // Changing the filter sets both the minifying and the magnifying parameter. Repeat is given
    // for one wrap direction only, so 0x2802 is issued and 0x2803 keeps its value.
    context->bindTexture(t, 0, TextureFilter::Linear, TextureMipMap::No, TextureWrap::Repeat);
    EXPECT_THAT(calls(), ElementsAre("glTexParameteri(0x0DE1, 0x2801, 9729)", "glTexParameteri(0x0DE1, 0x2800, 9729)",
                                     "glTexParameteri(0x0DE1, 0x2802, 10497)"));
}

TEST_F(Objects, CleanupMarksOnlyTheBindingsItInvalidates) {
    // The handle takes ownership of a bare id. Nothing was created in the fake, which is enough
    // because the test looks only at the calls and the dirty flags.
    UniqueProgram program(context.get(), 7);
    context->program = 7;
    context->bindRenderbuffer = 3;
    { UniqueRenderbuffer rb(context.get(), 3); }
    { UniqueProgram dying = std::move(program); }
    calls();
    context->performCleanup();
    // Releasing a handle only queues its id. The deletes appear in the order cleanup works through
    // its lists, program first, although the renderbuffer was released earlier.
    EXPECT_THAT(calls(), ElementsAre("glDeleteProgram(7)", "glDeleteRenderbuffers(1, [3])"));
    // GL may hand out id 7 again after the delete. If the cache still counted 7 as current, using
    // the new program would be skipped.
    EXPECT_TRUE(context->program.isDirty()) << "a recycled id must be used again";
    EXPECT_FALSE(context->bindRenderbuffer.isDirty());
    context->performCleanup();
    EXPECT_THAT(calls(), IsEmpty()) << "empty lists cost no call";
}

TEST_F(Objects, FramebufferErrors) {
    Texture color;
    color.size = {256, 256};
    auto depth = context->createRenderbuffer<RenderbufferType::DepthComponent>({256, 255});
    calls();
    // Two checks are nested: the inner handler compares the message, and the rethrow lets
    // EXPECT_THROW see the type. Without the rethrow the outer check would fail for want of an
    // exception.
    EXPECT_THROW(
        {
            try {
                context->createFramebuffer(color, depth);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Renderbuffer size mismatch");
                throw;
            }
        },
        std::runtime_error);
    // The sizes 256x256 and 256x255 are compared before an id is generated, so a mismatch leaves
    // no framebuffer behind.
    EXPECT_THAT(fakeGl().callsNamed("glGenFramebuffers"), IsEmpty());

    const std::vector<std::pair<uint32_t, std::string>> statuses = {
        {0x8CD6, "Couldn't create framebuffer: incomplete attachment"},
        {0x8CD7, "Couldn't create framebuffer: incomplete missing attachment"},
        {0x8CDD, "Couldn't create framebuffer: unsupported"},
        {0x8CD9, "Couldn't create framebuffer: other"},
    };
    auto rgba = context->createRenderbuffer<RenderbufferType::RGBA>({8, 8});
    for (const auto& s : statuses) {
        // The fake reports this status for the next completeness check, and createFramebuffer
        // turns it into the message of its exception.
        fakeGl().framebufferStatus = s.first;
        try {
            context->createFramebuffer(rgba);
            ADD_FAILURE() << "no error for status " << s.first;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), s.second);
        }
    }
    // With the complete status back in place the same renderbuffer is accepted, which shows that
    // the earlier failures did not use it up.
    fakeGl().framebufferStatus = 0x8CD5;
    EXPECT_EQ(context->createFramebuffer(rgba).size, (Size{8, 8}));
}

TEST_F(Objects, ReadBackFlipsRows) {
    struct Case {
        Size size;
        TextureFormat format;
        bool flip;
        // The fake fills row n of the framebuffer with the value n + 1, as the unflipped case
        // shows with 1, 2, 3. After a flip the last row read comes first.
        std::vector<int> firstByteOfRows;
    };
    // The heights cover an odd count, whose middle row stays put, an even count, and a single row
    // that has no partner to swap with.
    const std::vector<Case> cases = {
        {{2, 3}, TextureFormat::RGBA, true, {3, 2, 1}},
        {{2, 3}, TextureFormat::RGBA, false, {1, 2, 3}},
        {{2, 4}, TextureFormat::RGBA, true, {4, 3, 2, 1}},
        {{2, 1}, TextureFormat::RGBA, true, {1}},
        {{3, 3}, TextureFormat::Alpha, true, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        auto data = context->readFramebuffer(c.size, c.format, c.flip);
        // Rows are expected without padding: 2 RGBA pixels take 8 bytes and 3 alpha pixels take 3.
        const std::size_t stride = c.size.width * (c.format == TextureFormat::RGBA ? 4 : 1);
        for (std::size_t r = 0; r < c.firstByteOfRows.size(); ++r) {
            EXPECT_EQ(data[r * stride], c.firstByteOfRows[r]) << "row " << r;
            // Checking the last byte as well catches a flip that moves only part of a row.
            EXPECT_EQ(data[r * stride + stride - 1], c.firstByteOfRows[r]) << "row end " << r;
        }
    }
    auto reads = fakeGl().callsNamed("glReadPixels");
    EXPECT_EQ(reads.back(), "glReadPixels(0, 0, 3, 3, 0x1906, 0x1401)");
    // Pack alignment goes from its cached 4 to 1 on the first read and is filtered out on the four
    // that follow. With 4, the 3-byte alpha rows would be padded to 4 bytes.
    EXPECT_EQ(fakeGl().callsNamed("glPixelStorei"), (std::vector<std::string>{"glPixelStorei(0x0D05, 1)"}));
}

TEST_F(Objects, VertexAttributeReadsAtTheSegmentOffset) {
    auto va = context->createVertexArray();
    AttributeBindingArray bindings;
    // The last two numbers are a stride of 4 and a first vertex of 70000, giving a byte offset of
    // 4 * 70000 = 280000. Both values lie beyond 65535, so a 16-bit calculation anywhere on the
    // way would show up here.
    bindings[0] = AttributeBinding{0x1402, 2, 0, 9, 4, 70000};
    calls();
    va.bind(*context, 4, bindings);
    auto c = calls();
    // Only the first four calls are compared in full; the other seven are checked by their count
    // below.
    EXPECT_THAT(std::vector<std::string>(c.begin(), c.begin() + 4),
                ElementsAre("glBindBuffer(0x8893, 4)", "glBindBuffer(0x8892, 9)", "glEnableVertexAttribArray(0)",
                            "glVertexAttribPointer(0, 2, 0x1402, 0, 4, 280000)"));
    EXPECT_EQ(c.size(), 4u + 7u) << "the seven empty slots are disabled once";
    va.bind(*context, 4, bindings);
    EXPECT_THAT(calls(), IsEmpty()) << "a repeated bind issues nothing";
}

// Slots are compared with what they last applied: a slot emptied is
// disabled once, bound again when a binding returns, and everything is
// issued again once the context's state is dirty (another GL user ran).
TEST_F(Objects, VertexArraySlotsFollowTheirBindings) {
    auto va = context->createVertexArray(); // the global state: no vertex-array objects here
    AttributeBindingArray both;
    both[0] = AttributeBinding{0x1402, 2, 0, 9, 4, 0};
    both[3] = AttributeBinding{0x1406, 1, 0, 10, 4, 0};
    AttributeBindingArray first;
    first[0] = both[0];
    va.bind(*context, 4, both);
    calls();
    struct Step {
        const char* what;
        // Held by reference, so the two arrays have to outlive the steps.
        const AttributeBindingArray& bindings;
        std::vector<std::string> expected;
    };
    // The steps share one vertex array and build on each other, so their order matters. When slot
    // 3 returns there is no glBindBuffer, because buffer 10 was the last one bound and emptying
    // the slot did not change that.
    const std::vector<Step> steps = {
        {"slot 3 emptied", first, {"glDisableVertexAttribArray(3)"}},
        {"slot 3 still empty", first, {}},
        {"slot 3 bound again", both,
         {"glEnableVertexAttribArray(3)", "glVertexAttribPointer(3, 1, 0x1406, 0, 4, 0)"}},
        {"unchanged", both, {}},
    };
    for (const auto& step : steps) {
        va.bind(*context, 4, step.bindings);
        EXPECT_EQ(calls(), step.expected) << step.what;
    }
    va.bind(*context, 4, first);
    calls();
    context->setDirtyState();
    // The bindings are the same as before, but after setDirtyState() the slots no longer count as
    // applied. Slot 0 is set up again and slots 1 to 7 are each disabled again, although they were
    // already off.
    va.bind(*context, 4, first);
    const auto again = calls();
    EXPECT_EQ(std::count(again.begin(), again.end(), "glEnableVertexAttribArray(0)"), 1);
    for (int slot = 1; slot < 8; ++slot) {
        const std::string disable = "glDisableVertexAttribArray(" + std::to_string(slot) + ")";
        EXPECT_EQ(std::count(again.begin(), again.end(), disable), 1) << "after a reset, " << disable;
    }
}

TEST_F(Objects, DestroyingWithoutCurrentContextIssuesNoCall) {
    { UniqueBuffer b(context.get(), 2); }
    // Buffer 2 is waiting on the abandoned list when the current context goes away. GL calls need
    // a current context, so the destructor has to drop the queued id without a delete.
    fakeGl().currentContext = false;
    calls();
    // This resets the unique_ptr and so destroys the context. TearDown() later resets an already
    // empty pointer, which does nothing.
    context.reset();
    EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(Objects, CompileAndLinkFailuresLogTheDriverText) {
    fakeGl().compileStatus = 0;
    fakeGl().shaderInfoLog = "0:1: syntax error";
    try {
        context->createShader(ShaderType::Vertex, "void main() { oops }");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "shader failed to compile");
    }
    // The source is logged ahead of the driver's text, so that a position such as 0:1 can be
    // looked up in it.
    EXPECT_THAT(messages(), ElementsAre("void main() { oops }", "Shader failed to compile: 0:1: syntax error"));
    // The exception unwinds the handle that owns the shader, which queues its id for the next
    // cleanup.
    EXPECT_EQ(context->abandonedShaders.size(), 1u) << "the failed shader is queued";

    // The messages accumulate over a test, so the compile lines must go before the link lines are
    // compared.
    log().clear();
    fakeGl().linkStatus = 0;
    fakeGl().programInfoLog = "no main";
    // No error is expected here even though linkStatus is already 0; the failure is raised by
    // linkProgram().
    auto program = context->createProgram(1, 2);
    try {
        context->linkProgram(program.get());
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "program failed to link");
    }
    EXPECT_THAT(messages(), ElementsAre("Program failed to link: no main"));
}

using Extensions = qovtest::FakeContextTest;

TEST_F(Extensions, GpuExclusionTable) {
    struct Case {
        const char* renderer;
        GpuRules rules;
    };
    // Neighbouring rows differ in one aspect of the name. ANGLE alone changes nothing, but
    // together with Direct3D11 it turns two flags off. Among the Adreno names, 205, 330 and 430
    // each give a different set.
    const std::vector<Case> cases = {
        {"ANGLE (Intel HD Graphics Direct3D11 vs_5_0 ps_5_0)", {false, false, true}},
        {"ANGLE (Vulkan)", {true, true, true}},
        {"Adreno (TM) 205", {true, false, true}},
        {"Adreno (TM) 330", {true, false, false}},
        {"Adreno (TM) 430", {true, true, false}},
        {"Adreno (TM) 540", {true, true, false}},
        {"Mali-T720", {true, false, true}},
        {"PowerVR Rogue Sapphire 650", {true, false, true}},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", {true, true, true}},
    };
    for (const auto& c : cases) {
        const GpuRules r = gpuRulesFor(c.renderer);
        EXPECT_EQ(r.debugOutput, c.rules.debugOutput) << c.renderer;
        EXPECT_EQ(r.vertexArrays, c.rules.vertexArrays) << c.renderer;
        EXPECT_EQ(r.programBinaries, c.rules.programBinaries) << c.renderer;

        // And through the probing of a context on a driver with everything.
        SetUp();
        // The fake is configured after SetUp(), which resets it, and before initialize(), which
        // reads it while probing.
        qovtest::enableAllFakeExtensions();
        fakeGl().renderer = std::string(c.renderer);
        initialize();
        EXPECT_EQ(context->debugging != nullptr, c.rules.debugOutput) << c.renderer;
        EXPECT_EQ(context->supportsVertexArrays(), c.rules.vertexArrays) << c.renderer;
        EXPECT_EQ(context->supportsProgramBinaries(), c.rules.programBinaries) << c.renderer;
        const auto lines = messages();
        const bool warned = std::count(lines.begin(), lines.end(), "Not using Vertex Array Objects") == 1;
        EXPECT_EQ(warned, !c.rules.vertexArrays) << c.renderer;
        // Has to be fatal, because front() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), std::string("GPU Identifier: ") + c.renderer);
    }
}

TEST_F(Extensions, EachFunctionNeedsItsExtensionAndAnAddress) {
    fakeGl().extensions = "GL_OES_vertex_array_object";
    // Only two of the three functions get an address. The missing one alone is enough to make
    // supportsVertexArrays() false, while the two that were found stay filled in.
    fakeGl().procNames = {"glGenVertexArraysOES", "glDeleteVertexArraysOES"}; // no glBindVertexArrayOES
    initialize();
    ASSERT_TRUE(context->vertexArray);
    EXPECT_EQ(context->vertexArray->bindVertexArray, nullptr);
    EXPECT_NE(context->vertexArray->genVertexArrays, nullptr);
    EXPECT_FALSE(context->supportsVertexArrays());
    // The debugging object exists even when no debug extension is named; its function pointers are
    // simply null.
    EXPECT_EQ(context->debugging->debugMessageControl, nullptr) << "no debug extension named";
}

TEST_F(Extensions, NoExtensionStringProbesNothingAndLogsNothing) {
    // Leaves the fake with no extension string at all, which differs from a string that names no
    // known extension: the three extension objects are not even created.
    fakeGl().extensions.reset();
    initialize();
    EXPECT_FALSE(context->debugging);
    EXPECT_FALSE(context->vertexArray);
    EXPECT_FALSE(context->programBinary);
    EXPECT_THAT(messages(), IsEmpty());
    auto va = context->createVertexArray();
    EXPECT_FALSE(va.isOwner()) << "the global state stands in";
}

TEST_F(Extensions, DebugOutputIsInstalledInOrder) {
    qovtest::enableAllFakeExtensions();
    // Calls the probing directly, because the fixture's initialize() would also enable debugging
    // and then discard the calls compared here.
    context->initializeExtensions(qovtest::fakeGlLookup);
    calls();
    context->enableDebugging();
    // The last argument switches a severity on or off: 0x9146 and 0x9147 are enabled, 0x826B is
    // disabled. The callback is installed after all three filters.
    EXPECT_THAT(calls(), ElementsAre("glDebugMessageControl(0x1100, 0x1100, 0x9146, 0, 1)",
                                     "glDebugMessageControl(0x1100, 0x1100, 0x9147, 0, 1)",
                                     "glDebugMessageControl(0x1100, 0x1100, 0x826B, 0, 0)",
                                     "glDebugMessageCallback()"));
}

TEST_F(Extensions, DebugCallbackLabels) {
    debugCallback(0x8246, 0x8269, 7, 0x9148, 0, "pushed", nullptr);
    // An unknown source still gets logged, under the label GL_(unknown). An unknown severity, as
    // in the fourth call, drops the message, and so does 0x826B in the third. That leaves two
    // lines from four calls.
    debugCallback(0x1234, 0x824C, 8, 0x9146, 0, "bad", nullptr);
    debugCallback(0x8246, 0x824C, 9, 0x826B, 0, "note", nullptr);
    debugCallback(0x8246, 0x824C, 9, 0x1, 0, "unknown severity", nullptr);
    // Fatal on a wrong count, since the lines below index into the log.
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log()[0].message, "GL_DEBUG_SOURCE_API GL_DEBUG_TYPE_OTHER 7 GL_DEBUG_SEVERITY_LOW - pushed");
    EXPECT_EQ(log()[0].severity, EventSeverity::Info);
    EXPECT_EQ(log()[0].event, Event::OpenGL);
    EXPECT_EQ(log()[1].message, "GL_(unknown) GL_DEBUG_TYPE_ERROR 8 GL_DEBUG_SEVERITY_HIGH - bad");
    EXPECT_EQ(log()[1].severity, EventSeverity::Error);
}

} // namespace
