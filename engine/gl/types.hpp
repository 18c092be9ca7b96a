#pragma once

// Plain records shared by the GL context, the GL objects and the programs:
// object enumerations, the per-draw depth, stencil and colour modes, draw
// modes and vertex-attribute bindings. Values are the GL constants.

#include "engine/style/color.hpp"
#include "engine/util/range.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace navgl {
namespace gl {

enum class ShaderType : uint32_t { Vertex = 0x8B31, Fragment = 0x8B30 };
enum class BufferUsage : uint32_t { StreamDraw = 0x88E0, StaticDraw = 0x88E4 };
enum class TextureFormat : uint32_t { RGBA = 0x1908, Alpha = 0x1906 };
enum class RenderbufferType : uint32_t {
    RGBA = 0x8058,
    DepthStencil = 0x88F0,
    DepthComponent = 0x81A5,
};
enum class TextureFilter : uint8_t { Nearest, Linear };
enum class TextureMipMap : uint8_t { No, Yes };
enum class TextureWrap : uint8_t { Clamp, Repeat };

struct DepthMode {
    enum Mask : bool { ReadOnly = false, ReadWrite = true };
    uint32_t func;
    Mask mask;
    Range<float> range;

    static DepthMode disabled() { return {0x0207 /* GL_ALWAYS */, ReadOnly, {0.0f, 1.0f}}; }
};

struct StencilMode {
    // Tests that compare carry a comparison mask; Never and Always carry none.
    struct Never {};
    struct Less { uint32_t mask; };
    struct Equal { uint32_t mask; };
    struct LessEqual { uint32_t mask; };
    struct Greater { uint32_t mask; };
    struct NotEqual { uint32_t mask; };
    struct GreaterEqual { uint32_t mask; };
    struct Always {};
    using Test = std::variant<Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always>;

    Test test;
    int32_t ref;
    uint32_t mask;
    uint32_t fail;
    uint32_t depthFail;
    uint32_t pass;

    static StencilMode disabled() { return {Always{}, 0, 0, 0x1E00, 0x1E00, 0x1E00}; }
};

struct ColorMode {
    struct Replace {};
    struct Add { uint32_t src; uint32_t dst; };
    struct Subtract { uint32_t src; uint32_t dst; };
    struct ReverseSubtract { uint32_t src; uint32_t dst; };
    using BlendFunction = std::variant<Replace, Add, Subtract, ReverseSubtract>;

    struct Mask {
        bool r, g, b, a;
    };

    BlendFunction blendFunction;
    Color blendColor;
    Mask mask;

    static ColorMode disabled() { return {Replace{}, {}, {false, false, false, false}}; }
    static ColorMode unblended() { return {Replace{}, {}, {true, true, true, true}}; }
    // Premultiplied alpha: ONE, ONE_MINUS_SRC_ALPHA.
    static ColorMode alphaBlended() { return {Add{1, 0x0303}, {}, {true, true, true, true}}; }
};

inline bool operator==(const ColorMode::Mask& a, const ColorMode::Mask& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
inline bool operator!=(const ColorMode::Mask& a, const ColorMode::Mask& b) { return !(a == b); }

struct Triangles {
    static constexpr uint32_t primitive = 0x0004;
};
struct Lines {
    static constexpr uint32_t primitive = 0x0001;
    float lineWidth;
};
struct LineStrip {
    static constexpr uint32_t primitive = 0x0003;
    float lineWidth;
};
using DrawMode = std::variant<Triangles, Lines, LineStrip>;

uint32_t primitiveOf(const DrawMode&);

// How one attribute reads one vertex buffer.
struct AttributeBinding {
    uint16_t attributeType;  // GL component type, e.g. 0x1402 short, 0x1406 float
    uint8_t attributeSize;   // components, 1 to 4
    uint32_t attributeOffset; // bytes into one vertex
    uint32_t vertexBuffer;   // GL buffer id
    uint32_t vertexSize;     // stride in bytes
    uint32_t vertexOffset;   // first vertex to read
};

inline bool operator==(const AttributeBinding& a, const AttributeBinding& b) {
    return a.attributeType == b.attributeType && a.attributeSize == b.attributeSize &&
           a.attributeOffset == b.attributeOffset && a.vertexBuffer == b.vertexBuffer &&
           a.vertexSize == b.vertexSize && a.vertexOffset == b.vertexOffset;
}
inline bool operator!=(const AttributeBinding& a, const AttributeBinding& b) { return !(a == b); }

constexpr std::size_t maxVertexAttributes = 8;

} // namespace gl
} // namespace navgl
