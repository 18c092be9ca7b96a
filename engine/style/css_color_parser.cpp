/*
 * Turns CSS colour text into byte channels plus an alpha between 0 and 1, or into no value. The
 * text is first lower-cased and stripped of spaces into one buffer, and everything after that
 * works on views into this buffer. Hexadecimal forms are tried first, then colour names, then the
 * rgb and hsl functions, whose parameters are split at the commas and read by small number
 * readers. Those readers take a numeric prefix and do not report errors, so a malformed number
 * yields a value rather than a refusal. The channels are not multiplied by alpha here.
 */
#include "engine/style/css_color_parser.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

namespace navgl {
namespace CSSColorParser {

namespace {

// Alpha is on the 0..1 scale while the channels are bytes, so an opaque entry ends in 1 and not
// 255.
struct NamedColor {
    const char* name;
    Color color;
};

// "transparent" first, then the extended colour keywords in alphabetical order.
const NamedColor namedColors[] = {
    {"transparent", {0, 0, 0, 0}},
    {"aliceblue", {240, 248, 255, 1}},
    {"antiquewhite", {250, 235, 215, 1}},
    {"aqua", {0, 255, 255, 1}},
    {"aquamarine", {127, 255, 212, 1}},
    {"azure", {240, 255, 255, 1}},
    {"beige", {245, 245, 220, 1}},
    {"bisque", {255, 228, 196, 1}},
    {"black", {0, 0, 0, 1}},
    {"blanchedalmond", {255, 235, 205, 1}},
    {"blue", {0, 0, 255, 1}},
    {"blueviolet", {138, 43, 226, 1}},
    {"brown", {165, 42, 42, 1}},
    {"burlywood", {222, 184, 135, 1}},
    {"cadetblue", {95, 158, 160, 1}},
    {"chartreuse", {127, 255, 0, 1}},
    {"chocolate", {210, 105, 30, 1}},
    {"coral", {255, 127, 80, 1}},
    {"cornflowerblue", {100, 149, 237, 1}},
    {"cornsilk", {255, 248, 220, 1}},
    {"crimson", {220, 20, 60, 1}},
    {"cyan", {0, 255, 255, 1}},
    {"darkblue", {0, 0, 139, 1}},
    {"darkcyan", {0, 139, 139, 1}},
    {"darkgoldenrod", {184, 134, 11, 1}},
    {"darkgray", {169, 169, 169, 1}},
    {"darkgreen", {0, 100, 0, 1}},
    {"darkgrey", {169, 169, 169, 1}},
    {"darkkhaki", {189, 183, 107, 1}},
    {"darkmagenta", {139, 0, 139, 1}},
    {"darkolivegreen", {85, 107, 47, 1}},
    {"darkorange", {255, 140, 0, 1}},
    {"darkorchid", {153, 50, 204, 1}},
    {"darkred", {139, 0, 0, 1}},
    {"darksalmon", {233, 150, 122, 1}},
    {"darkseagreen", {143, 188, 143, 1}},
    {"darkslateblue", {72, 61, 139, 1}},
    {"darkslategray", {47, 79, 79, 1}},
    {"darkslategrey", {47, 79, 79, 1}},
    {"darkturquoise", {0, 206, 209, 1}},
    {"darkviolet", {148, 0, 211, 1}},
    {"deeppink", {255, 20, 147, 1}},
    {"deepskyblue", {0, 191, 255, 1}},
    {"dimgray", {105, 105, 105, 1}},
    {"dimgrey", {105, 105, 105, 1}},
    {"dodgerblue", {30, 144, 255, 1}},
    {"firebrick", {178, 34, 34, 1}},
    {"floralwhite", {255, 250, 240, 1}},
    {"forestgreen", {34, 139, 34, 1}},
    {"fuchsia", {255, 0, 255, 1}},
    {"gainsboro", {220, 220, 220, 1}},
    {"ghostwhite", {248, 248, 255, 1}},
    {"gold", {255, 215, 0, 1}},
    {"goldenrod", {218, 165, 32, 1}},
    {"gray", {128, 128, 128, 1}},
    {"green", {0, 128, 0, 1}},
    {"greenyellow", {173, 255, 47, 1}},
    {"grey", {128, 128, 128, 1}},
    {"honeydew", {240, 255, 240, 1}},
    {"hotpink", {255, 105, 180, 1}},
    {"indianred", {205, 92, 92, 1}},
    {"indigo", {75, 0, 130, 1}},
    {"ivory", {255, 255, 240, 1}},
    {"khaki", {240, 230, 140, 1}},
    {"lavender", {230, 230, 250, 1}},
    {"lavenderblush", {255, 240, 245, 1}},
    {"lawngreen", {124, 252, 0, 1}},
    {"lemonchiffon", {255, 250, 205, 1}},
    {"lightblue", {173, 216, 230, 1}},
    {"lightcoral", {240, 128, 128, 1}},
    {"lightcyan", {224, 255, 255, 1}},
    {"lightgoldenrodyellow", {250, 250, 210, 1}},
    {"lightgray", {211, 211, 211, 1}},
    {"lightgreen", {144, 238, 144, 1}},
    {"lightgrey", {211, 211, 211, 1}},
    {"lightpink", {255, 182, 193, 1}},
    {"lightsalmon", {255, 160, 122, 1}},
    {"lightseagreen", {32, 178, 170, 1}},
    {"lightskyblue", {135, 206, 250, 1}},
    {"lightslategray", {119, 136, 153, 1}},
    {"lightslategrey", {119, 136, 153, 1}},
    {"lightsteelblue", {176, 196, 222, 1}},
    {"lightyellow", {255, 255, 224, 1}},
    {"lime", {0, 255, 0, 1}},
    {"limegreen", {50, 205, 50, 1}},
    {"linen", {250, 240, 230, 1}},
    {"magenta", {255, 0, 255, 1}},
    {"maroon", {128, 0, 0, 1}},
    {"mediumaquamarine", {102, 205, 170, 1}},
    {"mediumblue", {0, 0, 205, 1}},
    {"mediumorchid", {186, 85, 211, 1}},
    {"mediumpurple", {147, 112, 219, 1}},
    {"mediumseagreen", {60, 179, 113, 1}},
    {"mediumslateblue", {123, 104, 238, 1}},
    {"mediumspringgreen", {0, 250, 154, 1}},
    {"mediumturquoise", {72, 209, 204, 1}},
    {"mediumvioletred", {199, 21, 133, 1}},
    {"midnightblue", {25, 25, 112, 1}},
    {"mintcream", {245, 255, 250, 1}},
    {"mistyrose", {255, 228, 225, 1}},
    {"moccasin", {255, 228, 181, 1}},
    {"navajowhite", {255, 222, 173, 1}},
    {"navy", {0, 0, 128, 1}},
    {"oldlace", {253, 245, 230, 1}},
    {"olive", {128, 128, 0, 1}},
    {"olivedrab", {107, 142, 35, 1}},
    {"orange", {255, 165, 0, 1}},
    {"orangered", {255, 69, 0, 1}},
    {"orchid", {218, 112, 214, 1}},
    {"palegoldenrod", {238, 232, 170, 1}},
    {"palegreen", {152, 251, 152, 1}},
    {"paleturquoise", {175, 238, 238, 1}},
    {"palevioletred", {219, 112, 147, 1}},
    {"papayawhip", {255, 239, 213, 1}},
    {"peachpuff", {255, 218, 185, 1}},
    {"peru", {205, 133, 63, 1}},
    {"pink", {255, 192, 203, 1}},
    {"plum", {221, 160, 221, 1}},
    {"powderblue", {176, 224, 230, 1}},
    {"purple", {128, 0, 128, 1}},
    {"red", {255, 0, 0, 1}},
    {"rosybrown", {188, 143, 143, 1}},
    {"royalblue", {65, 105, 225, 1}},
    {"saddlebrown", {139, 69, 19, 1}},
    {"salmon", {250, 128, 114, 1}},
    {"sandybrown", {244, 164, 96, 1}},
    {"seagreen", {46, 139, 87, 1}},
    {"seashell", {255, 245, 238, 1}},
    {"sienna", {160, 82, 45, 1}},
    {"silver", {192, 192, 192, 1}},
    {"skyblue", {135, 206, 235, 1}},
    {"slateblue", {106, 90, 205, 1}},
    {"slategray", {112, 128, 144, 1}},
    {"slategrey", {112, 128, 144, 1}},
    {"snow", {255, 250, 250, 1}},
    {"springgreen", {0, 255, 127, 1}},
    {"steelblue", {70, 130, 180, 1}},
    {"tan", {210, 180, 140, 1}},
    {"teal", {0, 128, 128, 1}},
    {"thistle", {216, 191, 216, 1}},
    {"tomato", {255, 99, 71, 1}},
    {"turquoise", {64, 224, 208, 1}},
    {"violet", {238, 130, 238, 1}},
    {"wheat", {245, 222, 179, 1}},
    {"white", {255, 255, 255, 1}},
    {"whitesmoke", {245, 245, 245, 1}},
    {"yellow", {255, 255, 0, 1}},
    {"yellowgreen", {154, 205, 50, 1}},
};

// A fixed set instead of isspace, which depends on the locale. parseCSSColor removes only the
// space character, so tabs and line breaks can still reach the number readers.
bool isCBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A named colour: "transparent", or a binary search of the alphabetical rest.
const Color* namedColor(std::string_view name) {
    // Compared on its own because it stands out of order at the head of the table.
    if (name == namedColors[0].name) return &namedColors[0].color;
    // The search range must stay sorted by name: an entry put in the wrong place could make itself
    // or others impossible to find.
    const auto first = std::begin(namedColors) + 1;
    const auto last = std::end(namedColors);
    const auto it = std::lower_bound(first, last, name, [](const NamedColor& entry, std::string_view key) {
        return std::string_view(entry.name) < key;
    });
    // lower_bound gives the first entry not less than the name, which may be a different one:
    // "blu" lands on "blue". The equality test rejects such neighbours.
    return it != last && name == it->name ? &it->color : nullptr;
}

// Integer prefix of a text as the C library reads it (leading blanks, a sign,
// for base 16 an optional "0x"), saturating on overflow; 0 when no digits.
long readLong(std::string_view s, int base) {
    size_t i = 0;
    while (i < s.size() && isCBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (base == 16 && i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        // "0x" counts as a prefix only when a hexadecimal digit follows.
        if (i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 2]))) i += 2;
    }
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        // Reading stops at the first character that is no digit of this base, so "12px" gives 12
        // and "127.9" gives 127.
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        if (!overflow) {
            magnitude = magnitude * base + digit;
            if (magnitude > static_cast<unsigned long long>(LONG_MAX) + 1) overflow = true;
        }
    }
    if (negative) {
        if (overflow || magnitude > static_cast<unsigned long long>(LONG_MAX) + 1) return LONG_MIN;
        // The magnitude of LONG_MIN is one more than LONG_MAX. It would not fit in a long before
        // the minus is applied, so it is returned by name.
        return magnitude == static_cast<unsigned long long>(LONG_MAX) + 1
                   ? LONG_MIN
                   : -static_cast<long>(magnitude);
    }
    if (overflow || magnitude > static_cast<unsigned long long>(LONG_MAX)) return LONG_MAX;
    return static_cast<long>(magnitude);
}

// Floating-point prefix of a text as the C library reads it, with '.' as the
// decimal point whatever the locale; 0 when nothing can be read.
float readFloat(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isCBlank(s[i])) ++i;
    bool negative = false;
    // from_chars accepts neither leading blanks nor a plus sign, so both are consumed by hand; the
    // sign is put back at the end.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    float value = 0.0f;
    // This also reads the words "inf" and "nan", so callers can receive values that are not
    // finite.
    auto res = std::from_chars(first, last, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large: infinity; too small: zero, as the C library answers.
        double d = 0.0;
        std::from_chars(first, last, d, std::chars_format::general);
        value = std::fabs(d) > 1.0 ? HUGE_VALF : 0.0f;
    } else if (res.ec != std::errc()) {
        value = 0.0f;
    }
    return negative ? -value : value;
}

float clampCssFloat(float f) { return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f; }

// The overload is chosen by argument type: whole numbers arrive here as long, while percentages
// and hsl results take the float version, which rounds.
uint8_t clampCssByte(long i) { return static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i); }

uint8_t clampCssByte(float f) {
    // Rounds halves away from zero, so 127.5 becomes 128.
    const float r = std::round(f);
    // NaN compares false everywhere and lands on 0.
    if (!(r > 0.0f)) return 0;
    // The range must be cut before the cast, because converting a float that does not fit the byte
    // is undefined.
    if (r > 255.0f) return 255;
    return static_cast<uint8_t>(r);
}

bool endsWithPercent(std::string_view s) { return !s.empty() && s.back() == '%'; }

// A percentage is scaled to 255 and rounded: "50%" is 127.5 and becomes 128. A plain number loses
// its fraction and is clamped: "127.9" gives 127, "300" gives 255 and "-5" gives 0.
uint8_t parseCssByte(std::string_view s) {
    if (endsWithPercent(s)) {
        return clampCssByte(readFloat(s.substr(0, s.size() - 1)) / 100.0f * 255.0f);
    }
    return clampCssByte(readLong(s, 10));
}

// Reads alpha, saturation and lightness. "50%" and "0.5" both give 0.5, but "50" without the sign
// is clamped to 1. An empty text gives 0.
float parseCssUnit(std::string_view s) {
    if (endsWithPercent(s)) return clampCssFloat(readFloat(s.substr(0, s.size() - 1)) / 100.0f);
    return clampCssFloat(readFloat(s));
}

// Gives one channel from the hue, measured in turns, between the low level m1 and the high level
// m2. Callers pass a hue within 0..1 shifted by at most a third, so a single wrap is enough to
// bring it back into range.
float hueToRgb(float m1, float m2, float h) {
    if (h < 0.0f) h += 1.0f;
    else if (h > 1.0f) h -= 1.0f;

    // The channel climbs during the first sixth of the turn, stays at m2 up to one half, falls
    // until two thirds and then rests at m1. With m1 = 0, m2 = 1 and h = 1/12 it is halfway up, at
    // 0.5.
    if (h * 6.0f < 1.0f) return m1 + (m2 - m1) * h * 6.0f;
    if (h * 2.0f < 1.0f) return m2;
    if (h * 3.0f < 2.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
    return m1;
}

// Up to four pieces between commas; a final empty piece is dropped ("1,2,"
// has two). The count says how many there were, even beyond four.
struct Params {
    // The pieces point into the text given to splitParams and are valid only as long as that
    // buffer lives. Slots that were not filled stay empty.
    std::string_view piece[4];
    size_t count = 0;
};

Params splitParams(std::string_view s) {
    Params params;
    size_t start = 0;
    // For "1,2," start goes 0, 2, 4 and the loop ends at the size, which is how the last empty
    // piece is dropped. An empty piece in the middle is counted: "1,,2" has three, and the second
    // reads as 0.
    while (start < s.size()) {
        size_t comma = s.find(',', start);
        if (comma == std::string_view::npos) comma = s.size();
        // Pieces past the fourth are counted but not stored, so the caller can refuse
        // "rgb(1,2,3,4,5)" by its count without the array being overrun.
        if (params.count < 4) params.piece[params.count] = s.substr(start, comma - start);
        ++params.count;
        start = comma + 1;
    }
    return params;
}

} // namespace

// The function is noexcept, so an exception that escaped would end the program. Growing the heap
// string is the allocating step and is guarded; the later steps use views and fixed arrays.
std::optional<Color> parseCSSColor(const std::string& input) noexcept {
    // Colour texts are short: lower-cased without blanks in a local buffer;
    // longer texts go to the heap.
    char local[32];
    // Declared at this level because str may look into it until the function returns.
    std::string heap;
    char* buffer = local;
    // The input size is an upper bound, as the copy writes at most one character for each one
    // read. No terminator is stored, so exactly 32 characters still fit the local buffer.
    if (input.size() > sizeof(local)) {
        try {
            heap.resize(input.size());
        } catch (...) {
            // Out of memory: no colour rather than an exception on a worker thread.
            return std::nullopt;
        }
        buffer = heap.data();
    }
    size_t length = 0;
    for (char c : input) {
        // Spaces vanish everywhere and not just around numbers, so "rgb( 255, 0, 0 )" and
        // "rgb(255,0,0)" become the same text.
        if (c == ' ') continue;
        // ASCII case folding, whatever the locale.
        buffer[length++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view str(buffer, length);

    if (!str.empty() && str.front() == '#') {
        if (str.size() == 4) {
            const long iv = readLong(str.substr(1), 16);
            // readLong accepts a sign, so "#-12" has the right length but reads as -18; the lower
            // bound turns it away.
            if (iv < 0 || iv > 0xfff) return std::nullopt;
            // Each digit is doubled to fill a byte: "#f80" gives red 0xf0 | 0x0f = 255, green 0x80
            // | 0x08 = 136 and blue 0, the same as "#ff8800".
            return Color{static_cast<uint8_t>(((iv & 0xf00) >> 4) | ((iv & 0xf00) >> 8)),
                         static_cast<uint8_t>((iv & 0xf0) | ((iv & 0xf0) >> 4)),
                         static_cast<uint8_t>((iv & 0xf) | ((iv & 0xf) << 4)), 1.0f};
        }
        if (str.size() == 7) {
            const long iv = readLong(str.substr(1), 16);
            if (iv < 0 || iv > 0xffffff) return std::nullopt;
            return Color{static_cast<uint8_t>((iv & 0xff0000) >> 16),
                         static_cast<uint8_t>((iv & 0xff00) >> 8),
                         static_cast<uint8_t>(iv & 0xff), 1.0f};
        }
        // Only three and six digits are known. Forms with four or eight digits, which carry an
        // alpha in CSS, give no colour.
        return std::nullopt;
    }

    if (const Color* named = namedColor(str)) return *named;

    const size_t op = str.find('(');
    const size_t ep = str.find(')');
    // Both searches find the first match, so requiring ")" to be the last character also rejects a
    // second one, as in "rgb(1,2,3))". With ep after op, the length ep - (op + 1) below cannot
    // wrap.
    if (op == std::string_view::npos || ep == std::string_view::npos || ep + 1 != str.size() || ep < op) {
        return std::nullopt;
    }
    const std::string_view fname = str.substr(0, op);
    const Params params = splitParams(str.substr(op + 1, ep - (op + 1)));

    // "rgb" and "hsl" take three parameters; "rgba" and "hsla" a fourth,
    // the alpha.
    const auto alphaOf = [&]() -> std::optional<float> {
        // The length of the name alone tells the forms apart. This holds because the lambda is
        // called only after the name has matched one of the four known ones.
        if (fname.size() == 4) {
            if (params.count != 4) return std::nullopt;
            return parseCssUnit(params.piece[3]);
        }
        // The count must match exactly: "rgb" with an alpha and "rgba" without one both give no
        // colour.
        if (params.count != 3) return std::nullopt;
        return 1.0f;
    };

    if (fname == "rgba" || fname == "rgb") {
        const std::optional<float> alpha = alphaOf();
        if (!alpha) return std::nullopt;
        return Color{parseCssByte(params.piece[0]), parseCssByte(params.piece[1]), parseCssByte(params.piece[2]),
                     clampCssFloat(*alpha)};
    }

    if (fname == "hsla" || fname == "hsl") {
        const std::optional<float> alpha = alphaOf();
        if (!alpha) return std::nullopt;
        // Degrees become turns, so 120 is one third and -90 is -0.25, which the loops below wrap
        // to 0.75.
        float h = readFloat(params.piece[0]) / 360.0f;
        // An infinite or undefined hue has no colour; a huge one is first
        // brought near the unit range so that the wrapping below ends.
        if (!std::isfinite(h)) return std::nullopt;
        // Past 2^24 a float no longer changes when 1 is subtracted, so the loop would never
        // finish. fmod keeps the sign, and a negative remainder is still wrapped below.
        if (std::fabs(h) > 1024.0f) h = std::fmod(h, 1.0f);
        while (h < 0.0f) h += 1.0f;
        while (h > 1.0f) h -= 1.0f;

        const float s = parseCssUnit(params.piece[1]);
        const float l = parseCssUnit(params.piece[2]);
        // m2 is the level of the strongest channel and m1 that of the weakest, placed evenly
        // around the lightness. Saturation 0 makes both equal to l, which gives a grey whatever
        // the hue.
        const float m2 = l <= 0.5f ? l * (s + 1.0f) : l + s - l * s;
        const float m1 = l * 2.0f - m2;
        // Red and blue read the same curve a third of a turn ahead of and behind green. For
        // "hsl(120,100%,50%)" h is 1/3, m1 is 0 and m2 is 1: green sits on the plateau at 255
        // while red and blue come out as 0.
        return Color{clampCssByte(hueToRgb(m1, m2, h + 1.0f / 3.0f) * 255.0f),
                     clampCssByte(hueToRgb(m1, m2, h) * 255.0f),
                     clampCssByte(hueToRgb(m1, m2, h - 1.0f / 3.0f) * 255.0f),
                     clampCssFloat(*alpha)};
    }

    // Reached by a well-formed call whose function name is none of the four.
    return std::nullopt;
}

} // namespace CSSColorParser
} // namespace navgl
