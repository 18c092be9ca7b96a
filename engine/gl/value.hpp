/*
 * Describes pieces of GL state as stateless types that plug into the State template. State stores
 * a Type, starts it from Default, compares with operator== and calls Set with the value followed
 * by any extra arguments it was built with. A Type therefore needs copy assignment and an equality
 * operator, and those declared here as structs get theirs alongside. An operator that ignores a
 * field would make State skip a change to that field.
 */
#pragma once

// The GL state values the context caches: each names its value type, its
// initial cached value and the GL call that applies it.

#include "engine/gl/types.hpp"
#include "engine/style/color.hpp"
#include "engine/util/range.hpp"
#include "engine/util/size.hpp"

#include <cstdint>
#include <optional>

namespace navgl {
namespace gl {

// A declaration is enough, as this header only refers to Context by reference; the definitions in
// value.cpp need the full type.
class Context;

namespace value {

// As with the other floats here, a NaN never equals itself, so it is issued on each assignment.
struct ClearDepth { using Type = float; static const Type Default; static void Set(const Type&); };
struct ClearColor { using Type = Color; static const Type Default; static void Set(const Type&); };
struct ClearStencil { using Type = int32_t; static const Type Default; static void Set(const Type&); };
struct StencilMask { using Type = uint32_t; static const Type Default; static void Set(const Type&); };
struct DepthMask { using Type = bool; static const Type Default; static void Set(const Type&); };
struct ColorMask { using Type = ColorMode::Mask; static const Type Default; static void Set(const Type&); };

// Function, reference and mask form one value because GL sets them in one call; a change to any of
// them sends all three.
struct StencilFunc {
    struct Type {
        uint32_t func;
        int32_t ref;
        uint32_t mask;
    };
    static const Type Default;
    static void Set(const Type&);
};
inline bool operator==(const StencilFunc::Type& a, const StencilFunc::Type& b) {
    return a.func == b.func && a.ref == b.ref && a.mask == b.mask;
}

struct StencilTest { using Type = bool; static const Type Default; static void Set(const Type&); };

// The three actions cover a failed stencil test, a passed stencil test with a failed depth test,
// and both passed.
struct StencilOp {
    struct Type {
        uint32_t fail;
        uint32_t depthFail;
        uint32_t pass;
    };
    static const Type Default;
    static void Set(const Type&);
};
inline bool operator==(const StencilOp::Type& a, const StencilOp::Type& b) {
    return a.fail == b.fail && a.depthFail == b.depthFail && a.pass == b.pass;
}

struct DepthRange { using Type = Range<float>; static const Type Default; static void Set(const Type&); };
struct DepthTest { using Type = bool; static const Type Default; static void Set(const Type&); };
struct DepthFunction { using Type = uint32_t; static const Type Default; static void Set(const Type&); };
struct Blend { using Type = bool; static const Type Default; static void Set(const Type&); };
struct BlendEquation { using Type = uint32_t; static const Type Default; static void Set(const Type&); };

// One pair of factors serves both colour and alpha, as glBlendFunc has no separate pair for alpha.
struct BlendFunction {
    struct Type {
        uint32_t sfactor;
        uint32_t dfactor;
    };
    static const Type Default;
    static void Set(const Type&);
};
inline bool operator==(const BlendFunction::Type& a, const BlendFunction::Type& b) {
    return a.sfactor == b.sfactor && a.dfactor == b.dfactor;
}

// Takes effect only with blend factors that refer to the constant colour.
struct BlendColor { using Type = Color; static const Type Default; static void Set(const Type&); };
struct Program { using Type = uint32_t; static const Type Default; static void Set(const Type&); };
struct LineWidth { using Type = float; static const Type Default; static void Set(const Type&); };
// Holds the unit's index, not the GL enumerant, and so fits in a byte.
struct ActiveTextureUnit { using Type = uint8_t; static const Type Default; static void Set(const Type&); };

// x and y give the lower left corner in window pixels and may be negative, hence the signed type.
struct Viewport {
    struct Type {
        int32_t x;
        int32_t y;
        Size size;
    };
    static const Type Default;
    static void Set(const Type&);
};
inline bool operator==(const Viewport::Type& a, const Viewport::Type& b) {
    return a.x == b.x && a.y == b.y && a.size == b.size;
}

// Switches the test on or off; the scissor rectangle itself is not part of this value.
struct ScissorTest { using Type = bool; static const Type Default; static void Set(const Type&); };
struct BindFramebuffer { using Type = uint32_t; static const Type Default; static void Set(const Type&); };
struct BindRenderbuffer { using Type = uint32_t; static const Type Default; static void Set(const Type&); };
// GL holds one such binding per texture unit, so one cached value can describe only one unit.
struct BindTexture { using Type = uint32_t; static const Type Default; static void Set(const Type&); };
struct BindVertexBuffer { using Type = uint32_t; static const Type Default; static void Set(const Type&); };
struct BindElementBuffer { using Type = uint32_t; static const Type Default; static void Set(const Type&); };
// Row alignment in bytes for reading pixels back; GL accepts 1, 2, 4 and 8.
struct PixelStorePack { using Type = int32_t; static const Type Default; static void Set(const Type&); };
struct PixelStoreUnpack { using Type = int32_t; static const Type Default; static void Set(const Type&); };

// Needs the context: the vertex-array extension may be absent.
struct BindVertexArray {
    using Type = uint32_t;
    static const Type Default;
    // The context is only read here, to find the extension's function, so a const reference will
    // do.
    static void Set(const Type&, const Context&);
};

// One attribute slot of a vertex-array state.
struct VertexAttribute {
    using Type = std::optional<AttributeBinding>;
    static const Type Default;
    // The context is not const because setting an attribute also changes its vertex buffer
    // binding. The location comes from the State's stored arguments, so each slot needs a State of
    // its own. Two empty values compare equal, so disabling a slot twice makes one GL call.
    static void Set(const Type&, Context&, uint32_t location);
};

} // namespace value
} // namespace gl
} // namespace navgl
