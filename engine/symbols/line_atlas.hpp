#pragma once

// The dash atlas: a one-channel image in which every dash pattern takes one
// row (square caps) or a band of fifteen rows (round caps) of signed distances
// to the nearest dash end. The atlas stays on the CPU; the renderer uploads
// `getImage()` whenever `revision()` changed since its last upload.

#include "engine/base/export.hpp"
#include "engine/util/image.hpp"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace navgl {

enum class LinePatternCap : bool {
    Square = false,
    Round = true,
};

struct LinePatternPos {
    float width = 0;  // total length of the dash array
    float height = 0; // 2n / atlas height (0 for square patterns)
    float y = 0;      // texture y of the pattern's middle row
};

class QOV_EXPORT LineAtlas {
public:
    explicit LineAtlas(Size size);

    // Cached per dash array and cap; the first use rasterises the pattern.
    // A full atlas gives the all-zero position (and one warning per array).
    LinePatternPos getDashPosition(const std::vector<float>& dasharray, LinePatternCap cap);

    Size getSize() const { return image.size; }
    const AlphaImage& getImage() const { return image; }

    // Whether the image changed since the last `markUploaded`; the revision
    // counts the changes.
    bool isDirty() const { return dirty; }
    uint64_t revision() const { return revision_; }
    void markUploaded() { dirty = false; }

    // Whether a dash array can be laid out: at least one length, every
    // length finite and not negative, a total of at least 0.001 and at most
    // 10000 line widths, at most 1024 lengths. Others draw solid.
    static bool isUsableDashArray(const std::vector<float>& dasharray);

    static uint64_t dashKey(const std::vector<float>& dasharray, LinePatternCap cap);

private:
    LinePatternPos addDash(const std::vector<float>& dasharray, LinePatternCap cap);

    AlphaImage image;
    bool dirty = true;
    uint64_t revision_ = 0;
    uint32_t nextRow = 0;
    std::unordered_map<uint64_t, LinePatternPos> positions;
};

} // namespace navgl
