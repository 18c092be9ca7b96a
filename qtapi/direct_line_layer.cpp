/*
 * Draws lines and dots over the map by turning geographic positions into pixel triangles in the
 * frame that shows them. DirectLineLayer is a thin handle. What it sets lands in a State owned by
 * the map, which can outlive the handle and be taken over by the next one. setGeometry stores the
 * positions, makes sure a custom layer is in the style, raises the generation and asks for a
 * frame. The style then calls back into LayerGl, which projects the positions, builds the vertices
 * and records the generation as drawn. LayerGl holds the GL names of one custom layer, so
 * initialize must have built its program before render can draw.
 */
#include "qtapi/direct_line_layer.hpp"

#include "qtapi/qnav_map.hpp"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointF>
#include <QStringList>

#include <cmath>
#include <exception>
#include <memory>
#include <utility>

namespace navglh {

namespace {

// Labels the State object; the constructor finds a State to reuse by its type, not by this name.
const char* const kStateName = "qov-direct-line-layer";

// Sixteen triangles of 22.5 degrees make a disc, which is 96 floats. At a radius of 4 pixels the
// flat sides lie at most about 0.08 pixels inside the true circle.
constexpr int kDiscSides = 16;

// Takes pixels with the origin at the top left and y down, and flips y for clip space. With u_size
// (800, 600), (0, 0) becomes (-1, 1) and (800, 600) becomes (1, -1).
const char* const kVertexShader = R"(
attribute vec2 a_pos;
uniform vec2 u_size;
void main() {
    gl_Position = vec4(a_pos.x / u_size.x * 2.0 - 1.0, 1.0 - a_pos.y / u_size.y * 2.0, 0.0, 1.0);
}
)";

// GL ES fragment shaders have no default float precision, so the shader would not compile there
// without the qualifier. The colour arrives already multiplied by its alpha.
const char* const kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// Splits 0xAARRGGBB into 0..1 channels, not yet multiplied by alpha: 0x80FF0000 gives r = 1, g = b
// = 0 and a = 128/255, about 0.5.
Rgba rgba(unsigned int argb) {
    return {float((argb >> 16) & 0xff) / 255.f, float((argb >> 8) & 0xff) / 255.f, float(argb & 0xff) / 255.f,
            float((argb >> 24) & 0xff) / 255.f};
}

// Appends separate triangles rather than a fan, so that many discs and quads can share one
// GL_TRIANGLES draw. Each triangle is the centre and two neighbouring rim points; the last one
// ends at 2 pi and closes the circle.
void addDisc(std::vector<float>& out, const QPointF& c, double radius) {
    for (int k = 0; k < kDiscSides; ++k) {
        const double a0 = 2 * M_PI * k / kDiscSides, a1 = 2 * M_PI * (k + 1) / kDiscSides;
        const float v[6] = {float(c.x()),
                            float(c.y()),
                            float(c.x() + radius * std::cos(a0)),
                            float(c.y() + radius * std::sin(a0)),
                            float(c.x() + radius * std::cos(a1)),
                            float(c.y() + radius * std::sin(a1))};
        out.insert(out.end(), v, v + 6);
    }
}

// Widens a segment by its unit normal times halfWidth. From (0, 0) to (10, 0) with halfWidth 4 the
// normal is (0, 4), and the two triangles cover y from -4 to 4.
void addQuad(std::vector<float>& out, const QPointF& a, const QPointF& b, double halfWidth) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double length = std::hypot(dx, dy);
    // Two equal points would divide by zero below. The negated test also turns away a NaN length.
    // The point still shows through its join disc.
    if (!(length > 0)) return;
    const double nx = -dy / length * halfWidth, ny = dx / length * halfWidth;
    const float v[12] = {float(a.x() + nx), float(a.y() + ny), float(a.x() - nx), float(a.y() - ny),
                         float(b.x() + nx), float(b.y() + ny), float(a.x() - nx), float(a.y() - ny),
                         float(b.x() - nx), float(b.y() - ny), float(b.x() + nx), float(b.y() + ny)};
    out.insert(out.end(), v, v + 12);
}

bool finitePoint(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }


// The GL objects of one custom layer the style holds. A style change drops
// the layer and a new one is added; each has its own, so the old one's
// release on a later frame leaves the new one's alone.
struct LayerGl {
    explicit LayerGl(DirectLineLayer::State* owner) : owner(owner) {}

    // The State keeps this object in its layers list, so the pointer holds for as long as this
    // object lives.
    DirectLineLayer::State* owner;
    // Zero means not built or already released, and renderGl then draws nothing.
    unsigned int program = 0;
    unsigned int buffer = 0;
    int positionAttribute = -1;
    int sizeUniform = -1;
    int colourUniform = -1;

    static void initialize(void* context) { static_cast<LayerGl*>(context)->initializeGl(); }
    static void render(void* context, const QNav::CustomLayerRenderParameters& parameters);
    static void deinitialize(void* context) { static_cast<LayerGl*>(context)->releaseGl(); }

    // Returns 0 when the source does not compile, with the shader object already deleted, so the
    // caller has nothing to tidy up for it.
    static unsigned int compile(QOpenGLFunctions& gl, unsigned int kind, const char* source) {
        const unsigned int shader = gl.glCreateShader(kind);
        gl.glShaderSource(shader, 1, &source, nullptr);
        gl.glCompileShader(shader);
        int ok = 0;
        gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            gl.glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    void initializeGl() {
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (!context) return;
        QOpenGLFunctions& gl = *context->functions();
        const unsigned int vertex = compile(gl, GL_VERTEX_SHADER, kVertexShader);
        const unsigned int fragment = compile(gl, GL_FRAGMENT_SHADER, kFragmentShader);
        if (vertex && fragment) {
            program = gl.glCreateProgram();
            gl.glAttachShader(program, vertex);
            gl.glAttachShader(program, fragment);
            gl.glLinkProgram(program);
            int ok = 0;
            gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
            if (!ok) {
                gl.glDeleteProgram(program);
                program = 0;
            }
        }
        // Deleting a shader that is attached to a program only marks it; GL frees it along with
        // the program. This also covers the case where just one of the two compiled.
        if (vertex) gl.glDeleteShader(vertex);
        if (fragment) gl.glDeleteShader(fragment);
        if (!program) {
            qWarning() << "Direct line layer: its GL program did not build";
            return;
        }
        positionAttribute = gl.glGetAttribLocation(program, "a_pos");
        sizeUniform = gl.glGetUniformLocation(program, "u_size");
        colourUniform = gl.glGetUniformLocation(program, "u_color");
        gl.glGenBuffers(1, &buffer);
    }

    // The names are zeroed even without a current context, so a later render returns early and a
    // second release finds nothing to delete.
    void releaseGl() {
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (context) {
            QOpenGLFunctions& gl = *context->functions();
            if (buffer) gl.glDeleteBuffers(1, &buffer);
            if (program) gl.glDeleteProgram(program);
        }
        buffer = 0;
        program = 0;
    }

    // Expects renderGl to have put the program in use, bound the buffer and enabled the attribute.
    // Colours are premultiplied here to match the GL_ONE blend: 0x80FFFFFF is sent as about (0.5,
    // 0.5, 0.5, 0.5).
    void drawTriangles(QOpenGLFunctions& gl, const std::vector<float>& vertices, const Rgba& colour) {
        if (vertices.empty()) return;
        gl.glUniform4f(colourUniform, colour.r * colour.a, colour.g * colour.a, colour.b * colour.a, colour.a);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
                        GL_STREAM_DRAW);
        // The null pointer is an offset of 0 into the bound buffer, so the buffer must stay bound
        // up to this call.
        gl.glVertexAttribPointer(GLuint(positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 2));
    }

    void renderGl(const QNav::CustomLayerRenderParameters& parameters);
};

} // namespace

// Lives as long as the map (a child object of it): the custom layers'
// callbacks reach it until the style lets them go.
struct DirectLineLayer::State : QObject {
    explicit State(QNavMap* map) : QObject(map), map(map) { setObjectName(QString::fromLatin1(kStateName)); }

    QNavMap* map;
    QString layerId;
    // True while a DirectLineLayer uses this state; the constructor takes over only states where
    // it is false.
    bool inUse = false;
    std::vector<std::vector<QNav::Coordinate>> lines;
    std::vector<QNav::Coordinate> dots;
    Rgba lineColour;
    float lineWidth = 8;
    Rgba dotColour;
    float dotRadius = 6;
    std::uint64_t generation = 0;
    std::uint64_t drawnGeneration = 0;
    bool overKeptPicture = false;
    // Set by the first drawing exception so that the warning is logged once and not on every
    // frame. Drawing is still tried on later frames.
    bool failed = false;
    // Entries are added and not taken out, because the style may still call deinitialize on an old
    // layer's pointer after a new layer has been added.
    std::vector<std::unique_ptr<LayerGl>> layers;
};

namespace {

// Catches standard exceptions here, so that a failed allocation, for example, does not unwind into
// the map's own rendering.
void LayerGl::render(void* context, const QNav::CustomLayerRenderParameters& parameters) {
    auto* layer = static_cast<LayerGl*>(context);
    try {
        layer->renderGl(parameters);
    } catch (const std::exception& e) {
        if (!layer->owner->failed) qWarning() << "Direct line layer failed to draw:" << e.what();
        layer->owner->failed = true;
    }
}

void LayerGl::renderGl(const QNav::CustomLayerRenderParameters& parameters) {
    DirectLineLayer::State& state = *owner;
    // Recorded before the early returns, so a frame that shows an emptied layer counts as drawn
    // too.
    state.drawnGeneration = state.generation;
    if ((state.lines.empty() && state.dots.empty()) || !program || positionAttribute < 0) return;
    // Zero sizes would divide by zero in the vertex shader; written this way, the test also stops
    // NaN.
    if (!(parameters.width > 0) || !(parameters.height > 0)) return;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) return;
    QOpenGLFunctions& gl = *context->functions();

    std::vector<float> lineVertices;
    const double half = double(state.lineWidth) / 2;
    // Three finite points give two quads and three discs: 2 x 12 + 3 x 96 = 312 floats, or 156
    // vertices.
    for (const std::vector<QNav::Coordinate>& line : state.lines) {
        QPointF previous;
        bool havePrevious = false;
        for (const QNav::Coordinate& position : line) {
            const QPointF pixel = state.map->pixelForCoordinateAsGiven(position);
            // A position that does not project breaks the line instead of being bridged: with A,
            // B, bad, C there is a quad from A to B but none from B to C.
            if (!finitePoint(pixel)) {
                havePrevious = false;
                continue;
            }
            if (havePrevious) addQuad(lineVertices, previous, pixel, half);
            addDisc(lineVertices, pixel, half); // the round join
            previous = pixel;
            havePrevious = true;
        }
    }
    // Kept apart from the lines because the dots have their own colour and are drawn second, on
    // top.
    std::vector<float> dotVertices;
    for (const QNav::Coordinate& position : state.dots) {
        const QPointF pixel = state.map->pixelForCoordinateAsGiven(position);
        if (finitePoint(pixel)) addDisc(dotVertices, pixel, double(state.dotRadius));
    }

    // Depth or stencil tests left on by earlier layers could hide these triangles. Culling must be
    // off as well: the y flip makes them wind clockwise, which GL takes for back faces by default.
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_STENCIL_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.glUseProgram(program);
    gl.glUniform2f(sizeUniform, float(parameters.width), float(parameters.height));
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glEnableVertexAttribArray(GLuint(positionAttribute));
    drawTriangles(gl, lineVertices, state.lineColour);
    drawTriangles(gl, dotVertices, state.dotColour);
    gl.glDisableVertexAttribArray(GLuint(positionAttribute));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glUseProgram(0);
}

} // namespace

// A null map leaves state null, and the public methods then do nothing or return empty values. The
// map must outlive this object, which holds plain pointers to it and to the state.
DirectLineLayer::DirectLineLayer(QNavMap* map_) : map(map_), state(nullptr) {
    if (!map) return;
    // A state left by an earlier layer of this map is taken again.
    for (QObject* child : map->children()) {
        auto* kept = dynamic_cast<State*>(child);
        // A state in use is passed over, so two layers alive on one map do not overwrite each
        // other's geometry. Colours and sizes of a state taken over stay until they are set again.
        if (kept && !kept->inUse) {
            state = kept;
            break;
        }
    }
    if (!state) state = new State(map);
    state->inUse = true;
    state->lines.clear();
    state->dots.clear();
}

DirectLineLayer::~DirectLineLayer() {
    if (!state) return;
    // The layer stays in the style, empty, for the next user of this map: a
    // removed custom layer releases its GL objects on a later frame, which
    // must not be those of a layer that took over the state.
    clear();
    setOverKeptPicture(false);
    state->inUse = false;
}

// A width that is NaN, infinite, zero or negative becomes 1. No frame is asked for, so the style
// shows with the next one drawn.
void DirectLineLayer::setLineStyle(unsigned int argb, float width) {
    if (!state) return;
    state->lineColour = rgba(argb);
    state->lineWidth = std::isfinite(width) && width > 0 ? width : 1.f;
}

void DirectLineLayer::setDotStyle(unsigned int argb, float radius) {
    if (!state) return;
    state->dotColour = rgba(argb);
    state->dotRadius = std::isfinite(radius) && radius > 0 ? radius : 1.f;
}

// Needs a state. A style change can drop the layer, so the stored id is checked against the map;
// if it is gone, a new id and a new LayerGl are made, for example qov-direct-lines-2 after
// qov-direct-lines-1.
void DirectLineLayer::ensureOnMap() {
    if (!state->layerId.isEmpty() && map->layerExists(state->layerId)) return;
    static int counter = 0;
    state->layerId = QStringLiteral("qov-direct-lines-%1").arg(++counter);
    // The layer is held by pointer, so growth of the vector does not move the object whose address
    // the style keeps.
    state->layers.push_back(std::make_unique<LayerGl>(state));
    map->addCustomLayer(state->layerId, &LayerGl::initialize, &LayerGl::render, &LayerGl::deinitialize,
                        state->layers.back().get());
    // The id has just changed, so the map must hear the new one for the kept picture.
    tellMapWhatIsOverThePicture();
}

void DirectLineLayer::tellMapWhatIsOverThePicture() {
    map->setLayersOverKeptPicture(state->overKeptPicture ? QStringList{state->layerId} : QStringList{});
}

void DirectLineLayer::setOverKeptPicture(bool on) {
    if (!state || state->overKeptPicture == on) return;
    // Set before ensureOnMap, which reports this flag to the map when it adds a layer. The call at
    // the end covers a layer that was already there.
    state->overKeptPicture = on;
    if (on) ensureOnMap();
    tellMapWhatIsOverThePicture();
}

bool DirectLineLayer::isOverKeptPicture() const { return state && state->overKeptPicture; }

void DirectLineLayer::askForFrame() {
    // Raised before the signal, so that a frame drawn straight from it already records the new
    // number.
    ++state->generation;
    emit map->needsRendering();
}

void DirectLineLayer::setGeometry(std::vector<std::vector<QNav::Coordinate>> lines,
                                  std::vector<QNav::Coordinate> dots) {
    if (!state) return;
    state->lines = std::move(lines);
    state->dots = std::move(dots);
    // The layer must be in the style before the frame is asked for, or that frame would miss the
    // geometry.
    ensureOnMap();
    askForFrame();
}

void DirectLineLayer::clear() {
    // Clearing an empty layer asks for no frame and leaves the generation as it is.
    if (!state || empty()) return;
    state->lines.clear();
    state->dots.clear();
    askForFrame();
}

// Looks at the lists, not at their contents: one line without positions still counts as not empty.
bool DirectLineLayer::empty() const { return !state || (state->lines.empty() && state->dots.empty()); }

std::uint64_t DirectLineLayer::generation() const { return state ? state->generation : 0; }

// The latest geometry has been through a frame once this equals generation(). A state taken over
// goes on counting from its old number, so compare the two rather than expecting a start at 0.
std::uint64_t DirectLineLayer::drawnGeneration() const { return state ? state->drawnGeneration : 0; }

} // namespace navglh
