/*
 * Wraps one GL context: it finds extension entry points, creates GL objects, applies draw state
 * and deletes objects later in batches. Bindings and settings go through cached state members, so
 * raw GL calls here rely on the assignment just before them having bound the right object. Owning
 * handles do not delete their object when they go; they queue its id, and performCleanup deletes
 * the queues and marks cached bindings to those ids dirty. initializeExtensions has to run with a
 * current context before the optional features report support. The renderer text is shared by all
 * contexts of the process.
 */
#include "engine/gl/context.hpp"

#include "engine/globals/gl_functions.hpp"
#include "engine/util/log.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#ifndef GL_DEBUG_SOURCE_API
// Standard token values for GL headers without the debug extension. One token stands for the whole
// group, so a header that defines it is expected to define the rest.
#define GL_DEBUG_SOURCE_API 0x8246
#define GL_DEBUG_SOURCE_WINDOW_SYSTEM 0x8247
#define GL_DEBUG_SOURCE_SHADER_COMPILER 0x8248
#define GL_DEBUG_SOURCE_THIRD_PARTY 0x8249
#define GL_DEBUG_SOURCE_APPLICATION 0x824A
#define GL_DEBUG_SOURCE_OTHER 0x824B
#define GL_DEBUG_TYPE_ERROR 0x824C
#define GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR 0x824D
#define GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR 0x824E
#define GL_DEBUG_TYPE_PORTABILITY 0x824F
#define GL_DEBUG_TYPE_PERFORMANCE 0x8250
#define GL_DEBUG_TYPE_OTHER 0x8251
#define GL_DEBUG_TYPE_MARKER 0x8268
#define GL_DEBUG_TYPE_PUSH_GROUP 0x8269
#define GL_DEBUG_TYPE_POP_GROUP 0x826A
#define GL_DEBUG_SEVERITY_NOTIFICATION 0x826B
#define GL_DEBUG_SEVERITY_HIGH 0x9146
#define GL_DEBUG_SEVERITY_MEDIUM 0x9147
#define GL_DEBUG_SEVERITY_LOW 0x9148
#endif
#ifndef GL_PROGRAM_BINARY_LENGTH
#define GL_PROGRAM_BINARY_LENGTH 0x8741
#endif
#ifndef GL_DEPTH24_STENCIL8
#define GL_DEPTH24_STENCIL8 0x88F0
#endif

namespace navgl {
namespace gl {

namespace {

// A plain substring test, so a short part covers a family: "Adreno (TM) 3" matches a renderer
// named "Adreno (TM) 330".
bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Both words are needed, because ANGLE can also run on top of other graphics APIs, and those are
// not meant here.
bool isAngleDirect3D(const std::string& renderer) {
    return contains(renderer, "ANGLE") && contains(renderer, "Direct3D");
}

// The renderer text of the first context of the process, logged once.
struct RendererText {
    // Guards both members below, since contexts on different threads may ask at once.
    std::mutex mutex;
    // Set before the query, so a null answer from glGetString still counts as read and is not
    // asked for or logged again.
    bool read = false;
    std::string text;
};

// The function-local static is built on first use, and the language makes that initialization
// thread-safe.
RendererText& rendererText() {
    static RendererText value;
    return value;
}

// The first call needs a current GL context. Later calls return the stored text even when the
// current context has another renderer. The result is a copy, so no caller reads the shared string
// outside the lock.
std::string processRendererText() {
    RendererText& r = rendererText();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.read) {
        r.read = true;
        const GLubyte* s = glGetString(GL_RENDERER);
        r.text = s ? reinterpret_cast<const char*>(s) : "";
        Log::record(EventSeverity::Info, Event::General, "GPU Identifier: %s", r.text.c_str());
    }
    return r.text;
}

// Never queries GL itself: until processRendererText has run, the answer is false. Afterwards the
// first context's renderer decides for every context in the process.
bool processRefusesVertexArrays() {
    RendererText& r = rendererText();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.read && contains(r.text, "Adreno (TM) 3");
}

// An entry point and the extension that must be advertised before it is looked up.
struct Candidate {
    const char* function;
    const char* extension;
};

// Candidates are tried in list order, so the first one that is both advertised and found wins.
// Checking the extension first matters because some lookup functions return a non-null address for
// functions the driver does not support. Without a match the result is null, and callers test for
// that before calling.
template <class Fn>
Fn resolve(const std::string& extensions, const std::function<ProcAddress(const char*)>& lookup,
           std::initializer_list<Candidate> candidates) {
    for (const Candidate& c : candidates) {
        if (!contains(extensions, c.extension)) continue;
        if (ProcAddress address = lookup(c.function)) {
            return reinterpret_cast<Fn>(address);
        }
    }
    return nullptr;
}

// The names lack the "GL_" prefix because debugCallback's format string adds it.
const char* sourceText(uint32_t source) {
    switch (source) {
    case GL_DEBUG_SOURCE_API: return "DEBUG_SOURCE_API";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "DEBUG_SOURCE_WINDOW_SYSTEM";
    case GL_DEBUG_SOURCE_SHADER_COMPILER: return "DEBUG_SOURCE_SHADER_COMPILER";
    case GL_DEBUG_SOURCE_THIRD_PARTY: return "DEBUG_SOURCE_THIRD_PARTY";
    case GL_DEBUG_SOURCE_APPLICATION: return "DEBUG_SOURCE_APPLICATION";
    case GL_DEBUG_SOURCE_OTHER: return "DEBUG_SOURCE_OTHER";
    default: return "(unknown)";
    }
}

const char* typeText(uint32_t type) {
    switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "DEBUG_TYPE_ERROR";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "DEBUG_TYPE_DEPRECATED_BEHAVIOR";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "DEBUG_TYPE_UNDEFINED_BEHAVIOR";
    case GL_DEBUG_TYPE_PORTABILITY: return "DEBUG_TYPE_PORTABILITY";
    case GL_DEBUG_TYPE_PERFORMANCE: return "DEBUG_TYPE_PERFORMANCE";
    case GL_DEBUG_TYPE_OTHER: return "DEBUG_TYPE_OTHER";
    case GL_DEBUG_TYPE_MARKER: return "DEBUG_TYPE_MARKER";
    case GL_DEBUG_TYPE_PUSH_GROUP: return "DEBUG_TYPE_OTHER";
    case GL_DEBUG_TYPE_POP_GROUP: return "DEBUG_TYPE_POP_GROUP";
    default: return "(unknown)";
    }
}

// Deleting a bound texture makes GL fall back to texture 0, and the id may later be handed out
// again. Marking the cached value dirty keeps a new texture with the same id from being taken for
// already bound.
template <class List>
void markDirtyIfHeld(List& ids, State<value::BindTexture>& state) {
    for (uint32_t id : ids) {
        if (!state.isDirty() && state.getCurrentValue() == id) state.setDirty();
    }
}

} // namespace

// Depends on the text alone, so it needs no context. For example, "Adreno (TM) 330" keeps debug
// output but loses vertex arrays and program binaries, while "Adreno (TM) 530" loses only program
// binaries. An empty or unknown renderer is allowed everything.
GpuRules gpuRulesFor(const std::string& renderer) {
    const bool angle = isAngleDirect3D(renderer);
    GpuRules rules;
    rules.debugOutput = !angle;
    rules.vertexArrays = !(angle || contains(renderer, "Adreno (TM) 2") ||
                           contains(renderer, "Adreno (TM) 3") || contains(renderer, "Mali-T720") ||
                           contains(renderer, "Sapphire 650"));
    rules.programBinaries = !(contains(renderer, "Adreno (TM) 3") ||
                              contains(renderer, "Adreno (TM) 4") ||
                              contains(renderer, "Adreno (TM) 5"));
    return rules;
}

// Called by the driver, possibly from inside another GL call. The severity picks the log level,
// and a null message is logged as empty text.
void debugCallback(uint32_t source, uint32_t type, uint32_t id, uint32_t severity, int32_t,
                   const char* message, const void*) {
    EventSeverity level;
    const char* severityText;
    switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH: level = EventSeverity::Error; severityText = "DEBUG_SEVERITY_HIGH"; break;
    case GL_DEBUG_SEVERITY_MEDIUM: level = EventSeverity::Warning; severityText = "DEBUG_SEVERITY_MEDIUM"; break;
    case GL_DEBUG_SEVERITY_LOW: level = EventSeverity::Info; severityText = "DEBUG_SEVERITY_LOW"; break;
    // Notifications and unknown severities are dropped before any text is built.
    default: return;
    }
    try {
        Log::record(level, Event::OpenGL, "GL_%s GL_%s %u GL_%s - %s", sourceText(source),
                    typeText(type), id, severityText, message ? message : "");
    } catch (...) {
        // A driver callback must never throw.
    }
}

namespace gl_detail {
// After this the next processRendererText call queries and logs again, and until then
// processRefusesVertexArrays answers false.
void resetRendererTextForTesting() {
    RendererText& r = rendererText();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.read = false;
    r.text.clear();
}
} // namespace gl_detail

// Reads the static constant of whichever alternative the mode holds; the alternative's own data,
// such as a line width, plays no part.
uint32_t primitiveOf(const DrawMode& mode) {
    return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::primitive; }, mode);
}

// ---- vertex arrays -------------------------------------------------------

VertexArrayState::VertexArrayState(UniqueVertexArray vertexArray_, Context& context_)
    : vertexArray(std::move(vertexArray_)), context(&context_) {}

// One bit for each of the eight attribute slots. boundSlots is left as it is, because a dirty slot
// skips the comparison in setBinding anyway.
void VertexArrayState::setDirty() {
    indexBuffer.setDirty();
    dirtySlots = 0xFF;
}

// Requires this state's vertex array to be bound already, as the attribute calls write into
// whichever one is current. VertexArray::bind sees to that.
void VertexArrayState::setBinding(uint32_t location, const std::optional<AttributeBinding>& binding) {
    const uint8_t bit = uint8_t(1u << location);
    // A clean slot needs no GL call when it already holds an equal binding, or when it is empty
    // and is to stay empty. A dirty slot always goes through, since what GL holds is unknown.
    if (!(dirtySlots & bit)) {
        const bool bound = boundSlots & bit;
        if (binding ? bound && bindings[location] == *binding : !bound) return;
    }
    dirtySlots &= uint8_t(~bit);
    if (binding) {
        bindings[location] = *binding;
        boundSlots |= bit;
    } else {
        // The old entry in bindings stays behind; the cleared bit is what says it no longer
        // counts.
        boundSlots &= uint8_t(~bit);
    }
    value::VertexAttribute::Set(binding, *context, location);
}

// Used with a vertex array object of its own, which is released together with this value.
VertexArray::VertexArray(VertexArrayState&& owned) : ownedState(std::move(owned)) {}

// Keeps only a pointer, so the shared state has to outlive this value. createVertexArray passes
// the context's global state here.
VertexArray::VertexArray(VertexArrayState& shared) : sharedState(&shared) {}

void VertexArray::bind(Context& context, uint32_t indexBuffer, const AttributeBindingArray& array) {
    VertexArrayState& state = sharedState ? *sharedState : *ownedState;
    // Must come first: the index buffer binding and the attribute pointers are recorded in the
    // vertex array that is current when they are set.
    context.bindVertexArray = state.vertexArray.get();
    state.indexBuffer = indexBuffer;
    // Most slots stay empty: only those asked for a binding, and those that
    // hold one or are dirty, are visited.
    uint32_t visit = state.occupiedSlots();
    // With slots 0 and 2 occupied and the new array filling 1 and 2, the visited set is 0, 1 and
    // 2. Slot 0 is then passed an empty binding, which turns it off so that no stale buffer is
    // read.
    for (uint32_t i = 0; i < maxVertexAttributes; ++i) {
        if (array[i]) visit |= 1u << i;
    }
    // Clears the lowest set bit after each pass. The loop condition also keeps zero away from
    // __builtin_ctz, whose result would be undefined.
    for (; visit; visit &= visit - 1) {
        const uint32_t i = uint32_t(__builtin_ctz(visit));
        state.setBinding(i, array[i]);
    }
}

// ---- deleters ------------------------------------------------------------

namespace detail {
// The release functions make no GL calls, so a handle can be dropped while no context is current.
// They write into the context, which therefore has to outlive its handles.
void ProgramDeleter::release(Context* c, uint32_t id) { c->abandonedPrograms.push_back(id); }
void ShaderDeleter::release(Context* c, uint32_t id) { c->abandonedShaders.push_back(id); }
void BufferDeleter::release(Context* c, uint32_t id) { c->abandonedBuffers.push_back(id); }
void TextureDeleter::release(Context* c, uint32_t id) {
    // Texture ids are recycled rather than deleted while the pool has room. createTexture sets
    // storage and parameters anew, so nothing of the previous use carries over.
    if (c->pooledTextures.size() < Context::textureMax) {
        c->pooledTextures.push_back(id);
    } else {
        c->abandonedTextures.push_back(id);
    }
}
void VertexArrayDeleter::release(Context* c, uint32_t id) {
    // Id 0 is the default vertex array, held by the global state; it was not generated and must
    // not be queued for deletion.
    if (id != 0) c->abandonedVertexArrays.push_back(id);
}
void FramebufferDeleter::release(Context* c, uint32_t id) { c->abandonedFramebuffers.push_back(id); }
void RenderbufferDeleter::release(Context* c, uint32_t id) { c->abandonedRenderbuffers.push_back(id); }
} // namespace detail

// ---- context -------------------------------------------------------------

Context::Context() : globalVertexArrayState(UniqueVertexArray(this, 0), *this) {}

Context::~Context() {
    // Deleting needs a current context. Without one, the queued ids are dropped with no GL call.
    if (hasCurrentContext()) {
        reset();
    }
}

// Fills the tables of optional entry points and needs a current context. Each function is resolved
// separately, so a table can exist with some pointers null; the users below check the pointers and
// not just the table.
void Context::initializeExtensions(const std::function<ProcAddress(const char*)>& lookup) {
    const GLubyte* raw = glGetString(GL_EXTENSIONS);
    // A null string leaves all tables unset, so the optional features count as unsupported.
    if (!raw) return;
    const std::string extensions = reinterpret_cast<const char*>(raw);
    // Also records the renderer text that supportsVertexArrays consults later.
    const std::string renderer = processRendererText();
    const GpuRules rules = gpuRulesFor(renderer);

    if (rules.debugOutput) {
        auto table = std::make_unique<extension::Debugging>();
        table->debugMessageControl = resolve<decltype(table->debugMessageControl)>(
            extensions, lookup,
            {{"glDebugMessageControl", "GL_KHR_debug"}, {"glDebugMessageControlARB", "GL_ARB_debug_output"}});
        table->debugMessageCallback = resolve<decltype(table->debugMessageCallback)>(
            extensions, lookup,
            {{"glDebugMessageCallback", "GL_KHR_debug"}, {"glDebugMessageCallbackARB", "GL_ARB_debug_output"}});
        debugging = std::move(table);
    }

    if (rules.vertexArrays) {
        auto table = std::make_unique<extension::VertexArray>();
        table->bindVertexArray = resolve<decltype(table->bindVertexArray)>(
            extensions, lookup,
            {{"glBindVertexArray", "GL_ARB_vertex_array_object"},
             {"glBindVertexArrayOES", "GL_OES_vertex_array_object"},
             {"glBindVertexArrayAPPLE", "GL_APPLE_vertex_array_object"}});
        table->deleteVertexArrays = resolve<decltype(table->deleteVertexArrays)>(
            extensions, lookup,
            {{"glDeleteVertexArrays", "GL_ARB_vertex_array_object"},
             {"glDeleteVertexArraysOES", "GL_OES_vertex_array_object"},
             {"glDeleteVertexArraysAPPLE", "GL_APPLE_vertex_array_object"}});
        table->genVertexArrays = resolve<decltype(table->genVertexArrays)>(
            extensions, lookup,
            {{"glGenVertexArrays", "GL_ARB_vertex_array_object"},
             {"glGenVertexArraysOES", "GL_OES_vertex_array_object"},
             {"glGenVertexArraysAPPLE", "GL_APPLE_vertex_array_object"}});
        vertexArray = std::move(table);
    }

    {
        // Filled whatever the renderer rules say. supportsProgramBinaries applies the rule when it
        // is asked.
        auto table = std::make_unique<extension::ProgramBinary>();
        table->getProgramBinary = resolve<decltype(table->getProgramBinary)>(
            extensions, lookup,
            {{"glGetProgramBinaryOES", "GL_OES_get_program_binary"},
             {"glGetProgramBinary", "GL_ARB_get_program_binary"}});
        table->programBinary = resolve<decltype(table->programBinary)>(
            extensions, lookup,
            {{"glProgramBinaryOES", "GL_OES_get_program_binary"},
             {"glProgramBinary", "GL_ARB_get_program_binary"}});
        programBinary = std::move(table);
    }

    if (!supportsVertexArrays()) {
        Log::record(EventSeverity::Warning, Event::OpenGL, "Not using Vertex Array Objects");
    }
}

// Does nothing unless both entry points were found. The filters are set before the callback is
// installed, so unwanted messages are already off when it starts. Low severity is left at the
// driver's own setting.
void Context::enableDebugging() {
    if (!debugging || !debugging->debugMessageControl || !debugging->debugMessageCallback) return;
    debugging->debugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_HIGH, 0, nullptr, GL_TRUE);
    debugging->debugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_MEDIUM, 0, nullptr, GL_TRUE);
    debugging->debugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr,
                                   GL_FALSE);
    debugging->debugMessageCallback(debugCallback, nullptr);
}

bool Context::supportsVertexArrays() const {
    // The process-wide refusal comes before the table, so a context whose own rules allowed vertex
    // arrays can still be refused.
    if (processRefusesVertexArrays()) return false;
    return vertexArray && vertexArray->bindVertexArray && vertexArray->deleteVertexArrays &&
           vertexArray->genVertexArrays;
}

bool Context::supportsProgramBinaries() const {
    if (!programBinary || !programBinary->getProgramBinary || !programBinary->programBinary) return false;
    // Asks the current context afresh instead of using the stored process text, so the answer
    // follows this context's renderer. A context must be current.
    const GLubyte* raw = glGetString(GL_RENDERER);
    const std::string renderer = raw ? reinterpret_cast<const char*>(raw) : "";
    return gpuRulesFor(renderer).programBinaries;
}

UniqueShader Context::createShader(ShaderType type, const std::string& source) {
    // Owned from the start, so the throw below queues the id for deletion instead of leaking it.
    UniqueShader shader(this, glCreateShader(GLenum(type)));
    const GLchar* text = source.data();
    const GLint length = GLint(source.size());
    // The explicit length means GL does not look for a terminating zero.
    glShaderSource(*shader, 1, &text, &length);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status != 0) return shader;

    GLint logLength = 0;
    glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0) {
        // The reported length includes the terminating zero: a log of "bad" reports 4, and the
        // resize below brings the string back to 3 characters.
        std::string log(std::size_t(logLength), '\0');
        glGetShaderInfoLog(*shader, logLength, nullptr, &log[0]);
        log.resize(std::strlen(log.c_str()));
        // The source goes out first so that line numbers in the compiler's message can be matched
        // to it.
        Log::record(EventSeverity::Error, Event::Shader, source);
        Log::record(EventSeverity::Error, Event::Shader, "Shader failed to compile: %s", log.c_str());
    }
    // Thrown even when the driver offers no log.
    throw std::runtime_error("shader failed to compile");
}

// Only attaches the shaders. The caller links through linkProgram, which leaves room for calls
// that take effect at link time, such as binding attribute locations.
UniqueProgram Context::createProgram(uint32_t vertexShader, uint32_t fragmentShader) {
    UniqueProgram result(this, glCreateProgram());
    glAttachShader(*result, vertexShader);
    glAttachShader(*result, fragmentShader);
    return result;
}

// Throws when the driver rejects the binary, which commonly happens after a driver update, so the
// caller needs a way to build from source instead. The half-made program is released by its
// handle.
UniqueProgram Context::createProgramFromBinary(uint32_t binaryFormat, const std::string& binaryCode) {
    UniqueProgram result(this, glCreateProgram());
    if (!programBinary || !programBinary->programBinary) {
        throw std::runtime_error("program binaries are not supported");
    }
    programBinary->programBinary(*result, binaryFormat, binaryCode.data(), int32_t(binaryCode.size()));
    // A rejected binary shows up as a failed link status, so the ordinary link check covers it.
    verifyProgramLinkage(*result);
    return result;
}

void Context::linkProgram(uint32_t id) {
    glLinkProgram(id);
    verifyProgramLinkage(id);
}

// Returns normally only for a linked program. The driver's log is written when there is one, and
// the exception itself carries just a fixed text.
void Context::verifyProgramLinkage(uint32_t id) {
    GLint status = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) return;
    GLint logLength = 0;
    glGetProgramiv(id, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0) {
        std::string log(std::size_t(logLength), '\0');
        glGetProgramInfoLog(id, logLength, nullptr, &log[0]);
        log.resize(std::strlen(log.c_str()));
        Log::record(EventSeverity::Error, Event::Shader, "Program failed to link: %s", log.c_str());
    }
    throw std::runtime_error("program failed to link");
}

// Gives the driver's format and bytes for a linked program, or nullopt when binaries are
// unsupported or the driver's answer is inconsistent.
std::optional<std::pair<uint32_t, std::string>> Context::getBinaryProgram(uint32_t id) {
    if (!supportsProgramBinaries()) return std::nullopt;
    GLint n = 0;
    glGetProgramiv(id, GL_PROGRAM_BINARY_LENGTH, &n);
    if (n < 0) return std::nullopt;
    std::string bytes(std::size_t(n), '\0');
    // Starts at 0, so if the call below fails and writes nothing, the comparison with a positive n
    // fails and no zero-filled buffer is returned as a binary.
    int32_t length = 0;
    uint32_t format = 0;
    programBinary->getProgramBinary(id, n, &length, &format, &bytes[0]);
    if (length != n) return std::nullopt;
    return std::make_pair(format, std::move(bytes));
}

UniqueBuffer Context::createVertexBuffer(const void* data, std::size_t size, BufferUsage usage) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    UniqueBuffer result(this, id);
    // Binds the buffer that glBufferData then fills. The array buffer binding is not part of a
    // vertex array, so no vertex array has to be changed first.
    vertexBuffer = id;
    glBufferData(GL_ARRAY_BUFFER, qopengl_GLsizeiptr(size), data, GLenum(usage));
    return result;
}

// Overwrites from the start of the existing storage and cannot enlarge it; size must not exceed
// what the buffer was created with.
void Context::updateVertexBuffer(const UniqueBuffer& buffer, const void* data, std::size_t size) {
    vertexBuffer = buffer.get();
    glBufferSubData(GL_ARRAY_BUFFER, 0, qopengl_GLsizeiptr(size), data);
}

UniqueBuffer Context::createIndexBuffer(const void* data, std::size_t size) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    UniqueBuffer result(this, id);
    // The index buffer binding belongs to the current vertex array. Switching to the default one
    // first keeps this upload from replacing the index buffer of whichever vertex array was last
    // drawn with.
    bindVertexArray = 0;
    globalVertexArrayState.indexBuffer = id;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, qopengl_GLsizeiptr(size), data, GL_STATIC_DRAW);
    return result;
}

VertexArray Context::createVertexArray() {
    if (supportsVertexArrays()) {
        uint32_t id = 0;
        vertexArray->genVertexArrays(1, &id);
        return VertexArray(VertexArrayState(UniqueVertexArray(this, id), *this));
    }
    // Without vertex array objects, all the values made here share the one global state, and each
    // bind changes just the slots that differ from the previous user's.
    return VertexArray(globalVertexArrayState);
}

UniqueTexture Context::createTexture(Size size, const void* data, TextureFormat format, uint8_t unit) {
    // Ids are generated textureMax at a time, which saves a GL call for each texture; released ids
    // come back to the same pool.
    if (pooledTextures.empty()) {
        pooledTextures.resize(textureMax);
        glGenTextures(GLsizei(textureMax), pooledTextures.data());
    }
    const uint32_t id = pooledTextures.back();
    pooledTextures.pop_back();
    UniqueTexture result(this, id);
    // Rows are tightly packed. An alpha image 5 pixels wide has 5-byte rows, but GL's default
    // alignment of 4 would step 8 bytes from row to row and skew the picture.
    pixelStoreUnpack = 1;
    updateTexture(id, size, data, format, unit);
    // updateTexture has left this texture bound on the active unit, which is what these calls act
    // on. A recycled id still has its earlier parameters, and GL's initial minifying filter
    // expects mipmaps, so all four are set here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return result;
}

void Context::updateTexture(uint32_t id, Size size, const void* data, TextureFormat format, uint8_t unit) {
    // The unit has to be active before the texture is assigned, since GL binds to the active unit.
    activeTextureUnit = unit;
    texture[unit] = id;
    // Respecifies the whole image, so the size may differ from before. Null data allocates storage
    // with undefined contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), GLsizei(size.width), GLsizei(size.height), 0,
                 GLenum(format), GL_UNSIGNED_BYTE, data);
}

Texture Context::createAlphaTexture(const AlphaImage& image, uint8_t unit) {
    Texture t;
    t.size = image.size;
    t.texture = createTexture(image.size, image.data.get(), TextureFormat::Alpha, unit);
    return t;
}

Texture Context::createTextureFromImage(const PremultipliedImage& image, uint8_t unit) {
    Texture t;
    t.size = image.size;
    t.texture = createTexture(image.size, image.data.get(), TextureFormat::RGBA, unit);
    return t;
}

// Binds t to the unit and sends only the parameters that differ from those remembered in t. The
// fields of t must therefore match the GL object. No mipmaps are generated here; asking for them
// requires that the levels exist.
void Context::bindTexture(Texture& t, uint8_t unit, TextureFilter filter, TextureMipMap mipmap,
                          TextureWrap wrapX, TextureWrap wrapY) {
    // Parameter calls act on the active unit, so a change needs the unit activated even when the
    // texture is already bound there.
    if (filter != t.filter || mipmap != t.mipmap || wrapX != t.wrapX || wrapY != t.wrapY) {
        activeTextureUnit = unit;
        texture[unit] = t.texture.get();
        if (filter != t.filter || mipmap != t.mipmap) {
            const bool linear = filter == TextureFilter::Linear;
            const bool mip = mipmap == TextureMipMap::Yes;
            // Filter and mipmap choice share GL's one minifying parameter, so a change in either
            // resends it. Linear with mipmaps gives GL_LINEAR_MIPMAP_NEAREST; the magnifying
            // filter has no mipmap variants.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            linear ? (mip ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR)
                                   : (mip ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
            t.filter = filter;
            t.mipmap = mipmap;
        }
        if (wrapX != t.wrapX) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                            wrapX == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            t.wrapX = wrapX;
        }
        if (wrapY != t.wrapY) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                            wrapY == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            t.wrapY = wrapY;
        }
        return;
    }
    // Returning here leaves the active unit as it was, so callers cannot count on this unit being
    // active afterwards.
    if (!texture[unit].isDirty() && texture[unit].getCurrentValue() == t.texture.get()) return;
    activeTextureUnit = unit;
    texture[unit] = t.texture.get();
}

UniqueRenderbuffer Context::createRenderbuffer(RenderbufferType type, Size size) {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    UniqueRenderbuffer result(this, id);
    bindRenderbuffer = id;
    glRenderbufferStorage(GL_RENDERBUFFER, GLenum(type), GLsizei(size.width), GLsizei(size.height));
    // Leaves no renderbuffer bound, which is why performCleanup has no cached renderbuffer binding
    // to check.
    bindRenderbuffer = 0;
    return result;
}

UniqueFramebuffer Context::createFramebufferObject() {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    UniqueFramebuffer result(this, id);
    // Stays bound on return; the attachment calls and checkFramebuffer in the createFramebuffer
    // overloads act on it.
    bindFramebuffer = id;
    return result;
}

// Examines the currently bound framebuffer and throws unless it is complete. The overloads hold
// the new id in a handle, so the throw releases it.
void Context::checkFramebuffer() {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE: return;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        throw std::runtime_error("Couldn't create framebuffer: incomplete attachment");
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        throw std::runtime_error("Couldn't create framebuffer: incomplete missing attachment");
    case GL_FRAMEBUFFER_UNSUPPORTED:
        throw std::runtime_error("Couldn't create framebuffer: unsupported");
    default:
        throw std::runtime_error("Couldn't create framebuffer: other");
    }
}

// The result holds the size and the framebuffer id but not the color buffer, so the caller has to
// keep the attachment alive. The new framebuffer is still bound on return, as with the other
// overloads.
Framebuffer Context::createFramebuffer(const Renderbuffer<RenderbufferType::RGBA>& color) {
    UniqueFramebuffer fbo = createFramebufferObject();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.renderbuffer.get());
    checkFramebuffer();
    return {color.size, std::move(fbo)};
}

Framebuffer Context::createFramebuffer(const Renderbuffer<RenderbufferType::RGBA>& color,
                                       const Renderbuffer<RenderbufferType::DepthStencil>& depthStencil) {
    // Checked before any GL object is made, so a mismatch changes no binding.
    if (color.size != depthStencil.size) throw std::runtime_error("Renderbuffer size mismatch");
    UniqueFramebuffer fbo = createFramebufferObject();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.renderbuffer.get());
    // One packed buffer serves as both depth and stencil. It is attached at each point separately
    // because OpenGL ES 2 has no combined attachment point.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              depthStencil.renderbuffer.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depthStencil.renderbuffer.get());
    checkFramebuffer();
    return {color.size, std::move(fbo)};
}

Framebuffer Context::createFramebuffer(const Texture& color) {
    UniqueFramebuffer fbo = createFramebufferObject();
    // Attaches mipmap level 0, the only level that createTexture allocates.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.texture.get(), 0);
    checkFramebuffer();
    return {color.size, std::move(fbo)};
}

Framebuffer Context::createFramebuffer(const Texture& color,
                                       const Renderbuffer<RenderbufferType::DepthStencil>& depthStencil) {
    if (color.size != depthStencil.size) throw std::runtime_error("Renderbuffer size mismatch");
    UniqueFramebuffer fbo = createFramebufferObject();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.texture.get(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              depthStencil.renderbuffer.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depthStencil.renderbuffer.get());
    checkFramebuffer();
    return {color.size, std::move(fbo)};
}

Framebuffer Context::createFramebuffer(const Texture& color,
                                       const Renderbuffer<RenderbufferType::DepthComponent>& depth) {
    if (color.size != depth.size) throw std::runtime_error("Renderbuffer size mismatch");
    UniqueFramebuffer fbo = createFramebufferObject();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.texture.get(), 0);
    // With no stencil attachment, GL lets the stencil test pass for every fragment drawn to this
    // framebuffer.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.renderbuffer.get());
    checkFramebuffer();
    return {color.size, std::move(fbo)};
}

// Copies a rectangle of the bound framebuffer, with its lower left corner at the origin given,
// into target. Returns false for an empty size, a multisampled framebuffer or a GL error. target
// may already have been reallocated when an error is reported.
bool Context::copyFramebufferToTexture(Texture& target, Size size, int32_t originX, int32_t originY) {
    if (size.width == 0 || size.height == 0) return false;
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    // Copying straight from a multisampled framebuffer is an invalid operation in GL.
    if (samples > 0) return false;
    // Discards errors left by earlier calls so that the check at the end reports on this copy. The
    // limit of 8 keeps a context that reports errors without end from hanging the loop.
    for (int k = 0; k < 8 && glGetError() != GL_NO_ERROR; ++k) {
    }
    if (target.texture.get() == 0 || target.size != size) {
        // The previous texture goes back to the pool through its handle. The fields below repeat
        // the parameters createTexture has just set, so that bindTexture compares against the
        // truth.
        target.texture = createTexture(size, nullptr, TextureFormat::RGBA, 0);
        target.size = size;
        target.filter = TextureFilter::Nearest;
        target.mipmap = TextureMipMap::No;
        target.wrapX = target.wrapY = TextureWrap::Clamp;
    } else {
        // The copy writes to the texture bound on the active unit. The other branch gets the same
        // setup from createTexture.
        activeTextureUnit = 0;
        texture[0] = target.texture.get();
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, originX, originY, GLsizei(size.width), GLsizei(size.height));
    return glGetError() == GL_NO_ERROR;
}

std::unique_ptr<uint8_t[]> Context::readFramebuffer(Size size, TextureFormat format, bool flip) {
    // For a width of 3, RGBA rows take 12 bytes and single-channel rows take 3.
    const std::size_t stride = std::size_t(size.width) * (format == TextureFormat::RGBA ? 4 : 1);
    const std::size_t total = stride * size.height;
    // At least one byte is allocated, even for an empty size. The buffer is zeroed, so a failed
    // read yields zeros instead of leftover memory.
    auto data = std::make_unique<uint8_t[]>(total ? total : 1);
    std::memset(data.get(), 0, total ? total : 1);
    // Makes GL write rows with no padding, matching the stride above; padded rows could run past
    // the end of the buffer.
    pixelStorePack = 1;
    glReadPixels(0, 0, GLsizei(size.width), GLsizei(size.height), GLenum(format), GL_UNSIGNED_BYTE,
                 data.get());
    // GL delivers the bottom row first, so flipping gives top-down order. The height test also
    // keeps the unsigned subtraction in the loop from wrapping at 0.
    if (flip && size.height > 1) {
        auto scratch = std::make_unique<uint8_t[]>(stride);
        // Swaps rows from both ends inwards. With height 5, rows 0 and 4 and then 1 and 3 change
        // places; at i = 2 the condition 2 < 2 ends the loop and the middle row stays.
        for (std::size_t i = 0; i < size.height - 1 - i; ++i) {
            uint8_t* a = data.get() + i * stride;
            uint8_t* b = data.get() + (size.height - 1 - i) * stride;
            std::memcpy(scratch.get(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, scratch.get(), stride);
        }
    }
    return data;
}

PremultipliedImage Context::readFramebufferImage(Size size, bool flip) {
    return PremultipliedImage(size, readFramebuffer(size, TextureFormat::RGBA, flip));
}

void Context::setDepthMode(const DepthMode& m) {
    // GL writes no depth while the depth test is off, so the test may be switched off only when
    // the mode neither rejects fragments nor writes. GL_ALWAYS with writing enabled still needs it
    // on.
    depthTest = !(m.func == GL_ALWAYS && m.mask == DepthMode::ReadOnly);
    depthFunc = m.func;
    depthMask = bool(m.mask);
    depthRange = m.range;
}

void Context::setStencilMode(const StencilMode& m) {
    // A test that always passes and a zero write mask have no effect, so the remaining stencil
    // state is left untouched until a mode needs it.
    if (std::holds_alternative<StencilMode::Always>(m.test) && m.mask == 0) {
        stencilTest = false;
        return;
    }
    stencilTest = true;
    stencilMask = m.mask;
    stencilOp = {m.fail, m.depthFail, m.pass};
    // The GL functions GL_NEVER (0x0200) to GL_ALWAYS (0x0207) follow the
    // order of the test alternatives.
    const uint32_t func = GL_NEVER + uint32_t(m.test.index());
    const uint32_t compareMask = std::visit(
        [](const auto& t) -> uint32_t {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same<T, StencilMode::Never>::value ||
                          std::is_same<T, StencilMode::Always>::value) {
                // These two tests give the same result whatever the stencil holds, so their
                // compare mask does not matter.
                return 0;
            } else {
                return t.mask;
            }
        },
        m.test);
    stencilFunc = {func, m.ref, compareMask};
}

void Context::setColorMode(const ColorMode& m) {
    if (std::holds_alternative<ColorMode::Replace>(m.blendFunction)) {
        // Replacing is what GL does with blending off; equation, factors and blend color keep
        // their last values.
        blend = false;
    } else {
        blend = true;
        blendColor = m.blendColor;
        std::visit(
            [&](const auto& f) {
                using T = std::decay_t<decltype(f)>;
                // Replace cannot occur here at run time, but the visitor is compiled for every
                // alternative, and this keeps the factor access out of that instance.
                if constexpr (!std::is_same<T, ColorMode::Replace>::value) {
                    if (std::is_same<T, ColorMode::Add>::value) blendEquation = GL_FUNC_ADD;
                    if (std::is_same<T, ColorMode::Subtract>::value) blendEquation = GL_FUNC_SUBTRACT;
                    if (std::is_same<T, ColorMode::ReverseSubtract>::value)
                        blendEquation = GL_FUNC_REVERSE_SUBTRACT;
                    blendFunc = {f.src, f.dst};
                }
            },
            m.blendFunction);
    }
    // Applies to both branches, since the mask works with or without blending.
    colorMask = m.mask;
}

// Only the line modes carry a width; for other modes the last width stays set.
void Context::setDrawMode(const DrawMode& mode) {
    if (auto lines = std::get_if<Lines>(&mode)) {
        lineWidth = lines->lineWidth;
    } else if (auto strip = std::get_if<LineStrip>(&mode)) {
        lineWidth = strip->lineWidth;
    }
}

// indexOffset counts indices, not bytes: an offset of 6 becomes byte 12. Indices are 16-bit, and
// the offset is passed as a pointer because GL reads it relative to the bound index buffer.
void Context::draw(uint32_t primitive, uint64_t indexOffset, uint32_t indexLength) {
    glDrawElements(primitive, GLsizei(indexLength), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const GLvoid*>(std::uintptr_t(indexOffset * sizeof(uint16_t))));
}

void Context::setScissorBox(const std::array<int32_t, 4>& box) {
    // Negative extents become 0, which clips everything, because glScissor rejects negative sizes
    // and would leave the old box in force. This sets the box but does not enable the scissor
    // test.
    glScissor(box[0], box[1], GLsizei(std::max(0, box[2])), GLsizei(std::max(0, box[3])));
}

// Clears only the buffers given a value. glClear obeys the write masks, so each one is opened
// first and stays open afterwards; the next draw's modes have to set the masks they need.
void Context::clear(std::optional<Color> color, std::optional<float> depth, std::optional<int32_t> stencil) {
    GLbitfield mask = 0;
    if (color) {
        clearColor = *color;
        colorMask = {true, true, true, true};
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        clearDepth = *depth;
        mask |= GL_DEPTH_BUFFER_BIT;
        depthMask = true;
    }
    if (stencil) {
        clearStencil = *stencil;
        mask |= GL_STENCIL_BUFFER_BIT;
        // Opens all eight stencil bits; a narrower mask left by setStencilMode would keep the
        // other bits from being cleared.
        stencilMask = 0xFF;
    }
    glClear(mask);
}

// Meant for use after code outside this class may have changed GL state. It makes no GL calls; it
// only marks the listed values as unknown, so that later assignments are not judged against stale
// ones.
void Context::setDirtyState() {
    stencilFunc.setDirty();
    stencilMask.setDirty();
    stencilTest.setDirty();
    stencilOp.setDirty();
    depthRange.setDirty();
    depthMask.setDirty();
    depthTest.setDirty();
    depthFunc.setDirty();
    blend.setDirty();
    blendEquation.setDirty();
    blendFunc.setDirty();
    blendColor.setDirty();
    colorMask.setDirty();
    clearDepth.setDirty();
    clearColor.setDirty();
    clearStencil.setDirty();
    program.setDirty();
    lineWidth.setDirty();
    activeTextureUnit.setDirty();
    pixelStorePack.setDirty();
    pixelStoreUnpack.setDirty();
    texture[0].setDirty();
    texture[1].setDirty();
    vertexBuffer.setDirty();
    bindVertexArray.setDirty();
    // Covers the index buffer and all attribute slots of the default vertex array.
    globalVertexArrayState.setDirty();
}

// Deletes what the release functions queued and needs a current context. Before the ids go, cached
// bindings that name them are marked dirty, because GL may hand out the same id again and the new
// object would look already bound.
void Context::performCleanup() {
    for (uint32_t id : abandonedPrograms) {
        if (!program.isDirty() && program.getCurrentValue() == id) program.setDirty();
        glDeleteProgram(id);
    }
    abandonedPrograms.clear();

    // No shader binding is cached, so nothing needs marking. GL itself delays deletion while a
    // shader is attached to a program.
    for (uint32_t id : abandonedShaders) glDeleteShader(id);
    abandonedShaders.clear();

    if (!abandonedBuffers.empty()) {
        for (uint32_t id : abandonedBuffers) {
            if (!vertexBuffer.isDirty() && vertexBuffer.getCurrentValue() == id) {
                vertexBuffer.setDirty();
            } else if (!globalVertexArrayState.indexBuffer.isDirty() &&
                       globalVertexArrayState.indexBuffer.getCurrentValue() == id) {
                globalVertexArrayState.indexBuffer.setDirty();
            }
        }
        glDeleteBuffers(GLsizei(abandonedBuffers.size()), abandonedBuffers.data());
        abandonedBuffers.clear();
    }

    if (!abandonedTextures.empty()) {
        markDirtyIfHeld(abandonedTextures, texture[0]);
        markDirtyIfHeld(abandonedTextures, texture[1]);
        glDeleteTextures(GLsizei(abandonedTextures.size()), abandonedTextures.data());
        abandonedTextures.clear();
    }

    if (!abandonedVertexArrays.empty()) {
        for (uint32_t id : abandonedVertexArrays) {
            if (!bindVertexArray.isDirty() && bindVertexArray.getCurrentValue() == id) {
                bindVertexArray.setDirty();
            }
        }
        // The queue is emptied even when the entry point is absent, as nothing could be deleted
        // without it.
        if (vertexArray && vertexArray->deleteVertexArrays) {
            vertexArray->deleteVertexArrays(int32_t(abandonedVertexArrays.size()),
                                            abandonedVertexArrays.data());
        }
        abandonedVertexArrays.clear();
    }

    if (!abandonedFramebuffers.empty()) {
        for (uint32_t id : abandonedFramebuffers) {
            // GL reverts to framebuffer 0 when the bound one is deleted, so the cached id would no
            // longer be true.
            if (!bindFramebuffer.isDirty() && bindFramebuffer.getCurrentValue() == id) {
                bindFramebuffer.setDirty();
            }
        }
        glDeleteFramebuffers(GLsizei(abandonedFramebuffers.size()), abandonedFramebuffers.data());
        abandonedFramebuffers.clear();
    }

    if (!abandonedRenderbuffers.empty()) {
        glDeleteRenderbuffers(GLsizei(abandonedRenderbuffers.size()), abandonedRenderbuffers.data());
        abandonedRenderbuffers.clear();
    }
}

void Context::reset() {
    // Pooled ids are still live GL names. Moving them to the abandoned list before the cleanup
    // deletes them in the same batch, and the next createTexture starts a fresh pool.
    abandonedTextures.insert(abandonedTextures.end(), pooledTextures.begin(), pooledTextures.end());
    pooledTextures.clear();
    performCleanup();
}

} // namespace gl
} // namespace navgl
