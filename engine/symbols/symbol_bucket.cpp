/*
 * Collects the quads and collision outlines of a tile's symbols in CPU vectors and later copies
 * them to GPU buffers. `addQuad` and `addBox` append vertices and indices through `segmentFor`,
 * which splits the data so that 16-bit indices suffice. After a feature's quads are in,
 * `appendFeatureValues` extends the paint binders to the new vertex counts, so the order of those
 * calls matters. `upload` then creates buffers and textures for the parts that have content.
 * Static, dynamic and paint vertices run in parallel and must keep equal counts.
 */
#include "engine/symbols/symbol_bucket.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/program_types.hpp"
#include "engine/symbols/quads.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace navgl {

namespace {

// Clamps before the cast because converting an out-of-range double to an integer is undefined in
// C++. The cast drops the fraction, so 12.7 becomes 12; `roundToShort` rounds first.
int16_t clampToShort(double v) {
    if (std::isnan(v)) return 0;
    return int16_t(std::max(-32768.0, std::min(32767.0, v)));
}

// Rounded to the nearest integer, halves away from zero.
int16_t roundToShort(double v) { return clampToShort(std::round(v)); }

// Fractions of a tenth are cut off: 16.25 gives 162. The negated test sends NaN to 0 along with
// zero and negative sizes, and sizes above 6553.5 stay at 65535.
uint16_t sizeTenths(float size) {
    const double t = double(size) * 10;
    if (!(t > 0)) return 0;
    return uint16_t(std::min(65535.0, t));
}

// Starts a new segment when the part has none or the next four vertices
// would take the last one past the limit.
Segment& segmentFor(SegmentVector& segments, std::size_t vertexCount, std::size_t indexCount) {
    // Indices count from the start of their segment, so they must fit 16 bits. With four vertices
    // per quad a segment holds 16383 quads, or 65532 vertices; the next would make 65536 and opens
    // a new segment at the current ends of the vectors.
    if (segments.empty() || segments.back().vertexLength + 4 > SymbolBucketPart::maxSegmentVertices) {
        segments.emplace_back(vertexCount, indexCount);
    }
    return segments.back();
}

} // namespace

// The angle is wrapped to one turn and scaled to 0 … 255. A quarter turn at zoom 14 gives 63.75,
// cut to 63, and 140 tenths, packed as 63 × 256 + 140 = 16268. The largest result is 65535, which
// a float holds exactly.
float packDynamicValue(float angle, float placementZoom) {
    constexpr double twoPi = 2 * M_PI;
    double a = std::fmod(double(angle) + twoPi, twoPi);
    if (std::isnan(a)) a = 0;
    // `fmod` keeps the sign of its first operand, so angles below minus one turn are still
    // negative here.
    if (a < 0) a += twoPi;
    const uint8_t angleByte = uint8_t(std::min(255.0, a / twoPi * 255));
    float z = std::isnan(placementZoom) ? 0.0f : std::max(0.0f, std::min(25.5f, placementZoom));
    const uint8_t zoomByte = uint8_t(std::min(255.0f, z * 10));
    return float(angleByte) * 256 + float(zoomByte);
}

SymbolDynamicVertex dynamicVertex(float x, float y, float angle, float placementZoom) {
    return {x, y, packDynamicValue(angle, placementZoom)};
}

// Appends four static vertices, four dynamic ones and six indices. The segment is chosen before
// anything is pushed, since it records the vector sizes as its start. The vertical glyph offset is
// baked into the static corners, while the horizontal one goes to the label, one entry per quad.
void SymbolBucketPart::addQuad(const SymbolQuad& quad, const std::array<float, 2>& anchor, float lowerSize,
                               float upperSize, float placementZoom, PlacedLabel& label) {
    Segment& segment = segmentFor(segments, vertices.size(), triangles.size());
    const uint16_t i = uint16_t(segment.vertexLength);
    const int16_t ax = clampToShort(anchor[0]), ay = clampToShort(anchor[1]);
    const uint16_t lo = sizeTenths(lowerSize), hi = sizeTenths(upperSize);
    const uint16_t tx = quad.tex[0], ty = quad.tex[1], tw = quad.tex[2], th = quad.tex[3];
    auto corner = [&](const QuadPoint& p, uint16_t u, uint16_t v) {
        // Offsets are stored in 64ths, so a corner at -3.5 becomes -224.
        vertices.push_back({ax, ay, roundToShort(double(p.x) * 64),
                            roundToShort((double(p.y) + double(quad.glyphOffset.y)) * 64), u, v, lo, hi});
    };
    corner(quad.tl, tx, ty);
    corner(quad.tr, uint16_t(tx + tw), ty);
    corner(quad.bl, tx, uint16_t(ty + th));
    corner(quad.br, uint16_t(tx + tw), uint16_t(ty + th));
    const SymbolDynamicVertex d = dynamicVertex(anchor[0], anchor[1], 0, placementZoom);
    dynamicVertices.insert(dynamicVertices.end(), 4, d);
    // The corners were pushed as tl, tr, bl, br, so the triangles 0-1-2 and 1-2-3 share the
    // diagonal from tr to bl.
    for (uint16_t k : {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2), uint16_t(i + 1), uint16_t(i + 2),
                       uint16_t(i + 3)}) {
        triangles.push_back(k);
    }
    segment.vertexLength += 4;
    segment.indexLength += 6;
    label.glyphOffsets.push_back(quad.glyphOffset.x);
}

void CollisionBoxPart::addBox(const std::array<CollisionBoxVertex, 4>& corners) {
    Segment& segment = segmentFor(segments, vertices.size(), lines.size());
    const uint16_t j = uint16_t(segment.vertexLength);
    vertices.insert(vertices.end(), corners.begin(), corners.end());
    // Joins the corners as 0-1, 1-2, 2-3 and 3-0. The last line closes the ring, which is why the
    // corners must come in ring order.
    for (uint16_t k : {uint16_t(j), uint16_t(j + 1), uint16_t(j + 1), uint16_t(j + 2), uint16_t(j + 2),
                       uint16_t(j + 3), uint16_t(j + 3), uint16_t(j)}) {
        lines.push_back(k);
    }
    segment.vertexLength += 4;
    segment.indexLength += 8;
}

// Icons whose size depends on zoom or feature are drawn at changing scales, so linear sampling is
// switched on for them even if the caller did not ask for it. The binders for each layer are made
// here, before any vertices exist.
SymbolBucket::SymbolBucket(SymbolBucketLayout layout_, const SymbolLayerPaint& paint,
                           const style::DataDrivenPropertyValue<float>& textSize,
                           const style::DataDrivenPropertyValue<float>& iconSize, float zoom, bool iconsAreSdf_,
                           bool iconsNeedLinearSampling_)
    : layout(std::move(layout_)),
      iconsAreSdf(iconsAreSdf_),
      iconsNeedLinearSampling(iconsNeedLinearSampling_ || !(iconSize.isConstant() || iconSize.isUndefined())),
      textSizeBinder(SymbolSizeBinder::create(zoom, textSize, 16.0f)),
      iconSizeBinder(SymbolSizeBinder::create(zoom, iconSize, 1.0f)) {
    const PaintPropertyInfos& infos = programs::symbolProperties();
    for (const auto& entry : paint) {
        layerBinders.emplace(entry.first,
                             LayerBinders{PaintPropertyBinders(infos, entry.second.first.binderProperties(), zoom),
                                          PaintPropertyBinders(infos, entry.second.second.binderProperties(), zoom)});
    }
}

SymbolBucket::~SymbolBucket() = default;

bool SymbolBucket::hasData() const { return hasTextData() || hasIconData() || hasCollisionBoxData(); }

// Call it after the feature's quads are added to both parts: the current vertex counts tell the
// binders how far this feature's values reach.
void SymbolBucket::appendFeatureValues(const PaintFeature& feature) {
    for (auto& entry : layerBinders) {
        entry.second.icon.appendFeatureValues(feature, icon.vertices.size());
        entry.second.text.appendFeatureValues(feature, text.vertices.size());
    }
}

// A part without segments gets no buffers, so drawing must check for them. The dynamic vertices go
// into a stream buffer because they are rewritten often. An atlas becomes a texture only when its
// image is valid and its part has quads. The CPU vectors are kept.
void SymbolBucket::upload(gl::Context& context) {
    for (SymbolBucketPart* part : {&text, &icon}) {
        if (part->segments.empty()) continue;
        part->vertexBuffer = context.createVertexBuffer(part->vertices, gl::BufferUsage::StaticDraw);
        part->dynamicVertexBuffer = context.createVertexBuffer(part->dynamicVertices, gl::BufferUsage::StreamDraw);
        part->indexBuffer = context.createIndexBuffer(part->triangles);
    }
    if (!collisionBoxes.vertices.empty()) {
        collisionBoxes.vertexBuffer = context.createVertexBuffer(collisionBoxes.vertices);
        collisionBoxes.indexBuffer = context.createIndexBuffer(collisionBoxes.lines);
    }
    if (glyphAtlasImage && glyphAtlasImage->valid() && hasTextData()) {
        glyphAtlasTexture = context.createAlphaTexture(*glyphAtlasImage, 0);
    }
    if (iconAtlasImage && iconAtlasImage->valid() && hasIconData()) {
        iconAtlasTexture = context.createTextureFromImage(*iconAtlasImage, 0);
    }
    for (auto& entry : layerBinders) {
        entry.second.icon.upload(context);
        entry.second.text.upload(context);
    }
    uploaded = true;
}

} // namespace navgl
