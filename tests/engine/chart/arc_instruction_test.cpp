/*
 * Follows a light sector's arc from its comma-separated text to parsed values, Qt angles and a
 * drawn image, and then into the bucket that gathers such arcs from tile features. The text holds
 * outline colour and width, arc colour and width, two bearings, radius and leg length. Parsing
 * turns bearings into screen angles, and the drawing works from those. The bucket first stores the
 * parsed instructions with their tile positions; marker quads are added in a separate step once
 * image sizes are known.
 */
#include "chart_fixtures.hpp"

#include "engine/chart/arc_instruction.hpp"
#include "engine/chart/instruction_symbol_bucket.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/png_dump.hpp"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>

#include <cmath>

using namespace navgl;
using namespace charttest;

namespace {

const StyleColorConstants constants = {{"@c_LITRD", "#FF0000"}, {"@empty", ""}};

// The point at screen angle `degrees` on a circle of `r` pixels round (c, c).
QColor at(const QImage& image, double degrees, double r) {
    // Integer division gives the centre pixel, 91 for a 182 pixel image. Image y grows downwards,
    // so 0 degrees is east, 90 is the bottom and angles run clockwise: at(image, 90, 61) reads
    // pixel (91, 152).
    const double c = image.width() / 2;
    const double a = degrees * M_PI / 180.0;
    return image.pixelColor(int(std::floor(c + std::cos(a) * r)), int(std::floor(c + std::sin(a) * r)));
}

} // namespace

TEST(ArcInstruction, ParsesEightValuesIntoScreenAngles) {
    auto i = parseCircularArcInstruction("#000000,1.5,@c_LITRD,4,45,135,10,20,", constants);
    ASSERT_TRUE(i) << "a trailing comma adds no value";
    // Six-digit colours come out opaque: the alpha byte FF is put in front.
    EXPECT_EQ(i->outlineColor, 0xFF000000u);
    EXPECT_EQ(i->arcColor, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(i->outlineWidth, 1.5f);
    // Bearings count from north and screen angles from east, so 45 - 90 = -45 becomes 315 and 135
    // - 90 becomes 45.
    EXPECT_FLOAT_EQ(i->startAngle, 315.0f);
    EXPECT_FLOAT_EQ(i->endAngle, 45.0f);
    EXPECT_EQ(i->radius, 10u);
    EXPECT_EQ(i->legLength, 20u);
    // The text holds no position; -1 stands until the bucket fills in the feature's point.
    EXPECT_EQ(i->x, -1);

    struct Case {
        float bearing, screen;
    };
    // The first entry names Case because that gives the braced list its element type. Negative
    // results get a turn added (-200 - 90 + 360 = 70), while results above 360 stay as they are
    // (500 - 90 = 410).
    for (const Case& c : {Case{0, 270}, {90, 0}, {45, 315}, {-200, 70}, {500, 410}}) {
        EXPECT_FLOAT_EQ(bearingToScreenAngle(c.bearing), c.screen) << c.bearing;
    }
    // The key prints the colours as decimal numbers (4278190080 is 0xFF000000) and the angles
    // after conversion. Both widths are left out, so texts that differ just in width share a key.
    EXPECT_EQ(i->cacheKey(), "4278190080,4294901760,315.000000,45.000000,10,20,");
    auto wider = parseCircularArcInstruction("#000000,3,@c_LITRD,9,45,135,10,20", constants);
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->cacheKey(), i->cacheKey()) << "widths do not change the image";
}

TEST(ArcInstruction, MalformedTextsAreSkippedAndLoggedOnce) {
    qovtest::LogCapture log;
    struct Case {
        const char* text;
        bool parses;
    };
    for (const Case& c : {Case{"#000000,1,#FF0000,4,45,135,10", false},   // seven values
                          {"", false},                                 // none
                          {"#000000,1,#FF0000,4,45,135,10,20,30", false}, // nine
                          {"#000000,x,#FF0000,4,45,135,10,20", false},  // width without digits
                          {"#000000,1,#FF0000,4,45,135,-3,20", false},  // negative radius
                          {"#000000,1,#FF0000,4,45,135,99999999999,20", false},
                          {"#000000,1,@empty,4,45,135,10,20", true},    // empty constant: invisible arc
                          {"#000000,1,@nothing,4,45,135,10,20", true}}) {
        std::shared_ptr<CircularArcInstruction> i;
        // Refusal is a null pointer, not an exception, even for the eleven-digit radius, which
        // doesn't fit into 32 bits.
        EXPECT_NO_THROW(i = parseCircularArcInstruction(c.text, constants)) << c.text;
        EXPECT_EQ(bool(i), c.parses) << c.text;
        if (i) {
            // Colour 0 has alpha 0. A constant name missing from the table therefore hides the arc
            // but doesn't reject the instruction.
            EXPECT_EQ(i->arcColor, 0u) << c.text;
        }
    }
    // One line for the whole process, whatever the number of bad texts.
    std::size_t lines = 0;
    for (const auto& m : log.messages()) lines += m.find("carc") != std::string::npos;
    // An upper limit, not an exact count: an earlier test in the same process may already have
    // used up the single line.
    EXPECT_LE(lines, 1u);
}

TEST(ArcImage, QtSpansOfSectors) {
    struct Case {
        float start, end;
        int qtStart, qtSpan;
    };
    // Qt counts sixteenths of a degree counterclockwise from east, so a full circle is 5760.
    // Screen 315 becomes (360 - 315) x 16 = 720 with a clockwise span of -90 x 16. For 30..90 the
    // arc is measured from its other end: (360 - 90) x 16 = 4320, then 60 x 16 = 960
    // counterclockwise. A sweep of 359.995 is cut to 5759, so it isn't mistaken for a full circle.
    for (const Case& c : {Case{315, 45, 720, -1440},   // bearings 45..135: east, clockwise
                          {0, 0, 0, 5760},              // equal: full circle
                          {0, 360, 0, 5760},            // bearings 90 and 450
                          {270, 269.995f, 1440, -5759}, // bearings 0 and 359.995
                          {30, 90, 4320, 960}}) {
        const ArcSpan s = arcSpanSixteenths(c.start, c.end);
        EXPECT_EQ(s.start, c.qtStart) << c.start << ".." << c.end;
        EXPECT_EQ(s.span, c.qtSpan) << c.start << ".." << c.end;
    }
}

TEST(ArcImage, LightWithThreeSectors) {
    // Sectors of one light: red 0..120, green 120..240, white 240..360
    // (bearings), radius 10 and legs of 20 units at pixel ratio 1.
    struct Sector {
        const char* carc;
        double midScreenAngle;
        QColor colour;
    };
    // The middle angles come from the bearings: 0..120 has its middle at 60, which is 60 - 90 +
    // 360 = 330 on screen; 180 gives 90 and 300 gives 210.
    const std::vector<Sector> sectors = {
        {"#000000,1,#FF0000,4,0,120,10,20", 330, QColor(255, 0, 0)},
        {"#000000,1,#00FF00,4,120,240,10,20", 90, QColor(0, 255, 0)},
        {"#000000,1,#FFFFFF,4,240,360,10,20", 210, QColor(255, 255, 255)},
    };
    QImage all;
    for (const Sector& s : sectors) {
        auto i = parseCircularArcInstruction(s.carc, constants);
        ASSERT_TRUE(i);
        const QImage image = drawArcImage(*i);
        ASSERT_FALSE(image.isNull());
        // R = ceil(10 x 6.42) = 65, legs 128.4 px: the image is ceil(sqrt 2 x 128.4) = 182 wide.
        EXPECT_EQ(image.width(), 182);
        EXPECT_EQ(image.height(), 182);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        // The band (radius 61) in the sector's middle has its colour, the
        // border just outside is the outline, the other sectors are empty.
        EXPECT_EQ(at(image, s.midScreenAngle, 61), s.colour) << s.carc;
        if (s.midScreenAngle == 90) {
            const QColor border = at(image, 90, 64.5);
            EXPECT_TRUE(border.alpha() > 100 && border.red() < 90 && border.green() < 90)
                << "outline border " << border.green() << "," << border.alpha();
        }
        // Opposite the middle each image must be transparent, or overlaying the three would cover
        // a neighbour's band.
        EXPECT_EQ(at(image, s.midScreenAngle + 180, 61).alpha(), 0) << s.carc;
        EXPECT_EQ(at(image, s.midScreenAngle, 30).alpha(), 0) << "inside the arc, off the legs";
        if (all.isNull()) {
            all = image;
        } else {
            QPainter p(&all);
            // The images share size and centre, so drawing them at (0, 0) assembles the whole
            // light. The painter ends with this block, before the picture is used again.
            p.drawImage(0, 0, image);
        }
    }
    EXPECT_TRUE(all.save(QString::fromStdString(qovtest::outputPath("arc-three-sectors.png"))));
}

TEST(ArcImage, SizesAndTheCap) {
    struct Case {
        int radius;
        float leg;
        int side; // -1: refused
    };
    // Without legs the side is 2 x ceil(radius x 6.42), so 10 gives 130. Radius 160 would need 2 x
    // 1028 = 2056 pixels and is refused, while 1928 still passes. A long leg is refused too, even
    // with radius 1.
    for (const Case& c : {Case{10, 20, 182}, {10, 0, 130}, {0, 0, 0}, {150, 0, 1928} /* 150 x 6.42f is just above 963 */,
                          {160, 0, -1}, {100000, 0, -1}, {1, 100000, -1}, {-5, 0, -1}}) {
        const QImage image = drawArcImage(c.radius, 0xFFFF0000u, 0xFF000000u, 0, 90, 1, 4, c.leg);
        if (c.side < 0) {
            EXPECT_TRUE(image.isNull()) << c.radius << " " << c.leg;
        } else {
            EXPECT_EQ(image.width(), c.side) << c.radius << " " << c.leg;
            EXPECT_EQ(image.height(), c.side);
        }
    }
    // A radius and leg of 0 must convert to an empty image without touching pixels.
    const PremultipliedImage none = toPremultiplied(drawArcImage(0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(none.size.width, 0u);
}

// ---- The instruction bucket ------------------------------------------------------

namespace {

Immutable<style::LineLayer::Impl> arcLayer(const std::string& id, const std::string& instruction) {
    auto impl = makeMutable<style::LineLayer::Impl>(id, "charts");
    // The layout is filled in before the move below, since the result is immutable afterwards.
    if (!instruction.empty()) impl->layout.IconInstruction = instruction;
    return Immutable<style::LineLayer::Impl>(std::move(impl));
}

charttest::Feature point(int16_t x, int16_t y, std::map<std::string, Value> props) {
    return charttest::Feature{FeatureType::Point, std::move(props), {{{x, y}}}};
}

} // namespace

TEST(InstructionSymbolBucket, KeepsTheInstructionsOfSinglePoints) {
    // Five features go in and two come out, in their order: the first and the last. A bad text or
    // a second point skips its feature without failing the build.
    ScriptedLayer data;
    data.add(point(100, 200, {{"carc", std::string("#000000,1,#FF0000,4,0,120,10,20")}}));
    data.add(point(5, 5, {{"carc", std::string("#000000,1,#FF0000,4,0,120")}})); // malformed: skipped
    data.add(point(7, 7, {}));                                                    // no instruction
    data.add(charttest::Feature{FeatureType::Point, {{"carc", std::string("#000000,1,#FF0000,4,0,120,10,20")}},
                     {{{1, 1}, {2, 2}}}}); // two points
    data.add(point(300, 400, {{"carc", std::string("#000000,1,#00FF00,4,120,240,10,20")}}));
    std::atomic<bool> obsolete{false};
    bool taken = false;
    std::shared_ptr<Bucket> bucket;
    ASSERT_NO_THROW(bucket = buildInstructionSymbolLayerBucket(*arcLayer("__carc__lights", "{carc}"), obsolete,
                                                               data, taken));
    EXPECT_TRUE(taken);
    auto* arcs = dynamic_cast<InstructionSymbolBucket*>(bucket.get());
    ASSERT_TRUE(arcs);
    ASSERT_EQ(arcs->instructions().size(), 2u);
    EXPECT_EQ(arcs->instructions()[0]->x, 100);
    EXPECT_EQ(arcs->instructions()[1]->y, 400);
    // Building stores instructions only; no marker exists yet.
    EXPECT_FALSE(arcs->markersCreated());

    EXPECT_FALSE(buildInstructionSymbolLayerBucket(*arcLayer("__carc__lights", ""), obsolete, data, taken));
    // The id has to begin with __carc__; containing it further on isn't enough.
    EXPECT_FALSE(buildInstructionSymbolLayerBucket(*arcLayer("lights__carc__", "{carc}"), obsolete, data, taken));
    // The flag was true after the first build, so a declined build has to write false rather than
    // leave it alone.
    EXPECT_FALSE(taken);
    obsolete = true;
    // Id and instruction are good here; the obsolete flag alone stops the build.
    EXPECT_FALSE(buildInstructionSymbolLayerBucket(*arcLayer("__carc__lights", "{carc}"), obsolete, data, taken));
}

TEST(InstructionSymbolBucket, MarkerQuadsOnePerSegment) {
    InstructionSymbolBucket bucket("__carc__l");
    bucket.addMarker(100, 200, 182, 182, nullptr);
    bucket.addMarker(10, 20, 130, 130, nullptr);
    // A marker takes 4 vertices and 6 indices, so the second segment starts at vertex 4 and index
    // 6.
    ASSERT_EQ(bucket.vertices.size(), 8u);
    ASSERT_EQ(bucket.segments.size(), 2u);
    EXPECT_EQ(bucket.segments[1].vertexOffset, 4u);
    EXPECT_EQ(bucket.segments[1].indexOffset, 6u);
    // Half of 182 pixels is 1456 tile units at the tile's zoom.
    EXPECT_EQ(bucket.vertices[2].offset[0], 1456);
    EXPECT_EQ(bucket.vertices[2].offset[1], 1456);
    EXPECT_EQ(bucket.vertices[0].offset[0], -1456);
    // Vertex 5 is the second corner of the second quad. pos holds the marker's point, and the
    // corner's distance from it is in offset.
    EXPECT_EQ(bucket.vertices[5].pos[0], 10);
    // Indices restart at 0 for the second quad because they count from its segment's vertexOffset.
    EXPECT_EQ(bucket.triangles, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 0, 1, 2, 2, 3, 0}));
}
