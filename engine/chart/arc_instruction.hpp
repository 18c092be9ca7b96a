#pragma once

// Circular-arc instructions (light sectors) and their images.
//
// An instruction is the "carc" text of a chart feature: eight comma-separated
// values, outline colour, outline width, arc colour, arc width, start and end
// bearing (degrees clockwise from north), radius and leg length (symbol
// units). Its image is an arc band between the two bearings with a border
// and two dashed legs from the centre along the sector limits.
//
// Texts come from tile data: a malformed instruction is never fatal (the arc
// is skipped and the first such text is logged once), and image sizes are
// capped before anything is allocated.

#include "engine/base/export.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/util/image.hpp"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

namespace navgl {

struct CircularArcInstruction {
    int16_t x = -1; // anchor in tile units, set by the user of the instruction
    int16_t y = -1;
    uint32_t outlineColor = 0; // ARGB
    float outlineWidth = 0;    // carried, not drawn
    uint32_t arcColor = 0;     // ARGB
    float arcWidth = 0;        // carried, not drawn
    float startAngle = 0;      // screen degrees, clockwise from +x with y down
    float endAngle = 0;
    uint32_t radius = 0;    // symbol units
    uint32_t legLength = 0; // symbol units

    // The image's identity: colours, angles, radius and leg length, each
    // followed by ",". The widths do not change the image.
    std::string cacheKey() const;
};

// Null for a text that is not eight values or holds an unreadable number
// (logged once per process); an unreadable colour is 0 (invisible).
QOV_EXPORT std::shared_ptr<CircularArcInstruction> parseCircularArcInstruction(const std::string& text,
                                                                               const StyleColorConstants& constants);

// A bearing as a screen angle: b - 90, plus 360 once when below 0.
QOV_EXPORT float bearingToScreenAngle(float bearing);

// The display's pixel ratio, set by the map before the first image and
// whenever its ratio changes.
QOV_EXPORT void setArcImagePixelRatio(float ratio);
// Image pixels per symbol unit at the current ratio: 6.42, times the pixel
// ratio when that is 1.1 or more.
QOV_EXPORT float arcImagePixelsPerUnit();

// Larger images are refused: radii come from tile data.
constexpr int maxArcImageSide = 2048;

// The arc's start and span in Qt's sixteenths of a degree.
struct ArcSpan {
    int start = 0;
    int span = 0;
};
QOV_EXPORT ArcSpan arcSpanSixteenths(float startAngle, float endAngle);

// The image, 32-bit ARGB; a null image when it would exceed maxArcImageSide
// or cannot be allocated.
QOV_EXPORT QImage drawArcImage(int radius, uint32_t arcColor, uint32_t outlineColor, float startAngle,
                               float endAngle, float outlineWidth, float arcWidth, float legLength);
QOV_EXPORT QImage drawArcImage(const CircularArcInstruction& instruction);

// The image as premultiplied RGBA, top row first, for a texture.
QOV_EXPORT PremultipliedImage toPremultiplied(const QImage& image);

} // namespace navgl
