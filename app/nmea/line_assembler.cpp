#include "app/nmea/line_assembler.hpp"

namespace nmea {

namespace {

// The first CR or LF at or after `pos`, in one pass over the bytes.
size_t lineEnd(std::string_view bytes, size_t pos) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    for (const char* p = begin + pos; p < end; ++p)
        if (*p == '\n' || *p == '\r') return size_t(p - begin);
    return std::string_view::npos;
}

} // namespace

LineAssembler::FeedResult LineAssembler::feed(std::string_view bytes,
                                              const std::function<void(std::string_view)>& onLine) {
    FeedResult result;
    size_t pos = 0;
    while (pos < bytes.size()) {
        // A line feed or a carriage return ends a line: some receivers end
        // their sentences with CR alone. CR LF ends a line and an empty one.
        size_t lf = lineEnd(bytes, pos);
        std::string_view piece = bytes.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (discarding_) {
            if (lf == std::string_view::npos) return result;
            discarding_ = false;
            pos = lf + 1;
            continue;
        }
        if (pending_.size() + piece.size() > kMaxLineBytes) {
            pending_.clear();
            ++result.droppedLines;
            if (lf == std::string_view::npos) {
                discarding_ = true;
                return result;
            }
            pos = lf + 1;
            continue;
        }
        if (lf == std::string_view::npos) {
            pending_.append(piece);
            return result;
        }
        std::string joined;
        std::string_view line = piece;
        if (!pending_.empty()) {
            joined.swap(pending_);
            joined.append(piece);
            line = joined;
        }
        if (!line.empty()) {
            ++result.lines;
            onLine(line);
        }
        pos = lf + 1;
    }
    return result;
}

void LineAssembler::endLine(const std::function<void(std::string_view)>& onLine) {
    discarding_ = false;
    if (pending_.empty()) return;
    std::string line;
    line.swap(pending_);
    onLine(line);
}

} // namespace nmea
