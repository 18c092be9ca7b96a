#pragma once

// Thin value types over a standard vector: a reserved capacity, insertion
// that keeps ascending order (equal values keep their insertion order, the
// newest last), binary search and appends. Callers use `values` directly for
// element access, size and erasing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qov {

template <typename T>
class SortedValueVector {
public:
    SortedValueVector() = default;
    explicit SortedValueVector(int32_t capacity) { values.reserve(static_cast<size_t>(capacity)); }

    // The index where the value now stands, after every element <= it.
    int32_t insertSorted(T value) {
        if (values.empty()) {
            values.push_back(value);
            return 0;
        }
        int32_t lo = 0;
        int32_t hi = static_cast<int32_t>(values.size()) - 1;
        int32_t candidate = -1;
        while (hi >= lo) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (value < values[static_cast<size_t>(mid)]) {
                candidate = mid;
                hi = mid - 1;
            } else {
                lo = mid + 1;
            }
        }
        if (candidate >= 0) {
            values.insert(values.begin() + candidate, value);
            return candidate;
        }
        values.push_back(value);
        return static_cast<int32_t>(values.size()) - 1;
    }

    // The index of an element equal to the value, or -1.
    int32_t findIndexByBinarySearch(T value) const {
        int32_t lo = 0;
        int32_t hi = static_cast<int32_t>(values.size()) - 1;
        while (hi >= lo) {
            const int32_t mid = lo + (hi - lo) / 2;
            const T& element = values[static_cast<size_t>(mid)];
            if (element == value) return mid;
            if (element < value) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        return -1;
    }

    bool append(T value) {
        values.push_back(value);
        return true;
    }

    int32_t size() const { return static_cast<int32_t>(values.size()); }
    T& operator[](int32_t i) { return values[static_cast<size_t>(i)]; }
    const T& operator[](int32_t i) const { return values[static_cast<size_t>(i)]; }
    T* data() { return values.data(); }
    const T* data() const { return values.data(); }

    std::vector<T> values;
};

class IntVector : public SortedValueVector<int32_t> {
public:
    using SortedValueVector<int32_t>::SortedValueVector;
};

class DoubleVector : public SortedValueVector<double> {
public:
    using SortedValueVector<double>::SortedValueVector;
    // One point: a longitude and latitude, or x and y.
    void appendPair(double first, double second) {
        values.push_back(first);
        values.push_back(second);
    }
};

} // namespace qov
