/*
 * Builds a GL program from source or from a cached binary, then draws segment lists with it. Two
 * lists run parallel to the names the ProgramInfo gives: one location slot per attribute name and
 * one uniform state per uniform name, so an index into the names is also an index into the slots.
 * Creation fills both lists, by linking and asking GL or by reading them from the binary. Drawing
 * uses them to place bindings by location and to set uniforms by position, so callers must pass
 * values in the ProgramInfo's order.
 */
#include "engine/gl/program.hpp"

#include "engine/globals/gl_functions.hpp"
#include "engine/util/io.hpp"
#include "engine/util/log.hpp"
#include "engine/util/shader_source.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace navgl {
namespace gl {

// The position of a name here is its index in `locations`. draw() relies on the layout attributes
// coming first: it subtracts their count to get a property's index.
std::vector<std::string> ProgramInfo::attributeNames() const {
    std::vector<std::string> names = layoutAttributes;
    for (const auto& p : properties) names.push_back(p.attributeName());
    return names;
}

// With two own uniforms and properties x and y the order is own 0, own 1, a_x_t, a_y_t, u_x, u_y.
// setUniforms() hands the binders the states after the own ones, so factors must stay ahead of
// values.
std::vector<std::string> ProgramInfo::uniformNames() const {
    std::vector<std::string> names = ownUniforms;
    for (const auto& p : properties) names.push_back(p.interpolationUniformName());
    for (const auto& p : properties) names.push_back(p.uniformName());
    return names;
}

int32_t uniformLocation(uint32_t program, const std::string& name) {
    return glGetUniformLocation(program, name.c_str());
}

void bindAttributeLocation(uint32_t program, uint32_t location, const std::string& name) {
    if (location >= maxVertexAttributes) throw std::runtime_error("too many vertex attributes");
    glBindAttribLocation(program, location, name.c_str());
}

std::set<std::string> getActiveAttributes(uint32_t program) {
    std::set<std::string> names;
    GLint count = 0;
    GLint maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    // GL reports a length of 0 when the program has no active attributes.
    if (maxLength <= 0) return names;
    std::string name;
    for (GLint i = 0; i < count; ++i) {
        name.assign(std::size_t(maxLength), '\0');
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, GLuint(i), maxLength, &length, &size, &type, &name[0]);
        // maxLength counts the terminating null but the returned length does not, so the name is
        // cut to that length; otherwise padding nulls would stop it from matching in compile().
        name.resize(std::size_t(std::max<GLsizei>(0, std::min<GLsizei>(length, maxLength))));
        names.insert(name);
    }
    return names;
}

// Only the address of the info is kept, so the info must outlive the program.
Program::Program(const ProgramInfo& info_, UniqueProgram program_)
    : info(&info_), program(std::move(program_)) {}

void Program::bindUniformLocations() {
    // compile() calls this after both links, so the states of the first link are dropped rather
    // than doubled.
    uniforms.clear();
    for (const std::string& name : info->uniformNames()) uniforms.emplace_back(uniformLocation(program.get(), name));
}

// Links twice: the first link shows which attributes are active, the second applies the locations
// chosen for them. Shader, link and location failures leave as exceptions.
Program Program::compile(Context& context, const ProgramInfo& info, const std::string& vertexText,
                         const std::string& fragmentText) {
    UniqueShader fragment = context.createShader(ShaderType::Fragment, fragmentText);
    UniqueShader vertex = context.createShader(ShaderType::Vertex, vertexText);
    Program result(info, context.createProgram(vertex.get(), fragment.get()));
    // The shaders go to the abandon queue at once; GL keeps them while attached.
    { UniqueShader releaseFragment = std::move(fragment); UniqueShader releaseVertex = std::move(vertex); }

    context.linkProgram(result.program.get());
    result.bindUniformLocations();

    const std::set<std::string> active = getActiveAttributes(result.program.get());
    uint32_t next = 0;
    for (const std::string& name : info.attributeNames()) {
        // Only active attributes use up a location, so constant properties compiled out of the
        // shader don't count towards the limit. If the second of three names is inactive, the
        // slots become 0, none, 1.
        if (active.count(name)) {
            bindAttributeLocation(result.program.get(), next, name);
            result.locations.emplace_back(int32_t(next));
            ++next;
        } else {
            result.locations.emplace_back(std::nullopt);
        }
    }

    // GL applies bound attribute locations only at the next link. Linking may also move uniforms,
    // so their locations are fetched again.
    context.linkProgram(result.program.get());
    result.bindUniformLocations();
    return result;
}

// Nothing is linked or queried here: locations come by name from the binary, in the same order
// compile() would give them.
Program::Program(Context& context, const ProgramInfo& info_, const BinaryProgram& binary)
    : info(&info_), program(context.createProgramFromBinary(binary.format(), binary.code())) {
    for (const std::string& name : info->uniformNames()) uniforms.emplace_back(binary.uniformLocation(name));
    for (const std::string& name : info->attributeNames()) locations.push_back(binary.attributeLocation(name));
}

std::optional<BinaryProgram> Program::get(Context& context, const std::string& identifier) const {
    auto binary = context.getBinaryProgram(program.get());
    if (!binary) return std::nullopt;
    std::vector<BinaryProgram::Binding> attributes;
    const auto names = info->attributeNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Inactive attributes are left out of the binary, while uniforms below are stored even
        // when GL gave them no location.
        if (locations[i]) attributes.emplace_back(names[i], *locations[i]);
    }
    std::vector<BinaryProgram::Binding> uniformList;
    const auto uniformNames = info->uniformNames();
    for (std::size_t i = 0; i < uniformNames.size(); ++i) uniformList.emplace_back(uniformNames[i], uniforms[i].location);
    return BinaryProgram(binary->first, std::move(binary->second), identifier, std::move(attributes),
                         std::move(uniformList));
}

Program Program::createProgram(Context& context, const ProgramParameters& parameters, const ProgramInfo& info) {
    const std::string vertexText = shaders::vertexSource(parameters, info.vertexSource);
    const std::string fragmentText = shaders::fragmentSource(parameters, info.fragmentSource);
    const std::optional<std::string> path = parameters.cachePath(info.name);
    // Without a cache path or binary support the cache is neither read nor written.
    if (!path || !context.supportsProgramBinaries()) {
        return compile(context, info, vertexText, fragmentText);
    }

    // The identifier is made from both final source texts, so a cached binary built from different
    // text fails the comparison below and is compiled anew.
    const std::string identifier = shaders::programIdentifier(vertexText, fragmentText);
    try {
        if (auto contents = util::readFile(*path)) {
            BinaryProgram binary(*contents);
            if (binary.identifier() == identifier) {
                return Program(context, info, binary);
            }
            Log::record(EventSeverity::Warning, Event::OpenGL,
                        "Cached program %s changed. Recompilation required.", info.name.c_str());
        }
    } catch (const std::runtime_error& e) {
        // A cache file that can't be read, parsed or turned into a program ends here, and control
        // goes on to compile from source.
        Log::record(EventSeverity::Warning, Event::OpenGL, "Could not load cached program: %s", e.what());
    }

    // Stands outside the try blocks so that a compile or link failure reaches the caller instead
    // of being logged as a cache problem.
    Program result = compile(context, info, vertexText, fragmentText);

    try {
        if (auto binary = result.get(context, identifier)) {
            util::write_file(*path, binary->serialize());
            Log::record(EventSeverity::Warning, Event::OpenGL, "Caching program in: %s", path->c_str());
        }
    } catch (const std::runtime_error& e) {
        // The compiled program is still returned when storing it fails; the next run just compiles
        // again.
        Log::record(EventSeverity::Warning, Event::OpenGL, "Failed to cache program: %s", e.what());
    }
    return result;
}

// Gives none both for an unknown name and for an attribute that is inactive. Each call rebuilds
// the name list and searches it in order.
std::optional<int32_t> Program::attributeLocation(const std::string& name) const {
    const auto names = info->attributeNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return locations[i];
    }
    return std::nullopt;
}

AttributeBindings Program::offsetBindings(const AttributeBindings& bindings, uint64_t vertexOffset) {
    AttributeBindings result = bindings;
    for (auto& b : result) {
        if (b) b->vertexOffset = uint32_t(vertexOffset);
    }
    return result;
}

AttributeBindingArray Program::toBindingArray(const AttributeBindings& bindings) const {
    return toBindingArray(bindings.data(), bindings.size());
}

// Turns a list in attribute-name order into one indexed by location. With slots 0, none, 1 and
// bindings A, B, C, location 0 gets A, location 1 gets C and B is dropped. Active attributes past
// `count` get no binding.
AttributeBindingArray Program::toBindingArray(const std::optional<AttributeBinding>* bindings,
                                              std::size_t count) const {
    AttributeBindingArray result;
    for (std::size_t i = 0; i < locations.size(); ++i) {
        if (!locations[i]) continue;
        const int32_t location = *locations[i];
        if (location < 0 || location >= int32_t(maxVertexAttributes)) {
            throw std::out_of_range("attribute location out of range");
        }
        result[std::size_t(location)] = i < count ? bindings[i] : std::nullopt;
    }
    return result;
}

void Program::drawSegment(Context& context, const DrawMode& drawMode, const DepthMode& depthMode,
                          const StencilMode& stencilMode, const ColorMode& colorMode,
                          const std::vector<UniformValue>& uniformValues, VertexArray& vertexArray,
                          const AttributeBindings& bindings, const IndexBuffer& indexBuffer,
                          uint64_t indexOffset, uint64_t indexLength) {
    context.setDrawMode(drawMode);
    context.setDepthMode(depthMode);
    context.setStencilMode(stencilMode);
    context.setColorMode(colorMode);
    // GL sets uniforms on the program in use, so this comes before the uniform values.
    context.program = program.get();
    // Surplus values are ignored, and states without a value keep what they had.
    const std::size_t n = std::min(uniforms.size(), uniformValues.size());
    for (std::size_t i = 0; i < n; ++i) uniforms[i].set(uniformValues[i]);
    vertexArray.bind(context, indexBuffer.buffer.get(), toBindingArray(bindings));
    context.draw(primitiveOf(drawMode), indexOffset, uint32_t(indexLength));
}

// The binders write from the state just after the own values, so `own` must hold one value per own
// uniform. With two own values and six states, the binders get four states starting at index 2.
void Program::setUniforms(const std::vector<UniformValue>& own, const PaintPropertyBinders* binders,
                          const EvaluatedPaintProperties& evaluated, float zoom) {
    const std::size_t ownCount = std::min(uniforms.size(), own.size());
    for (std::size_t i = 0; i < ownCount; ++i) uniforms[i].set(own[i]);
    if (binders) binders->setUniforms(zoom, evaluated, uniforms.data() + ownCount, uniforms.size() - ownCount);
}

void Program::draw(Context& context, const DrawMode& drawMode, const DepthMode& depthMode,
                   const StencilMode& stencilMode, const ColorMode& colorMode,
                   const std::vector<UniformValue>& ownUniforms, const AttributeBindings& layoutBindings,
                   const IndexBuffer& indexBuffer, SegmentVector& segments, const PaintPropertyBinders* binders,
                   const EvaluatedPaintProperties& evaluated, float zoom, const std::string& layerId,
                   SegmentCallback* callback) {
    draw(context, drawMode, depthMode, stencilMode, colorMode, ownUniforms, layoutBindings, indexBuffer.buffer.get(),
         segments, binders, evaluated, zoom, layerKeyOf(layerId), callback);
}

// Works out the bindings once per call, since only their first vertex differs between segments,
// then draws the segments in order.
void Program::draw(Context& context, const DrawMode& drawMode, const DepthMode& depthMode,
                   const StencilMode& stencilMode, const ColorMode& colorMode,
                   const std::vector<UniformValue>& ownUniforms, const AttributeBindings& layoutBindings,
                   uint32_t indexBuffer, SegmentVector& segments, const PaintPropertyBinders* binders,
                   const EvaluatedPaintProperties& evaluated, float zoom, LayerKey layer,
                   SegmentCallback* callback) {
    // The binding of every active attribute by location: the layout's, then
    // the binders'. Attributes the program does not read (the constant
    // properties') are not asked for.
    if (segments.empty()) return;
    const std::size_t layoutCount = layoutBindings.size();
    const std::size_t bindingCount = layoutCount + (binders ? binders->size() : 0);
    AttributeBindingArray bindingArray;
    uint32_t present = 0; // bit l: location l has a binding
    // Attributes from this index on have neither a layout binding nor a binder and get an empty
    // slot.
    const std::size_t attributeCount = std::min(locations.size(), bindingCount);
    for (std::size_t i = 0; i < locations.size(); ++i) {
        if (!locations[i]) continue;
        const int32_t location = *locations[i];
        if (location < 0 || location >= int32_t(maxVertexAttributes)) {
            throw std::out_of_range("attribute location out of range");
        }
        auto& slot = bindingArray[std::size_t(location)];
        if (i >= attributeCount) {
            slot.reset();
        } else if (i < layoutCount) {
            slot = layoutBindings[i];
        } else {
            // With two layout attributes, i = 3 asks for property 1. This holds only if
            // `layoutBindings` has an entry, possibly empty, for each layout attribute.
            slot = binders->attributeBinding(i - layoutCount, evaluated);
        }
        if (slot) {
            present |= 1u << location;
        } else {
            present &= ~(1u << location);
        }
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        Segment& segment = segments[i];
        VertexArray* vertexArray = segment.vertexArrays.find(layer);
        // The first draw of a segment by a layer creates its vertex array; later draws by that
        // layer find it again under the same key.
        if (!vertexArray) vertexArray = &segment.vertexArrays.emplace(layer, context.createVertexArray());
        // Runs before the modes and program are set, so changes it makes to them don't carry into
        // this segment's draw.
        if (callback) (*callback)(i);
        // Every binding reads from the segment's first vertex.
        for (uint32_t bits = present; bits; bits &= bits - 1) {
            // A set bit means the slot holds a binding, so it can be dereferenced. Clearing the
            // lowest bit each round visits just those slots: 0b101 gives location 0, then 2, then
            // ends.
            bindingArray[std::size_t(__builtin_ctz(bits))]->vertexOffset = uint32_t(segment.vertexOffset);
        }
        context.setDrawMode(drawMode);
        context.setDepthMode(depthMode);
        context.setStencilMode(stencilMode);
        context.setColorMode(colorMode);
        context.program = program.get();
        // The uniforms hold for every segment: the states keep what was sent.
        if (i == 0) setUniforms(ownUniforms, binders, evaluated, zoom);
        // Indices count from the segment's first vertex, so the bindings must already carry this
        // segment's offset when they are bound.
        vertexArray->bind(context, indexBuffer, bindingArray);
        context.draw(primitiveOf(drawMode), segment.indexOffset, uint32_t(segment.indexLength));
    }
}

} // namespace gl
} // namespace navgl
