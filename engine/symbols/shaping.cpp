/*
 * Shapes label text in three steps: chooseLineBreaks picks where lines start, TextLineSplitter
 * cuts the text there, and placeLines sets out the glyphs, justifies the lines and moves the block
 * by its anchor. shapeText runs them in that order, and ShapingCache keeps its results for
 * repeated texts. Breaks are chosen by the lowest total badness over chains of candidates linked
 * by pointers. Characters without a glyph take no room and are not placed. Icon boxes share only
 * the anchor table with the text.
 */
#include "engine/symbols/shaping.hpp"

#include "engine/symbols/char_classes.hpp"

#include <QString>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <list>

namespace navgl {

namespace {

const Glyph* findGlyph(const Glyphs& glyphs, char16_t c) {
    auto it = glyphs.find(c);
    if (it == glyphs.end() || !it->second || !*it->second) return nullptr;
    return it->second->get();
}

bool isLineWhitespace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r';
}

// A possible line start at index. x is the width of the text before it as if unbroken, and badness
// the total of the best chain of lines ending here. prior is the previous break in that chain,
// null when the first line ends here.
struct BreakCandidate {
    std::size_t index = 0;
    float x = 0;
    const BreakCandidate* prior = nullptr;
    float badness = 0;
};

float targetLineWidth(const std::u16string& text, float spacing, float maxWidth, const Glyphs& glyphs) {
    float total = 0;
    for (char16_t c : text) {
        if (const Glyph* g = findGlyph(glyphs, c)) total += float(g->metrics.advance) + spacing;
    }
    // In double, so that a tiny maximum width cannot overflow the count.
    const double count = std::max(1.0, std::ceil(double(total) / double(maxWidth)));
    // A total of 250 with a maximum of 100 makes 3 lines of about 83, so lines come out even
    // rather than full. Spaces count here, though a candidate's x leaves them out.
    return total / float(count);
}

// lineBadness squares this and keeps the sign: a newline takes 100000000 off, while an opening
// bracket ending a line or a closing one starting the next adds 2500.
float breakPenalty(char16_t unit, char16_t next) {
    float penalty = unit == u'\n' ? -10000.0f : 0.0f;
    if (unit == 0x0028 || unit == 0xFF08) penalty += 50;
    if (next == 0x0029 || next == 0xFF09) penalty += 50;
    return penalty;
}

// For a target of 100, a width of 80 costs 400, or 200 on the last line, where 120 costs 800: a
// short last line beats an overlong one. The last line ignores the penalty.
float lineBadness(float width, float target, float penalty, bool last) {
    const float r = (width - target) * (width - target);
    if (last) return width < target ? r * 0.5f : r * 2.0f;
    return penalty < 0 ? r - penalty * penalty : r + penalty * penalty;
}

BreakCandidate evaluateBreakCandidate(std::size_t index, float x, float target,
                                      const std::list<BreakCandidate>& candidates, float penalty, bool last) {
    // Starts with all the text up to here as one line; each earlier candidate then offers a line
    // beginning at its own x. On a tie the later candidate wins.
    float best = lineBadness(x, target, penalty, last);
    const BreakCandidate* prior = nullptr;
    // Only the most recent candidates are weighed: a line reaching back over
    // more break points than that is far past any target width.
    auto it = candidates.begin();
    if (candidates.size() > maxBreakLookback) std::advance(it, candidates.size() - maxBreakLookback);
    for (; it != candidates.end(); ++it) {
        const float b = lineBadness(x - it->x, target, penalty, last) + it->badness;
        if (b <= best) {
            best = b;
            prior = &*it;
        }
    }
    return {index, x, prior, best};
}

void indentLine(std::vector<PlacedGlyph>& placed, const Glyphs& glyphs, std::size_t start, std::size_t end,
                float justify) {
    if (justify == 0 || start > end) return;
    const Glyph* last = findGlyph(glyphs, placed[end].glyph);
    if (!last) return;
    // The line starts at x 0, so its end is also its width: a line ending at 50 moves left by 25
    // when centred and by 50 when right-justified.
    const float indent = (float(last->metrics.advance) + placed[end].x) * justify;
    for (std::size_t j = start; j <= end; ++j) placed[j].x -= indent;
}

std::u16string trimmed(const std::u16string& line) {
    std::size_t b = 0, e = line.size();
    while (b < e && isLineWhitespace(line[b])) ++b;
    while (e > b && isLineWhitespace(line[e - 1])) --e;
    return line.substr(b, e - b);
}

void placeLines(ShapedText& shaped, const std::vector<std::u16string>& lines, float spacing, float lineHeight,
                style::SymbolAnchorType textAnchor, style::TextJustifyType textJustify, float verticalHeight,
                WritingMode writingMode, const Glyphs& glyphs) {
    const float justify = textJustify == style::TextJustifyType::Right  ? 1.0f
                          : textJustify == style::TextJustifyType::Left ? 0.0f
                                                                        : 0.5f;
    float y = -17;
    float x = 0;
    float maxLineLength = 0;
    auto& placed = shaped.placedGlyphs;

    for (const auto& raw : lines) {
        const std::u16string line = trimmed(raw);
        // A blank line places nothing but still takes its height, here and in lineCount below.
        if (line.empty()) {
            y += lineHeight;
            continue;
        }
        const std::size_t lineStart = placed.size();
        for (char16_t c : line) {
            const Glyph* g = findGlyph(glyphs, c);
            if (!g) continue;
            if (writingMode != WritingMode::Horizontal && util::charclass::isUprightInVertical(c)) {
                // Upright glyphs step by verticalHeight instead of their own advance. Their y can
                // be 0, since chooseLineBreaks gives vertical text no breaks and it stays one
                // line.
                placed.push_back({c, x, 0, true});
                x += verticalHeight + spacing;
            } else {
                placed.push_back({c, x, y, false});
                x += float(g->metrics.advance) + spacing;
            }
        }
        if (placed.size() > lineStart) {
            indentLine(placed, glyphs, lineStart, placed.size() - 1, justify);
            maxLineLength = std::max(maxLineLength, x - spacing);
        }
        x = 0;
        y += lineHeight;
    }

    const auto [horizontalAlign, verticalAlign] = anchorAlignment(textAnchor);
    const std::size_t lineCount = lines.size();
    if (!placed.empty()) {
        // After justifying, a line of width w runs from -justify * w to (1 - justify) * w; this
        // moves the block to its anchor. Left-justified text 100 wide with a centre anchor moves
        // by -50, and two lines of 24 move by -12.
        const double shiftX = double(justify - horizontalAlign) * double(maxLineLength);
        const double shiftY = double(lineHeight) * (0.5 - double(float(lineCount) * verticalAlign));
        for (auto& g : placed) {
            g.x = float(g.x + shiftX);
            g.y = float(g.y + shiftY);
        }
    }
    const uint32_t height = uint32_t(float(lineCount) * lineHeight);
    // top and left arrive holding the translation, and bottom and right build on their updated
    // values, so the order counts. The glyphs leave the translation out; makeGlyphQuads adds the
    // text offset itself. Two centred lines of 24 without translation span -24 to 24.
    shaped.top = int32_t(float(shaped.top) - verticalAlign * float(height));
    shaped.bottom = int32_t(int64_t(shaped.top) + height);
    shaped.left = int32_t(float(shaped.left) - horizontalAlign * maxLineLength);
    shaped.right = int32_t(float(shaped.left) + maxLineLength);
}

} // namespace

// Defined here, where QString is a complete type, which unique_ptr needs to delete it.
TextLineSplitter::TextLineSplitter() : buffer_(std::make_unique<QString>()) {}
TextLineSplitter::~TextLineSplitter() = default;

std::vector<std::u16string> TextLineSplitter::splitLines(const std::u16string& text,
                                                         const std::set<std::size_t>& breaks) {
    *buffer_ = QString::fromUtf16(text.data(), int(text.size()));
    std::set<std::size_t> all = breaks;
    // The text's end closes the last line; the set drops the duplicate when chooseLineBreaks has
    // supplied it already.
    all.insert(std::size_t(buffer_->size()));
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t b : all) {
        if (b < start) continue;
        const QString part = buffer_->mid(int(start), int(b - start));
        lines.emplace_back(reinterpret_cast<const char16_t*>(part.utf16()), std::size_t(part.size()));
        start = b;
    }
    return lines;
}

std::set<std::size_t> chooseLineBreaks(const std::u16string& text, float spacing, float maxWidth,
                                       WritingMode writingMode, const Glyphs& glyphs) {
    std::set<std::size_t> breaks;
    // A negative or not-a-number width breaks nothing either.
    if (!(maxWidth > 0) || writingMode != WritingMode::Horizontal || text.empty()) return breaks;

    const float target = targetLineWidth(text, spacing, maxWidth, glyphs);
    // A list, since prior points at its nodes and they must not move as it grows.
    std::list<BreakCandidate> candidates;
    float x = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        const Glyph* g = findGlyph(glyphs, c);
        if (g && !isLineWhitespace(c)) x += float(g->metrics.advance) + spacing;
        // The last character offers no break, which also keeps text[i + 1] in range. A space
        // before a break stays on its line until placeLines trims it.
        if (i < n - 1 && (util::charclass::isWordBreak(c) || util::charclass::isIdeographicBreak(c))) {
            candidates.push_back(
                evaluateBreakCandidate(i + 1, x, target, candidates, breakPenalty(c, text[i + 1]), false));
        }
    }
    // Take "aaaa bbbb" with letters 10 wide, a space of 5, no spacing, a maximum of 50 and a break
    // allowed after the space: the target is 42.5. One line costs 2812.5, two cost 6.25 + 3.125,
    // so the breaks are 5 and 9.
    const BreakCandidate final = evaluateBreakCandidate(n, x, target, candidates, 0, true);
    for (const BreakCandidate* c = &final; c; c = c->prior) breaks.insert(c->index);
    return breaks;
}

std::pair<float, float> anchorAlignment(style::SymbolAnchorType anchor) {
    using A = style::SymbolAnchorType;
    switch (anchor) {
    case A::Center: return {0.5f, 0.5f};
    case A::Left: return {0.0f, 0.5f};
    case A::Right: return {1.0f, 0.5f};
    case A::Top: return {0.5f, 0.0f};
    case A::Bottom: return {0.5f, 1.0f};
    case A::TopLeft: return {0.0f, 0.0f};
    case A::TopRight: return {1.0f, 0.0f};
    case A::BottomLeft: return {0.0f, 1.0f};
    case A::BottomRight: return {1.0f, 1.0f};
    }
    return {0.5f, 0.5f};
}

ShapedText shapeText(const std::u16string& text, float maxWidth, float lineHeight,
                     style::SymbolAnchorType textAnchor, style::TextJustifyType textJustify, float spacing,
                     const std::array<float, 2>& translate, float verticalHeight, WritingMode writingMode,
                     TextLineSplitter& splitter, const Glyphs& glyphs) {
    ShapedText shaped;
    // The casts drop the fraction, so 3.7 becomes 3. placeLines builds the box on these values, so
    // they are set first.
    shaped.top = shaped.bottom = int32_t(translate[1]);
    shaped.left = shaped.right = int32_t(translate[0]);
    shaped.writingMode = writingMode;
    const auto breaks = chooseLineBreaks(text, spacing, maxWidth, writingMode, glyphs);
    const auto lines = splitter.splitLines(text, breaks);
    placeLines(shaped, lines, spacing, lineHeight, textAnchor, textJustify, verticalHeight, writingMode, glyphs);
    return shaped;
}

void ShapingCache::bind(const FontStack& font, const Glyphs& glyphs) {
    // Only a pointer to the glyph set is kept, so the set has to stay alive while it is bound.
    if (glyphs_ == &glyphs && glyphCount_ == glyphs.size() && font_ == font) return;
    clear();
    font_ = font;
    glyphs_ = &glyphs;
    glyphCount_ = glyphs.size();
}

void ShapingCache::clear() {
    entries_.clear();
    font_.clear();
    glyphs_ = nullptr;
    glyphCount_ = 0;
    lookups_ = hits_ = 0;
    keeping_ = true;
}

bool ShapingCache::Key::operator==(const Key& o) const {
    // Compared bit for bit, so that a NaN option still finds its entry and
    // -0 and +0 (which shape alike) merely keep two.
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return text == o.text && same(maxWidth, o.maxWidth) && same(lineHeight, o.lineHeight) &&
           same(spacing, o.spacing) && same(translateX, o.translateX) && same(translateY, o.translateY) &&
           same(verticalHeight, o.verticalHeight) && anchor == o.anchor && justify == o.justify && mode == o.mode;
}

// Hashes the floats by their bits, as operator== compares them, so equal keys hash alike.
std::size_t ShapingCache::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::u16string>()(k.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (float f : {k.maxWidth, k.lineHeight, k.spacing, k.translateX, k.translateY, k.verticalHeight}) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        mix(bits);
    }
    mix(std::size_t(k.anchor) | std::size_t(k.justify) << 8 | std::size_t(k.mode) << 16);
    return h;
}

ShapedText ShapingCache::shape(const std::u16string& text, float maxWidth, float lineHeight,
                               style::SymbolAnchorType textAnchor, style::TextJustifyType textJustify, float spacing,
                               const std::array<float, 2>& translate, float verticalHeight, WritingMode writingMode,
                               TextLineSplitter& splitter) {
    // With nothing bound, texts are shaped against an empty set: no glyph is placed and the box
    // has no width.
    static const Glyphs noGlyphs;
    const Glyphs& glyphs = glyphs_ ? *glyphs_ : noGlyphs;
    if (!keeping_) {
        return shapeText(text, maxWidth, lineHeight, textAnchor, textJustify, spacing, translate, verticalHeight,
                         writingMode, splitter, glyphs);
    }
    Key key{text,           maxWidth,   lineHeight,  spacing,    translate[0], translate[1],
            verticalHeight, textAnchor, textJustify, writingMode};
    ++lookups_;
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        ++hits_;
        return it->second;
    }
    ShapedText shaped = shapeText(text, maxWidth, lineHeight, textAnchor, textJustify, spacing, translate,
                                  verticalHeight, writingMode, splitter, glyphs);
    // Checked on each miss from the 128th lookup on: 15 hits in 128 end the keeping (120 < 128),
    // while 16 let it go on.
    if (lookups_ >= trialLookups && hits_ * minHitShare < lookups_) {
        keeping_ = false;
        entries_.clear();
        return shaped;
    }
    entries_.emplace(std::move(key), shaped);
    return shaped;
}

ShapedIcon shapeIconBox(const ImagePosition& image, const std::array<float, 2>& offset,
                        style::SymbolAnchorType iconAnchor, float angle, bool relativeOffset, float relativeX,
                        float relativeY) {
    const auto [horizontalAlign, verticalAlign] = anchorAlignment(iconAnchor);
    // Texture pixels become layout pixels: 64 at a ratio of 2 is 32, which a bottom anchor without
    // offset spreads from -16 to 16, with the bottom edge at 0.
    const float width = float(image.textureRect[2]) / image.pixelRatio;
    const float height = float(image.textureRect[3]) / image.pixelRatio;
    const float dx = relativeOffset ? relativeX * width : offset[0];
    const float dy = relativeOffset ? relativeY * height : offset[1];
    ShapedIcon icon;
    icon.image = image;
    icon.left = dx - horizontalAlign * width;
    icon.right = icon.left + width;
    icon.top = dy - verticalAlign * height;
    icon.bottom = icon.top + height;
    icon.angle = angle;
    return icon;
}

} // namespace navgl
