#pragma once

// The annotations an owner places on a map: points with an icon, and lines
// and fills with their paint. Coordinates are degrees, x = longitude,
// y = latitude.

#include "engine/base/geometry.hpp"
#include "engine/style/color.hpp"
#include "engine/style/property_value.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace navgl {

using AnnotationID = uint32_t;
using AnnotationIDs = std::vector<AnnotationID>;

struct SymbolAnnotation {
    geometry::point<double> geometry;
    // The image name; empty shows the default marker.
    std::string icon;
};

using ShapeAnnotationGeometry =
    std::variant<geometry::line_string<double>, geometry::polygon<double>, geometry::multi_line_string<double>,
                 geometry::multi_polygon<double>>;

struct LineAnnotation {
    ShapeAnnotationGeometry geometry;
    style::DataDrivenPropertyValue<float> opacity{1.0f};
    style::DataDrivenPropertyValue<float> width{1.0f};
    style::DataDrivenPropertyValue<Color> color{Color::black()};
};

struct FillAnnotation {
    ShapeAnnotationGeometry geometry;
    style::DataDrivenPropertyValue<float> opacity{1.0f};
    style::DataDrivenPropertyValue<Color> color{Color::black()};
    style::DataDrivenPropertyValue<Color> outlineColor{};
};

using Annotation = std::variant<SymbolAnnotation, LineAnnotation, FillAnnotation>;

} // namespace navgl
