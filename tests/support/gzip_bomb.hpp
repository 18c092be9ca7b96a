#pragma once

// A gzip stream of `n` zero bytes, made in pieces without holding them: a
// few KB for each MB it inflates to (a Content-Encoding or tile "bomb").

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace qovtest {

inline std::string gzipOfZeros(std::size_t n) {
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buf[65536];
    std::size_t left = n;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t piece = std::min(left, zeros.size());
        left -= piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        s.avail_in = uInt(piece);
        do {
            s.next_out = reinterpret_cast<Bytef*>(buf);
            s.avail_out = sizeof buf;
            deflate(&s, flush);
            out.append(buf, sizeof buf - s.avail_out);
        } while (s.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&s);
    return out;
}

} // namespace qovtest
