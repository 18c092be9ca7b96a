#pragma once

// GL object records built on the owning handles: vertex and index buffers,
// textures with their last applied parameters, renderbuffers, framebuffers
// and vertex arrays with the binding state they track.

#include "engine/gl/object.hpp"
#include "engine/gl/state.hpp"
#include "engine/gl/types.hpp"
#include "engine/gl/value.hpp"
#include "engine/util/size.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace navgl {
namespace gl {

class Context;

struct VertexBuffer {
    uint64_t vertexCount = 0;
    UniqueBuffer buffer;
};

struct IndexBuffer {
    uint64_t indexCount = 0;
    UniqueBuffer buffer;
};

struct Texture {
    Size size;
    UniqueTexture texture;
    TextureFilter filter = TextureFilter::Nearest;
    TextureMipMap mipmap = TextureMipMap::No;
    TextureWrap wrapX = TextureWrap::Clamp;
    TextureWrap wrapY = TextureWrap::Clamp;
};

template <RenderbufferType type>
struct Renderbuffer {
    Size size;
    UniqueRenderbuffer renderbuffer;
    bool dirty = false;
};

struct Framebuffer {
    Size size;
    UniqueFramebuffer framebuffer;
};

// One optional binding per attribute location 0 to 7.
using AttributeBindingArray = std::array<std::optional<AttributeBinding>, maxVertexAttributes>;

// The element buffer and attribute slots of one vertex-array object (or of
// the context's global state when vertex-array objects are unavailable).
// The slots are kept inline and small (a binding each, with bit masks for
// the bound and dirty ones): a frame binds thousands of arrays and each
// compares its slots with the bindings asked for.
class VertexArrayState {
public:
    VertexArrayState(UniqueVertexArray vertexArray, Context& context);

    void setDirty();
    // Applies a slot's binding when it changed or the slot is dirty.
    void setBinding(uint32_t location, const std::optional<AttributeBinding>& binding);

    // Bit i set unless slot i holds nothing.
    uint32_t occupiedSlots() const { return uint32_t(dirtySlots | boundSlots); }

    UniqueVertexArray vertexArray;
    State<value::BindElementBuffer> indexBuffer;

private:
    static_assert(maxVertexAttributes <= 8, "a bit per slot in a byte");
    Context* context;
    uint8_t dirtySlots = 0xFF; // bit i: slot i is sent again, whatever it holds
    uint8_t boundSlots = 0;    // bit i: slot i holds bindings[i], else no binding
    std::array<AttributeBinding, maxVertexAttributes> bindings{};
};

class VertexArray {
public:
    // Owns its state (a vertex-array object of its own), kept inline.
    explicit VertexArray(VertexArrayState&& owned);
    // Shares the context's global state.
    explicit VertexArray(VertexArrayState& shared);

    VertexArray(VertexArray&&) = default;
    VertexArray& operator=(VertexArray&&) = default;

    // Makes the array current, binds the index buffer and applies the slots
    // whose bindings changed.
    void bind(Context&, uint32_t indexBuffer, const AttributeBindingArray& bindings);

    bool isOwner() const { return !sharedState; }
    const VertexArrayState& getState() const { return sharedState ? *sharedState : *ownedState; }

private:
    // The pointer first: a bind reads it, then the state's first fields.
    VertexArrayState* sharedState = nullptr;
    std::optional<VertexArrayState> ownedState;
};

} // namespace gl
} // namespace navgl
