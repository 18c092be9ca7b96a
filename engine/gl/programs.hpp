#pragma once

// Every shader program of a renderer. Programs with data-driven paint
// properties are program maps (one variant per combination of constant
// properties, built on first use); the four without are built when the
// registry is made. A program that cannot be built (a driver without an
// extension, a damaged cache) is logged once and left empty, so that only
// the layers drawn with it are skipped. Render thread only, with the GL
// context current.

#include "engine/base/export.hpp"
#include "engine/gl/program_map.hpp"

#include <functional>
#include <optional>

namespace navgl {

class QOV_EXPORT Programs {
public:
    Programs(gl::Context&, const ProgramParameters&);

    ProgramMap circle;
    std::optional<gl::Program> extrusionTexture;
    ProgramMap fill;
    ProgramMap fillExtrusion;
    ProgramMap fillExtrusionPattern;
    ProgramMap fillPattern;
    ProgramMap fillOutline;
    ProgramMap fillOutlinePattern;
    ProgramMap line;
    ProgramMap lineSDF;
    ProgramMap linePattern;
    std::optional<gl::Program> raster;
    ProgramMap symbolIcon;
    ProgramMap symbolIconSDF;
    ProgramMap symbolGlyph;
    ProgramMap marker;
    std::optional<gl::Program> debug;
    std::optional<gl::Program> collisionBox;

    // Each program map in member order.
    void forEachMap(const std::function<void(ProgramMap&)>& f);
};

// Every property of the list at its default value, as constants.
QOV_EXPORT EvaluatedPaintProperties defaultPaintProperties(const PaintPropertyInfos&);

} // namespace navgl
