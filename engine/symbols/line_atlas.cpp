/*
 * Rasterises dash patterns into rows of signed distances and remembers where each one lies.
 * getDashPosition hashes the array and cap, looks the key up and calls addDash on the first miss.
 * Rows are handed out from the top through nextRow and are not given back, so a position stays
 * valid as long as the atlas.
 */
#include "engine/symbols/line_atlas.hpp"

#include "engine/util/log.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace navgl {

LineAtlas::LineAtlas(Size size) : image(size) {}

uint64_t LineAtlas::dashKey(const std::vector<float>& dasharray, LinePatternCap cap) {
    constexpr uint64_t m = 0xC6A4A7935BD1E995ULL;
    uint64_t key = cap == LinePatternCap::Round ? 0 : ~uint64_t(0);
    for (float length : dasharray) {
        uint32_t bits = 0;
        if (length != 0.0f) std::memcpy(&bits, &length, sizeof bits);
        uint64_t k = bits;
        k *= m;
        k ^= k >> 47;
        k *= m;
        key ^= k;
        key *= m;
        key += 0xE6546B64ULL;
    }
    return key;
}

bool LineAtlas::isUsableDashArray(const std::vector<float>& dasharray) {
    if (dasharray.empty() || dasharray.size() > 1024) return false;
    double total = 0;
    for (float length : dasharray) {
        if (!std::isfinite(length) || length < 0) return false;
        total += double(length);
    }
    return total >= 1e-3 && total <= 1e4;
}

LinePatternPos LineAtlas::getDashPosition(const std::vector<float>& dasharray, LinePatternCap cap) {
    const uint64_t key = dashKey(dasharray, cap);
    auto it = positions.find(key);
    if (it == positions.end()) {
        // The all-zero result is stored too, so an array that failed once is not tried again.
        it = positions.emplace(key, addDash(dasharray, cap)).first;
    }
    return it->second;
}

LinePatternPos LineAtlas::addDash(const std::vector<float>& dasharray, LinePatternCap cap) {
    // An array without a pattern to draw gives the all-zero position: the
    // line draws solid.
    if (!isUsableDashArray(dasharray)) return {};
    const bool round = cap == LinePatternCap::Round;
    const int n = round ? 7 : 0;
    const uint32_t dashHeight = 2 * n + 1;
    const uint32_t width = image.size.width;
    const uint32_t height = image.size.height;

    // Checked in 64 bits and before any pixel is written. A round pattern that needs 15 rows can
    // fail while a later square one still fits in the last row.
    if (uint64_t(nextRow) + dashHeight > height) {
        Log::record(EventSeverity::Warning, Event::OpenGL, std::string("line atlas bitmap overflow"));
        return {};
    }

    float total = 0;
    for (float length : dasharray) total += length;

    const std::size_t k = dasharray.size();
    const float stretch = float(width) / total;
    const float halfWidth = stretch * 0.5f;
    const bool oddLength = k % 2 == 1;

    for (int y = -n; y <= n; ++y) {
        const uint32_t row = nextRow + uint32_t(n + y);
        uint8_t* line = image.data.get() + std::size_t(row) * width;
        // With {3, 1, 2} the first dash runs from -2 to 3, the gap to 4 and the next dash from 4
        // to 9, which is the last 2 joined to the first 3.
        float left = oddLength ? -dasharray[k - 1] : 0.0f;
        float right = dasharray[0];
        std::size_t partIndex = 1;

        for (uint32_t x = 0; x < width; ++x) {
            // A loop, because one pixel can step over several short or zero lengths.
            while (right < float(x) / stretch) {
                left = right;
                // The walk repeats the array; with an odd count the last and the
                // first length join into one dash across the repeat.
                right = right + dasharray[partIndex % k];
                if (oddLength && partIndex % k == k - 1) right = right + dasharray[0];
                ++partIndex;
            }

            const float distLeft = std::fabs(float(x) - left * stretch);
            const float distRight = std::fabs(float(x) - right * stretch);
            const float dist = std::min(distLeft, distRight);
            const bool inside = partIndex % 2 == 1;

            float signedDistance;
            if (round) {
                // The outermost rows lie one pixel beyond the half width: with halfWidth 32 and y
                // 7 this is 33, so a gap there stays at -1 or below. In the middle row the cap
                // reaches 32 pixels into the gap.
                const float distMiddle = n ? float(y) / float(n) * (halfWidth + 1.0f) : 0.0f;
                if (inside) {
                    const float distEdge = halfWidth - std::fabs(distMiddle);
                    signedDistance = std::sqrt(dist * dist + distEdge * distEdge);
                } else {
                    signedDistance = halfWidth - std::sqrt(dist * dist + distMiddle * distMiddle);
                }
            } else {
                signedDistance = inside ? dist : -dist;
            }

            // 128 marks the dash edge: -5.7 becomes 123, and 200 is held at 255.
            const float value = std::trunc(signedDistance) + 128.0f;
            line[x] = uint8_t(std::max(0.0f, std::min(255.0f, value)));
        }
    }

    LinePatternPos position;
    position.width = total;
    position.height = float(2 * n) / float(height);
    // The half addresses the texel centre: the first round pattern in an atlas 512 high gets 7.5 /
    // 512.
    position.y = (float(nextRow) + float(n) + 0.5f) / float(height);

    nextRow += dashHeight;
    dirty = true;
    ++revision_;
    return position;
}

} // namespace navgl
