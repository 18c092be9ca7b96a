#include "engine/gl/programs.hpp"

#include "engine/gl/fill_program.hpp"
#include "engine/gl/line_program.hpp"
#include "engine/gl/program_types.hpp"

namespace navgl {

using namespace programs;

Programs::Programs(gl::Context& context, const ProgramParameters& parameters)
    : circle(context, parameters, circleProgram()),
      extrusionTexture(gl::Program::createProgram(context, parameters, extrusionTextureProgram())),
      fill(context, parameters, fillProgram()),
      fillExtrusion(context, parameters, fillExtrusionProgram()),
      fillExtrusionPattern(context, parameters, fillExtrusionPatternProgram()),
      fillPattern(context, parameters, fillPatternProgram()),
      fillOutline(context, parameters, fillOutlineProgram()),
      fillOutlinePattern(context, parameters, fillOutlinePatternProgram()),
      line(context, parameters, lineProgram()),
      lineSDF(context, parameters, lineSDFProgram()),
      linePattern(context, parameters, linePatternProgram()),
      raster(gl::Program::createProgram(context, parameters, rasterProgram())),
      symbolIcon(context, parameters, symbolIconProgram()),
      symbolIconSDF(context, parameters, symbolSDFProgram()),
      symbolGlyph(context, parameters, symbolSDFProgram()),
      marker(context, parameters, markerProgram()),
      debug(gl::Program::createProgram(context, parameters, debugProgram())),
      collisionBox(gl::Program::createProgram(context, parameters, collisionBoxProgram())) {}

void Programs::forEachMap(const std::function<void(ProgramMap&)>& f) {
    for (ProgramMap* m : {&circle, &fill, &fillExtrusion, &fillExtrusionPattern, &fillPattern, &fillOutline,
                          &fillOutlinePattern, &line, &lineSDF, &linePattern, &symbolIcon, &symbolIconSDF,
                          &symbolGlyph, &marker}) {
        f(*m);
    }
}

EvaluatedPaintProperties defaultPaintProperties(const PaintPropertyInfos& infos) {
    EvaluatedPaintProperties result;
    for (const auto& info : infos) {
        if (info.isColor()) {
            result.emplace_back(EvaluatedPaintValue<Color>(std::get<Color>(info.defaultValue)));
        } else {
            result.emplace_back(EvaluatedPaintValue<float>(std::get<float>(info.defaultValue)));
        }
    }
    return result;
}

} // namespace navgl
