#pragma once

// Text shaping: the UTF-16 text of one label becomes glyphs placed around the
// label's anchor, broken into lines of about equal width when a maximum width
// is given, justified and moved by the text anchor; plus the box of an icon
// around its anchor. Lengths are pixels of a 24-pixel em.

#include "engine/base/export.hpp"
#include "engine/style/image_types.hpp"
#include "engine/style/types.hpp"
#include "engine/symbols/glyph.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QString;

namespace navgl {

enum class WritingMode : uint8_t { Horizontal = 1, Vertical = 2 };

struct PlacedGlyph {
    GlyphID glyph = 0;
    float x = 0;
    float y = 0;
    bool vertical = false;
};

struct ShapedText {
    std::vector<PlacedGlyph> placedGlyphs;
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t left = 0;
    int32_t right = 0;
    WritingMode writingMode = WritingMode::Horizontal;

    bool hasText() const { return !placedGlyphs.empty(); }
};

struct ShapedIcon {
    ImagePosition image;
    float top = 0;
    float bottom = 0;
    float left = 0;
    float right = 0;
    float angle = 0;
};

// Splits label texts into lines through one reused QString; one per symbol
// layout, used by one thread at a time.
class QOV_EXPORT TextLineSplitter {
public:
    TextLineSplitter();
    ~TextLineSplitter();
    TextLineSplitter(const TextLineSplitter&) = delete;
    TextLineSplitter& operator=(const TextLineSplitter&) = delete;

    // The text cut before every break index, in logical order. No breaks
    // give the whole text; an empty text gives one empty line.
    std::vector<std::u16string> splitLines(const std::u16string& text, const std::set<std::size_t>& breaks);

private:
    std::unique_ptr<QString> buffer_;
};

// Past this many break candidates a new candidate is only weighed against
// the most recent ones, so that the search stays linear for very long texts.
constexpr std::size_t maxBreakLookback = 256;

// The break indices (a line starts at each) of the least-badness chain of
// lines around the target width; empty for maxWidth 0, vertical text or an
// empty text. The last member is the text's length.
QOV_EXPORT std::set<std::size_t> chooseLineBreaks(const std::u16string& text, float spacing, float maxWidth,
                                                  WritingMode writingMode, const Glyphs& glyphs);

// (horizontalAlign, verticalAlign) of an anchor: 0 left/top, 1 right/bottom.
QOV_EXPORT std::pair<float, float> anchorAlignment(style::SymbolAnchorType anchor);

QOV_EXPORT ShapedText shapeText(const std::u16string& text, float maxWidth, float lineHeight,
                                style::SymbolAnchorType textAnchor, style::TextJustifyType textJustify,
                                float spacing, const std::array<float, 2>& translate, float verticalHeight,
                                WritingMode writingMode, TextLineSplitter& splitter, const Glyphs& glyphs);

// Shapings of the texts laid out with one font's glyphs, kept by text and
// shaping options, so that a label text repeated across features is shaped
// once. Bound to one font stack and glyph set: binding another, or the same
// set after its glyphs changed, forgets every kept shaping. Texts that hardly
// ever repeat (names, numbers) are soon shaped straight through instead of
// being kept. Used by one thread at a time.
class QOV_EXPORT ShapingCache {
public:
    // Forgets the kept shapings unless font and glyphs are the ones bound
    // already and unchanged since (same set, same glyph count).
    void bind(const FontStack& font, const Glyphs& glyphs);
    void clear();
    std::size_t size() const { return entries_.size(); }
    // Whether texts are still looked up and kept (bind and clear start over).
    bool keeping() const { return keeping_; }

    // Past this many lookups with fewer than one in `minHitShare` found, the
    // cache stops keeping shapings.
    static constexpr std::size_t trialLookups = 128;
    static constexpr std::size_t minHitShare = 8;

    // What shapeText gives with the bound glyphs.
    ShapedText shape(const std::u16string& text, float maxWidth, float lineHeight, style::SymbolAnchorType textAnchor,
                     style::TextJustifyType textJustify, float spacing, const std::array<float, 2>& translate,
                     float verticalHeight, WritingMode writingMode, TextLineSplitter& splitter);

private:
    struct Key {
        std::u16string text;
        float maxWidth, lineHeight, spacing, translateX, translateY, verticalHeight;
        style::SymbolAnchorType anchor;
        style::TextJustifyType justify;
        WritingMode mode;
        bool operator==(const Key& o) const;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    FontStack font_;
    const Glyphs* glyphs_ = nullptr;
    std::size_t glyphCount_ = 0;
    std::size_t lookups_ = 0;
    std::size_t hits_ = 0;
    bool keeping_ = true;
    std::unordered_map<Key, ShapedText, KeyHash> entries_;
};

// relativeOffset moves the icon by (relativeX × width, relativeY × height)
// in place of the pixel offset.
QOV_EXPORT ShapedIcon shapeIconBox(const ImagePosition& image, const std::array<float, 2>& offset,
                                   style::SymbolAnchorType iconAnchor, float angle, bool relativeOffset,
                                   float relativeX, float relativeY);

} // namespace navgl
