#pragma once

// Owning handles of GL objects. A handle never deletes its object: when it
// dies, its deleter hands the id to the context, which deletes queued ids
// once per frame (Context::performCleanup) while its GL context is current.
// Handles must therefore die on the context's thread, before the context.

#include <cstdint>
#include <utility>

namespace navgl {
namespace gl {

class Context;

namespace detail {

struct ProgramDeleter { static void release(Context*, uint32_t); };
struct ShaderDeleter { static void release(Context*, uint32_t); };
struct BufferDeleter { static void release(Context*, uint32_t); };
struct TextureDeleter { static void release(Context*, uint32_t); };
struct VertexArrayDeleter { static void release(Context*, uint32_t); };
struct FramebufferDeleter { static void release(Context*, uint32_t); };
struct RenderbufferDeleter { static void release(Context*, uint32_t); };

} // namespace detail

template <class Deleter>
class UniqueObject {
public:
    UniqueObject() = default;
    UniqueObject(Context* context_, uint32_t id_) : id(id_), context(context_), owned(true) {}
    UniqueObject(UniqueObject&& o) noexcept : id(o.id), context(o.context), owned(o.owned) {
        o.owned = false;
    }
    UniqueObject& operator=(UniqueObject&& o) noexcept {
        if (this != &o) {
            reset();
            id = o.id;
            context = o.context;
            owned = o.owned;
            o.owned = false;
        }
        return *this;
    }
    UniqueObject(const UniqueObject&) = delete;
    UniqueObject& operator=(const UniqueObject&) = delete;
    ~UniqueObject() { reset(); }

    uint32_t get() const { return id; }
    uint32_t operator*() const { return id; }
    bool isOwner() const { return owned; }

    // Gives up ownership: the id is no longer queued when the handle dies.
    uint32_t release() {
        owned = false;
        return id;
    }

private:
    void reset() {
        if (owned) {
            owned = false;
            Deleter::release(context, id);
        }
    }

    uint32_t id = 0;
    Context* context = nullptr;
    bool owned = false;
};

using UniqueProgram = UniqueObject<detail::ProgramDeleter>;
using UniqueShader = UniqueObject<detail::ShaderDeleter>;
using UniqueBuffer = UniqueObject<detail::BufferDeleter>;
using UniqueTexture = UniqueObject<detail::TextureDeleter>;
using UniqueVertexArray = UniqueObject<detail::VertexArrayDeleter>;
using UniqueFramebuffer = UniqueObject<detail::FramebufferDeleter>;
using UniqueRenderbuffer = UniqueObject<detail::RenderbufferDeleter>;

} // namespace gl
} // namespace navgl
