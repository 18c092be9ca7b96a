/*
 * Builds the real shader programs on a live GL context and checks them in two ways. First, a table
 * states which attributes and properties the shaders read; a test walks the property keys and
 * compares the table with the locations in the linked programs, including the refusal when too
 * many attributes would be needed. Then single shapes are drawn from hand-made vertices, read back
 * and compared at chosen pixels with colours worked out from the geometry or the colour formula.
 * Registry and buffers belong to the view's context, so the view is declared first and destroyed
 * last.
 */
#include "engine/gl/fill_program.hpp"
#include "engine/gl/line_program.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/gl/programs.hpp"
#include "engine/util/log.hpp"
#include "tests/support/headless_view.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace navgl;
using qovtest::Rgba;

namespace {

constexpr Rgba white{255, 255, 255, 255};

// One evaluated set per key: bit i set makes property i a constant (its
// default), clear makes it a source function.
EvaluatedPaintProperties propertiesForKey(const PaintPropertyInfos& infos, uint32_t key) {
    // Starts from constants, and the loop swaps in functions. With three properties and key 5
    // (binary 101), property 1 alone is replaced.
    EvaluatedPaintProperties p = defaultPaintProperties(infos);
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (key & (1u << i)) continue;
        // The value type must fit the property, so colours and numbers get functions of different
        // types.
        if (infos[i].isColor()) {
            p[i] = EvaluatedPaintValue<Color>(style::SourceFunction<Color>("c", style::IdentityStops<Color>()));
        } else {
            p[i] = EvaluatedPaintValue<float>(style::SourceFunction<float>("v", style::IdentityStops<float>()));
        }
    }
    return p;
}

// What one program is expected to read. Programs that share a property list read different parts
// of it, so `reads` can be smaller than the list.
struct MapCase {
    const char* name;
    ProgramMap Programs::*map;
    std::vector<std::string> layoutActive; // layout attributes the shaders read
    std::set<std::string> reads;           // data-driven properties the shaders read
};

TEST(Programs, EveryProgramBuildsForEveryKeyWithItsNames) {
    qovtest::HeadlessView view(8, 8);
    Programs programs(view.context(), ProgramParameters(1.0f, false));

    // The counts, locations and refusals below are all derived from these rows, so they must
    // change together with the shaders. A property missing from `reads`, such as the outline
    // colour for fill, is expected to have neither an attribute nor a uniform location.
    const std::vector<MapCase> cases = {
        {"fill", &Programs::fill, {"a_pos"}, {"opacity", "color"}},
        {"fill_outline", &Programs::fillOutline, {"a_pos"}, {"opacity", "outline_color"}},
        {"fill_pattern", &Programs::fillPattern, {"a_pos"}, {"opacity"}},
        {"fill_outline_pattern", &Programs::fillOutlinePattern, {"a_pos"}, {"opacity"}},
        {"line", &Programs::line, {"a_pos_normal", "a_data"}, {"opacity", "color", "width", "gapwidth", "offset", "blur"}},
        {"line_sdf", &Programs::lineSDF, {"a_pos_normal", "a_data"},
         {"opacity", "color", "width", "gapwidth", "offset", "blur", "floorwidth"}},
        {"line_pattern", &Programs::linePattern, {"a_pos_normal", "a_data"},
         {"opacity", "width", "gapwidth", "offset", "blur"}},
        {"circle", &Programs::circle, {"a_pos"},
         {"radius", "color", "blur", "opacity", "stroke_width", "stroke_color", "stroke_opacity"}},
        {"symbol_icon", &Programs::symbolIcon, {"a_pos_offset", "a_data", "a_projected_pos"}, {"opacity"}},
        {"symbol_sdf (icons)", &Programs::symbolIconSDF, {"a_pos_offset", "a_data", "a_projected_pos"},
         {"opacity", "fill_color", "halo_color", "halo_width", "halo_blur"}},
        {"symbol_sdf (text)", &Programs::symbolGlyph, {"a_pos_offset", "a_data", "a_projected_pos"},
         {"opacity", "fill_color", "halo_color", "halo_width", "halo_blur"}},
        {"fill_extrusion", &Programs::fillExtrusion, {"a_pos", "a_normal"}, {"color", "height", "base"}},
        {"fill_extrusion_pattern", &Programs::fillExtrusionPattern, {"a_pos", "a_normal", "a_edgedistance"},
         {"height", "base"}},
        {"markershader", &Programs::marker, {"a_pos", "a_tex", "a_offset"}, {}},
    };

    int built = 0;
    for (const auto& c : cases) {
        ProgramMap& map = programs.*(c.map);
        const gl::ProgramInfo& info = map.programInfo();
        // One bit per property, so fill with three has keys 0 to 7; a program without properties
        // still has the single key 0.
        const uint32_t keys = 1u << info.properties.size();
        for (uint32_t key = 0; key < keys; ++key) {
            const EvaluatedPaintProperties evaluated = propertiesForKey(info.properties, key);
            // For line_sdf with key 0 the count is 2 layout attributes plus 7 data-driven ones =
            // 9, one too many; circle reaches 1 + 7 = 8 and still fits.
            std::size_t attributes = c.layoutActive.size();
            for (std::size_t i = 0; i < info.properties.size(); ++i) {
                if (!(key & (1u << i)) && c.reads.count(info.properties[i].name)) ++attributes;
            }
            gl::Program* program = map.tryGet(evaluated);
            if (attributes > gl::maxVertexAttributes) {
                EXPECT_EQ(program, nullptr) << c.name << " key " << key << " needs " << attributes << " attributes";
                continue;
            }
            ASSERT_NE(program, nullptr) << c.name << " key " << key;
            ++built;
            // Active attributes are numbered from 0 in list order.
            int32_t next = 0;
            // Inactive names keep their place in the list but take no slot, so `next` moves for
            // active ones alone and carries on into the properties.
            for (const std::string& name : info.layoutAttributes) {
                const bool active = std::count(c.layoutActive.begin(), c.layoutActive.end(), name) > 0;
                EXPECT_EQ(program->attributeLocation(name), active ? std::optional<int32_t>(next) : std::nullopt)
                    << c.name << " key " << key << " " << name;
                if (active) ++next;
            }
            for (std::size_t i = 0; i < info.properties.size(); ++i) {
                // For fill with key 0, a_pos is at 0, opacity at 1, the colour at 2, and the
                // unread outline colour has no slot.
                const bool active = !(key & (1u << i)) && c.reads.count(info.properties[i].name);
                const std::string name = info.properties[i].attributeName();
                EXPECT_EQ(program->attributeLocation(name), active ? std::optional<int32_t>(next) : std::nullopt)
                    << c.name << " key " << key << " " << name;
                if (active) ++next;
                // The uniform form is read exactly when the property is constant.
                const std::size_t u = info.ownUniforms.size() + info.properties.size() + i;
                const bool uniform = (key & (1u << i)) && c.reads.count(info.properties[i].name);
                EXPECT_EQ(program->uniformStates()[u].location >= 0, uniform)
                    << c.name << " key " << key << " " << info.properties[i].uniformName();
            }
            EXPECT_GE(program->uniformStates()[0].location, 0) << c.name << " u_matrix";
        }
    }
    // Keeps the test from passing when the loops build very little.
    EXPECT_GT(built, 600);

    // The plain programs read every uniform of their lists.
    for (const auto* plain : {&programs.raster, &programs.debug, &programs.collisionBox, &programs.extrusionTexture}) {
        // These are held directly, not by key; the holder must be filled before it is
        // dereferenced, hence ASSERT.
        ASSERT_TRUE(*plain);
        const gl::Program* p = &**plain;
        for (const auto& u : p->uniformStates()) EXPECT_GE(u.location, 0);
        for (const auto& a : p->attributeLocations()) EXPECT_TRUE(a);
    }
}

TEST(Programs, DashedLineWithEveryPropertyDataDrivenIsRefusedOnce) {
    qovtest::HeadlessView view(8, 8);
    Programs programs(view.context(), ProgramParameters(1.0f, false));
    // Starts after the registry is made, so the exact list below holds just what the two tries
    // log.
    qovtest::LogCapture capture;
    const auto allDriven = propertiesForKey(programs::lineProperties(), 0);
    EXPECT_EQ(programs.lineSDF.tryGet(allDriven), nullptr);
    EXPECT_EQ(programs.lineSDF.tryGet(allDriven), nullptr);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                               "Program line_sdf (key 0) cannot be used: too many vertex attributes"}));
    // Key 1 makes property 0 constant, which takes nine attributes down to the limit of eight.
    EXPECT_NE(programs.lineSDF.tryGet(propertiesForKey(programs::lineProperties(), 1)), nullptr)
        << "one constant property fits";
}

// ---- pixels ------------------------------------------------------------

// Tile units to clip space: `unitsPerPixel` tile units a pixel, y down.
gl::Mat4 pixelMatrix(Size view, double unitsPerPixel) {
    // Entries not set stay zero. Entries 12 and 13 are the translation of a column-major matrix
    // and put tile (0, 0) in the top left corner. For a 64 x 32 view with 2 units a pixel, x = 64
    // gives 64 * 2 / 128 - 1 = 0, the centre, and y = 64 gives -64 * 2 / 64 + 1 = -1, the bottom
    // edge.
    gl::Mat4 m{};
    m[0] = 2.0 / (view.width * unitsPerPixel);
    m[5] = -2.0 / (view.height * unitsPerPixel);
    m[10] = 1.0;
    m[12] = -1.0;
    m[13] = 1.0;
    m[15] = 1.0;
    return m;
}

struct Drawn {
    PremultipliedImage image;
    Rgba at(uint32_t x, uint32_t y) const { return qovtest::pixel(image, x, y); }
};

// Compares colours, not positions. The tolerance absorbs small rounding differences; untouched
// background is checked for exact equality instead.
bool inside(const Rgba& p, const Rgba& expected, int tolerance = 2) { return qovtest::near(p, expected, tolerance); }

TEST(ProgramPixels, FourPixelLineWithRoundCaps) {
    qovtest::HeadlessView view(64, 32);
    gl::Context& context = view.context();
    Programs programs(context, ProgramParameters(1.0f, false));
    context.clear(Color::white(), {}, {});

    // From (16, 16.5) to (48, 16.5) in pixels, two tile units a pixel.
    struct V {
        int16_t x, y, round, side;
        uint8_t ex, ey, dir, dist;
    };
    // Packs -1 to 1 into an unsigned byte centred on 128: -1 gives 65, 0 gives 128 and 1 gives
    // 191.
    auto byte = [](float e) { return uint8_t(std::lround(63.0f * e) + 128); };
    std::vector<V> vertices;
    // The two ends in tile units: 32 / 2 = 16 and 96 / 2 = 48 pixels. y = 33 is 16.5 pixels, the
    // centre of pixel row 16.
    for (int16_t x : {int16_t(32), int16_t(96)}) {
        const float along = x == 32 ? -1.0f : 1.0f;
        const uint8_t dir = x == 32 ? 0 : 2;
        auto body = [&](int16_t side) { vertices.push_back({x, 33, 0, side, byte(0), byte(side), 1, 0}); };
        auto cap = [&](int16_t side) { vertices.push_back({x, 33, 1, side, byte(along), byte(side), dir, 0}); };
        // The order runs along the line from left to right, so the start lists its cap before its
        // body and the end lists it after.
        if (x == 32) { cap(-1); cap(1); body(-1); body(1); } else { body(-1); body(1); cap(-1); cap(1); }
    }
    static_assert(sizeof(V) == 12, "the line vertex is 12 bytes");
    // A chain of six triangles over four vertex pairs: 0 to 3 form the start cap, 2 to 5 the body
    // and 4 to 7 the end cap.
    const std::vector<uint16_t> indices = {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5, 4, 5, 6, 5, 6, 7};
    gl::VertexBuffer vb = context.createVertexBuffer(vertices);
    gl::IndexBuffer ib = context.createIndexBuffer(indices);
    SegmentVector segments;
    segments.emplace_back(0, 0, vertices.size(), indices.size());

    EvaluatedPaintProperties evaluated = defaultPaintProperties(programs::lineProperties());
    evaluated[1] = EvaluatedPaintValue<Color>(Color::red());
    evaluated[2] = EvaluatedPaintValue<float>(4.0f);
    PaintPropertyBinders binders(programs::lineProperties(), evaluated, 0.0f);
    // The values carry no names and are matched to the program's uniforms by position, so their
    // order must follow the program's list.
    std::vector<gl::UniformValue> uniforms = {pixelMatrix({64, 32}, 2.0), 0.5f, gl::Float2{32.0f, 16.0f}};
    programs.line.get(evaluated).draw(context, gl::Triangles{}, gl::DepthMode::disabled(),
                                      gl::StencilMode::disabled(), gl::ColorMode::alphaBlended(), uniforms,
                                      programs::lineLayoutBindings(vb), ib, segments, &binders, evaluated, 0.0f,
                                      "line");
    const Drawn d{view.read()};
    // Saved before the checks, so a failing run leaves the picture to look at.
    view.save(d.image, "line-4px-round-caps.png");
    const Rgba red{255, 0, 0, 255};
    // Width 4 reaches 2 pixels from y = 16.5, so row 17 (centre 17.5) is inside and row 19 (centre
    // 19.5) is clear of the soft edge too.
    EXPECT_TRUE(inside(d.at(32, 16), red)) << d.at(32, 16) << " centre";
    EXPECT_TRUE(inside(d.at(32, 17), red)) << d.at(32, 17) << " one pixel off the centre";
    EXPECT_EQ(d.at(32, 19), white) << "beyond the half width";
    // The cap has radius 2 around x = 16. The centre of pixel 14 is 1.5 away, close to the soft
    // edge, which is why the tolerance is wider.
    EXPECT_TRUE(inside(d.at(14, 16), red, 8)) << d.at(14, 16) << " inside the start cap";
    EXPECT_TRUE(inside(d.at(49, 16), red, 8)) << d.at(49, 16) << " inside the end cap";
    // This pixel's centre is 1.5 across and 2 down from the cap's centre, a distance of 2.5, so it
    // lies outside radius 2.
    EXPECT_GT(d.at(14, 18)[1], 200) << d.at(14, 18) << " the cap's corner is rounded off";
    EXPECT_EQ(d.at(10, 16), white) << "before the cap";
}

TEST(ProgramPixels, CircleWithBlur) {
    qovtest::HeadlessView view(64, 64);
    gl::Context& context = view.context();
    Programs programs(context, ProgramParameters(1.0f, false));
    context.clear(Color::white(), {}, {});

    struct V { int16_t x, y; };
    std::vector<V> vertices;
    for (auto e : {std::make_pair(-1, -1), std::make_pair(1, -1), std::make_pair(1, 1), std::make_pair(-1, 1)}) {
        // The corner is packed into the low bit of the doubled position: 32 becomes 64 for corner
        // -1 and 65 for corner 1. The four vertices share one centre, and the shader spreads them
        // into a quad.
        vertices.push_back({int16_t(2 * 32 + (e.first + 1) / 2), int16_t(2 * 32 + (e.second + 1) / 2)});
    }
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 3, 2};
    gl::VertexBuffer vb = context.createVertexBuffer(vertices);
    gl::IndexBuffer ib = context.createIndexBuffer(indices);
    SegmentVector segments;
    segments.emplace_back(0, 0, 4, 6);

    EvaluatedPaintProperties evaluated = defaultPaintProperties(programs::circleProperties());
    evaluated[0] = EvaluatedPaintValue<float>(10.0f);           // radius
    evaluated[1] = EvaluatedPaintValue<Color>(Color::blue());   // colour
    evaluated[2] = EvaluatedPaintValue<float>(0.5f);            // blur
    PaintPropertyBinders binders(programs::circleProperties(), evaluated, 0.0f);
    const std::vector<gl::UniformValue> uniforms = {pixelMatrix({64, 64}, 1.0), false,
                                                    gl::Float2{2.0f / 64.0f, 2.0f / 64.0f}, 1.0f, false};
    programs.circle.get(evaluated).draw(context, gl::Triangles{}, gl::DepthMode::disabled(),
                                        gl::StencilMode::disabled(), gl::ColorMode::alphaBlended(), uniforms,
                                        {programs::fillPositionBinding(vb)}, ib, segments, &binders, evaluated,
                                        0.0f, "circle");
    const Drawn d{view.read()};
    view.save(d.image, "circle-radius-10-blur-half.png");
    EXPECT_TRUE(inside(d.at(32, 32), Rgba{0, 0, 255, 255})) << d.at(32, 32);
    // Half way into the blur (0.75 of the radius): about half covered.
    const Rgba half = d.at(32 + 7, 32);
    // Pixel 39 has its centre at 39.5, 7.5 from the middle. Half covered blue over white gives a
    // red of about 128, while blue is 255 in both colours and must not change.
    EXPECT_NEAR(half[0], 128, 40) << half;
    EXPECT_EQ(half[2], 255);
    EXPECT_EQ(d.at(32 + 11, 32), white);
    // The pixel's centre is 8.5 * sqrt(2), about 12 pixels, from the middle: beyond the radius of
    // 10, though each axis alone is within it.
    EXPECT_EQ(d.at(32 + 8, 32 + 8), white) << "outside the disc, inside its quad";
}

TEST(ProgramPixels, SdfGlyphQuad) {
    qovtest::HeadlessView view(64, 64);
    gl::Context& context = view.context();
    Programs programs(context, ProgramParameters(1.0f, false));
    context.clear(Color::white(), {}, {});

    // A disc of radius 8 as signed distances: 192 on the edge, 8 a pixel.
    AlphaImage sdf({32, 32});
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            // Measured from the texel's centre, hence the 0.5. At d = 4 the stored value is 192 +
            // 4 * 8 = 224, at d = 10 it is 176.
            const double d = std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0);
            sdf.data[y * 32 + x] = uint8_t(std::clamp(192.0 + (8.0 - d) * 8.0, 0.0, 255.0));
        }
    }
    gl::Texture atlas = context.createAlphaTexture(sdf, 0);
    context.bindTexture(atlas, 0, gl::TextureFilter::Linear);
    // 255 throughout, so the fade lookup returns full strength at whatever coordinate the shader
    // asks for.
    AlphaImage fadeImage({256, 1});
    std::fill(fadeImage.data.get(), fadeImage.data.get() + 256, uint8_t(255));
    gl::Texture fade = context.createAlphaTexture(fadeImage, 1);
    context.bindTexture(fade, 1);

    struct Layout { int16_t x, y, ox, oy; uint16_t tx, ty, s0, s1; };
    struct Dynamic { float x, y, packed; };
    // Offsets are in 1/64 pixel: 16 * 64 is 16 pixels, so the quad spans 32 pixels around (32, 32)
    // and shows the 32 texels one to one. This lets the checks below treat texel distances as
    // pixels.
    const std::vector<Layout> layout = {{32, 32, -16 * 64, -16 * 64, 0, 0, 0, 0},
                                        {32, 32, 16 * 64, -16 * 64, 32, 0, 0, 0},
                                        {32, 32, -16 * 64, 16 * 64, 0, 32, 0, 0},
                                        {32, 32, 16 * 64, 16 * 64, 32, 32, 0, 0}};
    // The projected position sits in a second buffer but is still read per vertex, so the same
    // value is repeated for the four corners.
    const std::vector<Dynamic> dynamic(4, Dynamic{32.0f, 32.0f, 0.0f});
    const std::vector<uint16_t> indices = {0, 1, 2, 1, 2, 3};
    gl::VertexBuffer lb = context.createVertexBuffer(layout);
    gl::VertexBuffer db = context.createVertexBuffer(dynamic);
    gl::IndexBuffer ib = context.createIndexBuffer(indices);
    SegmentVector segments;
    segments.emplace_back(0, 0, 4, 6);

    EvaluatedPaintProperties evaluated = defaultPaintProperties(programs::symbolProperties());
    evaluated[1] = EvaluatedPaintValue<Color>(Color::red());
    PaintPropertyBinders binders(programs::symbolProperties(), evaluated, 0.0f);
    const gl::Mat4 toClip = pixelMatrix({64, 64}, 1.0);
    gl::Mat4 identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0;
    const std::vector<gl::UniformValue> uniforms = {
        toClip, identity, toClip, gl::Float2{0, 0}, Size{32, 32}, gl::TextureUnit{0}, gl::TextureUnit{1},
        false /* u_is_text */, 1.0f, 1.0f, 0.0f, false, 0.0f, false, 1.0f, 256.0f /* u_fade_hidden_from */,
        1.0f /* u_gamma_scale */,
        false /* u_is_halo */, true, true, 0.0f, 1.0f /* u_size */};
    programs.symbolIconSDF.get(evaluated).draw(context, gl::Triangles{}, gl::DepthMode::disabled(),
                                               gl::StencilMode::disabled(), gl::ColorMode::alphaBlended(), uniforms,
                                               programs::symbolLayoutBindings(lb, db), ib, segments, &binders,
                                               evaluated, 0.0f, "sdf");
    const Drawn d{view.read()};
    view.save(d.image, "symbol-sdf-disc.png");
    EXPECT_TRUE(inside(d.at(32, 32), Rgba{255, 0, 0, 255})) << d.at(32, 32);
    EXPECT_TRUE(inside(d.at(36, 32), Rgba{255, 0, 0, 255})) << d.at(36, 32);
    EXPECT_EQ(d.at(44, 32), white) << "outside the field's edge";
    EXPECT_EQ(d.at(20, 20), white);
    // The centre of pixel 40 is 8.5 from the middle, half a pixel outside the radius, so it is
    // partly covered. Green is 0 in the disc and 255 in the background, and so shows how much
    // white comes through.
    const Rgba edge = d.at(40, 32);
    EXPECT_GT(edge[1], 40) << edge << " the edge is antialiased";
    EXPECT_LT(edge[1], 215) << edge;
}

TEST(ProgramPixels, RasterWithBrightnessSaturationContrast) {
    qovtest::HeadlessView view(32, 32);
    gl::Context& context = view.context();
    Programs programs(context, ProgramParameters(1.0f, false));
    context.clear(Color::white(), {}, {});

    PremultipliedImage tile({4, 4});
    // One colour throughout, so neither filtering nor the exact texture coordinate affects the
    // result. Alpha is 255, where premultiplied and plain values are equal.
    for (std::size_t i = 0; i < 16; ++i) {
        tile.data[i * 4 + 0] = 200;
        tile.data[i * 4 + 1] = 100;
        tile.data[i * 4 + 2] = 50;
        tile.data[i * 4 + 3] = 255;
    }
    gl::Texture texture = context.createTextureFromImage(tile, 0);
    context.bindTexture(texture, 0, gl::TextureFilter::Linear);
    // With the same texture on both units, a blend of the two gives the same colour whatever its
    // weights.
    context.bindTexture(texture, 1, gl::TextureFilter::Linear);

    struct V { int16_t x, y; uint16_t tx, ty; };
    // 32 pixels at 256 units each make 8192, so the quad fills the view.
    const std::vector<V> vertices = {{0, 0, 0, 0}, {8192, 0, 8192, 0}, {0, 8192, 0, 8192}, {8192, 8192, 8192, 8192}};
    const std::vector<uint16_t> indices = {0, 1, 2, 1, 2, 3};
    gl::VertexBuffer vb = context.createVertexBuffer(vertices);
    gl::IndexBuffer ib = context.createIndexBuffer(indices);
    SegmentVector segments;
    segments.emplace_back(0, 0, 4, 6);

    programs::RasterAdjustments a;
    a.brightnessMin = 0.2f;
    a.brightnessMax = 0.8f;
    a.saturation = 0.5f;
    a.contrast = 0.3f;
    ASSERT_TRUE(programs.raster);
    programs.raster->draw(context, gl::Triangles{}, gl::DepthMode::disabled(), gl::StencilMode::disabled(),
                         gl::ColorMode::alphaBlended(), programs::rasterUniformValues(pixelMatrix({32, 32}, 256.0), a),
                         {gl::attributeBinding(0x1402, 2, 0, vb, 8), gl::attributeBinding(0x1403, 2, 4, vb, 8)}, ib,
                         segments, nullptr, {}, 0.0f, "raster");
    const Drawn d{view.read()};
    view.save(d.image, "raster-brightness-saturation-contrast.png");

    // The same adjustments worked out here.
    const double rgb0[3] = {200 / 255.0, 100 / 255.0, 50 / 255.0};
    const double average = (rgb0[0] + rgb0[1] + rgb0[2]) / 3.0;
    // The factors come from the engine's own helpers, so this checks how the shader applies them,
    // not the helpers themselves.
    const double saturation = programs::rasterSaturationFactor(a.saturation);
    const double contrast = programs::rasterContrastFactor(a.contrast);
    Rgba expected{0, 0, 0, 255};
    for (int i = 0; i < 3; ++i) {
        // The order matters: saturation moves the channel relative to the average, contrast scales
        // about 0.5, and brightness then maps 0 to 0.2 and 1 to 0.8.
        double v = rgb0[i] + (average - rgb0[i]) * saturation;
        v = (v - 0.5) * contrast + 0.5;
        v = a.brightnessMin + (a.brightnessMax - a.brightnessMin) * v;
        expected[std::size_t(i)] = int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    }
    EXPECT_TRUE(inside(d.at(16, 16), expected, 3)) << d.at(16, 16) << " expected " << expected;
    EXPECT_TRUE(inside(d.at(1, 30), expected, 3)) << d.at(1, 30);
}

TEST(ProgramPixels, MarkerQuadKeepsItsTextureSizeInMapPixels) {
    qovtest::HeadlessView view(64, 64);
    gl::Context& context = view.context();
    Programs programs(context, ProgramParameters(1.0f, false));
    context.clear(Color::white(), {}, {});

    PremultipliedImage green({4, 4});
    // Sets green and alpha alone; the expected colour needs red and blue to be zero from the
    // image's creation.
    for (std::size_t i = 0; i < 16; ++i) {
        green.data[i * 4 + 1] = 255;
        green.data[i * 4 + 3] = 255;
    }
    auto texture = std::make_shared<gl::Texture>(context.createTextureFromImage(green, 0));
    programs::MarkerTextureCallback callback(context);
    callback.add(texture);

    // A 4 x 4 pixel texture: G = H = 4 * 0.5 * 16 = 32 tile units.
    struct V { int16_t x, y, tx, ty, ox, oy; };
    // The corners share 512 / 16 = 32 pixels and differ by offsets of 32 / 16 = 2 pixels, so the
    // quad covers pixels 30 to 33 on both axes.
    const std::vector<V> vertices = {{512, 512, 0, 0, -32, 32}, {512, 512, 1, 0, 32, 32},
                                     {512, 512, 1, 1, 32, -32}, {512, 512, 0, 1, -32, -32}};
    const std::vector<uint16_t> indices = {0, 1, 2, 2, 3, 0};
    gl::VertexBuffer vb = context.createVertexBuffer(vertices);
    gl::IndexBuffer ib = context.createIndexBuffer(indices);
    SegmentVector segments;
    segments.emplace_back(0, 0, 4, 6);
    // Sets nearest filtering, which stays with the texture object when the unit is changed on the
    // next line.
    context.bindTexture(*texture, 0, gl::TextureFilter::Nearest);
    context.texture[0] = 0; // something else is bound before the marker pass

    programs.marker.get({}).draw(context, gl::Triangles{}, gl::DepthMode::disabled(), gl::StencilMode::disabled(),
                                 gl::ColorMode::alphaBlended(),
                                 programs::markerUniformValues(pixelMatrix({64, 64}, 16.0), 5.0f, 5), {
                                     gl::attributeBinding(0x1402, 2, 0, vb, 12),
                                     gl::attributeBinding(0x1402, 2, 4, vb, 12),
                                     gl::attributeBinding(0x1402, 2, 8, vb, 12)},
                                 ib, segments, nullptr, {}, 5.0f, "__carc__marker", &callback);
    // The context's record must match what GL has bound, or a later bind could be skipped wrongly.
    EXPECT_EQ(context.texture[0].getCurrentValue(), texture->texture.get()) << "bound through the context";
    const Drawn d{view.read()};
    view.save(d.image, "marker-4x4-green.png");
    for (uint32_t p : {30u, 31u, 32u, 33u}) {
        EXPECT_EQ(d.at(p, 32), (Rgba{0, 255, 0, 255})) << p;
        EXPECT_EQ(d.at(32, p), (Rgba{0, 255, 0, 255})) << p;
    }
    EXPECT_EQ(d.at(29, 32), white);
    EXPECT_EQ(d.at(34, 32), white);
}

} // namespace
