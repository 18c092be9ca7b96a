#pragma once

// The engine's wrapper of one OpenGL ES 2.0-level context: cached GL state
// (a value already in force costs no GL call), extension probing with GPU
// exclusions, the per-draw depth, stencil and colour modes, creation of GL
// objects and lazy deletion of abandoned ones.
//
// Thread safety: none. A context and everything made from it is used only on
// the thread on which its GL context is current.

#include "engine/base/export.hpp"
#include "engine/gl/object.hpp"
#include "engine/gl/resources.hpp"
#include "engine/gl/state.hpp"
#include "engine/gl/types.hpp"
#include "engine/gl/value.hpp"
#include "engine/util/image.hpp"
#include "engine/util/noncopyable.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navgl {
namespace gl {

using ProcAddress = void (*)();

namespace extension {

struct Debugging {
    using Callback = void (*)(uint32_t source, uint32_t type, uint32_t id, uint32_t severity,
                              int32_t length, const char* message, const void* userParam);
    void (*debugMessageControl)(uint32_t source, uint32_t type, uint32_t severity, int32_t count,
                                const uint32_t* ids, uint8_t enabled) = nullptr;
    void (*debugMessageCallback)(Callback callback, const void* userParam) = nullptr;
};

struct VertexArray {
    void (*bindVertexArray)(uint32_t array) = nullptr;
    void (*deleteVertexArrays)(int32_t n, const uint32_t* arrays) = nullptr;
    void (*genVertexArrays)(int32_t n, uint32_t* arrays) = nullptr;
};

struct ProgramBinary {
    void (*getProgramBinary)(uint32_t program, int32_t bufSize, int32_t* length, uint32_t* format,
                             void* binary) = nullptr;
    void (*programBinary)(uint32_t program, uint32_t format, const void* binary,
                          int32_t length) = nullptr;
};

} // namespace extension

// Which optional features a GPU may use, by its renderer text.
struct GpuRules {
    bool debugOutput;
    bool vertexArrays;
    bool programBinaries;
};
QOV_EXPORT GpuRules gpuRulesFor(const std::string& renderer);

// Writes a driver debug message to the engine log (event OpenGL).
QOV_EXPORT void debugCallback(uint32_t source, uint32_t type, uint32_t id, uint32_t severity,
                              int32_t length, const char* message, const void* userParam);

class QOV_EXPORT Context : private util::noncopyable {
public:
    Context();
    ~Context();

    // `lookup` gives a GL function's address by name, or null.
    void initializeExtensions(const std::function<ProcAddress(const char*)>& lookup);
    void enableDebugging();

    bool supportsVertexArrays() const;
    bool supportsProgramBinaries() const;

    // Shaders and programs. Failures throw std::runtime_error with the fixed
    // texts "shader failed to compile" and "program failed to link" after
    // logging the driver's info log.
    UniqueShader createShader(ShaderType type, const std::string& source);
    UniqueProgram createProgram(uint32_t vertexShader, uint32_t fragmentShader);
    UniqueProgram createProgramFromBinary(uint32_t binaryFormat, const std::string& binaryCode);
    void linkProgram(uint32_t program);
    void verifyProgramLinkage(uint32_t program);
    std::optional<std::pair<uint32_t, std::string>> getBinaryProgram(uint32_t program);

    // Buffers.
    UniqueBuffer createVertexBuffer(const void* data, std::size_t size, BufferUsage usage);
    void updateVertexBuffer(const UniqueBuffer& buffer, const void* data, std::size_t size);
    UniqueBuffer createIndexBuffer(const void* data, std::size_t size);

    template <class Vertex>
    VertexBuffer createVertexBuffer(const std::vector<Vertex>& vertices,
                                    BufferUsage usage = BufferUsage::StaticDraw) {
        return {vertices.size(),
                createVertexBuffer(vertices.data(), vertices.size() * sizeof(Vertex), usage)};
    }
    IndexBuffer createIndexBuffer(const std::vector<uint16_t>& indices) {
        return {indices.size(), createIndexBuffer(indices.data(), indices.size() * sizeof(uint16_t))};
    }

    VertexArray createVertexArray();

    // Textures: units 0 and 1 only.
    UniqueTexture createTexture(Size size, const void* data, TextureFormat format, uint8_t unit);
    void updateTexture(uint32_t id, Size size, const void* data, TextureFormat format, uint8_t unit);
    Texture createAlphaTexture(const AlphaImage& image, uint8_t unit = 0);
    Texture createTextureFromImage(const PremultipliedImage& image, uint8_t unit = 0);
    void bindTexture(Texture& texture, uint8_t unit = 0, TextureFilter filter = TextureFilter::Nearest,
                     TextureMipMap mipmap = TextureMipMap::No, TextureWrap wrapX = TextureWrap::Clamp,
                     TextureWrap wrapY = TextureWrap::Clamp);

    // Renderbuffers and framebuffers. The framebuffer stays bound. Throws
    // "Renderbuffer size mismatch" and "Couldn't create framebuffer: ...".
    template <RenderbufferType type>
    Renderbuffer<type> createRenderbuffer(Size size) {
        return {size, createRenderbuffer(type, size), false};
    }
    Framebuffer createFramebuffer(const Renderbuffer<RenderbufferType::RGBA>& color);
    Framebuffer createFramebuffer(const Renderbuffer<RenderbufferType::RGBA>& color,
                                  const Renderbuffer<RenderbufferType::DepthStencil>& depthStencil);
    Framebuffer createFramebuffer(const Texture& color);
    Framebuffer createFramebuffer(const Texture& color,
                                  const Renderbuffer<RenderbufferType::DepthStencil>& depthStencil);
    Framebuffer createFramebuffer(const Texture& color,
                                  const Renderbuffer<RenderbufferType::DepthComponent>& depth);

    // Pixels of the bound framebuffer; 4 bytes a pixel for RGBA, else 1.
    // With `flip` the rows run top-down.
    std::unique_ptr<uint8_t[]> readFramebuffer(Size size, TextureFormat format, bool flip);
    PremultipliedImage readFramebufferImage(Size size, bool flip = true);
    // Copies the bound framebuffer's pixels from `origin` into an RGBA
    // texture of `size` (made or remade to that size) on texture unit 0.
    // False, and nothing copied, where the framebuffer cannot be read into
    // a texture (a multisampled one) or GL reported an error.
    bool copyFramebufferToTexture(Texture& texture, Size size, int32_t originX = 0, int32_t originY = 0);

    // Per-draw state.
    void setDepthMode(const DepthMode&);
    void setStencilMode(const StencilMode&);
    void setColorMode(const ColorMode&);
    void setDrawMode(const DrawMode&);
    void draw(uint32_t primitive, uint64_t indexOffset, uint32_t indexLength);
    void clear(std::optional<Color> color, std::optional<float> depth, std::optional<int32_t> stencil);
    // The scissor box {x, y, width, height} in window pixels; sent each time,
    // since foreign GL code may have set another.
    void setScissorBox(const std::array<int32_t, 4>& box);

    // After foreign GL code ran: the next assignment of each drawing state is
    // issued again. Framebuffer, viewport, scissor and renderbuffer bindings
    // are left to the backend.
    void setDirtyState();

    // Deletes abandoned objects; call while the GL context is current.
    void performCleanup();
    // Abandons the pooled textures too, then cleans up.
    void reset();

    // Extension tables; null until initializeExtensions.
    std::unique_ptr<extension::Debugging> debugging;
    std::unique_ptr<extension::VertexArray> vertexArray;
    std::unique_ptr<extension::ProgramBinary> programBinary;

    // Cached state.
    State<value::ActiveTextureUnit> activeTextureUnit;
    State<value::BindFramebuffer> bindFramebuffer;
    State<value::Viewport> viewport;
    State<value::ScissorTest> scissorTest;
    std::array<State<value::BindTexture>, 2> texture;
    State<value::Program> program;
    State<value::BindVertexBuffer> vertexBuffer;
    State<value::BindVertexArray, const Context&> bindVertexArray{*this};
    VertexArrayState globalVertexArrayState;
    State<value::PixelStorePack> pixelStorePack;
    State<value::PixelStoreUnpack> pixelStoreUnpack;
    State<value::StencilFunc> stencilFunc;
    State<value::StencilMask> stencilMask;
    State<value::StencilTest> stencilTest;
    State<value::StencilOp> stencilOp;
    State<value::DepthRange> depthRange;
    State<value::DepthMask> depthMask;
    State<value::DepthTest> depthTest;
    State<value::DepthFunction> depthFunc;
    State<value::Blend> blend;
    State<value::BlendEquation> blendEquation;
    State<value::BlendFunction> blendFunc;
    State<value::BlendColor> blendColor;
    State<value::ColorMask> colorMask;
    State<value::ClearDepth> clearDepth;
    State<value::ClearColor> clearColor;
    State<value::ClearStencil> clearStencil;
    State<value::LineWidth> lineWidth;
    State<value::BindRenderbuffer> bindRenderbuffer;

    // Released ids waiting for performCleanup, and the texture-id pool.
    std::vector<uint32_t> pooledTextures;
    std::vector<uint32_t> abandonedPrograms;
    std::vector<uint32_t> abandonedShaders;
    std::vector<uint32_t> abandonedBuffers;
    std::vector<uint32_t> abandonedTextures;
    std::vector<uint32_t> abandonedVertexArrays;
    std::vector<uint32_t> abandonedFramebuffers;
    std::vector<uint32_t> abandonedRenderbuffers;

    static constexpr std::size_t textureMax = 64;

private:
    UniqueRenderbuffer createRenderbuffer(RenderbufferType type, Size size);
    UniqueFramebuffer createFramebufferObject();
    void checkFramebuffer();
};

namespace gl_detail {
// Forgets the process-wide renderer text, for tests that probe several
// renderer strings in one process. Not for use by the engine itself.
QOV_EXPORT void resetRendererTextForTesting();
} // namespace gl_detail

} // namespace gl
} // namespace navgl
