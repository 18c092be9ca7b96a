// libFuzzer target over the glyph range reader: the input is one range file.
// The glyphs it yields are packed into a tile's glyph atlas, so that every
// bitmap the reader accepts is also copied.

#include "engine/symbols/glyph_pbf.hpp"
#include "engine/symbols/tile_atlases.hpp"
#include "engine/util/log.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct Quiet : navgl::Log::Observer {
    bool onRecord(navgl::EventSeverity, navgl::Event, int64_t, const std::string&) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (navgl::Log::setObserver(std::make_unique<Quiet>()), true);
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The range follows the input's first byte, so other ranges are tried too.
    const navgl::GlyphRange range = navgl::getGlyphRange(navgl::GlyphID(size ? (data[0] & 3) << 8 : 0));
    try {
        std::vector<navgl::Glyph> glyphs = navgl::parseGlyphPBF(range, bytes);
        navgl::GlyphMap map;
        auto& entry = map[{"Fuzz Sans"}];
        for (navgl::Glyph& glyph : glyphs) {
            const navgl::GlyphID id = glyph.id;
            if (glyph.id < range.first || glyph.id > range.second) __builtin_trap();
            if (glyph.bitmap.valid() && glyph.bitmap.bytes() != std::size_t(glyph.metrics.width + 6) *
                                                                     (glyph.metrics.height + 6)) {
                __builtin_trap();
            }
            entry[id] = std::make_shared<const navgl::Glyph>(std::move(glyph));
        }
        navgl::makeGlyphAtlas(map);
    } catch (const std::runtime_error&) {
        // A malformed buffer is refused: the expected outcome.
    }
    return 0;
}
