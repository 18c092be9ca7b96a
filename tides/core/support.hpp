#pragma once

// Small value types of the tide engine: a null flag, a calendar year of the
// valid range 1 to 4000, and a vector that checks every index.

#include "tides/core/errors.hpp"

#include <cstdint>
#include <vector>

namespace tidecore {

class Nullable {
public:
    bool isNull() const { return _isNull; }

protected:
    bool _isNull = true;
};

class Year {
public:
    // Keeps the low 16 bits; 0 or above 4000 is YEAR_OUT_OF_RANGE.
    explicit Year(unsigned y);
    unsigned val() const { return _year; }

    Year operator+(unsigned n) const { return Year(unsigned(_year) + n); }
    Year operator-(unsigned n) const;
    Year& operator++();

    bool operator<(const Year& o) const { return _year < o._year; }
    bool operator>(const Year& o) const { return _year > o._year; }
    bool operator<=(const Year& o) const { return _year <= o._year; }
    bool operator>=(const Year& o) const { return _year >= o._year; }
    bool operator==(const Year& o) const { return _year == o._year; }
    bool operator!=(const Year& o) const { return _year != o._year; }

private:
    uint16_t _year;
};

template <class T>
class SafeVector : public std::vector<T> {
public:
    using std::vector<T>::vector;
    T& operator[](std::size_t index) {
        TIDE_REQUIRE(index < this->size());
        return std::vector<T>::operator[](index);
    }
    const T& operator[](std::size_t index) const {
        TIDE_REQUIRE(index < this->size());
        return std::vector<T>::operator[](index);
    }
};

} // namespace tidecore
