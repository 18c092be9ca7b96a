#pragma once

// The coefficient file of the World Magnetic Model ("WMM.COF"): a header line
// with the epoch, the model name and its release date, then one line per
// degree n and order m with g, h (nT) and their secular variation (nT/year),
// ended by a line of nines. The coefficients are Schmidt semi-normalised.

#include <stdexcept>
#include <string>
#include <vector>

namespace qov::weather {

class MagneticModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WmmCoefficients {
    double epoch = 0;          // decimal year of the main field
    std::string modelName;     // "WMM-2025"
    std::string releaseDate;   // as written in the file
    int degree = 0;            // highest n
    // Column-major by order m, then degree n (index m*N - m(m-1)/2 + n);
    // the sine terms leave out m = 0 (index of (n, m) minus N + 1).
    std::vector<double> g, h, gDot, hDot;

    // The model is meant for five years from its epoch.
    double validUntil() const { return epoch + 5.0; }
    // Index of (n, m) in g and gDot.
    int cosIndex(int n, int m) const { return m * degree - m * (m - 1) / 2 + n; }
    int sinIndex(int n, int m) const { return cosIndex(n, m) - (degree + 1); }
};

// Reads a coefficient file's text. Throws MagneticModelError naming the line
// for anything that is not a complete, plausible model: a damaged header
// (epoch 1900 to 2200; a model name of letters, digits and "-_." whose
// four-digit year, when it has one, is the epoch's; a release date
// MM/DD/YYYY within five years of the epoch), a line that is not six
// numbers, n or m out of range (1 <= n <= 720, 0 <= m <= n), a repeated
// (n, m), terms out of order (n = 1, 2, ... and m = 0 .. n within each), a
// missing term, h given for m = 0, no terms at all, a damaged or missing
// terminator line (nines alone), text after it, or coefficients no Earth
// field has: g(1,0) outside -33,000 .. -25,000 nT, |g|, |h| above
// 60,000 / 2^(n-1) nT for the other terms, or a secular variation above
// 200 nT a year. Numbers are read independently of the locale.
WmmCoefficients parseWmmCoefficients(const std::string& text);

// Reads the file; MagneticModelError when it cannot be read.
WmmCoefficients readWmmCoefficientsFile(const std::string& path);

} // namespace qov::weather
