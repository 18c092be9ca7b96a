#pragma once

// The enumerations of style properties. Each is stored in one byte; codes
// follow the order of the name tables in types.cpp.

#include <cstdint>

namespace navgl {
namespace style {

enum class SourceType : uint8_t { Vector, Raster, GeoJSON, Video, Annotations, Image };

enum class VisibilityType : uint8_t { Visible, None };

enum class TranslateAnchorType : uint8_t { Map, Viewport };

enum class CirclePitchScaleType : uint8_t { Map, Viewport };

enum class LineCapType : uint8_t { Round, Butt, Square };

enum class LineJoinType : uint8_t { Miter, Bevel, Round, FakeRound, FlipBevel };

enum class SymbolPlacementType : uint8_t { Point, Line };

enum class SymbolAnchorType : uint8_t {
    Center,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

enum class TextJustifyType : uint8_t { Center, Left, Right };

enum class TextTransformType : uint8_t { None, Uppercase, Lowercase };

enum class AlignmentType : uint8_t { Map, Viewport, Auto };

enum class IconTextFitType : uint8_t { None, Both, Width, Height };

enum class LightAnchorType : uint8_t { Map, Viewport };

} // namespace style

// Sources are also addressed by their type code outside the style namespace.
using style::SourceType;

} // namespace navgl
