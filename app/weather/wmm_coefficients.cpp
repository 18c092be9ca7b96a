/*
 * Turns the text of a magnetic model coefficient file into a filled WmmCoefficients, or throws
 * MagneticModelError naming the line reached. The header comes first, then term rows are gathered
 * and checked one by one until the terminator. The arrays are sized and filled only after that,
 * because their size depends on the highest degree seen. A caller therefore never gets a partly
 * filled model.
 */
#include "app/weather/wmm_coefficients.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace qov::weather {

namespace {

// Caps the size of the arrays: at 720 each cosine array holds 721 * 722 / 2 = 260281 values.
constexpr int kMaxDegree = 720;

// A carriage return counts as a blank, so files with CRLF line ends split the same way. A blank
// line gives an empty list.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        // Trailing blanks leave j equal to i at the end of the line; without the test they would
        // add an empty field.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// std::from_chars takes no leading plus, so it is skipped first. The whole field must be used up
// ("1.5x" fails), and the infinities and NaN that from_chars accepts are refused.
bool readDouble(const std::string& s, double& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

// Refuses "2.0", since reading stops at the point before the end of the field.
bool readInt(const std::string& s, int& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

[[noreturn]] void fail(int lineNo, const std::string& what) {
    throw MagneticModelError("magnetic model coefficients, line " + std::to_string(lineNo) + ": " + what);
}

// Only the first six characters after leading blanks count, so a longer run of nines also ends the
// list. A shorter line cannot match, as compare stops at its end.
bool isTerminator(const std::string& line) {
    const auto f = line.find_first_not_of(" \t\r");
    return f != std::string::npos && line.compare(f, 6, "999999") == 0;
}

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
    // If the text holds nothing but blank lines, the header is empty here and the size test below
    // fails before header[0] is touched.
    const auto header = splitFields(line);
    if (header.size() < 2 || !readDouble(header[0], c.epoch) || c.epoch < 1900 || c.epoch > 2200)
        fail(lineNo, "expected the model's epoch and name");
    c.modelName = header[1];
    if (header.size() > 2) c.releaseDate = header[2];

    struct Term { int n, m; double g, h, gd, hd; };
    std::vector<Term> terms;
    std::set<std::pair<int, int>> seen;
    bool ended = false;
    while (std::getline(in, line)) {
        ++lineNo;
        // Tested before the field count, since a terminator line need not have six fields. Text
        // after it is not read.
        if (isTerminator(line)) { ended = true; break; }
        const auto f = splitFields(line);
        if (f.empty()) continue;
        if (f.size() != 6) fail(lineNo, "expected n, m, g, h, dg and dh");
        Term t{};
        if (!readInt(f[0], t.n) || !readInt(f[1], t.m)) fail(lineNo, "degree and order must be whole numbers");
        if (t.n < 1 || t.n > kMaxDegree || t.m < 0 || t.m > t.n) fail(lineNo, "degree or order out of range");
        if (!readDouble(f[2], t.g) || !readDouble(f[3], t.h) || !readDouble(f[4], t.gd) || !readDouble(f[5], t.hd))
            fail(lineNo, "a coefficient is not a number");
        // The sine arrays have no slot for order 0, so a nonzero value here would otherwise be
        // dropped silently.
        if (t.m == 0 && (t.h != 0 || t.hd != 0)) fail(lineNo, "a zonal term has a sine coefficient");
        // The count check after the loop relies on this: with distinct pairs all in range, the
        // right number of terms means that none is missing.
        if (!seen.insert({t.n, t.m}).second) fail(lineNo, "degree and order given twice");
        terms.push_back(t);
        c.degree = std::max(c.degree, t.n);
    }
    if (!ended) fail(lineNo, "the coefficient list is not terminated");
    if (terms.empty()) fail(lineNo, "no coefficients");
    // Degree n has n + 1 orders. For degree 2 that is 2 + 3 = 5 terms, and 2 * 5 / 2 = 5.
    const size_t expected = size_t(c.degree) * size_t(c.degree + 3) / 2; // every (n, m) with n >= 1
    if (terms.size() != expected) fail(lineNo, "terms are missing for degree " + std::to_string(c.degree));

    const int N = c.degree;
    // The cosine arrays also have a slot for degree 0, and the sine arrays leave out order 0:
    // degree 2 gives 6 and 3 slots.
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

// An empty file is not caught here; the parser refuses it for its lack of a header.
WmmCoefficients readWmmCoefficientsFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw MagneticModelError("cannot read the magnetic model coefficients file " + path);
    std::ostringstream ss;
    ss << f.rdbuf();
    if (f.bad()) throw MagneticModelError("cannot read the magnetic model coefficients file " + path);
    return parseWmmCoefficients(ss.str());
}

} // namespace qov::weather
