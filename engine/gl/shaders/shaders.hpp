/*
 * Gives the shader texts external linkage so that other sources can use them. A namespace-scope
 * const pointer is otherwise local to its source file, so a file that defines one must include
 * this header first, or users of the name fail to link.
 */
#pragma once

// The GLSL sources of the engine's programs, one vertex and one fragment
// text each. They run after the define block and the stage's prelude
// (engine/util/shader_source.hpp).

namespace navgl {
namespace shaders {

// The two texts of a pair form one program: shared varyings need the same type, and both stages
// need the same HAS_UNIFORM defines.
extern const char* const fillVertex;
extern const char* const fillFragment;
extern const char* const fillOutlineVertex;
extern const char* const fillOutlineFragment;
extern const char* const lineVertex;
extern const char* const lineFragment;
extern const char* const lineSDFVertex;
extern const char* const lineSDFFragment;
extern const char* const linePatternVertex;
extern const char* const linePatternFragment;
extern const char* const circleVertex;
extern const char* const circleFragment;
extern const char* const symbolIconVertex;
extern const char* const symbolIconFragment;
extern const char* const symbolSDFVertex;
extern const char* const symbolSDFFragment;
extern const char* const rasterVertex;
extern const char* const rasterFragment;
extern const char* const debugVertex;
extern const char* const debugFragment;
extern const char* const collisionBoxVertex;
extern const char* const collisionBoxFragment;
extern const char* const extrusionTextureVertex;
extern const char* const extrusionTextureFragment;
extern const char* const markerVertex;
extern const char* const markerFragment;
extern const char* const fillPatternVertex;
extern const char* const fillPatternFragment;
extern const char* const fillOutlinePatternVertex;
extern const char* const fillOutlinePatternFragment;
// In uniform form a property read by both stages is declared in each, so its precision must match
// too.
extern const char* const fillExtrusionVertex;
extern const char* const fillExtrusionFragment;
extern const char* const fillExtrusionPatternVertex;
extern const char* const fillExtrusionPatternFragment;

} // namespace shaders
} // namespace navgl
