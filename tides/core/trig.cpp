#include "tides/core/trig.hpp"

#include <cmath>

namespace tidecore {

namespace {

constexpr std::size_t block = 64;
constexpr double largest = 1.0e6;

// One block of at most `block` angles; false when one of them is not below
// `largest` in magnitude (its results are then meaningless).
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool sinCosKernel(const double* __restrict x, double* __restrict s, double* __restrict c, std::size_t n) {
    unsigned inRange = 1;
    // pi = hi + mid + lo; hi and mid have 33 significant bits, so k * hi and
    // k * mid are exact for every k below 2^20.
    constexpr double hi = 3.1415926534682512;
    constexpr double mid = 1.2154201012607932e-10;
    constexpr double lo = 4.044532497591901e-21;
    constexpr double invPi = 0.3183098861837907;
    constexpr double round = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    for (std::size_t i = 0; i < n; ++i) {
        inRange &= unsigned(std::fabs(x[i]) < largest);
        const double k = (x[i] * invPi + round) - round;
        const double r = ((x[i] - k * hi) - k * mid) - k * lo;
        // (-1)^k from the distance of k to the nearest even number.
        const double odd = k - 2.0 * ((k * 0.5 + round) - round);
        const double sign = 1.0 - 2.0 * odd * odd;
        const double r2 = r * r;
        // Taylor series to r^21 and r^20: the first term left out is below
        // 2e-17 for |r| <= pi/2.
        const double sr =
            r + r * r2 *
                    (-1.0 / 6 +
                     r2 * (1.0 / 120 +
                           r2 * (-1.0 / 5040 +
                                 r2 * (1.0 / 362880 +
                                       r2 * (-1.0 / 39916800 +
                                             r2 * (1.0 / 6227020800 +
                                                   r2 * (-1.0 / 1307674368000 +
                                                         r2 * (1.0 / 355687428096000 +
                                                               r2 * (-1.0 / 121645100408832000 +
                                                                     r2 * (1.0 / 51090942171709440000.0))))))))));
        const double cr =
            1.0 +
            r2 * (-0.5 +
                  r2 * (1.0 / 24 +
                        r2 * (-1.0 / 720 +
                              r2 * (1.0 / 40320 +
                                    r2 * (-1.0 / 3628800 +
                                          r2 * (1.0 / 479001600 +
                                                r2 * (-1.0 / 87178291200 +
                                                      r2 * (1.0 / 20922789888000 +
                                                            r2 * (-1.0 / 6402373705728000 +
                                                                  r2 * (1.0 / 2432902008176640000.0))))))))));
        s[i] = sign * sr;
        c[i] = sign * cr;
    }
    return inRange != 0;
}

using BlockFunction = bool (*)(const double*, double*, double*, std::size_t);

bool sinCosPlain(const double* __restrict x, double* __restrict s, double* __restrict c, std::size_t n) {
    return sinCosKernel(x, s, c, n);
}

// The same loop in four lanes with fused multiply-adds, for processors
// that have them (picked once, at the first call).
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2,fma"))) bool sinCosWide(const double* __restrict x, double* __restrict s,
                                                    double* __restrict c, std::size_t n) {
    return sinCosKernel(x, s, c, n);
}

BlockFunction chooseBlock() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? sinCosWide : sinCosPlain;
}
bool sinCosBlock(const double* x, double* s, double* c, std::size_t n) {
    static const BlockFunction f = chooseBlock();
    return f(x, s, c, n);
}
#else
bool sinCosBlock(const double* x, double* s, double* c, std::size_t n) { return sinCosPlain(x, s, c, n); }
#endif

// Blocks of angles; the ones the block function cannot take go to the
// library functions.
void sinCosWith(BlockFunction blockFunction, const double* x, double* s, double* c, std::size_t n) {
    for (std::size_t at = 0; at < n; at += block) {
        const std::size_t m = n - at < block ? n - at : block;
        if (blockFunction(x + at, s + at, c + at, m))
            continue;
        for (std::size_t i = at; i < at + m; ++i)
            if (!(std::fabs(x[i]) < largest)) {
                s[i] = std::sin(x[i]);
                c[i] = std::cos(x[i]);
            }
    }
}

} // namespace

void sinCos(const double* x, double* s, double* c, std::size_t n) { sinCosWith(sinCosBlock, x, s, c, n); }

void sinCosPortable(const double* x, double* s, double* c, std::size_t n) {
    sinCosWith(sinCosPlain, x, s, c, n);
}

} // namespace tidecore
