/*
 * Turns an encoded sheet and its JSON index into separate style images. `parseSprite` decodes the
 * sheet first and then walks the index, where each object member supplies the metrics that
 * `createStyleImage` checks and copies out. Problems with the sheet or the document as a whole
 * throw, while a bad entry is logged or passed over and the rest of the sprite survives. The small
 * getters replace missing or mistyped fields by defaults, leaving the final range checks to
 * `createStyleImage`.
 */
#include "engine/symbols/sprite_parser.hpp"

#include "engine/base/number_format.hpp"
#include "engine/util/log.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <optional>
#include <stdexcept>

namespace navgl {

// The image owns a copy of its pixels, so the sheet may be released afterwards.
std::unique_ptr<style::Image> createStyleImage(const std::string& id, const PremultipliedImage& sheet,
                                               uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                               double ratio, bool sdf) {
    const uint32_t sheetWidth = sheet.size.width;
    const uint32_t sheetHeight = sheet.size.height;
    // Written as `!(ratio > 0)` so that NaN is refused too. The sums are widened to 64 bits
    // because x + width could wrap round in 32 bits and pass. On a sheet 256 wide, x = 240 with
    // width 16 just fits (256), and width 17 is refused.
    if (width < 1 || width > maxSpriteImageSide || height < 1 || height > maxSpriteImageSide ||
        !(ratio > 0) || ratio > 10 || x >= sheetWidth || y >= sheetHeight ||
        uint64_t(x) + width > sheetWidth || uint64_t(y) + height > sheetHeight) {
        Log::record(EventSeverity::Error, Event::Sprite,
                    "Can't create sprite with invalid metrics: %ux%u@%u,%u in %ux%u@%sx sprite", width,
                    height, x, y, sheetWidth, sheetHeight, util::formatFixed(ratio, 6).c_str());
        return nullptr;
    }

    PremultipliedImage image(Size(width, height));
    PremultipliedImage::copy(sheet, image, {x, y}, {0, 0}, Size(width, height));
    return std::make_unique<style::Image>(id, std::move(image), float(ratio), sdf);
}

namespace {

// A missing field gives 0 silently; a negative, fractional or too large value gives 0 with a
// warning. For x and y that means the sheet's edge, but a width or height of 0 makes
// `createStyleImage` refuse the entry.
uint16_t getUInt16(const rapidjson::Value& value, const char* name) {
    if (!value.HasMember(name)) return 0;
    const rapidjson::Value& v = value[name];
    if (v.IsUint() && v.GetUint() <= 65535) return uint16_t(v.GetUint());
    Log::record(EventSeverity::Warning, Event::Sprite, "Value of '%s' must be an integer between 0 and 65535",
                name);
    return 0;
}

// Checks only that the value is a number; its range is left to `createStyleImage`.
double getDouble(const rapidjson::Value& value, const char* name, double fallback) {
    if (!value.HasMember(name)) return fallback;
    const rapidjson::Value& v = value[name];
    if (v.IsNumber()) return v.GetDouble();
    Log::record(EventSeverity::Warning, Event::Sprite, "Value of '%s' must be a number", name);
    return fallback;
}

bool getBoolean(const rapidjson::Value& value, const char* name) {
    if (!value.HasMember(name)) return false;
    const rapidjson::Value& v = value[name];
    if (v.IsBool()) return v.GetBool();
    Log::record(EventSeverity::Warning, Event::Sprite, "Value of '%s' must be a boolean", name);
    return false;
}

} // namespace

PremultipliedImage decodeSpriteSheet(const std::string& encodedImage) {
    // Reads the declared size before any pixels are decoded, so an oversized sheet costs no pixel
    // memory. When no size can be read, `decodeImage` alone decides. The product is taken in 64
    // bits so that it cannot wrap.
    const std::optional<Size> size = declaredImageSize(encodedImage);
    if (size && (size->width > maxSpriteSheetSide || size->height > maxSpriteSheetSide ||
                 uint64_t(size->width) * size->height > maxSpriteSheetPixels)) {
        throw std::runtime_error("Sprite image is too large: " + std::to_string(size->width) + "x" +
                                 std::to_string(size->height));
    }
    return decodeImage(encodedImage);
}

std::vector<std::unique_ptr<style::Image>> parseSprite(const std::string& encodedImage, const std::string& json) {
    const PremultipliedImage sheet = decodeSpriteSheet(encodedImage);
    return parseSpriteIndex(sheet, json);
}

std::vector<std::unique_ptr<style::Image>> parseSpriteIndex(const PremultipliedImage& sheet, const std::string& json) {
    rapidjson::Document doc;
    // The iterative parser keeps its state on the heap instead of recursing, so deeply nested JSON
    // cannot exhaust the thread's stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError()) {
        throw std::runtime_error(std::string("Failed to parse JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
                                 " at offset " + std::to_string(doc.GetErrorOffset()));
    }
    if (!doc.IsObject()) throw std::runtime_error("Sprite JSON root must be an object");

    std::vector<std::unique_ptr<style::Image>> images;
    // Images come out in document order, and a name that occurs twice yields two images with the
    // same id.
    for (const auto& member : doc.GetObject()) {
        const rapidjson::Value& value = member.value;
        if (!value.IsObject()) continue;
        const uint16_t x = getUInt16(value, "x");
        const uint16_t y = getUInt16(value, "y");
        const uint16_t width = getUInt16(value, "width");
        const uint16_t height = getUInt16(value, "height");
        const double pixelRatio = getDouble(value, "pixelRatio", 1);
        const bool sdf = getBoolean(value, "sdf");
        // The explicit length keeps names that contain a NUL character whole.
        std::string id(member.name.GetString(), member.name.GetStringLength());
        if (auto image = createStyleImage(id, sheet, x, y, width, height, pixelRatio, sdf)) {
            images.push_back(std::move(image));
        }
    }
    return images;
}

} // namespace navgl
