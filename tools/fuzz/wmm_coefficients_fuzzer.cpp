// libFuzzer target over the magnetic model's files: the coefficient file
// and the geoid heights file beside it in the storage root. The input is the
// coefficient file's text; from a line "@@geoid" on, the rest is a geoid
// heights file, and both are written out and the model built from the two
// files as the program builds it. A file that reads is a model whose
// declination is a finite angle at a few places within its validity, the
// same with a geoid file as without; a geoid file is refused only with the
// model's own error and a message.

#include "app/magnetic/geomagnetic_field.hpp"
#include "app/magnetic/wmm_coefficients.hpp"
#include "tools/fuzz/quiet_stderr.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <stdlib.h>

using namespace qov::weather;

namespace {

const std::string& scratchFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/wmm-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return folder;
}

std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = scratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    if (!out) std::abort();
    return path;
}

// The model from the two files, or nothing when the geoid file is refused.
std::unique_ptr<QovGeomagneticField> withGeoid(const std::string& coefficients, const std::string& geoid) {
    try {
        qovfuzz::QuietStderr quiet; // the geoid's size is logged
        return createGeomagneticField(writeFile("WMM.COF", coefficients), writeFile("geoidarr.txt", geoid));
    } catch (const MagneticModelError& e) {
        if (std::string(e.what()).empty()) qovfuzz::fault("a geoid file was refused without a message");
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t mark = input.find("\n@@geoid\n");
    const std::string coefficientText = input.substr(0, mark);
    WmmCoefficients coefficients;
    try {
        coefficients = parseWmmCoefficients(coefficientText);
    } catch (const MagneticModelError& e) {
        if (std::string(e.what()).empty()) {
            std::fprintf(stderr, "a file was refused without a message\n");
            std::abort();
        }
        return 0;
    }
    const double epoch = coefficients.epoch;
    auto field = createGeomagneticField(std::move(coefficients));
    std::unique_ptr<QovGeomagneticField> fromFiles;
    if (mark != std::string::npos) fromFiles = withGeoid(coefficientText, input.substr(mark + 9));
    static const double places[][3] = {{0, 0, 0}, {51.5, -0.1, 100}, {-33.9, 151.2, 0}, {78.2, 15.6, 2000},
                                       {-77.8, 166.7, 0}, {10, -179.9, 0}};
    for (const auto& p : places) {
        for (const double years : {0.0, 2.5, 4.99}) {
            const double declination = field->declination(p[0], p[1], p[2], epoch + years);
            if (!std::isfinite(declination) || std::fabs(declination) > 180) {
                std::fprintf(stderr, "declination %g at %g %g\n", declination, p[0], p[1]);
                std::abort();
            }
            if (fromFiles && fromFiles->declination(p[0], p[1], p[2], epoch + years) != declination) {
                std::fprintf(stderr, "a geoid file changed the declination at %g %g\n", p[0], p[1]);
                std::abort();
            }
        }
    }
    return 0;
}
