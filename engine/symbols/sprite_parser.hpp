#pragma once

// Cutting a sprite sheet into named style images by its JSON index.

#include "engine/base/export.hpp"
#include "engine/style/image.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace navgl {

// Sheets larger than this are refused before their pixels are decoded (the
// decoder's own limits, said as a sprite's).
constexpr uint32_t maxSpriteSheetSide = maxDecodedImageSide;
constexpr uint64_t maxSpriteSheetPixels = maxDecodedImagePixels;
// The largest side of one sprite image.
constexpr uint32_t maxSpriteImageSide = 1024;

// The image of the rectangle, or null (with an error in the log) when the
// metrics are impossible or the rectangle leaves the sheet.
QOV_EXPORT std::unique_ptr<style::Image> createStyleImage(const std::string& id,
                                                          const PremultipliedImage& sheet, uint32_t x,
                                                          uint32_t y, uint32_t width, uint32_t height,
                                                          double ratio, bool sdf);

// Throws std::runtime_error for an undecodable or oversized sheet, a JSON
// syntax error or a root that is not an object.
QOV_EXPORT std::vector<std::unique_ptr<style::Image>> parseSprite(const std::string& encodedImage,
                                                                  const std::string& json);

// The images that the index cuts out of a decoded sheet; throws like
// parseSprite for the index.
QOV_EXPORT std::vector<std::unique_ptr<style::Image>> parseSpriteIndex(const PremultipliedImage& sheet,
                                                                       const std::string& json);

// Decodes a sheet whose header size lies within the limits above.
QOV_EXPORT PremultipliedImage decodeSpriteSheet(const std::string& encodedImage);

} // namespace navgl
