#pragma once

// The shader program template. A program type is described once by a
// ProgramInfo (name, both source texts, attribute and uniform names in
// order, data-driven paint properties); gl::Program builds it from source or
// from a cached binary, keeps its uniform states and attribute locations,
// and draws segment lists with one vertex array per style layer.
//
// Order of a type's lists: attributes are the layout attributes, then one
// "a_" + p per property; uniforms are the type's own, then one "a_" + p +
// "_t" per property, then one "u_" + p per property.

#include "engine/base/export.hpp"
#include "engine/gl/binary_program.hpp"
#include "engine/gl/context.hpp"
#include "engine/gl/paint_property_binder.hpp"
#include "engine/gl/program_parameters.hpp"
#include "engine/gl/uniform.hpp"
#include "engine/util/layer_key.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace navgl {

// The vertex arrays of one segment, one per style layer that has drawn it,
// by the layer id's key. Nearly every segment is drawn by one layer: its
// array is kept inline, any others in a map.
class QOV_EXPORT SegmentVertexArrays {
public:
    // The array of a layer, or null.
    gl::VertexArray* find(LayerKey key) {
        if (hasFirst && firstKey == key) return &*first;
        if (others.empty()) return nullptr;
        auto it = others.find(key);
        return it == others.end() ? nullptr : &it->second;
    }
    gl::VertexArray* find(const std::string& layerId) { return find(knownLayerKey(layerId)); }
    // Adds the array of a layer that has none yet.
    gl::VertexArray& emplace(LayerKey key, gl::VertexArray array) {
        if (!hasFirst) {
            first.emplace(std::move(array));
            firstKey = key;
            hasFirst = true;
            return *first;
        }
        return others.emplace(key, std::move(array)).first->second;
    }
    gl::VertexArray& emplace(const std::string& layerId, gl::VertexArray array) {
        return emplace(layerKeyOf(layerId), std::move(array));
    }
    std::size_t size() const { return (hasFirst ? 1 : 0) + others.size(); }
    bool empty() const { return !hasFirst; }

private:
    // What a lookup reads comes first, next to the segment's offsets.
    LayerKey firstKey = noLayerKey;
    bool hasFirst = false;
    std::optional<gl::VertexArray> first;
    std::map<LayerKey, gl::VertexArray> others;
};

// One drawable run of a bucket's geometry; indices are relative to
// vertexOffset, so a segment never passes 65535 vertices. Aligned to a cache
// line (its size is a multiple of one): what a draw reads, the offsets and
// the first vertex array's key and state pointer, lie in its first line.
struct alignas(64) Segment {
    Segment(uint64_t vertexOffset_ = 0, uint64_t indexOffset_ = 0, uint64_t vertexLength_ = 0,
            uint64_t indexLength_ = 0)
        : vertexOffset(vertexOffset_), indexOffset(indexOffset_), vertexLength(vertexLength_),
          indexLength(indexLength_) {}

    uint64_t vertexOffset;
    uint64_t indexOffset;
    uint64_t vertexLength;
    uint64_t indexLength;
    // One vertex array per style layer id that has drawn this segment.
    SegmentVertexArrays vertexArrays;
};
using SegmentVector = std::vector<Segment>;

namespace gl {

// Called with a segment's index just before that segment is drawn.
class SegmentCallback {
public:
    virtual void operator()(std::size_t segmentIndex) = 0;
    virtual ~SegmentCallback() = default;
};

struct ProgramInfo {
    std::string name;
    const char* vertexSource;
    const char* fragmentSource;
    std::vector<std::string> layoutAttributes;
    std::vector<std::string> ownUniforms;
    PaintPropertyInfos properties;

    std::vector<std::string> attributeNames() const;
    std::vector<std::string> uniformNames() const;
};

using AttributeBindings = std::vector<std::optional<AttributeBinding>>;

// The binding of a layout attribute read from a vertex buffer.
inline AttributeBinding attributeBinding(uint16_t type, uint8_t size, uint32_t offset,
                                         const VertexBuffer& buffer, uint32_t vertexSize) {
    return {type, size, offset, buffer.buffer.get(), vertexSize, 0};
}

QOV_EXPORT int32_t uniformLocation(uint32_t program, const std::string& name);
// Throws "too many vertex attributes" for a location of 8 or more.
QOV_EXPORT void bindAttributeLocation(uint32_t program, uint32_t location, const std::string& name);
QOV_EXPORT std::set<std::string> getActiveAttributes(uint32_t program);

class QOV_EXPORT Program {
public:
    // From the binary cache when the parameters name a cache folder and the
    // context can read binaries back; else, and whenever the cache fails,
    // from source (whose failures propagate).
    static Program createProgram(Context&, const ProgramParameters&, const ProgramInfo&);
    static Program compile(Context&, const ProgramInfo&, const std::string& vertexText,
                           const std::string& fragmentText);
    Program(Context&, const ProgramInfo&, const BinaryProgram&);

    Program(Program&&) = default;
    Program& operator=(Program&&) = default;

    // The cached form, or none when the context gives no binary.
    std::optional<BinaryProgram> get(Context&, const std::string& identifier) const;

    void drawSegment(Context&, const DrawMode&, const DepthMode&, const StencilMode&, const ColorMode&,
                     const std::vector<UniformValue>& uniformValues, VertexArray&,
                     const AttributeBindings& bindings, const IndexBuffer&, uint64_t indexOffset,
                     uint64_t indexLength);

    // Draws every segment. `ownUniforms` are the type's own uniform values,
    // `layoutBindings` its layout attributes; the binders (none for a type
    // without data-driven properties) add theirs.
    void draw(Context&, const DrawMode&, const DepthMode&, const StencilMode&, const ColorMode&,
              const std::vector<UniformValue>& ownUniforms, const AttributeBindings& layoutBindings,
              const IndexBuffer&, SegmentVector&, const PaintPropertyBinders* binders,
              const EvaluatedPaintProperties& evaluated, float zoom, const std::string& layerId,
              SegmentCallback* callback = nullptr);
    // The same for the layer of a key (see layerKeyOf), with the GL name of
    // the index buffer.
    void draw(Context&, const DrawMode&, const DepthMode&, const StencilMode&, const ColorMode&,
              const std::vector<UniformValue>& ownUniforms, const AttributeBindings& layoutBindings,
              uint32_t indexBuffer, SegmentVector&, const PaintPropertyBinders* binders,
              const EvaluatedPaintProperties& evaluated, float zoom, LayerKey layer,
              SegmentCallback* callback = nullptr);

    uint32_t id() const { return program.get(); }
    const std::vector<UniformState>& uniformStates() const { return uniforms; }
    // For callers that set the uniforms as draw() does.
    std::vector<UniformState>& uniformStates() { return uniforms; }
    const std::vector<std::optional<int32_t>>& attributeLocations() const { return locations; }
    std::optional<int32_t> attributeLocation(const std::string& name) const;

    // A copy with each present binding's first vertex replaced.
    static AttributeBindings offsetBindings(const AttributeBindings&, uint64_t vertexOffset);
    // Location-indexed; throws std::out_of_range for a location outside 0-7.
    AttributeBindingArray toBindingArray(const AttributeBindings&) const;
    AttributeBindingArray toBindingArray(const std::optional<AttributeBinding>* bindings, std::size_t count) const;

private:
    Program(const ProgramInfo&, UniqueProgram);
    void bindUniformLocations();
    // Sets the uniforms from the type's own values followed by the binders'.
    void setUniforms(const std::vector<UniformValue>& own, const PaintPropertyBinders* binders,
                     const EvaluatedPaintProperties& evaluated, float zoom);

    const ProgramInfo* info;
    UniqueProgram program;
    std::vector<UniformState> uniforms;
    std::vector<std::optional<int32_t>> locations;
};

} // namespace gl
} // namespace navgl
