/*
 * A pair of bounds compared by value; the constructor doesn't order or check them, so min may
 * exceed max.
 */
#pragma once

namespace navgl {

template <class T>
class Range {
public:
    constexpr Range(T min_, T max_) : min(min_), max(max_) {}

    T min;
    T max;
};

template <class T>
constexpr bool operator==(const Range<T>& a, const Range<T>& b) {
    return a.min == b.min && a.max == b.max;
}

template <class T>
constexpr bool operator!=(const Range<T>& a, const Range<T>& b) {
    return !(a == b);
}

} // namespace navgl
