/*
 * Ties each program member to its description and builds the plain programs on demand.
 * Constructing Programs compiles nothing: a map builds in its get, a plain program in its own get,
 * which its bool and pointer operators also go through. The members keep a reference to the
 * context, which must therefore outlive them, but each has its own copy of the parameters.
 */
#include "engine/gl/programs.hpp"

#include "engine/gl/fill_program.hpp"
#include "engine/gl/line_program.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/util/log.hpp"

namespace navgl {

using namespace programs;

// Const because callers only ask for the program; the build result and the flag are mutable.
// Failures end here as a log entry and null, so the result must be checked before it is
// dereferenced.
gl::Program* PlainProgram::get() const noexcept {
    if (!attempted) {
        // Set before the build, so that a throw below still counts as the one attempt.
        attempted = true;
        try {
            program.emplace(gl::Program::createProgram(context, parameters, info));
        } catch (const std::exception& e) {
            Log::record(EventSeverity::Error, Event::Shader, "Program %s cannot be used: %s", info.name.c_str(),
                        e.what());
        } catch (...) {
            Log::record(EventSeverity::Error, Event::Shader, "Program %s cannot be used", info.name.c_str());
        }
    }
    return program ? &*program : nullptr;
}

// symbolIconSDF and symbolGlyph share one description but are separate maps, so each builds and
// remembers its own variants.
Programs::Programs(gl::Context& context, const ProgramParameters& parameters)
    : circle(context, parameters, circleProgram()),
      extrusionTexture(context, parameters, extrusionTextureProgram()),
      fill(context, parameters, fillProgram()),
      fillExtrusion(context, parameters, fillExtrusionProgram()),
      fillExtrusionPattern(context, parameters, fillExtrusionPatternProgram()),
      fillPattern(context, parameters, fillPatternProgram()),
      fillOutline(context, parameters, fillOutlineProgram()),
      fillOutlinePattern(context, parameters, fillOutlinePatternProgram()),
      line(context, parameters, lineProgram()),
      lineSDF(context, parameters, lineSDFProgram()),
      linePattern(context, parameters, linePatternProgram()),
      raster(context, parameters, rasterProgram()),
      symbolIcon(context, parameters, symbolIconProgram()),
      symbolIconSDF(context, parameters, symbolSDFProgram()),
      symbolGlyph(context, parameters, symbolSDFProgram()),
      marker(context, parameters, markerProgram()),
      debug(context, parameters, debugProgram()),
      collisionBox(context, parameters, collisionBoxProgram()) {}

void Programs::forEachMap(const std::function<void(ProgramMap&)>& f) {
    // The list is kept by hand: a new map member is visited only once it is added here. The plain
    // programs are left out because they are of another type.
    for (ProgramMap* m : {&circle, &fill, &fillExtrusion, &fillExtrusionPattern, &fillPattern, &fillOutline,
                          &fillOutlinePattern, &line, &lineSDF, &linePattern, &symbolIcon, &symbolIconSDF,
                          &symbolGlyph, &marker}) {
        f(*m);
    }
}

// The result has one entry per property, in list order. The outer tag picks the colour or float
// alternative, and index 0 inside it picks the constant.
EvaluatedPaintProperties defaultPaintProperties(const PaintPropertyInfos& infos) {
    EvaluatedPaintProperties result;
    for (const auto& info : infos) {
        if (info.isColor()) {
            result.emplace_back(std::in_place_type<EvaluatedPaintValue<Color>>, std::in_place_index<0>,
                                std::get<Color>(info.defaultValue));
        } else {
            result.emplace_back(std::in_place_type<EvaluatedPaintValue<float>>, std::in_place_index<0>,
                                std::get<float>(info.defaultValue));
        }
    }
    return result;
}

} // namespace navgl
