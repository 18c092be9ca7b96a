// glyph_build [--leave-out CODEPOINTS ...] FONT STACK OUTDIR [FIRST-LAST ...]
//
// Renders the glyphs of a TrueType or OpenType font as signed-distance fields
// with FreeType's own SDF renderer and writes them as glyph range files
// OUTDIR/STACK/FIRST-LAST.pbf of 256 code points each, the way the glyph
// manager reads them: 24 pixels to the em, a 3-pixel border around every
// glyph box, and distances that reach 8 pixels with the glyph edge at 3/4 of
// the byte range (value = 255 − 255 × (distance outside ÷ 8 + 1/4)).
//
// Without ranges, every range in which the font maps a code point is
// written. `--leave-out` names code points, in hexadecimal as the Unicode
// data files write them ("200F" or "0590..08FF"), that no written range
// holds even where the font has them: the letters of right-to-left scripts,
// which labels would otherwise draw left to right. Prints one JSON object
// per written file (its glyphs, the glyphs of the font left out, its bytes);
// exits non-zero with a message naming the bad argument or input.

#include "engine/symbols/glyph_pbf.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QString>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace navgl;

namespace {

constexpr int emPixels = 24;
constexpr int radius = 8;         // pixels of distance the field reaches
constexpr double cutoff = 0.25;   // share of the byte range inside the edge
constexpr int freetypeSpread = 8; // FreeType's field: 128 at the edge, 128 / spread a pixel

int fail(const std::string& message) {
    std::cerr << "glyph_build: " << message << "\n";
    return 1;
}

struct CodePoints {
    uint32_t first;
    uint32_t last;
};

// "XXXX" or "XXXX..YYYY", hexadecimal, first <= last <= U+FFFF.
std::optional<CodePoints> parseCodePoints(const std::string& text) {
    const auto hex = [](const std::string& digits, uint32_t& value) {
        if (digits.empty() || digits.size() > 4) return false;
        value = 0;
        for (char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (digit < 0) return false;
            value = value * 16 + uint32_t(digit);
        }
        return true;
    };
    const std::size_t dots = text.find("..");
    CodePoints points{0, 0};
    if (dots == std::string::npos) {
        if (!hex(text, points.first)) return std::nullopt;
        points.last = points.first;
    } else if (!hex(text.substr(0, dots), points.first) || !hex(text.substr(dots + 2), points.last) ||
               points.first > points.last) {
        return std::nullopt;
    }
    return points;
}

std::optional<GlyphRange> parseRange(const std::string& text) {
    unsigned first = 0, last = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u-%u%c", &first, &last, &tail) != 2) return std::nullopt;
    if (first % 256 != 0 || last != first + 255 || last > 65535) return std::nullopt;
    return GlyphRange{uint16_t(first), uint16_t(last)};
}

// A font stack name becomes one folder name: no separators, no dot names.
bool safeFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

uint8_t fieldValue(uint8_t freetype) {
    const double insidePixels = (double(freetype) - 128.0) / (128.0 / freetypeSpread);
    const double value = 255.0 * (1.0 - cutoff) + 255.0 * insidePixels / radius;
    return uint8_t(std::lround(std::max(0.0, std::min(255.0, value))));
}

class Renderer {
public:
    explicit Renderer(FT_Face face_) : face(face_) {}

    // Nothing when the font has no glyph for the code point or its box does
    // not fit the range file's limits.
    std::optional<Glyph> render(uint32_t codePoint, std::string& problem) {
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        if (index == 0) return std::nullopt;

        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
            problem = "cannot render";
            return std::nullopt;
        }
        const FT_GlyphSlot slot = face->glyph;
        const int width = int(slot->bitmap.width);
        const int height = int(slot->bitmap.rows);
        const int left = slot->bitmap_left;
        const int top = slot->bitmap_top;
        const long advance = std::lround(double(slot->advance.x) / 64.0);
        // Glyph tops are measured from the top of the 24-pixel em (the
        // ascender), as text shaping places lines: a glyph reaching 17
        // pixels above the baseline has top −7.
        const int emTop = top - 24;
        if (width > 255 || height > 255 || left < -128 || left > 127 || emTop < -128 || emTop > 127 ||
            advance < 0 || advance > 255) {
            problem = "metrics out of range";
            return std::nullopt;
        }

        Glyph glyph;
        glyph.id = GlyphID(codePoint);
        glyph.metrics = GlyphMetrics{uint32_t(width), uint32_t(height), left, emTop, uint32_t(advance)};
        if (width == 0 || height == 0) {
            glyph.metrics.width = glyph.metrics.height = 0;
            return glyph;
        }

        // Reload: the field is computed from the outline, not from the bitmap.
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF)) {
            problem = "cannot render the distance field";
            return std::nullopt;
        }
        const FT_Bitmap& sdf = face->glyph->bitmap;
        const int sdfLeft = face->glyph->bitmap_left;
        const int sdfTop = face->glyph->bitmap_top;

        const int b = int(glyphBorder);
        glyph.bitmap = AlphaImage(Size(uint32_t(width + 2 * b), uint32_t(height + 2 * b)));
        for (int y = 0; y < height + 2 * b; ++y) {
            // Row y of ours lies at (top + b − y) above the baseline.
            const int sy = sdfTop - (top + b - y);
            for (int x = 0; x < width + 2 * b; ++x) {
                const int sx = (left - b + x) - sdfLeft;
                uint8_t value = 0;
                if (sx >= 0 && sy >= 0 && sx < int(sdf.width) && sy < int(sdf.rows)) {
                    value = fieldValue(sdf.buffer[std::ptrdiff_t(sy) * sdf.pitch + sx]);
                }
                glyph.bitmap.data[std::size_t(y) * glyph.bitmap.stride() + std::size_t(x)] = value;
            }
        }
        return glyph;
    }

private:
    FT_Face face;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<CodePoints> leftOut;
    int next = 1;
    while (next + 1 < argc && std::string(argv[next]) == "--leave-out") {
        const auto points = parseCodePoints(argv[next + 1]);
        if (!points) {
            return fail(std::string("bad code points '") + argv[next + 1] +
                        "' to leave out: want XXXX or XXXX..YYYY in hexadecimal, at most FFFF");
        }
        leftOut.push_back(*points);
        next += 2;
    }
    if (argc - next < 3) return fail("usage: glyph_build [--leave-out CODEPOINTS ...] FONT STACK OUTDIR [FIRST-LAST ...]");
    const std::string fontPath = argv[next];
    const std::string stack = argv[next + 1];
    const QString outDir = QString::fromLocal8Bit(argv[next + 2]);
    if (!safeFolderName(stack)) return fail("font stack name '" + stack + "' cannot be a folder name");
    const auto isLeftOut = [&leftOut](uint32_t c) {
        return std::any_of(leftOut.begin(), leftOut.end(),
                           [c](const CodePoints& points) { return c >= points.first && c <= points.last; });
    };

    std::set<GlyphRange> ranges;
    for (int i = next + 3; i < argc; ++i) {
        const auto range = parseRange(argv[i]);
        if (!range) return fail(std::string("bad range '") + argv[i] + "': want FIRST-LAST of 256 code points");
        ranges.insert(*range);
    }

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) return fail("cannot start FreeType");
    int spread = freetypeSpread;
    if (FT_Property_Set(library, "sdf", "spread", &spread)) return fail("FreeType has no SDF renderer");
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face)) return fail("cannot read font '" + fontPath + "'");
    if (FT_Set_Pixel_Sizes(face, 0, emPixels)) return fail("font '" + fontPath + "' has no scalable size");

    if (ranges.empty()) {
        FT_UInt index = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
            if (c <= 0xFFFF && !isLeftOut(uint32_t(c))) ranges.insert(getGlyphRange(GlyphID(c)));
        }
    }

    const QString folder = outDir + "/" + QString::fromStdString(stack);
    if (!QDir().mkpath(folder)) return fail("cannot create folder '" + folder.toStdString() + "'");

    Renderer renderer(face);
    int status = 0;
    for (const GlyphRange& range : ranges) {
        std::vector<Glyph> glyphs;
        std::size_t leftOutGlyphs = 0;
        for (uint32_t c = range.first; c <= range.second; ++c) {
            if (isLeftOut(c)) {
                leftOutGlyphs += FT_Get_Char_Index(face, c) != 0;
                continue;
            }
            std::string problem;
            if (auto glyph = renderer.render(c, problem)) {
                glyphs.push_back(std::move(*glyph));
            } else if (!problem.empty()) {
                std::cerr << "glyph_build: skipped U+" << std::hex << c << std::dec << ": " << problem << "\n";
            }
        }
        const std::string data = writeGlyphPBF(stack, range, glyphs);
        const std::string name = std::to_string(range.first) + "-" + std::to_string(range.second) + ".pbf";
        QSaveFile file(folder + "/" + QString::fromStdString(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(data.data(), qint64(data.size())) != qint64(data.size()) ||
            !file.commit()) {
            status = fail("cannot write '" + file.fileName().toStdString() + "': " + file.errorString().toStdString());
            break;
        }
        QByteArray escaped = QByteArray::fromStdString(stack).replace("\\", "\\\\").replace("\"", "\\\"");
        std::cout << "{\"fontstack\":\"" << escaped.constData() << "\",\"range\":\"" << range.first << "-"
                  << range.second << "\",\"glyphs\":" << glyphs.size() << ",\"left_out\":" << leftOutGlyphs
                  << ",\"bytes\":" << data.size() << "}\n";
    }

    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return status;
}
