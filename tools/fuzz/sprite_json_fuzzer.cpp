// libFuzzer target over the sprite index reader: the input is one index
// document, read against a fixed 64 × 48 sheet.

#include "engine/symbols/sprite_parser.hpp"
#include "engine/util/log.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct Quiet : navgl::Log::Observer {
    bool onRecord(navgl::EventSeverity, navgl::Event, int64_t, const std::string&) override { return true; }
};

navgl::PremultipliedImage makeSheet() {
    navgl::PremultipliedImage sheet(navgl::Size(64, 48));
    for (std::size_t i = 0; i < sheet.bytes(); ++i) sheet.data[i] = uint8_t(i * 31);
    return sheet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (navgl::Log::setObserver(std::make_unique<Quiet>()), true);
    (void)quiet;
    static const navgl::PremultipliedImage sheet = makeSheet();
    try {
        const auto images =
            navgl::parseSpriteIndex(sheet, std::string(reinterpret_cast<const char*>(data), size));
        for (const auto& image : images) {
            const auto& pixels = image->getImage();
            if (pixels.size.width > 64 || pixels.size.height > 48 || !(image->getPixelRatio() > 0)) __builtin_trap();
        }
    } catch (const std::runtime_error&) {
        // Bad JSON or a root that is not an object: refused with a message.
    }
    return 0;
}
