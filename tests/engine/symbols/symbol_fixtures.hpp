#pragma once

// Glyph sets of fixed advances for shaping and quad tests.

#include "engine/symbols/glyph.hpp"

#include <memory>
#include <string>

namespace navgl {
namespace testfix {

inline std::shared_ptr<const Glyph> makeGlyph(char16_t id, uint32_t advance) {
    auto g = std::make_shared<Glyph>();
    g->id = id;
    g->metrics.width = advance > 2 ? advance - 2 : 0;
    g->metrics.height = 14;
    g->metrics.left = 1;
    g->metrics.top = -2;
    g->metrics.advance = advance;
    return g;
}

// Every unit of `units` gets a glyph of advance 10; U+4E00 one of 30.
inline Glyphs fixedGlyphs(const std::u16string& units = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ ()\n") {
    Glyphs glyphs;
    for (char16_t c : units) glyphs[c] = makeGlyph(c, 10);
    glyphs[0x4E00] = makeGlyph(0x4E00, 30);
    glyphs[u'Z'] = std::nullopt;  // a range that holds no such glyph
    return glyphs;
}

} // namespace testfix
} // namespace navgl
