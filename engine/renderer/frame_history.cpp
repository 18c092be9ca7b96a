/*
 * Keeps a fade for each tenth of a zoom level and mirrors the opacities in a texture. record works
 * out every entry from the time and opacity at which its last change began, and marks the image
 * dirty when a value moves. upload and bind then pass changes to the GPU, while needsAnimation and
 * isVisible answer from the last recorded state.
 */
#include "engine/renderer/frame_history.hpp"

#include "engine/gl/context.hpp"

#include <algorithm>
#include <cmath>

namespace navgl {

FrameHistory::FrameHistory() : opacities(Size{uint32_t(entryCount), 1}) {}

int16_t FrameHistory::zoomIndex(float zoom) {
    const double index = std::floor(double(zoom) * 10.0);
    // Both bounds are tested before the cast, because converting NaN or a value out of range to an
    // integer is undefined. Zoom 14.37 gives 143 and zoom 30 gives 255.
    if (!(index >= 0.0)) return -1; // below zero or NaN
    if (index > double(entryCount - 1)) return int16_t(entryCount - 1);
    return int16_t(index);
}

void FrameHistory::record(TimePoint now, float zoom, Duration duration) {
    const int16_t index = zoomIndex(zoom);
    uint8_t* values = opacities.data.get();

    // Has to come before the restart step, which copies the values set here as starting points.
    if (firstFrame) {
        changeTimes.fill(now);
        // The fades start from the first picture, so entries at or below the
        // zoom stay shown however the fade runs.
        for (int32_t z = 0; z <= index; ++z) values[z] = changeOpacities[std::size_t(z)] = 255;
        firstFrame = false;
        dirty = true;
    }

    // Entries whose side of the zoom changed restart from where they are.
    if (previousZoomIndex > index) {
        // Only entries between the two indices change sides: going from 120 to 117 restarts 118,
        // 119 and 120, as does the way back.
        for (int32_t z = index + 1; z <= previousZoomIndex; ++z) {
            changeTimes[std::size_t(z)] = now;
            changeOpacities[std::size_t(z)] = values[z];
        }
    } else if (previousZoomIndex < index) {
        for (int32_t z = index; z > previousZoomIndex && z >= 0; --z) {
            changeTimes[std::size_t(z)] = now;
            changeOpacities[std::size_t(z)] = values[z];
        }
    }

    const float d = float(duration.count());
    for (int32_t z = 0; z < entryCount; ++z) {
        // A zero duration keeps this full step, so fades finish at once and nothing is divided by
        // zero.
        int32_t change = 255;
        if (duration.count() != 0) {
            const float elapsed = float((now - changeTimes[std::size_t(z)]).count());
            const float f = (elapsed / 1e9f * 1e9f) / d;
            // Bounded before truncation, so that a long-finished fade cannot
            // overflow the conversion.
            change = f >= 1.0f ? 255 : (f > 0.0f ? int32_t(f * 255.0f) : 0);
        }
        const int32_t start = changeOpacities[std::size_t(z)];
        // Halfway through the duration the change is 127: an entry that started at 0 shows 127,
        // and one fading out from 255 shows 128.
        const uint8_t value = uint8_t(z <= index ? std::min(255, start + change) : std::max(0, start - change));
        if (value != values[z]) {
            values[z] = value;
            dirty = true;
        }
    }

    // Updated last, since the steps above need the old index.
    if (index != previousZoomIndex) {
        previousZoomIndex = index;
        previousTime = now;
    }
    time = now;
}

bool FrameHistory::needsAnimation(Duration duration) const {
    // Compares recorded frame times, not the clock, so the answer changes only with record.
    return time - previousTime < duration;
}

void FrameHistory::upload(gl::Context& context, uint8_t unit) {
    if (!texture) {
        texture = context.createAlphaTexture(opacities, unit);
    } else if (dirty) {
        context.updateTexture(texture->texture.get(), opacities.size, opacities.data.get(), gl::TextureFormat::Alpha,
                              unit);
        texture->size = opacities.size;
    }
    dirty = false;
}

void FrameHistory::bind(gl::Context& context, uint8_t unit) {
    upload(context, unit);
    context.bindTexture(*texture, unit, gl::TextureFilter::Nearest, gl::TextureMipMap::No, gl::TextureWrap::Clamp,
                        gl::TextureWrap::Clamp);
}

bool FrameHistory::isVisible(float zoom) const {
    const int16_t index = zoomIndex(zoom);
    // The index test must come first, as -1 would reach outside the array.
    return index >= 0 && opacities.data[std::size_t(index)] != 0;
}

} // namespace navgl
