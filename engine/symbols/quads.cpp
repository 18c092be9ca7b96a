/*
 * Builds the rectangles that draw a label's glyphs and icon, each paired with its atlas rectangle,
 * and tests whether a line is straight enough to carry a label. Both builders set out unrotated
 * corners first, with y growing downwards, and apply the label's own rotation last, about the
 * origin. An icon may take its size from the shaped text, so the text is shaped before
 * makeIconQuad runs. The line test shares no state with the builders.
 */
#include "engine/symbols/quads.hpp"

#include "engine/symbols/tile_distance.hpp"

#include <cmath>
#include <deque>

namespace navgl {

namespace {

QuadPoint rotated(QuadPoint p, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

void rotateQuad(SymbolQuad& q, float a) {
    q.tl = rotated(q.tl, a);
    q.tr = rotated(q.tr, a);
    q.bl = rotated(q.bl, a);
    q.br = rotated(q.br, a);
}

} // namespace

SymbolQuad makeIconQuad(const ShapedIcon& icon, const SymbolQuadLayout& layout, float layoutTextSize,
                        const ShapedText& shapedText) {
    // One texture pixel in layout pixels, 0.5 at a pixel ratio of 2. It matches the atlas
    // rectangle below, which is widened by one texture pixel per side.
    const float border = 1.0f / icon.image.pixelRatio;
    float top = icon.top - border;
    float left = icon.left - border;
    float bottom = icon.bottom + border;
    float right = icon.right + border;

    using Fit = style::IconTextFitType;
    if (layout.iconTextFit != Fit::None && shapedText.hasText()) {
        const float size = layoutTextSize / 24.0f;
        const float textLeft = float(shapedText.left) * size;
        const float textRight = float(shapedText.right) * size;
        const float textTop = float(shapedText.top) * size;
        const float textBottom = float(shapedText.bottom) * size;
        const float textWidth = textRight - textLeft;
        const float textHeight = textBottom - textTop;
        const float iconWidth = right - left;
        const float iconHeight = bottom - top;
        // A fit along one axis keeps the icon's size on the other and centres it there: an icon 20
        // high with text 30 high gets an offset of 5.
        const float offsetY = layout.iconTextFit == Fit::Width ? float(double(textHeight - iconHeight) * 0.5) : 0;
        const float offsetX = layout.iconTextFit == Fit::Height ? float(double(textWidth - iconWidth) * 0.5) : 0;
        const bool fitWidth = layout.iconTextFit == Fit::Width || layout.iconTextFit == Fit::Both;
        const bool fitHeight = layout.iconTextFit == Fit::Height || layout.iconTextFit == Fit::Both;
        const float width = fitWidth ? textWidth : iconWidth;
        const float height = fitHeight ? textHeight : iconHeight;
        const auto& pad = layout.iconTextFitPadding;
        left = textLeft + offsetX - pad[3];
        top = textTop + offsetY - pad[0];
        right = textLeft + offsetX + pad[1] + width;
        bottom = textTop + offsetY + pad[2] + height;
    }

    SymbolQuad q;
    q.tl = {left, top};
    q.tr = {right, top};
    q.bl = {left, bottom};
    q.br = {right, bottom};
    if (icon.angle != 0) rotateQuad(q, icon.angle);
    const auto& r = icon.image.textureRect;
    q.tex = {{uint16_t(r[0] - 1), uint16_t(r[1] - 1), uint16_t(r[2] + 2), uint16_t(r[3] + 2)}};
    q.writingMode = shapedText.writingMode;
    return q;
}

SymbolQuads makeGlyphQuads(const ShapedText& shapedText, const SymbolQuadLayout& layout,
                           style::SymbolPlacementType placement, const GlyphPositionMap& positions) {
    const float rotation = float(double(layout.textRotate) * M_PI / 180.0);
    const QuadPoint textOffset{layout.textOffset[0] * 24, layout.textOffset[1] * 24};
    const bool alongLine = layout.textRotationAlignment == style::AlignmentType::Map &&
                           placement == style::SymbolPlacementType::Line;

    SymbolQuads quads;
    for (const PlacedGlyph& g : shapedText.placedGlyphs) {
        auto it = positions.find(g.glyph);
        // Skipped glyphs leave fewer quads than placed glyphs, so the two lists cannot be paired
        // by index.
        if (it == positions.end()) continue;
        const GlyphPosition& pos = it->second;
        const float halfAdvance = float(pos.metrics.advance) * 0.5f;

        QuadPoint glyphOffset, builtIn;
        // Along a line the glyph's place is kept apart in glyphOffset and the corners are relative
        // to its middle. With x 20, advance 10, left 1 and no text offset, that is 25 and an x1 of
        // -8; otherwise x1 is 17 at once.
        if (alongLine) {
            glyphOffset = {g.x + halfAdvance, g.y};
        } else {
            builtIn = {g.x + halfAdvance + textOffset.x, g.y + textOffset.y};
        }
        const float x1 = float(pos.metrics.left) - 4 - halfAdvance + builtIn.x;
        const float y1 = float(-pos.metrics.top) - 4 + builtIn.y;
        const float x2 = x1 + pos.rect[2];
        const float y2 = y1 + pos.rect[3];

        SymbolQuad q;
        q.tl = {x1, y1};
        q.tr = {x2, y1};
        q.bl = {x1, y2};
        q.br = {x2, y2};
        if (alongLine && g.vertical) {
            // A quarter turn about this point, then 5 to the right: with halfAdvance 12, a corner
            // at (0, 0) ends at (-19, 0).
            const QuadPoint c{-halfAdvance, halfAdvance};
            const float a = float(-M_PI / 2);
            for (QuadPoint* p : {&q.tl, &q.tr, &q.bl, &q.br}) {
                const QuadPoint r = rotated({p->x - c.x, p->y - c.y}, a);
                *p = {r.x + c.x + 5, r.y + c.y};
            }
        }
        if (rotation != 0) rotateQuad(q, rotation);
        q.tex = pos.rect;
        q.writingMode = shapedText.writingMode;
        q.glyphOffset = glyphOffset;
        quads.push_back(q);
    }
    return quads;
}

bool fitsMaxAngle(const GeometryCoordinates& line, const Anchor& anchor, float labelLength, float windowSize,
                  float maxAngle) {
    if (anchor.segment < 0) return true;
    GeometryCoordinate p{int16_t(anchor.x), int16_t(anchor.y)};
    long index = long(anchor.segment) + 1;
    float anchorDistance = 0;
    // Walks back from the anchor, counting down from 0, to a vertex at or before the label's
    // start; a line that begins later than that fails.
    while (anchorDistance > -labelLength / 2) {
        --index;
        if (index < 0) return false;
        if (std::size_t(index) >= line.size()) return false;
        anchorDistance -= tileDistance(line[index], p);
        p = line[index];
    }
    if (std::size_t(index) + 1 >= line.size()) return false;
    // Steps to the next vertex, the first past the label's start. With vertices at x 0, 10, 20 and
    // 30, the anchor at 15 and a label of 20, the walk ends at -15 and this moves to -5.
    anchorDistance += tileDistance(line[index], line[index + 1]);
    ++index;

    struct Corner {
        float distance;
        double change;
    };
    std::deque<Corner> corners;
    double sum = 0;
    while (anchorDistance < labelLength / 2) {
        if (std::size_t(index) + 1 >= line.size()) return false;
        const auto& prev = line[index - 1];
        const auto& cur = line[index];
        const auto& next = line[index + 1];
        // The turn at cur, from 0 for straight on to π for doubling back. Adding 3π keeps fmod's
        // operand positive, since two atan2 results differ by at most 2π; a right angle gives
        // 3.5π, then 1.5π, then π/2.
        const double change =
            std::fabs(std::fmod(std::atan2(double(prev.y - cur.y), double(prev.x - cur.x)) -
                                    std::atan2(double(cur.y - next.y), double(cur.x - next.x)) + 3 * M_PI,
                                2 * M_PI) -
                      M_PI);
        corners.push_back({anchorDistance, change});
        sum += change;
        // Turns more than windowSize behind leave the sum. They are absolute, so 0.5 to the left
        // and then 0.5 to the right count as 1.
        while (anchorDistance - corners.front().distance > windowSize) {
            sum -= corners.front().change;
            corners.pop_front();
        }
        if (sum > maxAngle) return false;
        ++index;
        anchorDistance += tileDistance(cur, next);
    }
    return true;
}

} // namespace navgl
