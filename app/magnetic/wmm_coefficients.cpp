#include "app/magnetic/wmm_coefficients.hpp"

#include "engine/base/number_format.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace qov::weather {

namespace {

constexpr int kMaxDegree = 720;

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

bool readDouble(const std::string& s, double& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

bool readInt(const std::string& s, int& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

[[noreturn]] void fail(int lineNo, const std::string& what) {
    throw MagneticModelError("magnetic model coefficients, line " + std::to_string(lineNo) + ": " + what);
}

// A line that starts as a terminator does ("999999").
bool isTerminator(const std::string& line) {
    const auto f = line.find_first_not_of(" \t\r");
    return f != std::string::npos && line.compare(f, 6, "999999") == 0;
}

// A whole terminator line: nines alone (the file ends with two of 48).
bool isCleanTerminator(const std::string& line) {
    const auto f = splitFields(line);
    return f.size() == 1 && f[0].find_first_not_of('9') == std::string::npos;
}

bool isBlank(const std::string& line) { return splitFields(line).empty(); }

// A release date "MM/DD/YYYY"; its year in `year`.
bool readReleaseDate(const std::string& s, int& year) {
    int month = 0, day = 0;
    if (s.size() != 10 || s[2] != '/' || s[5] != '/') return false;
    if (!readInt(s.substr(0, 2), month) || !readInt(s.substr(3, 2), day) || !readInt(s.substr(6, 4), year))
        return false;
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The model name: letters, digits and "-_." only, with a letter first; a
// four-digit year in it must be the epoch's.
bool nameFitsEpoch(const std::string& name, double epoch) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_' && ch != '.') return false;
    }
    // Each run of exactly four digits is a year.
    for (size_t i = 0; i < name.size();) {
        size_t j = i;
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
        if (j - i == 4 && std::stoi(name.substr(i, 4)) != int(std::floor(epoch))) return false;
        i = j > i ? j : i + 1;
    }
    return true;
}

// Plausible sizes of the main field (nT) and its secular variation (nT per
// year) for any epoch from 1900 to 2200. The dipole g(1,0) has stayed near
// -29,000 nT (-31,543 in 1900, -29,351.8 in 2025, some 12 nT a year less in
// size); the terms fall off quickly with the degree (WMM2025: 3,134 nT at
// most for degree 2, 2,404 for 3, 895 for 4, 2 for 12), so a bound that
// halves with each degree keeps a margin of ten or more everywhere.
constexpr double kDipoleMin = -33000, kDipoleMax = -25000;
constexpr double kSecularMax = 200;
double termBound(int n) { return 60000.0 / std::pow(2.0, n - 1); }

} // namespace

WmmCoefficients parseWmmCoefficients(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    WmmCoefficients c;

    // Header: epoch, model name, release date.
    while (std::getline(in, line)) {
        ++lineNo;
        if (splitFields(line).empty()) continue;
        break;
    }
    const auto header = splitFields(line);
    if (header.size() < 2 || !readDouble(header[0], c.epoch) || c.epoch < 1900 || c.epoch > 2200)
        fail(lineNo, "expected the model's epoch and name");
    c.modelName = header[1];
    if (!nameFitsEpoch(c.modelName, c.epoch)) fail(lineNo, "the model name \"" + c.modelName + "\" does not fit the epoch");
    if (header.size() > 2) {
        c.releaseDate = header[2];
        int year = 0;
        if (!readReleaseDate(c.releaseDate, year)) fail(lineNo, "the release date is not MM/DD/YYYY");
        if (year < c.epoch - 5 || year > c.epoch + 5) fail(lineNo, "the release date lies far from the epoch");
    }
    if (header.size() > 3) fail(lineNo, "unexpected text after the release date");

    struct Term { int n, m; double g, h, gd, hd; };
    std::vector<Term> terms;
    std::set<std::pair<int, int>> seen;
    bool ended = false;
    int nextN = 1, nextM = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (isTerminator(line)) {
            if (!isCleanTerminator(line)) fail(lineNo, "the terminator line is damaged");
            ended = true;
            break;
        }
        const auto f = splitFields(line);
        if (f.empty()) continue;
        if (f.size() != 6) fail(lineNo, "expected n, m, g, h, dg and dh");
        Term t{};
        if (!readInt(f[0], t.n) || !readInt(f[1], t.m)) fail(lineNo, "degree and order must be whole numbers");
        if (t.n < 1 || t.n > kMaxDegree || t.m < 0 || t.m > t.n) fail(lineNo, "degree or order out of range");
        if (!readDouble(f[2], t.g) || !readDouble(f[3], t.h) || !readDouble(f[4], t.gd) || !readDouble(f[5], t.hd))
            fail(lineNo, "a coefficient is not a number");
        if (t.m == 0 && (t.h != 0 || t.hd != 0)) fail(lineNo, "a zonal term has a sine coefficient");
        if (!seen.insert({t.n, t.m}).second) fail(lineNo, "degree and order given twice");
        if (t.n != nextN || t.m != nextM)
            fail(lineNo, "expected degree " + std::to_string(nextN) + " order " + std::to_string(nextM));
        if (++nextM > nextN) {
            ++nextN;
            nextM = 0;
        }
        terms.push_back(t);
        c.degree = std::max(c.degree, t.n);
    }
    if (!ended) fail(lineNo, "the coefficient list is not terminated");
    if (terms.empty()) fail(lineNo, "no coefficients");
    const size_t expected = size_t(c.degree) * size_t(c.degree + 3) / 2; // every (n, m) with n >= 1
    if (terms.size() != expected) fail(lineNo, "terms are missing for degree " + std::to_string(c.degree));
    // Only further terminator lines or blank lines may follow.
    while (std::getline(in, line)) {
        ++lineNo;
        if (!isBlank(line) && !isCleanTerminator(line)) fail(lineNo, "text after the terminator");
    }
    for (const Term& t : terms) {
        const std::string at = "degree " + std::to_string(t.n) + " order " + std::to_string(t.m);
        if (t.n == 1 && t.m == 0) {
            if (t.g < kDipoleMin || t.g > kDipoleMax)
                fail(1, "implausible main field: g(1,0) is " + navgl::util::formatFixed(std::trunc(t.g), 0) +
                            " nT, not between -33000 and -25000");
        } else if (std::fabs(t.g) > termBound(t.n) || std::fabs(t.h) > termBound(t.n)) {
            fail(1, "implausible main field at " + at);
        }
        if (std::fabs(t.gd) > kSecularMax || std::fabs(t.hd) > kSecularMax)
            fail(1, "implausible secular variation at " + at);
    }

    const int N = c.degree;
    const size_t cosSize = size_t(N + 1) * size_t(N + 2) / 2;
    const size_t sinSize = size_t(N) * size_t(N + 1) / 2;
    c.g.assign(cosSize, 0.0);
    c.gDot.assign(cosSize, 0.0);
    c.h.assign(sinSize, 0.0);
    c.hDot.assign(sinSize, 0.0);
    for (const Term& t : terms) {
        c.g[c.cosIndex(t.n, t.m)] = t.g;
        c.gDot[c.cosIndex(t.n, t.m)] = t.gd;
        if (t.m > 0) {
            c.h[c.sinIndex(t.n, t.m)] = t.h;
            c.hDot[c.sinIndex(t.n, t.m)] = t.hd;
        }
    }
    return c;
}

WmmCoefficients readWmmCoefficientsFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw MagneticModelError("cannot read the magnetic model coefficients file " + path);
    // The file is a few kilobytes: one larger than this is refused, never
    // read whole (a link to a device that never ends).
    // It is read in pieces, so a small file costs no megabyte of room.
    static constexpr std::size_t kMaxBytes = std::size_t(1) << 20;
    std::string text;
    char piece[16384];
    while (f && text.size() <= kMaxBytes) {
        f.read(piece, std::streamsize(sizeof piece));
        text.append(piece, std::size_t(f.gcount()));
    }
    if (f.bad()) throw MagneticModelError("cannot read the magnetic model coefficients file " + path);
    if (text.size() > kMaxBytes)
        throw MagneticModelError("the magnetic model coefficients file is larger than 1 MiB: " + path);
    return parseWmmCoefficients(text);
}

} // namespace qov::weather
