#pragma once

// Every shader program of a renderer. Programs with data-driven paint
// properties are program maps (one variant per combination of constant
// properties, built on first use); the four without are built when the
// registry is made. Render thread only, with the GL context current.

#include "engine/base/export.hpp"
#include "engine/gl/program_map.hpp"

#include <functional>

namespace navgl {

class QOV_EXPORT Programs {
public:
    // Throws when one of the four plain programs cannot be built.
    Programs(gl::Context&, const ProgramParameters&);

    ProgramMap circle;
    gl::Program extrusionTexture;
    ProgramMap fill;
    ProgramMap fillExtrusion;
    ProgramMap fillExtrusionPattern;
    ProgramMap fillPattern;
    ProgramMap fillOutline;
    ProgramMap fillOutlinePattern;
    ProgramMap line;
    ProgramMap lineSDF;
    ProgramMap linePattern;
    gl::Program raster;
    ProgramMap symbolIcon;
    ProgramMap symbolIconSDF;
    ProgramMap symbolGlyph;
    ProgramMap marker;
    gl::Program debug;
    gl::Program collisionBox;

    // Each program map in member order.
    void forEachMap(const std::function<void(ProgramMap&)>& f);
};

// Every property of the list at its default value, as constants.
QOV_EXPORT EvaluatedPaintProperties defaultPaintProperties(const PaintPropertyInfos&);

} // namespace navgl
