#pragma once

// Projection of labels for the current camera: the matrices from tile units
// to the label plane (the tile's plane in pixels, or the viewport) and from
// the label plane to GL coordinates; the per-frame layout of line-following
// labels along their projected lines; the uniform values of the symbol
// programs; and the fade state that tells which placement zooms show.

#include "engine/base/export.hpp"
#include "engine/camera/matrix.hpp"
#include "engine/camera/transform_state.hpp"
#include "engine/gl/uniform.hpp"
#include "engine/style/types.hpp"
#include "engine/symbols/symbol_bucket.hpp"
#include "engine/util/chrono.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace navgl {

class RenderTile;
namespace gl {
class Context;
}

// The per-draw values of one symbol group (icon or text).
struct SymbolDrawValues {
    style::AlignmentType pitchAlignment = style::AlignmentType::Viewport;
    style::AlignmentType rotationAlignment = style::AlignmentType::Viewport;
    bool keepUpright = false;
    std::array<float, 2> translate{{0, 0}};
    style::TranslateAnchorType translateAnchor = style::TranslateAnchorType::Map;
    bool hasHalo = false;
    bool hasFill = true;
    float maxCameraDistance = 10.0f;
};

// What the labels' fading needs of the renderer's frame history: whether a
// placement zoom shows yet, the fade texture on a unit, and the first entry
// from which every entry is zero (the symbols there are not drawn at all).
class QOV_EXPORT LabelFadeSource {
public:
    virtual ~LabelFadeSource();
    virtual bool isVisible(float zoom) const = 0;
    virtual void bind(gl::Context& context, uint8_t unit) = 0;
    // 0 … 256: entries from it up to 255 are all zero; 256 when entry 255
    // is not.
    virtual int32_t firstHiddenEntry() const = 0;
};

// The first of `count` opacities from which all are zero (`count` when the
// last one is not).
QOV_EXPORT int32_t firstHiddenFadeEntry(const uint8_t* opacities, std::size_t count);

// One opacity (0 … 255) per tenth of a zoom level from 0 to 25.5: entries at
// or below the camera zoom fade in, those above fade out, each over the fade
// duration from when its side last changed. Times come from the caller, so
// that the fading follows whatever clock drives the frames.
class QOV_EXPORT LabelFadeHistory final : public LabelFadeSource {
public:
    static constexpr std::size_t entries = 256;

    LabelFadeHistory();
    ~LabelFadeHistory() override;

    // Zooms outside 0 … 25.5 (or not a number) are clamped to it.
    void record(TimePoint now, float zoom, Duration fadeDuration);
    // True while the last change of the zoom tenth lies less than the
    // duration back.
    bool needsAnimation(Duration duration) const;
    bool isVisible(float zoom) const override;
    void bind(gl::Context& context, uint8_t unit) override;
    int32_t firstHiddenEntry() const override { return firstHiddenFadeEntry(opacities.data(), entries); }

    uint8_t opacity(std::size_t index) const { return opacities[index]; }

private:
    std::array<TimePoint, entries> changeTimes{};
    std::array<uint8_t, entries> changeOpacities{};
    std::array<uint8_t, entries> opacities{};
    int16_t previousZoomIndex = 0;
    TimePoint previousTime{};
    TimePoint time{};
    bool firstFrame = true;
    bool dirty = true;
    struct Texture;
    std::unique_ptr<Texture> texture;
};

// The entry of a zoom: floor(zoom × 10) clamped to 0 … 255 (0 for NaN).
QOV_EXPORT std::size_t fadeIndex(float zoom);

QOV_EXPORT mat4 labelPlaneMatrix(const mat4& tileMatrix, bool pitchWithMap, bool rotateWithMap,
                                 const TransformState& state, float pixelsToTileUnits);
QOV_EXPORT mat4 glCoordMatrix(const mat4& tileMatrix, bool pitchWithMap, bool rotateWithMap,
                              const TransformState& state, float pixelsToTileUnits);

// (x ÷ w, y ÷ w) and w of the point (x, y, 0, 1).
struct ProjectedPoint {
    double x = 0, y = 0, w = 1;
};
QOV_EXPORT ProjectedPoint projectToPlane(double x, double y, const mat4& m);

// 8192 ÷ (2^(zoom − tileZoom) × 512).
QOV_EXPORT float pixelsToTileUnitsAt(double zoom, uint8_t tileZoom);

// Refills the dynamic vertices of a part for the camera: the glyphs of each
// placed label along its projected line, or hidden at (−∞, −∞).
QOV_EXPORT void updateLineLabelVertices(std::vector<SymbolDynamicVertex>& dynamicVertices,
                                        const std::vector<PlacedLabel>& labels, const mat4& tileMatrix,
                                        const SymbolDrawValues& values, uint8_t tileZoom,
                                        const SymbolSizeBinder& sizeBinder, const TransformState& state,
                                        const LabelFadeSource& fade);

// The uniform values of the icon program (sdfPart none) or of the SDF
// program (halo 0, fill 1), in the programs' uniform order; quads whose fade
// entry lies at or above `fadeHiddenFrom` (see LabelFadeSource) are not drawn.
QOV_EXPORT std::vector<gl::UniformValue> symbolUniformValues(
    bool isText, const SymbolDrawValues& values, const std::array<uint32_t, 2>& texSize,
    const std::array<float, 2>& pixelsToGLUnits, bool alongLine, const RenderTile& tile,
    const TransformState& state, const SymbolSizeBinder& sizeBinder, std::optional<uint8_t> sdfPart,
    int32_t fadeHiddenFrom);

} // namespace navgl
