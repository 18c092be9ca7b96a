#pragma once

// Records of the style images a tile asks for and of their places in atlases.

#include "engine/style/image.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace navgl {

using ImageMap = std::unordered_map<std::string, Immutable<style::Image::Impl>>;
using ImageDependencies = std::set<std::string>;
// The ids of one request and its correlation number.
using ImageRequestPair = std::pair<ImageDependencies, uint64_t>;

// An image's place in an atlas: the texture rectangle (x, y, w, h) without
// the 1-pixel frame of its bin, and the image's pixel ratio.
struct ImagePosition {
    float pixelRatio = 1.0f;
    std::array<uint16_t, 4> textureRect{{0, 0, 0, 0}};
};

inline bool operator==(const ImagePosition& a, const ImagePosition& b) {
    return a.pixelRatio == b.pixelRatio && a.textureRect == b.textureRect;
}

using ImagePositions = std::map<std::string, ImagePosition>;

// Whoever asks the image manager for images.
class ImageRequestor {
public:
    virtual ~ImageRequestor() = default;
    virtual void onImagesAvailable(ImageMap, uint64_t correlationID) = 0;
};

} // namespace navgl
