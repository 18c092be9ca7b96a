// libFuzzer target over the magnetic model's coefficient file reader: the
// input is one file's text. A file that reads is a model whose declination
// is a finite angle at a few places within its validity.

#include "app/magnetic/geomagnetic_field.hpp"
#include "app/magnetic/wmm_coefficients.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qov::weather;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WmmCoefficients coefficients;
    try {
        coefficients = parseWmmCoefficients(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const MagneticModelError& e) {
        if (std::string(e.what()).empty()) {
            std::fprintf(stderr, "a file was refused without a message\n");
            std::abort();
        }
        return 0;
    }
    const double epoch = coefficients.epoch;
    auto field = createGeomagneticField(std::move(coefficients));
    static const double places[][3] = {{0, 0, 0}, {51.5, -0.1, 100}, {-33.9, 151.2, 0}, {78.2, 15.6, 2000},
                                       {-77.8, 166.7, 0}, {10, -179.9, 0}};
    for (const auto& p : places) {
        for (const double years : {0.0, 2.5, 4.99}) {
            const double declination = field->declination(p[0], p[1], p[2], epoch + years);
            if (!std::isfinite(declination) || std::fabs(declination) > 180) {
                std::fprintf(stderr, "declination %g at %g %g\n", declination, p[0], p[1]);
                std::abort();
            }
        }
    }
    return 0;
}
