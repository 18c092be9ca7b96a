/*
 * Implements a nullable byte string over a malloc buffer, plus number text that ignores the C
 * locale. A non-null text owns its buffer, ends in a zero byte and has room for at least its
 * length plus one; a null text has no buffer and both sizes zero. Copies allocate exactly what
 * they need, while all the append operators end in the one that grows the buffer by doubling.
 */
#include "tides/core/dstr.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tidecore {

namespace {
char* copyOf(const char* s, uint32_t len, uint32_t alloc) {
    char* p = static_cast<char*>(std::malloc(alloc));
    if (!p)
        throw std::bad_alloc();
    std::memcpy(p, s, len);
    p[len] = '\0';
    return p;
}
} // namespace

// The largest finite double has 309 digits before the point, so with sign, point and six decimals
// it takes 317 bytes and fits the buffer.
std::string formatFixed6(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        return "nan";
    return std::string(buf, r.ptr);
}

Dstr::Dstr(const char* s) { assign(s); }
Dstr::Dstr(const std::string& s) {
    _length = uint32_t(s.size());
    _allocated = _length + 1;
    _text = copyOf(s.data(), _length, _allocated);
}
Dstr::Dstr(const Dstr& other) {
    if (other._text) {
        _length = other._length;
        _allocated = _length + 1;
        _text = copyOf(other._text, _length, _allocated);
    }
}
Dstr::Dstr(Dstr&& other) noexcept
    : _text(other._text), _allocated(other._allocated), _length(other._length) {
    other._text = nullptr;
    other._allocated = other._length = 0;
}
Dstr::~Dstr() { std::free(_text); }

// Copies before it frees, so `s` may point into the current text, and a failed allocation leaves
// the old text in place.
void Dstr::assign(const char* s) {
    char* fresh = nullptr;
    uint32_t len = 0, alloc = 0;
    if (s) {
        len = uint32_t(std::strlen(s));
        alloc = len + 1;
        fresh = copyOf(s, len, alloc);
    }
    std::free(_text);
    _text = fresh;
    _length = len;
    _allocated = alloc;
}

Dstr& Dstr::operator=(const char* s) {
    assign(s);
    return *this;
}
Dstr& Dstr::operator=(const Dstr& other) {
    if (this != &other) {
        // If this copy throws, the target still holds its old text; the move that follows cannot
        // fail.
        Dstr copy(other);
        *this = std::move(copy);
    }
    return *this;
}
Dstr& Dstr::operator=(Dstr&& other) noexcept {
    if (this != &other) {
        std::free(_text);
        _text = other._text;
        _allocated = other._allocated;
        _length = other._length;
        other._text = nullptr;
        other._allocated = other._length = 0;
    }
    return *this;
}

int Dstr::find(char c) const {
    if (!_text)
        return -1;
    for (uint32_t i = 0; i < _length; ++i)
        if (_text[i] == c)
            return int(i);
    return -1;
}

Dstr& Dstr::operator+=(const char* s) {
    if (!s)
        return *this;
    if (!_text) {
        assign(s);
        return *this;
    }
    uint32_t add = uint32_t(std::strlen(s));
    if (add == 0)
        return *this;
    // The comparison keeps a byte for the terminator: "ab" occupies 3 bytes, and appending "cdef"
    // needs 7, so the size doubles from 3 to 6 to 12.
    if (_length + add >= _allocated) {
        uint32_t alloc = _allocated;
        while (_length + add >= alloc)
            alloc *= 2;
        char* p = static_cast<char*>(std::realloc(_text, alloc));
        if (!p)
            throw std::bad_alloc();
        _text = p;
        _allocated = alloc;
    }
    std::memcpy(_text + _length, s, add + 1);
    _length += add;
    return *this;
}
Dstr& Dstr::operator+=(char c) {
    char s[2] = {c, '\0'};
    return *this += s;
}
Dstr& Dstr::operator+=(const Dstr& other) {
    if (other._text)
        *this += other._text;
    return *this;
}
Dstr& Dstr::operator+=(int v) { return *this += std::to_string(v).c_str(); }
Dstr& Dstr::operator+=(unsigned v) { return *this += std::to_string(v).c_str(); }
Dstr& Dstr::operator+=(double v) { return *this += formatFixed6(v).c_str(); }

bool Dstr::operator==(const char* s) const {
    // Two nulls are equal, but null and an empty text are not.
    if (!_text || !s)
        return !_text && !s;
    return std::strcmp(_text, s) == 0;
}

bool Dstr::operator<(const Dstr& o) const {
    // Null sorts before every non-null text, even the empty one.
    if (!_text)
        return o._text != nullptr;
    if (!o._text)
        return false;
    return std::strcmp(_text, o._text) < 0;
}

} // namespace tidecore
