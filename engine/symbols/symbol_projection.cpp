/*
 * Prepares what the symbol programs need per frame: the fade opacity of labels by zoom, the
 * matrices between tile, label plane and GL coordinates, the glyph positions of labels that follow
 * a line, and the uniform values. Line labels are laid out here on the CPU: each anchor is
 * projected to the label plane, the glyphs are walked along the projected line, and their
 * positions go into the dynamic vertices. The uniforms then pass an identity label plane matrix
 * for such labels, so both paths must agree on the same plane. The fade history is recorded once
 * for a frame's time and zoom, then read by the visibility test and uploaded by bind.
 */
#include "engine/symbols/symbol_projection.hpp"

#include "engine/gl/context.hpp"
#include "engine/tiles/render_tile.hpp"
#include "engine/tiles/tile.hpp"
#include "engine/util/image.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace navgl {

LabelFadeSource::~LabelFadeSource() = default;

// Gives the index after the last entry that is not 0: opacities 255, 0, 12, 0 give 3. An empty or
// fully hidden table gives 0.
int32_t firstHiddenFadeEntry(const uint8_t* opacities, std::size_t count) {
    std::size_t end = count;
    while (end > 0 && opacities[end - 1] == 0) --end;
    return int32_t(end);
}

// The history's destructor is defined below this type, because the owning pointer needs it
// complete to delete it.
struct LabelFadeHistory::Texture {
    gl::Texture texture;
};

LabelFadeHistory::LabelFadeHistory() = default;
LabelFadeHistory::~LabelFadeHistory() = default;

// Each entry covers a tenth of a zoom level: zoom 14.25 falls in entry 142. Zero, negative and NaN
// zooms use entry 0, and high zooms share the last one.
std::size_t fadeIndex(float zoom) {
    if (!(zoom > 0)) return 0;
    const double i = std::floor(double(zoom) * 10);
    return std::size_t(std::min(double(LabelFadeHistory::entries - 1), i));
}

void LabelFadeHistory::record(TimePoint now, float zoom, Duration duration) {
    const int16_t i = int16_t(fadeIndex(zoom));
    // The first call sets the entries up to the current zoom to full opacity before the loops
    // below copy opacities as the start of a fade.
    if (firstFrame) {
        changeTimes.fill(now);
        for (int16_t z = 0; z <= i; ++z) opacities[std::size_t(z)] = 255;
        firstFrame = false;
        dirty = true;
    }
    // Only the entries crossed since the last call start a new fade, from the opacity they have
    // now, so a fade that reverses midway does not jump. Going from index 150 to 142 restarts 143
    // to 150, and going back restarts the same ones. An unchanged index restarts none.
    if (previousZoomIndex > i) {
        for (int16_t z = int16_t(i + 1); z <= previousZoomIndex; ++z) {
            changeTimes[std::size_t(z)] = now;
            changeOpacities[std::size_t(z)] = opacities[std::size_t(z)];
        }
    } else {
        for (int16_t z = i; z > previousZoomIndex; --z) {
            changeTimes[std::size_t(z)] = now;
            changeOpacities[std::size_t(z)] = opacities[std::size_t(z)];
        }
    }
    for (std::size_t z = 0; z < entries; ++z) {
        float f = 1.0f;
        if (duration.count() != 0) {
            f = float((now - changeTimes[z]).count()) / float(duration.count());
        }
        // The share of the duration that has passed, scaled to 0 to 255. Halfway it is 127, so an
        // entry rising from 0 stands at 127 and one falling from 255 at 128. A zero duration
        // completes the fade at once.
        const double c = std::max(0.0, std::min(255.0, std::floor(double(f) * 255)));
        const int base = changeOpacities[z];
        const int next = int(z) <= i ? std::min(255, base + int(c)) : std::max(0, base - int(c));
        // Only a real change marks the table dirty, which spares bind an upload in frames without
        // a running fade.
        if (uint8_t(next) != opacities[z]) {
            opacities[z] = uint8_t(next);
            dirty = true;
        }
    }
    if (i != previousZoomIndex) {
        previousZoomIndex = i;
        previousTime = now;
    }
    time = now;
}

// Measures from the last change of zoom index to the last recorded frame, not to the present
// moment, so record has to run first.
bool LabelFadeHistory::needsAnimation(Duration duration) const { return time - previousTime < duration; }

// A partly faded label still counts as visible, so its glyphs keep being laid out until its entry
// reaches 0.
bool LabelFadeHistory::isVisible(float zoom) const { return opacities[fadeIndex(zoom)] != 0; }

void LabelFadeHistory::bind(gl::Context& context, uint8_t unit) {
    AlphaImage image({uint32_t(entries), 1}, opacities.data(), entries);
    if (!texture) {
        texture = std::make_unique<Texture>(Texture{context.createAlphaTexture(image, unit)});
    } else if (dirty) {
        context.updateTexture(texture->texture.texture.get(), image.size, image.data.get(), gl::TextureFormat::Alpha,
                              unit);
    }
    dirty = false;
    // Nearest filtering without mipmaps keeps neighbouring zoom entries from blending into each
    // other.
    context.bindTexture(texture->texture, unit, gl::TextureFilter::Nearest, gl::TextureMipMap::No,
                        gl::TextureWrap::Clamp, gl::TextureWrap::Clamp);
}

// The w is returned along with the divided point because the division hides its sign: a point
// behind the camera has w at or below 0, and its x and y are not usable.
ProjectedPoint projectToPlane(double x, double y, const mat4& m) {
    vec4 out;
    matrix::transformMat4(out, vec4{{x, y, 0, 1}}, m);
    return {out[0] / out[3], out[1] / out[3], out[3]};
}

// A tile is 8192 units wide and covers 512 pixels at its own zoom, which gives 16 units per pixel
// there and 8 one zoom level further in.
float pixelsToTileUnitsAt(double zoom, uint8_t tileZoom) {
    return float(8192.0 / (std::pow(2.0, zoom - double(tileZoom)) * 512.0));
}

// Each matrix call applies to a point before the ones above it. Labels pitched with the map get a
// plane in pixels lying in the tile; the others get viewport pixels with y downward, where clip
// position (-1, 1) becomes (0, 0) and (1, -1) becomes (width, height).
mat4 labelPlaneMatrix(const mat4& tileMatrix, bool pitchWithMap, bool rotateWithMap, const TransformState& state,
                      float pixelsToTileUnits) {
    mat4 m;
    matrix::identity(m);
    if (pitchWithMap) {
        matrix::scale(m, m, 1 / double(pixelsToTileUnits), 1 / double(pixelsToTileUnits), 1);
        if (!rotateWithMap) matrix::rotate_z(m, m, state.getAngle());
    } else {
        const Size size = state.getSize();
        matrix::scale(m, m, size.width / 2.0, -(size.height / 2.0), 1.0);
        matrix::translate(m, m, 1, -1, 0);
        matrix::multiply(m, m, tileMatrix);
    }
    return m;
}

// Leads from the label plane on to clip space, undoing the steps of labelPlaneMatrix, so the two
// must change together. In an 800 by 600 viewport, pixel (400, 300) comes out at (0, 0).
mat4 glCoordMatrix(const mat4& tileMatrix, bool pitchWithMap, bool rotateWithMap, const TransformState& state,
                   float pixelsToTileUnits) {
    mat4 m;
    matrix::identity(m);
    if (pitchWithMap) {
        matrix::multiply(m, m, tileMatrix);
        matrix::scale(m, m, pixelsToTileUnits, pixelsToTileUnits, 1);
        if (!rotateWithMap) matrix::rotate_z(m, m, -state.getAngle());
    } else {
        const Size size = state.getSize();
        matrix::scale(m, m, 1, -1, 1);
        matrix::translate(m, m, -1, -1, 0);
        matrix::scale(m, m, 2.0 / size.width, 2.0 / size.height, 1);
    }
    return m;
}

namespace {

struct Point2 {
    double x = 0, y = 0;
};

double length(Point2 p) { return std::sqrt(p.x * p.x + p.y * p.y); }

struct GlyphPlacement {
    Point2 point;
    float angle = 0;
};

enum class Outcome { Fits, NoRoom, NeedsFlip };

// The four corners of a glyph's quad share one position and angle, hence four equal vertices.
void appendGlyph(std::vector<SymbolDynamicVertex>& out, double x, double y, float angle, float zoom) {
    const SymbolDynamicVertex v = dynamicVertex(float(x), float(y), angle, zoom);
    out.insert(out.end(), 4, v);
}

// Hidden glyphs still take four vertices each. Leaving them out would shift the vertices of all
// later labels against the other vertex data of the bucket.
void hideGlyphs(std::vector<SymbolDynamicVertex>& out, const PlacedLabel& label) {
    const float inf = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < label.glyphOffsets.size(); ++i) {
        out.insert(out.end(), 4, SymbolDynamicVertex{inf, inf, packDynamicValue(0, 25)});
    }
}

// Stands in for a line point behind the camera, whose own projection is useless. It projects a
// point one tile unit beyond the previous point, on the side away from the current one, and
// continues from there through the previous projection for minLength. The result lies on the
// screen direction toward the hidden point.
Point2 extendOffscreen(Point2 previousTile, Point2 currentTile, Point2 previousProjected, double minLength,
                       const mat4& m) {
    Point2 u{previousTile.x - currentTile.x, previousTile.y - currentTile.y};
    const double d = length(u);
    if (d != 0) u = {u.x / d, u.y / d};
    const ProjectedPoint v = projectToPlane(previousTile.x + u.x, previousTile.y + u.y, m);
    const Point2 s{previousProjected.x - v.x, previousProjected.y - v.y};
    const double sl = length(s);
    if (sl == 0) return previousProjected;
    return {previousProjected.x + s.x * (minLength / sl), previousProjected.y + s.y * (minLength / sl)};
}

struct LabelContext {
    const PlacedLabel& label;
    const mat4& labelPlane;
    Point2 projectedAnchor;
    double lineOffsetX = 0, lineOffsetY = 0;
};

// Walks along the projected line from the anchor until the glyph's distance falls inside a
// segment, then interpolates. Gives nothing when the line ends first.
std::optional<GlyphPlacement> placeGlyphOnLine(double offset, bool flip, const LabelContext& c) {
    const PlacedLabel& label = c.label;
    const double combined = flip ? offset - c.lineOffsetX : offset + c.lineOffsetX;
    // A glyph before the anchor is reached by walking backward, where the segment direction points
    // against the line; the added pi turns the glyph round again. A flip reverses both the walk
    // and the reading direction.
    int dir = combined > 0 ? 1 : -1;
    float angle = 0;
    if (flip) {
        dir = -dir;
        angle = float(M_PI);
    }
    if (dir < 0) angle += float(M_PI);
    const int64_t n = int64_t(label.line.size());
    // The loop steps before it reads, so this starts one short of the first vertex: segment + 1
    // going forward, segment going backward.
    int64_t index = dir > 0 ? int64_t(label.segment) : int64_t(label.segment) + 1;
    Point2 current = c.projectedAnchor, previous = c.projectedAnchor;
    double travelled = 0, segmentLength = 0;
    const double target = std::fabs(combined);
    // With a target of 30 and segments of 20 and 25, the loop stops with 20 travelled, and t
    // becomes 10 / 25 = 0.4.
    while (travelled + segmentLength <= target) {
        index += dir;
        if (index < 0 || index >= n) return std::nullopt;
        previous = current;
        const GeometryCoordinate& p = label.line[std::size_t(index)];
        const ProjectedPoint q = projectToPlane(p.x, p.y, c.labelPlane);
        if (q.w > 0) {
            current = {q.x, q.y};
        } else {
            Point2 tilePoint{label.anchorPoint[0], label.anchorPoint[1]};
            if (travelled != 0) {
                const GeometryCoordinate& b = label.line[std::size_t(index - dir)];
                tilePoint = {double(b.x), double(b.y)};
            }
            // The length reaches at least one unit past the target, so the walk normally ends on
            // this segment and needs no later vertices.
            current = extendOffscreen(tilePoint, {double(p.x), double(p.y)}, previous, target - travelled + 1,
                                      c.labelPlane);
        }
        travelled += segmentLength;
        segmentLength = length({current.x - previous.x, current.y - previous.y});
        // A projection with w near 0 can overflow or give NaN, which would otherwise end up in the
        // vertices.
        if (!std::isfinite(segmentLength)) return std::nullopt;
    }
    const double t = segmentLength == 0 ? 0 : (target - travelled) / segmentLength;
    const Point2 d{current.x - previous.x, current.y - previous.y};
    Point2 p{previous.x + d.x * t, previous.y + d.y * t};
    const double dl = length(d);
    if (dl != 0) {
        // Shifts the glyph across the segment. Including dir keeps the shift on one side of the
        // line whichever way it was walked: an offset of 3 along d = (10, 0) forward or (-10, 0)
        // backward adds 3 to y both times.
        const double k = c.lineOffsetY * dir / dl;
        p = {p.x - d.y * k, p.y + d.x * k};
    }
    return GlyphPlacement{p, angle + float(std::atan2(d.y, d.x))};
}

Outcome placeLabelGlyphs(std::vector<SymbolDynamicVertex>& out, double fontSize, bool flip, bool keepUpright,
                         const mat4& tileMatrix, const mat4& labelPlane, const mat4& glCoord, Point2 projectedAnchor,
                         const PlacedLabel& label) {
    // Glyph offsets are measured at a font size of 24, so size 16 scales them by two thirds.
    const double fontScale = fontSize / 24;
    LabelContext c{label, labelPlane, projectedAnchor, label.lineOffset[0] * fontSize,
                   label.lineOffset[1] * fontSize};
    std::vector<GlyphPlacement> placed;
    const auto& offsets = label.glyphOffsets;
    if (offsets.size() >= 2) {
        // The outermost glyphs go first: they show early whether the line is long enough and which
        // way the label reads. Vertices are appended only once every glyph has a place.
        auto first = placeGlyphOnLine(fontScale * offsets.front(), flip, c);
        if (!first) return Outcome::NoRoom;
        auto last = placeGlyphOnLine(fontScale * offsets.back(), flip, c);
        if (!last) return Outcome::NoRoom;
        const ProjectedPoint a = projectToPlane(first->point.x, first->point.y, glCoord);
        const ProjectedPoint b = projectToPlane(last->point.x, last->point.y, glCoord);
        // The comparison needs GL coordinates, where y points up whatever the label plane. It is
        // skipped on the flipped pass, so a label is turned at most once.
        if (keepUpright && !flip && (label.useVerticalMode ? a.y < b.y : a.x > b.x)) return Outcome::NeedsFlip;
        placed.push_back(*first);
        for (std::size_t i = 1; i + 1 < offsets.size(); ++i) {
            auto g = placeGlyphOnLine(fontScale * offsets[i], flip, c);
            if (!g) return Outcome::NoRoom;
            placed.push_back(*g);
        }
        placed.push_back(*last);
    } else if (offsets.size() == 1) {
        // A single glyph has no first and last to compare, so the direction from the anchor to the
        // next line vertex decides.
        if (keepUpright && !flip) {
            const ProjectedPoint a = projectToPlane(label.anchorPoint[0], label.anchorPoint[1], tileMatrix);
            const std::size_t next = std::size_t(label.segment) + 1;
            if (next < label.line.size()) {
                const GeometryCoordinate& e = label.line[next];
                ProjectedPoint b = projectToPlane(e.x, e.y, tileMatrix);
                if (!(b.w > 0)) {
                    const Point2 q = extendOffscreen({label.anchorPoint[0], label.anchorPoint[1]},
                                                     {double(e.x), double(e.y)}, {a.x, a.y}, 1, tileMatrix);
                    b = {q.x, q.y, 1};
                }
                if (label.useVerticalMode ? b.y > a.y : a.x > b.x) return Outcome::NeedsFlip;
            }
        }
        auto g = placeGlyphOnLine(fontScale * offsets.front(), flip, c);
        if (!g) return Outcome::NoRoom;
        placed.push_back(*g);
    }
    for (const GlyphPlacement& g : placed) appendGlyph(out, g.point.x, g.point.y, g.angle, label.placementZoom);
    return Outcome::Fits;
}

} // namespace

void updateLineLabelVertices(std::vector<SymbolDynamicVertex>& dynamicVertices,
                             const std::vector<PlacedLabel>& labels, const mat4& tileMatrix,
                             const SymbolDrawValues& values, uint8_t tileZoom, const SymbolSizeBinder& sizeBinder,
                             const TransformState& state, const LabelFadeSource& fade) {
    const SizeAtZoom sizes = sizeBinder.sizeForZoom(float(state.getZoom()));
    const Size viewport = state.getSize();
    // Lets anchors lie up to 256 pixels outside the viewport, as their glyphs may still reach into
    // it: at 1024 pixels wide the limit is 1.5 instead of 1.
    const double clipX = viewport.width ? 256.0 / viewport.width * 2 + 1 : 1;
    const double clipY = viewport.height ? 256.0 / viewport.height * 2 + 1 : 1;
    const bool pitchWithMap = values.pitchAlignment == style::AlignmentType::Map;
    const bool rotateWithMap = values.rotationAlignment == style::AlignmentType::Map;
    const float ptu = pixelsToTileUnitsAt(state.getZoom(), tileZoom);
    const mat4 labelPlane = labelPlaneMatrix(tileMatrix, pitchWithMap, rotateWithMap, state, ptu);
    const mat4 glCoord = glCoordMatrix(tileMatrix, pitchWithMap, rotateWithMap, state, ptu);
    const double cameraToCenter = state.getCameraToCenterDistance();

    dynamicVertices.clear();
    for (const PlacedLabel& label : labels) {
        vec4 anchorPos;
        matrix::transformMat4(anchorPos, vec4{{label.anchorPoint[0], label.anchorPoint[1], 0, 1}}, tileMatrix);
        const double x = anchorPos[0] / anchorPos[3], y = anchorPos[1] / anchorPos[3];
        // The range test is negated so that a NaN position is hidden too.
        if (!(x >= -clipX && x <= clipX && y >= -clipY && y <= clipY) || !fade.isVisible(label.placementZoom)) {
            hideGlyphs(dynamicVertices, label);
            continue;
        }
        // Half of the perspective effect is applied. An anchor twice as far away as the map centre
        // gives 1.5, turning size 24 into 36 in the map plane or 16 in the viewport plane.
        const double perspectiveRatio = 1 + 0.5 * (anchorPos[3] / cameraToCenter - 1);
        double size;
        if (sizes.isFeatureConstant) size = sizes.size;
        else if (sizes.isZoomConstant) size = label.lowerSize;
        else size = label.lowerSize + sizes.sizeT * (label.upperSize - label.lowerSize);
        const double fontSize = pitchWithMap ? size * perspectiveRatio : size / perspectiveRatio;
        const ProjectedPoint pa = projectToPlane(label.anchorPoint[0], label.anchorPoint[1], labelPlane);
        const std::size_t before = dynamicVertices.size();
        Outcome outcome = placeLabelGlyphs(dynamicVertices, fontSize, false, values.keepUpright, tileMatrix,
                                           labelPlane, glCoord, {pa.x, pa.y}, label);
        if (outcome == Outcome::NeedsFlip) {
            outcome = placeLabelGlyphs(dynamicVertices, fontSize, true, values.keepUpright, tileMatrix, labelPlane,
                                       glCoord, {pa.x, pa.y}, label);
        }
        if (outcome != Outcome::Fits) {
            dynamicVertices.resize(before);
            hideGlyphs(dynamicVertices, label);
        }
    }
}

// The values carry no names, so their order is the contract with the symbol programs: an insertion
// here needs the same change there. There are 20 values, or 22 with an SDF part.
std::vector<gl::UniformValue> symbolUniformValues(bool isText, const SymbolDrawValues& values,
                                                  const std::array<uint32_t, 2>& texSize,
                                                  const std::array<float, 2>& pixelsToGLUnits, bool alongLine,
                                                  const RenderTile& tile, const TransformState& state,
                                                  const SymbolSizeBinder& sizeBinder,
                                                  std::optional<uint8_t> sdfPart, int32_t fadeHiddenFrom) {
    const bool pitchWithMap = values.pitchAlignment == style::AlignmentType::Map;
    const bool rotateWithMap = values.rotationAlignment == style::AlignmentType::Map;
    const float ptu = pixelsToTileUnitsAt(state.getZoom(), tile.id.canonical.z);
    const float cameraToCenter = state.getCameraToCenterDistance();
    mat4 labelPlane;
    // Line label vertices already hold label plane positions from updateLineLabelVertices, and
    // projecting them again would misplace them.
    if (alongLine) matrix::identity(labelPlane);
    else labelPlane = labelPlaneMatrix(tile.matrix, pitchWithMap, rotateWithMap, state, ptu);
    const mat4 glCoord = tile.translateVtxMatrix(glCoordMatrix(tile.matrix, pitchWithMap, rotateWithMap, state, ptu),
                                                 values.translate, values.translateAnchor, state, true);
    const Size size = state.getSize();
    std::vector<gl::UniformValue> u;
    u.reserve(22);
    u.emplace_back(gl::Mat4(tile.translatedMatrix(values.translate, values.translateAnchor, state)));
    u.emplace_back(gl::Mat4(labelPlane));
    u.emplace_back(gl::Mat4(glCoord));
    u.emplace_back(pitchWithMap ? gl::Float2{{ptu, ptu}}
                                : gl::Float2{{pixelsToGLUnits[0] * cameraToCenter, pixelsToGLUnits[1] * cameraToCenter}});
    u.emplace_back(gl::Float2{{float(texSize[0]), float(texSize[1])}});
    u.emplace_back(gl::TextureUnit{0});
    u.emplace_back(gl::TextureUnit{1});
    u.emplace_back(isText);
    u.emplace_back(tile.tile.collisionYStretch());
    u.emplace_back(cameraToCenter);
    u.emplace_back(state.getPitch());
    u.emplace_back(pitchWithMap);
    u.emplace_back(values.maxCameraDistance);
    // Line glyphs already carry their own angle, and labels pitched with the map turn through the
    // plane matrices, so neither sets this flag.
    u.emplace_back(rotateWithMap && !pitchWithMap && !alongLine);
    u.emplace_back(size.height ? float(size.width) / float(size.height) : 1.0f);
    u.emplace_back(float(fadeHiddenFrom));
    // These two values sit before the size values, so whether sdfPart is given must match the
    // program in use.
    if (sdfPart) {
        u.emplace_back(pitchWithMap ? float(std::cos(state.getPitch()) * cameraToCenter) : 1.0f);
        u.emplace_back(*sdfPart == 0);
    }
    const SizeAtZoom s = sizeBinder.sizeForZoom(float(state.getZoom()));
    u.emplace_back(s.isZoomConstant);
    u.emplace_back(s.isFeatureConstant);
    u.emplace_back(s.sizeT);
    u.emplace_back(s.size);
    return u;
}

} // namespace navgl
