/*
 * Builds the define block and derives the binary cache path from a hash of it, so a different
 * block normally leads to a different file. The public constructor and withAdditionalDefines both
 * end in the private constructor, which takes finished text; a variant is thus a new object and
 * its const members never change.
 */
#include "engine/gl/program_parameters.hpp"

#include <cstdint>
#include <locale>
#include <sstream>

namespace navgl {

namespace util {
uint64_t fnv1a64(const std::string& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    // Reading the bytes as unsigned keeps a byte above 0x7F from being sign-extended into the
    // upper bits of the hash.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string hex16(uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Filling from the last digit backwards keeps leading zeros: 0x2A gives fourteen zeros and
    // then "2a".
    for (int i = 15; i >= 0; --i) {
        out[std::size_t(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return out;
}
} // namespace util

namespace {
// Six significant digits with the decimal point and trailing zeros always
// kept (1 -> "1.00000"), in the C locale whatever the process's locale.
std::string formatRatio(float ratio) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Without the point a ratio of 1 would print as "1", which GLSL reads as an integer literal.
    out.setf(std::ios::showpoint);
    out << double(ratio);
    return out.str();
}
} // namespace

ProgramParameters::ProgramParameters(float pixelRatio, bool overdrawInspector,
                                     std::optional<std::string> cacheDir_)
    : ProgramParameters("#define DEVICE_PIXEL_RATIO " + formatRatio(pixelRatio) + "\n" +
                            (overdrawInspector ? "#define OVERDRAW_INSPECTOR\n" : ""),
                        std::move(cacheDir_)) {}

ProgramParameters::ProgramParameters(std::string defines_, std::optional<std::string> cacheDir_)
    : defines(std::move(defines_)), cacheDir(std::move(cacheDir_)) {}

std::optional<std::string> ProgramParameters::cachePath(const std::string& name) const {
    if (!cacheDir) return std::nullopt;
    return *cacheDir + "/com.navgl.shader." + name + "." + util::hex16(util::fnv1a64(defines)) + ".pbf";
}

ProgramParameters ProgramParameters::withAdditionalDefines(const std::vector<std::string>& items) const {
    std::string result = defines;
    for (const std::string& item : items) {
        result += item;
        result += '\n';
    }
    return ProgramParameters(std::move(result), cacheDir);
}

} // namespace navgl
