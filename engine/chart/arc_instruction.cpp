/*
 * Parses a comma-separated arc instruction, paints it as a square QImage and converts such an
 * image to premultiplied RGBA. Parsing turns bearings into screen angles and drawing turns those
 * into Qt's arc units, so both steps have to agree on direction. The scale comes from one
 * process-wide atomic pixel ratio, read again for each image, so setArcImagePixelRatio has to run
 * before the drawing it should affect.
 */
#include "engine/chart/arc_instruction.hpp"

#include "engine/chart/chart_attributes.hpp"
#include "engine/base/number_format.hpp"
#include "engine/globals/chart_settings.hpp"
#include "engine/globals/leading_number.hpp"
#include "engine/util/image_convert.hpp"
#include "engine/util/log.hpp"

#include <QPainter>
#include <QPen>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace navgl {

namespace {

std::atomic<bool> malformedLogged{false};
std::atomic<bool> oversizeLogged{false};

// The exchange lets just the first caller through, even when threads race; later messages under
// the same flag are dropped for the life of the process.
void logOnce(std::atomic<bool>& flag, const std::string& message) {
    if (!flag.exchange(true)) Log::record(EventSeverity::Warning, Event::General, message);
}

std::atomic<float> pixelRatio{0.0f}; // 0: never set

float currentPixelRatio() {
    const float r = pixelRatio.load();
    // NaN and negative ratios fail this test too and count as 1.
    return r > 0 ? r : 1.0f;
}

std::optional<uint32_t> readUnsigned(const std::string& token) {
    const auto n = globals_detail::readLeadingInteger(token, 10);
    if (!n) return std::nullopt;
    return globals_detail::toUint32(*n);
}

uint32_t readColor(const std::string& token, const StyleColorConstants& constants) {
    uint32_t argb = 0;
    // An unreadable colour becomes fully transparent: that part of the arc isn't visible, but the
    // instruction is still accepted.
    if (!parseColorSpecToArgb(constants, token, argb)) return 0;
    return argb;
}

} // namespace

// The widths are left out because drawArcImage ignores them. If the drawing starts to use them,
// they have to be added here, or different arcs would share a key.
std::string CircularArcInstruction::cacheKey() const {
    return std::to_string(outlineColor) + "," + std::to_string(arcColor) + "," +
           util::formatFixed(double(startAngle), 6) + "," + util::formatFixed(double(endAngle), 6) + "," +
           std::to_string(radius) + "," + std::to_string(legLength) + ",";
}

// Turns clockwise from north into clockwise from the right: 0 becomes 270 and 90 becomes 0. At
// most one turn is added, and none is taken off, so 450 gives 360.
float bearingToScreenAngle(float bearing) {
    float a = bearing - 90.0f;
    if (a < 0) a += 360.0f;
    return a;
}

std::shared_ptr<CircularArcInstruction> parseCircularArcInstruction(const std::string& text,
                                                                    const StyleColorConstants& constants) {
    std::vector<std::string> tokens;
    splitString(text, ',', tokens);
    if (tokens.size() != 8) {
        logOnce(malformedLogged, "Invalid format for carc instruction, only " + std::to_string(tokens.size()) +
                                     " tokens: \"" + text.substr(0, 80) + "\"; the arc is skipped");
        return nullptr;
    }
    auto outlineWidth = leadingFloat(tokens[1]);
    auto arcWidth = leadingFloat(tokens[3]);
    auto start = leadingFloat(tokens[4]);
    auto end = leadingFloat(tokens[5]);
    auto radius = readUnsigned(tokens[6]);
    auto leg = readUnsigned(tokens[7]);
    // An unreadable number drops the arc without a log entry, unlike a wrong token count.
    if (!outlineWidth || !arcWidth || !start || !end || !radius || !leg) return nullptr;

    auto instruction = std::make_shared<CircularArcInstruction>();
    instruction->outlineColor = readColor(tokens[0], constants);
    instruction->outlineWidth = *outlineWidth;
    instruction->arcColor = readColor(tokens[2], constants);
    instruction->arcWidth = *arcWidth;
    instruction->startAngle = bearingToScreenAngle(*start);
    instruction->endAngle = bearingToScreenAngle(*end);
    instruction->radius = *radius;
    instruction->legLength = *leg;
    return instruction;
}

void setArcImagePixelRatio(float ratio) { pixelRatio.store(ratio); }

float arcImagePixelsPerUnit() {
    // Follows the ratio: a map moved to a screen of another scale draws its
    // arcs at the same logical size there.
    const float r = currentPixelRatio();
    return r < 1.1f ? 6.42f : 6.42f * r;
}

namespace {

struct ArcGeometry {
    double scale = 0;
    int64_t r = 0;  // arc radius bound in pixels
    double leg = 0; // leg length in pixels
    // 64-bit, so that the side of a huge radius can be compared with the size limit before it is
    // narrowed to int.
    int64_t side = 0;
};

// Dividing by the ratio cancels it from 1.1 upwards: ratio 2 gives 12.84 / 2 = 6.42. Radius 10
// then has r = 65 and side 130, and a leg of 25 (160.5 pixels) widens the side to 227.
ArcGeometry arcGeometry(double radius, double legLength) {
    ArcGeometry g;
    g.scale = double(arcImagePixelsPerUnit()) / double(currentPixelRatio());
    g.r = int64_t(std::ceil(radius * g.scale));
    g.leg = float(g.scale * legLength);
    const double d = g.leg >= 0.0001 ? std::sqrt(2.0) * g.leg : 0.0;
    g.side = 2 * g.r;
    if (d > double(g.side)) g.side = int64_t(std::ceil(d));
    return g;
}

} // namespace

// Qt counts sixteenths of a degree counter-clockwise from the right, while the inputs run
// clockwise. From 270 to 0 gives start 1440 and span -1440: from the top, clockwise to the right.
// Equal angles mean a full circle, 16 * 360 = 5760.
ArcSpan arcSpanSixteenths(float startAngle, float endAngle) {
    if (startAngle == endAngle || std::fabs(double(endAngle) - double(startAngle)) >= 359.99) return {0, 5760};
    if (endAngle >= startAngle) {
        return {int(16.0f * (360.0f - endAngle)), int(16.0f * (endAngle - startAngle))};
    }
    return {int(16.0f * (360.0f - startAngle)), int(16.0f * (startAngle - endAngle - 360.0f))};
}

QImage drawArcImage(int radius, uint32_t arcColor, uint32_t outlineColor, float startAngle, float endAngle,
                    float /*outlineWidth*/, float /*arcWidth*/, float legLength) {
    // The negated comparison refuses a NaN leg as well as a negative one.
    if (radius < 0 || !(legLength >= 0) || !std::isfinite(legLength)) return QImage();
    const ArcGeometry g = arcGeometry(double(radius), double(legLength));
    if (g.side > maxArcImageSide) {
        logOnce(oversizeLogged, "Arc image of " + std::to_string(g.side) + " pixels refused (radius " +
                                    std::to_string(radius) + ")");
        return QImage();
    }
    const int side = int(g.side);
    QImage image(side, side, QImage::Format_ARGB32);
    if (side > 0 && image.isNull()) return QImage();
    if (side == 0) return image;
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const float c = float(side / 2);
    // Leaves room for half of the 8 pixel outline: r = 65 gives e = 61, and the stroke's outer
    // edge lands on 65.
    const float e = float(2 * g.r - 8) / 2.0f;
    const QRectF rect(double(c - e), double(c - e), double(2 * e), double(2 * e));
    const ArcSpan span = arcSpanSixteenths(startAngle, endAngle);

    QPen outline = painter.pen();
    outline.setStyle(Qt::SolidLine);
    outline.setWidth(8);
    outline.setColor(QColor::fromRgba(outlineColor));
    painter.setPen(outline);
    painter.drawArc(rect, span.start, span.span);

    // Painted over the wider outline, which leaves one pixel of it on each side; in the other
    // order the outline would cover the band.
    QPen band = painter.pen();
    band.setStyle(Qt::SolidLine);
    band.setWidth(6);
    band.setColor(QColor::fromRgba(arcColor));
    painter.setPen(band);
    painter.drawArc(rect, span.start, span.span);

    if (g.leg >= 0.0001) {
        QPen legs = painter.pen();
        legs.setStyle(Qt::DashLine);
        legs.setWidth(2);
        legs.setColor(QColor::fromRgba(outlineColor));
        painter.setPen(legs);
        const double toRad = M_PI / 180.0;
        for (float angle : {startAngle, endAngle}) {
            // With y down, the sine already runs clockwise, so no flip is needed here: 270 points
            // up.
            const int x = int(double(c) + std::cos(double(angle) * toRad) * g.leg);
            const int y = int(double(c) + std::sin(double(angle) * toRad) * g.leg);
            painter.drawLine(QPointF(double(c), double(c)), QPointF(x, y));
        }
    }
    painter.end();
    return image;
}

QImage drawArcImage(const CircularArcInstruction& i) {
    // Capped so that a radius above INT32_MAX doesn't turn negative as an int and still reaches
    // the size check.
    return drawArcImage(int(std::min<uint32_t>(i.radius, uint32_t(INT32_MAX))), i.arcColor, i.outlineColor,
                        i.startAngle, i.endAngle, i.outlineWidth, i.arcWidth, float(i.legLength));
}

PremultipliedImage toPremultiplied(const QImage& image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0) return PremultipliedImage();
    const QImage rgba = util::convertedOnThisThread(image, QImage::Format_RGBA8888_Premultiplied);
    PremultipliedImage out(Size(uint32_t(rgba.width()), uint32_t(rgba.height())));
    for (int y = 0; y < rgba.height(); ++y) {
        // Copied row by row because each image has its own stride.
        std::memcpy(out.data.get() + std::size_t(y) * out.stride(), rgba.constScanLine(y), out.stride());
    }
    return out;
}

} // namespace navgl
