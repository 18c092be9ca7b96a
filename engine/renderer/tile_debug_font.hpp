#pragma once

// The vector font of the tile debug text (Hershey Simplex, characters 32 to
// 126) and the line geometry of a line of text in tile units.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace navgl {

struct DebugFontGlyph {
    int8_t width;         // advance in font units
    uint8_t valueCount;   // number of values in `values` (two per point)
    int8_t values[112];   // x, y pairs, y up; (-1, -1) lifts the pen
};

// The glyph of a character 32 to 126, else null.
const DebugFontGlyph* debugFontGlyph(unsigned char c);

struct DebugTextVertex {
    int16_t x, y;
};

// Appends the strokes of `text` written from x = 50 on `baseline` at 5 tile
// units per font unit: a vertex per stroke point and a line (two vertex
// numbers) per stroke piece. Bytes outside 32 to 126 are skipped without
// moving the pen.
void addDebugTextLine(std::string_view text, int baseline, std::vector<DebugTextVertex>& vertices,
                      std::vector<std::array<uint16_t, 2>>& lines);

} // namespace navgl
