// libFuzzer target over the polygon triangulation: the input is read as
// little-endian 16-bit coordinate pairs; the pair (-32768, -32768) starts a
// new ring. Every index must name an input vertex, and the same polygon read
// as tile geometry must give the same triangles.

#include "engine/tessellate/triangulate.hpp"

#include "engine/base/geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace navgl::tessellate;
    std::vector<Ring> rings(1);
    navgl::GeometryCollection tile(1);
    size_t total = 0;
    for (size_t k = 0; k + 4 <= size && total < 20000; k += 4) {
        const int16_t x = int16_t(uint16_t(data[k]) | uint16_t(data[k + 1]) << 8);
        const int16_t y = int16_t(uint16_t(data[k + 2]) | uint16_t(data[k + 3]) << 8);
        if (x == -32768 && y == -32768) {
            rings.emplace_back();
            tile.emplace_back();
            continue;
        }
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
    return 0;
}
