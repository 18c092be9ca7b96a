#pragma once

// The tide engine's own text type: a byte string that may be null. A null
// text and an empty text are different things.

#include <cstdint>
#include <string>

namespace tidecore {

class Dstr {
public:
    Dstr() = default;
    Dstr(const char* s);
    Dstr(const std::string& s);
    Dstr(const Dstr& other);
    Dstr(Dstr&& other) noexcept;
    ~Dstr();

    Dstr& operator=(const char* s);
    Dstr& operator=(const Dstr& other);
    Dstr& operator=(Dstr&& other) noexcept;

    // The text, or an empty string when null.
    const char* cText() const { return _text ? _text : ""; }
    std::string str() const { return std::string(cText(), _length); }
    uint32_t length() const { return _length; }
    uint32_t allocated() const { return _allocated; }
    bool isNull() const { return _text == nullptr; }

    // The byte at `pos`, or 0 past the end (also for a null text).
    char operator[](uint32_t pos) const { return pos < _length ? _text[pos] : '\0'; }
    // Position of the first `c`, or -1.
    int find(char c) const;

    Dstr& operator+=(const char* s);
    Dstr& operator+=(char c);
    Dstr& operator+=(const Dstr& other);
    Dstr& operator+=(int v);
    Dstr& operator+=(unsigned v);
    Dstr& operator+=(double v);

    bool operator==(const char* s) const;
    bool operator!=(const char* s) const { return !(*this == s); }
    bool operator==(const Dstr& o) const { return *this == o._text; }
    bool operator!=(const Dstr& o) const { return !(*this == o); }
    bool operator<(const Dstr& o) const;

private:
    void assign(const char* s);

    char* _text = nullptr;
    uint32_t _allocated = 0;
    uint32_t _length = 0;
};

// "%f"-style fixed notation with six decimals, independent of the C locale.
std::string formatFixed6(double v);

} // namespace tidecore
