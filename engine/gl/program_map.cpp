/*
 * Finds or builds the program variant for a set of evaluated paint properties. A request tries the
 * last variant handed out, then the built programs, then the remembered failures, and compiles
 * only when all three miss. tryGet wraps get and turns its exceptions into null.
 */
#include "engine/gl/program_map.hpp"

#include "engine/util/log.hpp"

namespace navgl {

gl::Program& ProgramMap::get(const EvaluatedPaintProperties& evaluated) {
    const uint32_t key = PaintPropertyBinders::key(evaluated);
    // Consecutive draws mostly want the same variant.
    if (last && lastKey == key) return *last;
    auto it = programs.find(key);
    if (it != programs.end()) {
        lastKey = key;
        last = &it->second;
        return it->second;
    }
    auto failed = failures.find(key);
    if (failed != failures.end()) std::rethrow_exception(failed->second);
    try {
        // The defines are derived from the same properties as the key, so later requests with an
        // equal key reuse what is built here.
        const ProgramParameters withDefines =
            parameters.withAdditionalDefines(PaintPropertyBinders::defines(info.properties, evaluated));
        return programs.emplace(key, gl::Program::createProgram(context, withDefines, info)).first->second;
    } catch (const std::exception& e) {
        failures.emplace(key, std::current_exception());
        Log::record(EventSeverity::Error, Event::Shader, "Program %s (key %u) cannot be used: %s",
                    info.name.c_str(), unsigned(key), e.what());
        throw;
    }
}

gl::Program* ProgramMap::tryGet(const EvaluatedPaintProperties& evaluated) noexcept {
    try {
        return &get(evaluated);
    } catch (...) {
        return nullptr;
    }
}

} // namespace navgl
