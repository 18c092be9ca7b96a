/*
 * A constexpr pair of pixel dimensions compared by value; a default-constructed one is 0 by 0 and
 * therefore empty.
 */
#pragma once

#include <cstdint>

namespace navgl {

// Width and height in pixels; empty when either is 0.
class Size {
public:
    constexpr Size() = default;
    constexpr Size(uint32_t width_, uint32_t height_) : width(width_), height(height_) {}

    // Computed in 32 bits, so the product has to stay below 2^32.
    constexpr uint32_t area() const { return width * height; }
    constexpr bool isEmpty() const { return width == 0 || height == 0; }

    uint32_t width = 0;
    uint32_t height = 0;
};

constexpr bool operator==(const Size& a, const Size& b) {
    return a.width == b.width && a.height == b.height;
}

constexpr bool operator!=(const Size& a, const Size& b) {
    return !(a == b);
}

} // namespace navgl
