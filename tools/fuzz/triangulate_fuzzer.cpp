// libFuzzer target over the polygon triangulation: the input is read as
// little-endian 16-bit coordinate pairs; the pair (-32768, -32768) starts a
// new ring. Every index must name an input vertex, and the same polygon read
// as tile geometry must give the same triangles (also as 16-bit indices
// counted from a first vertex). The polygon is also tried
// squeezed into 1024 and into 32 units each way (every coordinate's low
// bits), where small polygons of tile geometry take a path of their own and
// points fall on one another all the time.

#include "engine/tessellate/triangulate.hpp"

#include "engine/base/geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(const uint8_t* data, size_t size, int mask) {
    using namespace navgl::tessellate;
    std::vector<Ring> rings(1);
    navgl::GeometryCollection tile(1);
    size_t total = 0;
    for (size_t k = 0; k + 4 <= size && total < 20000; k += 4) {
        int16_t x = int16_t(uint16_t(data[k]) | uint16_t(data[k + 1]) << 8);
        int16_t y = int16_t(uint16_t(data[k + 2]) | uint16_t(data[k + 3]) << 8);
        if (x == -32768 && y == -32768) {
            rings.emplace_back();
            tile.emplace_back();
            continue;
        }
        x = int16_t(x & mask);
        y = int16_t(y & mask);
        rings.back().push_back({double(x), double(y)});
        tile.back().push_back({x, y});
        ++total;
    }
    const std::vector<uint32_t> idx = triangulate(rings);
    if (idx.size() % 3 != 0) std::abort();
    for (uint32_t i : idx)
        if (i >= total) std::abort();
    std::vector<uint32_t> fromTile;
    triangulate(tile, fromTile);
    if (fromTile != idx) std::abort();
    // Appended as 16-bit indices from vertex 5, after what is there.
    std::vector<uint16_t> narrow{1, 2};
    std::vector<uint32_t> scratch;
    triangulate(tile, narrow, 5, scratch);
    if (narrow.size() != idx.size() + 2 || narrow[0] != 1 || narrow[1] != 2) std::abort();
    for (size_t k = 0; k < idx.size(); ++k)
        if (narrow[k + 2] != idx[k] + 5) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(data, size, 0xFFFF);
    check(data, size, 1023);
    check(data, size, 31);
    return 0;
}
