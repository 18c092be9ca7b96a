#pragma once

// Test-only AIS encoder: writes message bits field by field, armours them
// into six-bit payload characters and wraps them in VDM sentences with
// correct checksums.

#include "app/nmea/nmea0183.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace aistest {

class BitWriter {
public:
    // A field wider than 64 bits is the value behind zeros.
    void u(uint64_t v, int bits) {
        for (int b = bits - 1; b >= 0; --b) bits_.push_back(char(b < 64 ? (v >> b) & 1 : 0));
    }
    void s(int64_t v, int bits) { u(uint64_t(v) & ((uint64_t(1) << bits) - 1), bits); }
    // Six-bit text; shorter texts are padded with '@'.
    void text(const std::string& t, int chars) {
        for (int i = 0; i < chars; ++i) {
            unsigned char c = i < int(t.size()) ? static_cast<unsigned char>(t[size_t(i)]) : '@';
            u(c >= 64 ? c - 64 : c, 6);
        }
    }
    size_t size() const { return bits_.size(); }

    // Armoured payload and fill-bit count.
    std::pair<std::string, int> armour() const {
        std::vector<char> b = bits_;
        int fill = int((6 - b.size() % 6) % 6);
        b.resize(b.size() + size_t(fill), 0);
        std::string out;
        for (size_t i = 0; i < b.size(); i += 6) {
            int v = 0;
            for (size_t k = 0; k < 6; ++k) v = (v << 1) | b[i + k];
            out += char(v < 40 ? v + 48 : v + 56);
        }
        return {out, fill};
    }

private:
    std::vector<char> bits_;
};

inline std::string vdmSentence(int count, int number, const std::string& seq, char channel,
                               const std::string& payload, int fill, const std::string& talker = "AI") {
    std::string s = "!" + talker + "VDM," + std::to_string(count) + "," + std::to_string(number) + "," + seq + "," +
                    std::string(channel ? 1 : 0, channel) + "," + payload + "," + std::to_string(fill);
    return nmea0183::withChecksum(s);
}

// The sentences of one message, split into fragments of at most
// `maxChars` payload characters; multi-part messages use channel `seq`.
inline std::vector<std::string> vdmSentences(const BitWriter& w, int seq, size_t maxChars = 60, char channel = 'A') {
    auto [payload, fill] = w.armour();
    std::vector<std::string> out;
    size_t parts = (payload.size() + maxChars - 1) / maxChars;
    if (parts == 0) parts = 1;
    for (size_t i = 0; i < parts; ++i) {
        std::string piece = payload.substr(i * maxChars, maxChars);
        bool last = i + 1 == parts;
        out.push_back(vdmSentence(int(parts), int(i + 1), parts > 1 ? std::to_string(seq) : std::string(), channel,
                                  piece, last ? fill : 0));
    }
    return out;
}

} // namespace aistest
