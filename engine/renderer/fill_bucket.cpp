#include "engine/renderer/fill_bucket.hpp"

#include "engine/base/freed_memory.hpp"

#include "engine/gl/context.hpp"
#include "engine/gl/fill_program.hpp"
#include "engine/renderer/draw_list.hpp"
#include "engine/renderer/render_fill_layer.hpp"
#include "engine/tessellate/triangulate.hpp"
#include "engine/tiledata/geometry_tile_data.hpp"
#include "engine/tiledata/tile_geometry.hpp"
#include "engine/util/log.hpp"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace navgl {

namespace {

#ifdef __GLIBC__
// Tile workers build the buckets of a tile in lists of a few megabytes each,
// grown while the tile is read and freed when it is replaced, tile after
// tile. By default the allocator serves blocks that large straight from the
// system and gives freed memory back at once, so that every tile pays again
// for fresh pages (a fault for each 4 KiB) and for copying its lists into
// them. Kept instead in every thread's arena, up to a few tiles' worth, the
// memory one tile frees is there for the next. Set once for the whole
// process when the library is loaded.
const bool kTileMemoryKept = [] {
    constexpr int MiB = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, 32 * MiB); // the largest value allowed
    keepFreedMemory(32 * MiB, 8 * MiB);
    return true;
}();
#endif

// A ring's points are the bucket's vertices as they are: copied as bytes.
static_assert(sizeof(GeometryCoordinate) == sizeof(FillLayoutVertex) &&
                  std::is_trivially_copyable_v<GeometryCoordinate> && offsetof(FillLayoutVertex, y) == 2,
              "tile points and fill vertices are the same two shorts");

// The outline pieces of a ring of n points whose first vertex is `first`:
// the closing one from the last point to the first, then each point to the
// next.
void writeOutline(uint16_t* line, std::size_t n, uint16_t first) {
    line[0] = uint16_t(first + n - 1);
    line[1] = first;
    std::size_t i = 1;
#ifdef __SSE2__
    // Four pieces at a time, each as one 32-bit number: i - 1 in the low
    // half, i in the high half. Neither half of a piece written exceeds
    // 65535, so nothing carries from one half into the other.
    const auto piece = [first](std::size_t k) { return int(uint32_t(first + k - 1) | uint32_t(first + k) << 16); };
    __m128i pieces = _mm_setr_epi32(piece(1), piece(2), piece(3), piece(4));
    const __m128i step = _mm_set1_epi32(0x00040004);
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 2 * i), pieces);
        pieces = _mm_add_epi32(pieces, step);
    }
#endif
    for (; i < n; ++i) {
        line[2 * i] = uint16_t(first + i - 1);
        line[2 * i + 1] = uint16_t(first + i);
    }
}

// The segment to append `count` more vertices, starting at `vertexOffset`,
// to: the last one while it has room and ends where they begin, else a new
// one that starts at the current ends of both lists.
Segment& segmentFor(SegmentVector& segments, std::size_t count, std::size_t vertexOffset, std::size_t indexOffset) {
    if (segments.empty() || segments.back().vertexLength + count > FillBucket::maxSegmentVertices ||
        segments.back().vertexOffset + segments.back().vertexLength != vertexOffset) {
        segments.emplace_back(vertexOffset, indexOffset);
    }
    return segments.back();
}

} // namespace

void FillBucket::addLayer(const std::string& layerID, const EvaluatedPaintProperties& evaluated, float zoom) {
    paintPropertyBinders.try_emplace(layerID, programs::fillProperties(), evaluated, zoom);
    const bool only = paintPropertyBinders.size() == 1;
    onlyKey = only ? layerKeyOf(paintPropertyBinders.begin()->first) : noLayerKey;
    onlyBinders = only ? &paintPropertyBinders.begin()->second : nullptr;
}

PaintPropertyBinders* FillBucket::binders(const std::string& layerID) {
    return findBinders(paintPropertyBinders, layerID);
}

void FillBucket::addFeature(const GeometryTileFeature& feature, const GeometryCollection& geometry) {
    if (geometry.size() <= 1) {
        addPolygon(geometry); // one ring is one polygon: no copy to classify it
    } else {
        for (auto& polygon : classifyRings(geometry)) {
            limitHoles(polygon, maxHoles);
            addPolygon(polygon);
        }
    }
    appendFeatureValues(paintPropertyBinders, feature, vertices.size());
}

void FillBucket::addPolygon(const GeometryCollection& polygon) {
    std::size_t totalVertices = 0;
    for (const auto& ring : polygon) totalVertices += ring.size();

    // Working memory kept per thread: a tile holds thousands of polygons.
    static thread_local std::vector<uint32_t> indices;
    struct Release {
        // The memory of a large polygon is not kept for the small ones.
        ~Release() {
            if (large) indices = {};
        }
        bool large;
    } release{totalVertices > 4096};
    if (totalVertices > maxSegmentVertices) {
        // Too many points for 16-bit indices in one segment: the polygon is
        // spread over several segments instead of being dropped.
        Log::record(EventSeverity::Info, Event::Render, "Splitting a polygon of %zu points over several segments",
                    totalVertices);
        tessellate::triangulate(polygon, indices);
        addLargePolygon(polygon, indices);
        return;
    }

    // Each list is grown once for the whole polygon and then written in place.
    const std::size_t startVertices = vertices.size();
    vertices.resize(startVertices + totalVertices);
    FillLayoutVertex* vertex = vertices.data() + startVertices;
    for (const auto& ring : polygon) {
        const std::size_t n = ring.size();
        if (n == 0) continue;
        const std::size_t firstLine = lines.size();
        Segment& segment = segmentFor(lineSegments, n, std::size_t(vertex - vertices.data()), firstLine);
        const auto lineIndex = uint16_t(segment.vertexLength);
        lines.resize(firstLine + 2 * n);
        writeOutline(lines.data() + firstLine, n, lineIndex);
        std::memcpy(static_cast<void*>(vertex), ring.data(), n * sizeof(FillLayoutVertex));
        vertex += n;
        segment.vertexLength += n;
        segment.indexLength += 2 * n;
    }

    // The triangles straight into the list, counted from the polygon's first
    // vertex in its segment.
    Segment& segment = segmentFor(triangleSegments, totalVertices, startVertices, triangles.size());
    const std::size_t firstTriangle = triangles.size();
    tessellate::triangulate(polygon, triangles, uint16_t(segment.vertexLength), indices);
    segment.vertexLength += totalVertices;
    segment.indexLength += triangles.size() - firstTriangle;
}

void FillBucket::addLargePolygon(const GeometryCollection& polygon, const std::vector<uint32_t>& indices) {
    std::vector<GeometryCoordinate> points;
    for (const auto& ring : polygon) points.insert(points.end(), ring.begin(), ring.end());

    // Outlines: each ring closed on itself and cut into runs of at most
    // 65534 pieces; consecutive runs share their end point.
    for (const auto& ring : polygon) {
        const std::size_t n = ring.size();
        if (n == 0) continue;
        std::size_t first = 0; // first piece of the run; piece i joins point i to i + 1 (mod n)
        while (first < n) {
            const std::size_t pieces = std::min(n - first, maxSegmentVertices - 1);
            lineSegments.emplace_back(vertices.size(), lines.size());
            Segment& segment = lineSegments.back();
            for (std::size_t k = 0; k <= pieces; ++k) {
                const auto& p = ring[(first + k) % n];
                vertices.push_back({p.x, p.y});
            }
            for (std::size_t k = 0; k < pieces; ++k) {
                lines.push_back(uint16_t(k));
                lines.push_back(uint16_t(k + 1));
            }
            segment.vertexLength = pieces + 1;
            segment.indexLength = 2 * pieces;
            first += pieces;
        }
    }

    // Interiors: triangles in order, each segment with its own copies of the
    // vertices its triangles use.
    std::unordered_map<uint32_t, uint16_t> local;
    Segment* segment = nullptr;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::size_t fresh = 0;
        if (segment) {
            for (std::size_t k = 0; k < 3; ++k) fresh += local.count(indices[t + k]) ? 0 : 1;
        }
        if (!segment || segment->vertexLength + fresh > maxSegmentVertices) {
            triangleSegments.emplace_back(vertices.size(), triangles.size());
            segment = &triangleSegments.back();
            local.clear();
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const uint32_t index = indices[t + k];
            auto it = local.find(index);
            if (it == local.end()) {
                it = local.emplace(index, uint16_t(segment->vertexLength)).first;
                vertices.push_back({points[index].x, points[index].y});
                segment->vertexLength += 1;
            }
            triangles.push_back(it->second);
        }
        segment->indexLength += 3;
    }
}

void FillBucket::upload(gl::Context& context) {
    vertexBuffer = context.createVertexBuffer(vertices);
    lineIndexBuffer = context.createIndexBuffer(lines);
    indexBuffer = context.createIndexBuffer(triangles);
    uploadBinders(paintPropertyBinders, context);
    ids = {true, vertexBuffer->buffer.get(), indexBuffer->buffer.get(), lineIndexBuffer->buffer.get()};
    drawStamp = newDrawStamp();
    uploaded = true;
}

float FillBucket::getQueryRadius(const RenderLayer& layer) const {
    const auto* fill = dynamic_cast<const RenderFillLayer*>(&layer);
    if (!fill) return 0;
    const auto& t = fill->evaluated.translate;
    return std::sqrt(t[0] * t[0] + t[1] * t[1]);
}

bool FillBucket::hasData() const {
    return !triangleSegments.empty() || !lineSegments.empty();
}

} // namespace navgl
