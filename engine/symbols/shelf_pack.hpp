#pragma once

// Shelf packing of rectangles into a growing area. Rows ("shelves") are cut
// top to bottom; each keeps every bin ever cut from it, so a pointer to a bin
// stays valid for the packer's whole life. Freed bins keep their slot and can
// be handed out again to a request that fits them.

#include "engine/base/export.hpp"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <vector>

namespace navgl {

struct Bin {
    Bin(int32_t id_, int32_t w_, int32_t h_, int32_t maxw_, int32_t maxh_, int32_t x_, int32_t y_)
        : id(id_), w(w_), h(h_), maxw(maxw_), maxh(maxh_), x(x_), y(y_) {}

    int32_t id;
    int32_t w, h;       // size of the current request
    int32_t maxw, maxh; // size of the slot, fixed when the bin is cut
    int32_t x, y;       // top-left corner of the slot
    int32_t refcount = 0;
};

class QOV_EXPORT Shelf {
public:
    Shelf(int32_t y, int32_t w, int32_t h) : x_(0), y_(y), w_(w), h_(h), wfree_(w) {}

    // A new bin of (w, h) at the free left edge, or null when it does not fit.
    Bin* alloc(int32_t id, int32_t w, int32_t h);
    void resize(int32_t w);

    int32_t x() const { return x_; }
    int32_t y() const { return y_; }
    int32_t width() const { return w_; }
    int32_t height() const { return h_; }
    int32_t freeWidth() const { return wfree_; }

private:
    int32_t x_, y_, w_, h_, wfree_;
    std::deque<Bin> bins; // stable addresses
};

class QOV_EXPORT ShelfPack {
public:
    // A width or height of 0 or less becomes 64.
    ShelfPack(int32_t width = 64, int32_t height = 64, bool autoResize = false);

    ShelfPack(const ShelfPack&) = delete;
    ShelfPack& operator=(const ShelfPack&) = delete;

    // A bin of at least (w, h), holding one reference; null when nothing fits
    // and the area may not grow.
    Bin* packOne(int32_t w, int32_t h);

    int32_t ref(Bin&);
    // At zero references the bin is freed (its slot can be reused).
    int32_t unref(Bin&);

    // Sets the extent; never moves a bin.
    void resize(int32_t w, int32_t h);
    // Shrinks to the widest used shelf and the sum of the shelf heights.
    void shrink();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    Bin* useFreeBin(Bin& bin, int32_t id, int32_t w, int32_t h);
    Bin* record(Bin& bin);

    int32_t width_;
    int32_t height_;
    int32_t maxId = 0;
    bool autoResize;
    std::deque<Shelf> shelves;
    std::map<int32_t, Bin*> usedBins;
    std::list<Bin*> freebins;
};

} // namespace navgl
