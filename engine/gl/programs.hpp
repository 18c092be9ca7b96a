#pragma once

// Every shader program of a renderer, each built on first use, so that a
// first frame compiles only what it draws. Programs with data-driven paint
// properties are program maps (one variant per combination of constant
// properties); the four without are plain programs. A program that cannot
// be built (a driver without an extension, a damaged cache) is logged once
// and left empty, so that only the layers drawn with it are skipped. Render
// thread only, with the GL context current.

#include "engine/base/export.hpp"
#include "engine/gl/program_map.hpp"

#include <functional>
#include <optional>

namespace navgl {

// A program without data-driven properties. Asking whether it can be used
// builds it the first time; a program that fails to build is logged once and
// stays empty, without compiling again.
class QOV_EXPORT PlainProgram {
public:
    PlainProgram(gl::Context& context_, ProgramParameters parameters_, const gl::ProgramInfo& info_)
        : context(context_), parameters(std::move(parameters_)), info(info_) {}

    // Null for a program that cannot be built.
    gl::Program* get() const noexcept;
    explicit operator bool() const noexcept { return get() != nullptr; }
    // Only after a check that the program can be used.
    gl::Program* operator->() const noexcept { return get(); }
    gl::Program& operator*() const noexcept { return *get(); }

    // Whether building it has been tried.
    bool tried() const { return attempted; }

private:
    gl::Context& context;
    ProgramParameters parameters;
    const gl::ProgramInfo& info;
    mutable std::optional<gl::Program> program;
    mutable bool attempted = false;
};

class QOV_EXPORT Programs {
public:
    Programs(gl::Context&, const ProgramParameters&);

    ProgramMap circle;
    PlainProgram extrusionTexture;
    ProgramMap fill;
    ProgramMap fillExtrusion;
    ProgramMap fillExtrusionPattern;
    ProgramMap fillPattern;
    ProgramMap fillOutline;
    ProgramMap fillOutlinePattern;
    ProgramMap line;
    ProgramMap lineSDF;
    ProgramMap linePattern;
    PlainProgram raster;
    ProgramMap symbolIcon;
    ProgramMap symbolIconSDF;
    ProgramMap symbolGlyph;
    ProgramMap marker;
    PlainProgram debug;
    PlainProgram collisionBox;

    // Each program map in member order.
    void forEachMap(const std::function<void(ProgramMap&)>& f);
};

// Every property of the list at its default value, as constants.
QOV_EXPORT EvaluatedPaintProperties defaultPaintProperties(const PaintPropertyInfos&);

} // namespace navgl
