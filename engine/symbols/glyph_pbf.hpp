#pragma once

// Reading (and, for the build tool and tests, writing) one glyph range in its
// protocol-buffer layout:
//
//   root        1  bytes, repeated   font stack
//   font stack  1  string            name (written, not read)
//               2  string            range "first-last" (written, not read)
//               3  bytes, repeated   glyph
//   glyph       1  varint            id (low 16 bits)
//               2  bytes             bitmap, (width + 6) × (height + 6)
//               3, 4  varint         width, height
//               5, 6  zig-zag        left, top
//               7  varint            advance

#include "engine/base/export.hpp"
#include "engine/symbols/glyph.hpp"

#include <string>
#include <vector>

namespace navgl {

// The glyphs of the range that pass every check, in buffer order. Throws
// std::runtime_error (protozero's message) on a malformed buffer.
QOV_EXPORT std::vector<Glyph> parseGlyphPBF(const GlyphRange& range, const std::string& data);

// One range file: the font stack's name, the range and its glyphs.
QOV_EXPORT std::string writeGlyphPBF(const std::string& fontStackName, const GlyphRange& range,
                                     const std::vector<Glyph>& glyphs);

} // namespace navgl
