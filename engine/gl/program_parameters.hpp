#pragma once

// The define block every shader source starts with, and where the program
// binaries of that block are cached.

#include "engine/base/export.hpp"

#include <optional>
#include <string>
#include <vector>

namespace navgl {

class QOV_EXPORT ProgramParameters {
public:
    ProgramParameters(float pixelRatio, bool overdrawInspector,
                      std::optional<std::string> cacheDir = std::nullopt);

    // cacheDir + "/com.navgl.shader." + name + "." + 16 hex digits of the
    // FNV-1a hash of the defines + ".pbf"; none without a cache folder.
    std::optional<std::string> cachePath(const std::string& name) const;

    // A copy with each item appended as its own line (empty items too).
    ProgramParameters withAdditionalDefines(const std::vector<std::string>& defines) const;

    const std::string defines;
    const std::optional<std::string> cacheDir;

private:
    ProgramParameters(std::string defines, std::optional<std::string> cacheDir);
};

namespace util {
// 64-bit FNV-1a of the bytes.
QOV_EXPORT uint64_t fnv1a64(const std::string& bytes);
// 16 lower-case hexadecimal digits.
QOV_EXPORT std::string hex16(uint64_t value);
} // namespace util

} // namespace navgl
