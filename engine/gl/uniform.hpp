#pragma once

// Uniform values and the per-program record of what was last uploaded.

#include "engine/base/export.hpp"
#include "engine/style/color.hpp"
#include "engine/util/size.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace navgl {
namespace gl {

using Mat4 = std::array<double, 16>;
using Float2 = std::array<float, 2>;
using Float3 = std::array<float, 3>;
using UShort2 = std::array<uint16_t, 2>;

// A texture unit for a sampler uniform.
struct TextureUnit {
    uint8_t unit;
};
inline bool operator==(TextureUnit a, TextureUnit b) { return a.unit == b.unit; }

// Every uniform kind the programs use. Floats compare with plain equality, so
// a NaN always counts as changed.
using UniformValue = std::variant<float, Float2, Float3, Color, Mat4, Size, UShort2, bool, TextureUnit>;

// Uploads one value to the current program (no cache).
QOV_EXPORT void uploadUniform(int32_t location, const UniformValue& value);

class QOV_EXPORT UniformState {
public:
    explicit UniformState(int32_t location_ = -1) : location(location_) {}

    // Uploads when the location is valid and the value changed.
    void set(const UniformValue& value);
    // The same for a number or a colour, without making a value first.
    void set(float value) {
        if (location < 0) return;
        if (current) {
            const float* held = std::get_if<float>(&*current);
            if (held && *held == value) return;
        }
        current = value;
        uploadUniform(location, *current);
    }
    void set(const Color& value) {
        if (location < 0) return;
        if (current) {
            const Color* held = std::get_if<Color>(&*current);
            if (held && *held == value) return;
        }
        current = value;
        uploadUniform(location, *current);
    }

    int32_t location;
    std::optional<UniformValue> current;
};


} // namespace gl
} // namespace navgl
