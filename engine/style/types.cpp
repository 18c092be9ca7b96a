/*
 * Gives each enumeration of types.hpp its table of text names, one NAVGL_DEFINE_ENUM block per
 * enumeration, so that code and style text can be matched. There is no other logic here: the
 * tables are the data, and the macro from enum.hpp takes the enumeration's name and its list of
 * value and text pairs. The enumerations are declared in navgl::style while the blocks stand in
 * navgl, so the using directive above them is what lets the tables write SourceType or LineCapType
 * without a prefix.
 */
#include "engine/style/types.hpp"

#include "engine/style/enum.hpp"

#include <utility>

namespace navgl {
using namespace style;

// Rows stand in the order of the enumerators, so a row's position equals the stored code: Vector
// is 0 and Image, the sixth row, is 5. A new enumerator needs its row at the same place in both
// files. A text is unique only within its own table: "map", "viewport", "none" and "round" occur
// in several. Spelling is not uniform either: "top-left" has a hyphen, "fakeround" has none.
NAVGL_DEFINE_ENUM(SourceType, {
                  {SourceType::Vector, "vector"},
                  {SourceType::Raster, "raster"},
                  {SourceType::GeoJSON, "geojson"},
                  {SourceType::Video, "video"},
                  {SourceType::Annotations, "annotations"},
                  {SourceType::Image, "image"}})

NAVGL_DEFINE_ENUM(VisibilityType, { {VisibilityType::Visible, "visible"}, {VisibilityType::None, "none"}})

NAVGL_DEFINE_ENUM(TranslateAnchorType, {
                  {TranslateAnchorType::Map, "map"},
                  {TranslateAnchorType::Viewport, "viewport"}})

NAVGL_DEFINE_ENUM(CirclePitchScaleType, {
                  {CirclePitchScaleType::Map, "map"},
                  {CirclePitchScaleType::Viewport, "viewport"}})

NAVGL_DEFINE_ENUM(LineCapType, {
                  {LineCapType::Round, "round"},
                  {LineCapType::Butt, "butt"},
                  {LineCapType::Square, "square"}})

NAVGL_DEFINE_ENUM(LineJoinType, {
                  {LineJoinType::Miter, "miter"},
                  {LineJoinType::Bevel, "bevel"},
                  {LineJoinType::Round, "round"},
                  {LineJoinType::FakeRound, "fakeround"},
                  {LineJoinType::FlipBevel, "flipbevel"}})

NAVGL_DEFINE_ENUM(SymbolPlacementType, {
                  {SymbolPlacementType::Point, "point"},
                  {SymbolPlacementType::Line, "line"}})

NAVGL_DEFINE_ENUM(SymbolAnchorType, {
                  {SymbolAnchorType::Center, "center"},
                  {SymbolAnchorType::Left, "left"},
                  {SymbolAnchorType::Right, "right"},
                  {SymbolAnchorType::Top, "top"},
                  {SymbolAnchorType::Bottom, "bottom"},
                  {SymbolAnchorType::TopLeft, "top-left"},
                  {SymbolAnchorType::TopRight, "top-right"},
                  {SymbolAnchorType::BottomLeft, "bottom-left"},
                  {SymbolAnchorType::BottomRight, "bottom-right"}})

NAVGL_DEFINE_ENUM(TextJustifyType, {
                  {TextJustifyType::Center, "center"},
                  {TextJustifyType::Left, "left"},
                  {TextJustifyType::Right, "right"}})

NAVGL_DEFINE_ENUM(TextTransformType, {
                  {TextTransformType::None, "none"},
                  {TextTransformType::Uppercase, "uppercase"},
                  {TextTransformType::Lowercase, "lowercase"}})

NAVGL_DEFINE_ENUM(AlignmentType, {
                  {AlignmentType::Map, "map"},
                  {AlignmentType::Viewport, "viewport"},
                  {AlignmentType::Auto, "auto"}})

NAVGL_DEFINE_ENUM(IconTextFitType, {
                  {IconTextFitType::None, "none"},
                  {IconTextFitType::Both, "both"},
                  {IconTextFitType::Width, "width"},
                  {IconTextFitType::Height, "height"}})

NAVGL_DEFINE_ENUM(LightAnchorType, {
                  {LightAnchorType::Map, "map"},
                  {LightAnchorType::Viewport, "viewport"}})

} // namespace navgl
