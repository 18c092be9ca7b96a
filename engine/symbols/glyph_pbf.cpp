/*
 * Decodes a glyph range by walking nested messages, root to font stack to glyph, and encodes one
 * in the same layout. Errors come in two grades: a malformed buffer or a known field of the wrong
 * wire type throws and loses the whole range, while a glyph with missing or out-of-range values is
 * dropped alone. The writer emits every field the reader insists on, so the two must change
 * together.
 */
#include "engine/symbols/glyph_pbf.hpp"

#include <protozero/pbf_reader.hpp>
#include <protozero/pbf_writer.hpp>

#include <stdexcept>

namespace navgl {

std::string fontStackToString(const FontStack& fontStack) {
    std::string text;
    for (std::size_t i = 0; i < fontStack.size(); ++i) {
        if (i) text += ',';
        text += fontStack[i];
    }
    return text;
}

namespace {

// Throws a runtime_error directly, which passes the protozero handler in parseGlyphPBF untouched.
[[noreturn]] void wrongType(const char* message, uint32_t field) {
    throw std::runtime_error(std::string("wrong wire type of field ") + std::to_string(field) + " in " +
                             message + " message");
}

// The next field `tag` of the message, which must be length-delimited; other
// fields are skipped.
bool nextMessage(protozero::pbf_reader& reader, uint32_t tag, const char* message) {
    // The reader keeps its position between calls, so calling this in a loop yields each matching
    // field in turn. After true, the caller has to consume the field with get_message before
    // calling again.
    while (reader.next()) {
        if (reader.tag() == tag) {
            if (reader.wire_type() != protozero::pbf_wire_type::length_delimited) wrongType(message, tag);
            return true;
        }
        reader.skip();
    }
    return false;
}

// Reads one glyph message; false when the glyph is to be dropped.
bool readGlyph(protozero::pbf_reader glyphMessage, const GlyphRange& range, Glyph& glyph) {
    // Presence is tracked apart from the values because 0 is legitimate, for example the width of
    // a glyph without area. If a field is repeated, the last one wins.
    bool hasID = false, hasWidth = false, hasHeight = false, hasLeft = false, hasTop = false,
         hasAdvance = false;
    uint32_t id = 0, width = 0, height = 0, advance = 0;
    int32_t left = 0, top = 0;
    // The view points into the input buffer, so it is valid only as long as that data.
    protozero::data_view bitmap;

    while (glyphMessage.next()) {
        // Number and wire type are matched together, so a known field with another type falls
        // through to the default branch.
        switch (glyphMessage.tag_and_type()) {
        case protozero::tag_and_type(1, protozero::pbf_wire_type::varint):
            id = glyphMessage.get_uint32();
            hasID = true;
            break;
        case protozero::tag_and_type(2, protozero::pbf_wire_type::length_delimited):
            bitmap = glyphMessage.get_view();
            break;
        case protozero::tag_and_type(3, protozero::pbf_wire_type::varint):
            width = glyphMessage.get_uint32();
            hasWidth = true;
            break;
        case protozero::tag_and_type(4, protozero::pbf_wire_type::varint):
            height = glyphMessage.get_uint32();
            hasHeight = true;
            break;
        case protozero::tag_and_type(5, protozero::pbf_wire_type::varint):
            // Zig-zag decoding keeps small negative numbers short: a raw 3 is -2 and a raw 4 is 2.
            left = glyphMessage.get_sint32();
            hasLeft = true;
            break;
        case protozero::tag_and_type(6, protozero::pbf_wire_type::varint):
            top = glyphMessage.get_sint32();
            hasTop = true;
            break;
        case protozero::tag_and_type(7, protozero::pbf_wire_type::varint):
            advance = glyphMessage.get_uint32();
            hasAdvance = true;
            break;
        default:
            // Fields 1 to 7 arrive here only with the wrong wire type, which rejects the buffer.
            // Unknown field numbers are skipped, so added fields do no harm.
            if (glyphMessage.tag() >= 1 && glyphMessage.tag() <= 7) wrongType("glyph", glyphMessage.tag());
            glyphMessage.skip();
            break;
        }
    }

    // The bitmap is not among the required fields; a glyph with area but no bitmap fails the size
    // check further down.
    if (!(hasID && hasWidth && hasHeight && hasLeft && hasTop && hasAdvance)) return false;
    if (width > 255 || height > 255 || left < -128 || left > 127 || top < -128 || top > 127 ||
        advance > 255) {
        return false;
    }
    // The id is cut to 16 bits before the range check, so 0x10041 is taken as 0x41 and accepted
    // for the range 0 to 255.
    const GlyphID glyphID = GlyphID(id & 0xFFFF);
    if (glyphID < range.first || glyphID > range.second) return false;

    glyph.id = glyphID;
    glyph.metrics = GlyphMetrics{width, height, left, top, advance};
    // Without area, any bitmap sent is ignored and the image stays empty.
    if (width > 0 && height > 0) {
        // Both sides are at most 255, so the size is bounded before anything
        // is allocated.
        const Size size(width + 2 * glyphBorder, height + 2 * glyphBorder);
        // A 10 × 12 glyph must bring exactly 16 × 18 = 288 bytes; fewer would let the image read
        // past the view.
        if (bitmap.size() != std::size_t(size.width) * size.height) return false;
        glyph.bitmap = AlphaImage(size, reinterpret_cast<const uint8_t*>(bitmap.data()), bitmap.size());
    }
    return true;
}

} // namespace

std::vector<Glyph> parseGlyphPBF(const GlyphRange& range, const std::string& data) {
    std::vector<Glyph> result;
    try {
        protozero::pbf_reader root(data);
        // Glyphs of all font stacks in the buffer end up in one list, and their names are not
        // compared with anything. Repeated ids stay in the list; when GlyphManager stores them,
        // the last one wins.
        while (nextMessage(root, 1, "root")) {
            protozero::pbf_reader fontStack = root.get_message();
            while (nextMessage(fontStack, 3, "font stack")) {
                Glyph glyph;
                if (readGlyph(fontStack.get_message(), range, glyph)) result.push_back(std::move(glyph));
            }
        }
    } catch (const protozero::exception& e) {
        // Callers thus need to know only standard exceptions, not protozero's.
        throw std::runtime_error(e.what());
    }
    return result;
}

std::string writeGlyphPBF(const std::string& fontStackName, const GlyphRange& range,
                          const std::vector<Glyph>& glyphs) {
    std::string out;
    protozero::pbf_writer root(out);
    {
        // A nested writer fills in its message's length when it is destroyed. The block therefore
        // has to end before `out` is returned, and each glyph's writer ends with its loop pass
        // before the next one opens.
        protozero::pbf_writer fontStack(root, 1);
        fontStack.add_string(1, fontStackName);
        fontStack.add_string(2, std::to_string(range.first) + "-" + std::to_string(range.second));
        for (const Glyph& glyph : glyphs) {
            protozero::pbf_writer message(fontStack, 3);
            message.add_uint32(1, glyph.id);
            // Glyphs without a bitmap leave out field 2, but their metrics are written even when
            // 0, since readGlyph drops a glyph that lacks one.
            if (glyph.bitmap.valid()) {
                message.add_bytes(2, reinterpret_cast<const char*>(glyph.bitmap.data.get()),
                                  glyph.bitmap.bytes());
            }
            message.add_uint32(3, glyph.metrics.width);
            message.add_uint32(4, glyph.metrics.height);
            // Has to be the sint32 form, matching the zig-zag read of fields 5 and 6.
            message.add_sint32(5, glyph.metrics.left);
            message.add_sint32(6, glyph.metrics.top);
            message.add_uint32(7, glyph.metrics.advance);
        }
    }
    return out;
}

} // namespace navgl
