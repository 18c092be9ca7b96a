#pragma once

// Sines and cosines of many angles at once, for the harmonic sums and the
// lunar series: a reduction by multiples of pi in three parts and series on
// [-pi/2, pi/2], in loops without branches that the compiler vectorizes.
// Within a few units in the last place of std::sin and std::cos; angles of
// a million radians or more (and non-finite ones) go to the library
// functions.

#include <cstddef>

namespace tidecore {

// s[i] = sin(x[i]) and c[i] = cos(x[i]) for i < n; the arrays must not
// overlap.
void sinCos(const double* x, double* s, double* c, std::size_t n);

// The same in instructions every x86-64 processor has (sinCos picks wider
// ones where the processor has them).
void sinCosPortable(const double* x, double* s, double* c, std::size_t n);

} // namespace tidecore
