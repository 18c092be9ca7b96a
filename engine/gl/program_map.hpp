#pragma once

// One built program per combination of constant paint properties of a
// program type, each built on first request. A program that fails to build
// is remembered: it is logged once, and later requests for the same key fail
// at once with the same error instead of compiling again every frame.

#include "engine/base/export.hpp"
#include "engine/gl/program.hpp"

#include <exception>
#include <unordered_map>

namespace navgl {

class QOV_EXPORT ProgramMap {
public:
    ProgramMap(gl::Context& context_, ProgramParameters parameters_, const gl::ProgramInfo& info_)
        : context(context_), parameters(std::move(parameters_)), info(info_) {}

    // Throws what building the program throws (again, without rebuilding,
    // for a key that failed before).
    gl::Program& get(const EvaluatedPaintProperties& evaluated);
    // Null for a program that cannot be built; the failure is logged once.
    gl::Program* tryGet(const EvaluatedPaintProperties& evaluated) noexcept;

    const gl::ProgramInfo& programInfo() const { return info; }
    std::size_t builtCount() const { return programs.size(); }

private:
    gl::Context& context;
    ProgramParameters parameters;
    const gl::ProgramInfo& info;
    std::unordered_map<uint32_t, gl::Program> programs; // nodes stay put: `last` stays valid
    uint32_t lastKey = 0;
    gl::Program* last = nullptr;
    std::unordered_map<uint32_t, std::exception_ptr> failures;
};

} // namespace navgl
