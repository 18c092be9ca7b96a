/*
 * Turns text into line geometry: each byte picks a glyph from a fixed table, and its strokes are
 * scaled, shifted and appended to the caller's lists, so several calls can fill one mesh.
 */
#include "engine/renderer/tile_debug_font.hpp"

namespace navgl {

namespace {
const DebugFontGlyph kGlyphs[95] = {
#include "engine/renderer/tile_debug_font_table.inc"
};
constexpr int kScale = 5;
constexpr int kStartX = 50;
} // namespace

const DebugFontGlyph* debugFontGlyph(unsigned char c) {
    if (c < 32 || c > 126) return nullptr;
    return &kGlyphs[c - 32];
}

void addDebugTextLine(std::string_view text, int baseline, std::vector<DebugTextVertex>& vertices,
                      std::vector<std::array<uint16_t, 2>>& lines) {
    int pen = kStartX;
    for (const char ch : text) {
        const DebugFontGlyph* g = debugFontGlyph(static_cast<unsigned char>(ch));
        if (!g) continue;
        bool inStroke = false;
        for (int k = 0; k + 1 < g->valueCount; k += 2) {
            const int x = g->values[k], y = g->values[k + 1];
            if (x == -1 && y == -1) {
                inStroke = false;
                continue;
            }
            if (vertices.size() >= 0xffff) return;  // 16-bit line indices
            // Font y grows upwards, so it is subtracted: at baseline 200, y = 21 lands on 95.
            vertices.push_back({int16_t(pen + x * kScale), int16_t(baseline - y * kScale)});
            const auto index = uint16_t(vertices.size() - 1);
            // A stroke's first point adds no line; each later one joins the vertex just before it.
            if (inStroke) lines.push_back({uint16_t(index - 1), index});
            inStroke = true;
        }
        pen += g->width * kScale;
    }
}

} // namespace navgl
