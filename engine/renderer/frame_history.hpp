#pragma once

// Per-zoom-tenth label opacities, so that labels fade in and out as the
// camera zooms instead of popping. Entry i (0 to 255) belongs to zoom i / 10;
// it fades towards 255 while the camera zoom is at or above that zoom and
// towards 0 while it is below. The renderer records the zoom once a frame and
// uploads the opacities as a 256 x 1 alpha texture.
//
// Zoom indices are bounded: a zoom below 0 shows no entry, one at or above
// 25.5 every entry, and NaN counts as below 0; no index is ever used outside
// 0 to 255. Render thread only.

#include "engine/base/export.hpp"
#include "engine/gl/resources.hpp"
#include "engine/symbols/symbol_projection.hpp"
#include "engine/util/chrono.hpp"
#include "engine/util/image.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace navgl {

namespace gl {
class Context;
}

// The renderer hands its history to the symbol layers as their fade source.
class QOV_EXPORT FrameHistory final : public LabelFadeSource {
public:
    static constexpr int32_t entryCount = 256;

    FrameHistory();

    void record(TimePoint now, float zoom, Duration duration);
    // While the last change of zoom index lies less than `duration` back.
    bool needsAnimation(Duration duration) const;
    // Creates the texture on first use, re-uploads changed opacities.
    void upload(gl::Context& context, uint8_t unit);
    // Uploads, then binds with nearest filtering and clamped edges.
    void bind(gl::Context& context, uint8_t unit) override;
    // Whether the entry of `zoom` is non-zero.
    bool isVisible(float zoom) const override;
    int32_t firstHiddenEntry() const override {
        return firstHiddenFadeEntry(opacities.data.get(), std::size_t(entryCount));
    }

    uint8_t opacity(int32_t index) const { return opacities.data[std::size_t(index)]; }
    bool isDirty() const { return dirty; }

    // floor(zoom x 10) bounded to -1 .. 255 (-1: no entry at or below it).
    static int16_t zoomIndex(float zoom);

private:
    std::array<TimePoint, entryCount> changeTimes{};
    std::array<uint8_t, entryCount> changeOpacities{};
    AlphaImage opacities;
    int16_t previousZoomIndex = 0;
    TimePoint previousTime{};
    TimePoint time{};
    bool firstFrame = true;
    bool dirty = true;
    std::optional<gl::Texture> texture;
};

} // namespace navgl
