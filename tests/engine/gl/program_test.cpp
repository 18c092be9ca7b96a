/*
 * Exercises shader program building, caching and drawing against a fake GL that records its calls,
 * so exact call lists and compile counts can be asserted. The define text decides the cache path,
 * a linked program is serialised into that file, and a later context loads it instead of
 * compiling. Within one cache test the folder and the fake's state carry over between builds, so
 * counters and logs are reset before a step is measured. Later tests cover attribute slots,
 * uniform change tracking, vertex arrays and the map that remembers failed builds.
 */
#include "engine/gl/binary_program.hpp"
#include "engine/gl/fill_program.hpp"
#include "engine/gl/program.hpp"
#include "engine/gl/program_map.hpp"
#include "engine/gl/program_parameters.hpp"
#include "engine/util/io.hpp"
#include "tests/engine/gl/fake_context_fixture.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <protozero/pbf_writer.hpp>

#include <cmath>
#include <locale>

using namespace navgl;
using namespace navgl::gl;
using qovtest::fakeGl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

TEST(ProgramParameters, DefineTextAndCachePath) {
    EXPECT_EQ(ProgramParameters(1.0f, false).defines, "#define DEVICE_PIXEL_RATIO 1.00000\n");
    EXPECT_EQ(ProgramParameters(1.0f, true).defines,
              "#define DEVICE_PIXEL_RATIO 1.00000\n#define OVERDRAW_INSPECTOR\n");
    // Six significant digits with trailing zeros, not six decimals, so the point shifts with the
    // size: 0.5 gives 0.500000 and 10 gives 10.0000.
    const std::vector<std::pair<float, std::string>> ratios = {
        {2.0f, "2.00000"}, {1.5f, "1.50000"}, {0.5f, "0.500000"}, {10.0f, "10.0000"}};
    for (const auto& r : ratios) {
        EXPECT_EQ(ProgramParameters(r.first, false).defines, "#define DEVICE_PIXEL_RATIO " + r.second + "\n");
    }

    {
        // The define text must not follow the process's locale.
        const std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
        // Built while the German locale is global, where a stream that follows it would print
        // 1,50000 and break the shader source. The locale constructor throws if de_DE.UTF-8 is not
        // installed, so the machine running this needs it.
        const std::string defines = ProgramParameters(1.5f, false).defines;
        std::locale::global(previous);
        EXPECT_EQ(defines, "#define DEVICE_PIXEL_RATIO 1.50000\n");
    }

    EXPECT_FALSE(ProgramParameters(1.0f, false).cachePath("fill"));
    const ProgramParameters cached(1.0f, false, std::string("/tmp/cache/"));
    const std::string path = *cached.cachePath("fill");
    EXPECT_EQ(path.rfind("/tmp/cache//com.navgl.shader.fill.", 0), 0u) << path;
    EXPECT_EQ(path.size(), std::string("/tmp/cache//com.navgl.shader.fill.").size() + 16 + 4);
    EXPECT_EQ(path.substr(path.size() - 4), ".pbf");
    // The last 20 characters are 16 hex digits and .pbf. The digits hash the define text, so
    // programs with the same name but other defines get separate files.
    EXPECT_EQ(path.substr(path.size() - 20, 16), util::hex16(util::fnv1a64(cached.defines)));
    EXPECT_EQ(util::hex16(0x00000000000000abull), "00000000000000ab");
    EXPECT_EQ(util::fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(util::fnv1a64("a"), 0xaf63dc4c8601ec8cull);

    // Each entry gets a newline, the empty one too, so a property without a define leaves a blank
    // line.
    const ProgramParameters more = cached.withAdditionalDefines({"#define A", "", "#define B"});
    EXPECT_EQ(more.defines, cached.defines + "#define A\n\n#define B\n");
    EXPECT_EQ(more.cacheDir, cached.cacheDir);
    EXPECT_NE(*more.cachePath("fill"), path);
}

// A location of -1 is stored as the 32-bit pattern 0xFFFFFFFF, whose varint takes five bytes: four
// of 0xFF carrying seven bits each, then 0x0F for the last four bits. Sign extension to 64 bits
// would take ten.
TEST(BinaryProgram, RoundTripsAndWritesMinusOneAsFiveBytes) {
    const BinaryProgram original(0x1234, std::string("\0code", 5), "id-v2", {{"a_pos", 0}, {"a_color", 2}},
                                 {{"u_matrix", 1}, {"u_gone", -1}});
    const std::string bytes = original.serialize();
    EXPECT_NE(bytes.find(std::string("\xFF\xFF\xFF\xFF\x0F", 5)), std::string::npos);
    const BinaryProgram decoded(bytes);
    EXPECT_EQ(decoded.format(), 0x1234u);
    EXPECT_EQ(decoded.code(), std::string("\0code", 5));
    EXPECT_EQ(decoded.identifier(), "id-v2");
    EXPECT_EQ(decoded.attributeLocation("a_color"), 2);
    // An absent attribute is an empty optional, while an absent uniform reads as -1, the same as a
    // stored -1; GL ignores uploads to that location.
    EXPECT_FALSE(decoded.attributeLocation("a_opacity"));
    EXPECT_EQ(decoded.uniformLocation("u_gone"), -1);
    EXPECT_EQ(decoded.uniformLocation("u_missing"), -1);
    EXPECT_EQ(decoded.uniformLocation("u_matrix"), 1);

    // 0x2A is the key byte of field 5 with wire type 2 (5 * 8 + 2 = 42). The other values here
    // contain no such byte.
    const BinaryProgram noIdentifier(1, "c", "", {}, {});
    EXPECT_EQ(noIdentifier.serialize().find('\x2A'), std::string::npos) << "field 5 is left out when empty";
}

// Cache-file bytes built field by field.
struct Pbf {
    // Declared before the writer, which holds a reference to it. The chained calls return the
    // temporary itself, so a case must take `data` within the same expression.
    std::string data;
    protozero::pbf_writer w{data};
    Pbf& format(uint32_t f = 0x9130) { w.add_uint32(1, f); return *this; }
    Pbf& code(const std::string& c = "fake-binary") { w.add_bytes(2, c); return *this; }
    // A null name or an empty location leaves that subfield out, which is how the cases build
    // incomplete bindings.
    Pbf& binding(int field, const std::string* name, std::optional<uint32_t> location) {
        std::string sub;
        protozero::pbf_writer s(sub);
        if (name) s.add_string(1, *name);
        if (location) s.add_uint32(2, *location);
        w.add_message(protozero::pbf_tag_type(field), sub);
        return *this;
    }
    Pbf& text(int field, const std::string& t) { w.add_string(protozero::pbf_tag_type(field), t); return *this; }
    Pbf& raw(const std::string& bytes) { data += bytes; return *this; }
};

class ProgramCache : public qovtest::FakeContextTest {
protected:
    // The extensions are switched on before initialize() so that the context can find them;
    // clearing the log afterwards keeps messages from that step out of the exact lists asserted
    // later.
    void SetUp() override {
        FakeContextTest::SetUp();
        qovtest::enableAllFakeExtensions();
        fakeGl().activeAttributes = {"a_pos", "a_opacity", "a_color"};
        initialize();
        log().clear();
        ASSERT_TRUE(dir.isValid());
    }
    // Gives the same define text on each call, so path() and build() agree on one file. With all
    // three properties data-driven, the added defines are three blank lines.
    ProgramParameters parameters() const {
        return ProgramParameters(1.0f, false, dir.path().toStdString())
            .withAdditionalDefines(PaintPropertyBinders::defines(programs::fillProperties(), allDataDriven()));
    }
    static EvaluatedPaintProperties allDataDriven() {
        return {style::SourceFunction<float>("o", style::IdentityStops<float>()),
                style::SourceFunction<Color>("c", style::IdentityStops<Color>()),
                style::SourceFunction<Color>("oc", style::IdentityStops<Color>())};
    }
    std::string path() const { return *parameters().cachePath("fill"); }
    // WriteOnly truncates, so the bytes replace the earlier file instead of overlaying its start.
    void writeFile(const std::string& bytes) {
        QFile f(QString::fromStdString(path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    Program build() { return Program::createProgram(*context, parameters(), programs::fillProgram()); }

    QTemporaryDir dir;
};

TEST_F(ProgramCache, SecondStartLoadsTheBinaryWithoutCompiling) {
    std::vector<std::optional<int32_t>> attributes;
    std::vector<int32_t> uniforms;
    {
        Program first = build();
        attributes = first.attributeLocations();
        for (const auto& u : first.uniformStates()) uniforms.push_back(u.location);
    }
    EXPECT_EQ(fakeGl().compiles, 2);
    EXPECT_THAT(messages(), ElementsAre("Caching program in: " + path()));
    ASSERT_TRUE(QFile::exists(QString::fromStdString(path())));

    // A new context, as on the next start of the program.
    log().clear();
    context = std::make_unique<Context>();
    initialize();
    fakeGl().compiles = 0;
    Program second = build();
    EXPECT_EQ(fakeGl().compiles, 0);
    EXPECT_EQ(fakeGl().binaryUploads, 1);
    EXPECT_THAT(messages(), IsEmpty());
    EXPECT_EQ(second.attributeLocations(), attributes);
    ASSERT_EQ(second.uniformStates().size(), uniforms.size());
    for (std::size_t i = 0; i < uniforms.size(); ++i) {
        EXPECT_EQ(second.uniformStates()[i].location, uniforms[i]) << i;
    }
}

TEST_F(ProgramCache, DamagedFilesAreRefusedAndRewritten) {
    // The first build leaves a good file and yields the identifier this context writes. The
    // malformed cases reuse it, so a mismatched identifier cannot be what gets them refused.
    const std::string identifier = [&] {
        Program p = build();
        return BinaryProgram(*util::readFile(path())).identifier();
    }();
    const std::string aPos = "a_pos";
    struct Case {
        const char* name;
        std::string bytes;
        std::string message; // empty: any decoder text after the prefix
    };
    // Fields 3 and 4 hold attribute and uniform bindings. Location 8 is one past the last of the
    // eight slots, 0 to 7. In the truncated case 0x12 opens field 2 (2 * 8 + 2) and 0x40 promises
    // 64 bytes where two follow; the literal is split because the letters a and b would otherwise
    // join the hex escape. The over-long case opens field 1 with 0x08 and gives eleven varint
    // bytes, one more than a 64-bit value can take. The last two decode well and fail on the
    // identifier, hence the other message.
    const std::vector<Case> cases = {
        {"empty file", "", "Could not load cached program: BinaryProgram is missing required fields"},
        {"no code", Pbf().format().text(5, identifier).data,
         "Could not load cached program: BinaryProgram is missing required fields"},
        {"binding without location", Pbf().format().code().binding(3, &aPos, std::nullopt).text(5, identifier).data,
         "Could not load cached program: BinaryProgram binding is missing required fields"},
        {"binding without name", Pbf().format().code().binding(4, nullptr, 3u).text(5, identifier).data,
         "Could not load cached program: BinaryProgram binding is missing required fields"},
        {"attribute location 8", Pbf().format().code().binding(3, &aPos, 8u).text(5, identifier).data,
         "Could not load cached program: BinaryProgram attribute location out of range"},
        {"format as text", Pbf().text(1, "x").code().text(5, identifier).data,
         "Could not load cached program: BinaryProgram field 1 has the wrong wire type"},
        {"truncated code", Pbf().format().raw(std::string("\x12\x40" "ab", 4)).data, ""},
        {"over-long varint", Pbf().raw(std::string("\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 12)).data, ""},
        {"no identifier", Pbf().format().code().data, "Cached program fill changed. Recompilation required."},
        {"other identifier", Pbf().format().code().text(5, "other").data,
         "Cached program fill changed. Recompilation required."},
    };
    for (const auto& c : cases) {
        writeFile(c.bytes);
        log().clear();
        fakeGl().compiles = 0;
        Program p = build();
        EXPECT_EQ(fakeGl().compiles, 2) << c.name;
        const auto lines = messages();
        ASSERT_EQ(lines.size(), 2u) << c.name;
        // Errors raised by the decoder carry its own wording, so just the prefix and the presence
        // of some text after it are checked.
        if (c.message.empty()) {
            EXPECT_EQ(lines[0].rfind("Could not load cached program: ", 0), 0u) << c.name << ": " << lines[0];
            EXPECT_GT(lines[0].size(), std::string("Could not load cached program: ").size()) << c.name;
        } else {
            EXPECT_EQ(lines[0], c.message) << c.name;
        }
        EXPECT_EQ(lines[1], "Caching program in: " + path()) << c.name;
        EXPECT_EQ(BinaryProgram(*util::readFile(path())).identifier(), identifier) << c.name << " rewritten";
    }

    // A file the driver refuses.
    fakeGl().binaryLinkStatus = 0;
    log().clear();
    { Program p = build(); }
    // The file left by the loop decodes and has the right identifier, so it is the link status
    // after the upload that gets it refused.
    EXPECT_EQ(messages().at(0), "Could not load cached program: program failed to link");
    fakeGl().binaryLinkStatus = 1;

    // And after all that, the good file loads without compiling.
    log().clear();
    fakeGl().compiles = 0;
    { Program p = build(); }
    EXPECT_EQ(fakeGl().compiles, 0);
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(ProgramCache, UnwritableFolderStillGivesTheCompiledProgram) {
    const ProgramParameters missing(1.0f, false, dir.path().toStdString() + "/no/such/folder");
    Program p = Program::createProgram(*context, missing, programs::fillProgram());
    EXPECT_NE(p.id(), 0u);
    ASSERT_EQ(log().size(), 1u);
    // A failed write is a warning and must not cost the caller the program, which has already
    // linked.
    EXPECT_EQ(log()[0].message.rfind("Failed to cache program: Failed to open file ", 0), 0u) << log()[0].message;
    EXPECT_EQ(log()[0].severity, EventSeverity::Warning);
}

// Two ways to end up without a file: a renderer name for which binaries are not used, and a binary
// of the wrong length. The first is silent.
TEST_F(ProgramCache, NoBinariesMeansNoFile) {
    fakeGl().renderer = std::string("Adreno (TM) 430");
    Program p = build();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
    EXPECT_THAT(messages(), IsEmpty());
    fakeGl().shortBinary = true;
    fakeGl().renderer = std::string("Fake Renderer");
    Program q = build();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path()))) << "a binary of the wrong length is not cached";
}

using ProgramTemplate = qovtest::FakeContextTest;

TEST_F(ProgramTemplate, FillBindsActiveAttributesInOrder) {
    // Reported in another order than the program's list, to show that slots follow the list:
    // position 0, opacity 1, colour 2. The outline colour is not active and gets none.
    fakeGl().activeAttributes = {"a_color", "a_pos", "a_opacity"};
    Program p = Program::compile(*context, programs::fillProgram(), "v", "f");
    EXPECT_EQ(p.attributeLocations(), (std::vector<std::optional<int32_t>>{0, 1, 2, std::nullopt}));
    EXPECT_THAT(fakeGl().callsNamed("glBindAttribLocation"),
                ElementsAre("glBindAttribLocation(1, 0, a_pos)", "glBindAttribLocation(1, 1, a_opacity)",
                            "glBindAttribLocation(1, 2, a_color)"));
    // The first link tells which attributes are active; glBindAttribLocation takes effect at the
    // next link, hence the second.
    EXPECT_THAT(fakeGl().callsNamed("glLinkProgram"), ElementsAre("glLinkProgram(1)", "glLinkProgram(1)"));
    EXPECT_EQ(context->abandonedShaders.size(), 2u) << "the shaders are released at once";

    AttributeBindings bindings = {AttributeBinding{0x1402, 2, 0, 1, 4, 0}, std::nullopt,
                                  AttributeBinding{0x1406, 2, 0, 2, 8, 0}, std::nullopt};
    // Bindings go in by list order and come out by slot. Opacity owns slot 1 but has no data here,
    // so that entry stays empty.
    const AttributeBindingArray array = p.toBindingArray(bindings);
    EXPECT_TRUE(array[0]);
    EXPECT_FALSE(array[1]);
    EXPECT_TRUE(array[2]);
    for (std::size_t i = 3; i < 8; ++i) EXPECT_FALSE(array[i]) << i;
}

TEST_F(ProgramTemplate, MoreThanEightAttributesIsRefused) {
    // Nine active attributes against eight slots: a0 to a7 take 0 to 7 and a8 has nowhere to go.
    static const ProgramInfo wide{"wide", "", "", {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}, {}, {}};
    fakeGl().activeAttributes = wide.layoutAttributes;
    try {
        Program::compile(*context, wide, "v", "f");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "too many vertex attributes");
    }
    EXPECT_EQ(fakeGl().callsNamed("glBindAttribLocation").size(), 8u) << "the ninth is refused without GL";
}

TEST_F(ProgramTemplate, UniformsUploadOnlyOnChange) {
    // One state is fed six values and sends five. The repeated 1 is skipped, while NaN never
    // equals itself and is sent both times. The value's type picks the GL call: Size goes out as
    // two floats, TextureUnit as an integer.
    UniformState state(3);
    state.set(1.0f);
    state.set(1.0f);
    state.set(std::nanf(""));
    state.set(std::nanf(""));
    state.set(Size{64, 48});
    state.set(TextureUnit{1});
    EXPECT_THAT(calls(), ElementsAre("glUniform1f(3, 1)", "glUniform1f(3, nan)", "glUniform1f(3, nan)",
                                     "glUniform2fv(3, [64,48])", "glUniform1i(3, 1)"));
    // With location -1, set() leaves `current` empty as well as sending nothing. The calls() above
    // emptied the record, so the check below sees new calls alone.
    UniformState gone(-1);
    gone.set(1.0f);
    EXPECT_FALSE(gone.current);
    EXPECT_THAT(calls(), IsEmpty());
}

struct CountingCallback : SegmentCallback {
    explicit CountingCallback(std::vector<std::string>& seen_) : seen(seen_) {}
    void operator()(std::size_t i) override { seen.push_back("callback " + std::to_string(i)); }
    std::vector<std::string>& seen;
};

TEST_F(ProgramTemplate, SegmentsKeepOneVertexArrayPerLayer) {
    qovtest::enableAllFakeExtensions();
    initialize();
    fakeGl().activeAttributes = {"a_pos"};
    Program p = Program::compile(*context, programs::fillProgram(), "v", "f");
    VertexBuffer vertices{4, UniqueBuffer(context.get(), 11)};
    IndexBuffer indices{6, UniqueBuffer(context.get(), 12)};
    SegmentVector segments;
    segments.emplace_back(0, 0, 4, 6);
    segments.emplace_back(4, 6, 4, 6);
    // Starts at vertex 70000, past what a 16-bit index can reach. Indices therefore count from the
    // segment's own start, and the vertex offset goes into the attribute pointer: 70000 * 4 bytes
    // = 280000, checked below.
    segments.emplace_back(70000, 12, 4, 6);
    const AttributeBindings layout = {programs::fillPositionBinding(vertices)};
    const auto uniforms = programs::fillUniformValues(Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {64, 48});
    calls();

    std::vector<std::string> seen;
    CountingCallback callback(seen);
    // Vertex arrays are kept per segment and layer name: 2 layers * 3 segments = 6. The callback
    // still runs for each segment of each draw.
    for (const char* layer : {"one", "two"}) {
        p.draw(*context, Triangles{}, DepthMode::disabled(), StencilMode::disabled(), ColorMode::unblended(),
               uniforms, layout, indices, segments, nullptr, {}, 10.0f, layer, &callback);
    }
    EXPECT_EQ(fakeGl().callsNamed("glGenVertexArrays").size(), 6u);
    EXPECT_EQ(fakeGl().callsNamed("glDrawElements").size(), 6u);
    EXPECT_EQ(seen, (std::vector<std::string>{"callback 0", "callback 1", "callback 2", "callback 0", "callback 1",
                                              "callback 2"}));
    EXPECT_THAT(fakeGl().callsNamed("glVertexAttribPointer(0, 2, 0x1402, 0, 4, 280000)"), ::testing::SizeIs(2));
    calls();
    p.draw(*context, Triangles{}, DepthMode::disabled(), StencilMode::disabled(), ColorMode::unblended(), uniforms,
           layout, indices, segments, nullptr, {}, 10.0f, "one");
    EXPECT_THAT(fakeGl().callsNamed("glGenVertexArrays"), IsEmpty());
    EXPECT_THAT(fakeGl().callsNamed("glUniform"), IsEmpty()) << "unchanged uniforms are not sent again";

    SegmentVector none;
    calls();
    // With no segments, draw() makes no GL call at all, not even to set depth, stencil or colour
    // state.
    p.draw(*context, Triangles{}, DepthMode::disabled(), StencilMode::disabled(), ColorMode::unblended(), uniforms,
           layout, indices, none, nullptr, {}, 10.0f, "one");
    EXPECT_THAT(calls(), IsEmpty());
}

using Maps = qovtest::FakeContextTest;

TEST_F(Maps, KeyPicksTheDefinesAndAFailureIsRememberedAndLoggedOnce) {
    ProgramMap map(*context, ProgramParameters(1.0f, false), programs::fillProgram());
    const EvaluatedPaintProperties constant = {1.0f, Color::red(), Color::black()};
    const EvaluatedPaintProperties colorDriven = {1.0f, style::SourceFunction<Color>("c", style::IdentityStops<Color>()),
                                                  Color::black()};
    // Bit i is set when property i is constant: three constants give 1 + 2 + 4 = 7, and a
    // data-driven colour clears bit 1, leaving 5.
    EXPECT_EQ(PaintPropertyBinders::key(constant), 7u);
    EXPECT_EQ(PaintPropertyBinders::key(colorDriven), 5u);
    EXPECT_EQ(PaintPropertyBinders::defines(programs::fillProperties(), colorDriven),
              (std::vector<std::string>{"#define HAS_UNIFORM_u_opacity", "", "#define HAS_UNIFORM_u_outline_color"}));

    Program& a = map.get(constant);
    EXPECT_EQ(&map.get(constant), &a);
    EXPECT_EQ(fakeGl().compiles, 2);

    // From here on shaders fail. The first failing shader stops the build, so the count goes from
    // 2 to 3, not 4, and the later tries add nothing because the failure is stored under key 5.
    fakeGl().compileStatus = 0;
    EXPECT_THROW(map.get(colorDriven), std::runtime_error);
    EXPECT_THROW(map.get(colorDriven), std::runtime_error);
    EXPECT_EQ(map.tryGet(colorDriven), nullptr);
    EXPECT_EQ(fakeGl().compiles, 3) << "a failed program is not compiled again";
    const auto lines = messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Program fill (key 5) cannot be used: shader failed to compile"), 1);
    // Shaders still fail to compile at this point, so the program can only have come from the map.
    EXPECT_EQ(map.tryGet(constant), &a) << "other keys still work";
}

} // namespace
