/*
 * Hands out rectangles from an area cut into rows. packOne looks through freed bins and then the
 * rows, taking an exact fit at once; failing any fit it opens a new row, or grows the area and
 * starts over. A bin is given out with one reference, and unref puts it on the free list at zero
 * while its slot stays in its row. Bins and shelves sit in deques that grow only at the back,
 * which keeps pointers to them valid.
 */
#include "engine/symbols/shelf_pack.hpp"

#include <algorithm>
#include <limits>

namespace navgl {

Bin* Shelf::alloc(int32_t id, int32_t w, int32_t h) {
    if (w > wfree_ || h > h_) return nullptr;
    const int32_t x = x_;
    x_ += w;
    wfree_ -= w;
    // The slot takes the full shelf height: a request of 10 by 12 on a shelf 20 high gets a slot
    // of 10 by 20.
    bins.emplace_back(id, w, h, w, h_, x, y_);
    return &bins.back();
}

void Shelf::resize(int32_t w) {
    wfree_ += w - w_;
    w_ = w;
}

ShelfPack::ShelfPack(int32_t width, int32_t height, bool autoResize_)
    : width_(width > 0 ? width : 64), height_(height > 0 ? height : 64), autoResize(autoResize_) {}

Bin* ShelfPack::record(Bin& bin) {
    usedBins[bin.id] = &bin;
    ref(bin);
    return &bin;
}

Bin* ShelfPack::useFreeBin(Bin& bin, int32_t id, int32_t w, int32_t h) {
    freebins.remove(&bin);
    bin.id = id;
    bin.w = w;
    bin.h = h;
    bin.refcount = 0;
    return record(bin);
}

Bin* ShelfPack::packOne(int32_t w, int32_t h) {
    const int32_t id = ++maxId;

    for (;;) {
        int64_t bestWaste = std::numeric_limits<int32_t>::max();
        Bin* bestBin = nullptr;
        Shelf* bestShelf = nullptr;

        for (Bin* bin : freebins) {
            if (bin->maxh == h && bin->maxw == w) return useFreeBin(*bin, id, w, h);
            if (bin->maxh < h || bin->maxw < w) continue;
            const int64_t waste = int64_t(bin->maxw) * bin->maxh - int64_t(w) * h;
            if (waste < bestWaste) {
                bestWaste = waste;
                bestBin = bin;
            }
        }

        int64_t y = 0;
        for (Shelf& shelf : shelves) {
            y += shelf.height();
            if (w > shelf.freeWidth()) continue;
            if (h == shelf.height()) return record(*shelf.alloc(id, w, h));
            if (h > shelf.height()) continue;
            const int64_t waste = int64_t(shelf.height() - h) * w;
            if (waste < bestWaste) {
                bestWaste = waste;
                bestShelf = &shelf;
            }
        }

        // A freed bin that fits comes before a shelf that is too tall, whatever the waste of each.
        if (bestBin) return useFreeBin(*bestBin, id, w, h);
        if (bestShelf) return record(*bestShelf->alloc(id, w, h));

        if (h <= height_ - y && w <= width_) {
            shelves.emplace_back(int32_t(y), width_, h);
            return record(*shelves.back().alloc(id, w, h));
        }

        if (!autoResize) return nullptr;

        int64_t w2 = width_, h2 = height_;
        // The shorter side doubles, width on a tie: 64 by 64 grows to 128 by 64, then to 128 by
        // 128. A request 200 wide makes the width 400 at once.
        if (width_ <= height_ || w > width_) w2 = 2 * int64_t(std::max(w, width_));
        if (height_ < width_ || h > height_) h2 = 2 * int64_t(std::max(h, height_));
        // The extent is kept in signed 32 bits; an area that cannot grow any
        // further refuses the request.
        const int64_t limit = std::numeric_limits<int32_t>::max();
        if (w2 > limit || h2 > limit) return nullptr;
        resize(int32_t(w2), int32_t(h2));
    }
}

int32_t ShelfPack::ref(Bin& bin) { return ++bin.refcount; }

int32_t ShelfPack::unref(Bin& bin) {
    // A bin that is already free is not listed a second time.
    if (bin.refcount == 0) return 0;
    if (--bin.refcount == 0) {
        usedBins.erase(bin.id);
        freebins.push_back(&bin);
    }
    return bin.refcount;
}

void ShelfPack::resize(int32_t w, int32_t h) {
    width_ = w;
    height_ = h;
    for (Shelf& shelf : shelves) shelf.resize(w);
}

void ShelfPack::shrink() {
    if (shelves.empty()) return;
    int32_t w = 0, h = 0;
    for (const Shelf& shelf : shelves) {
        h += shelf.height();
        // The used width includes freed slots. Shelves 10 and 20 high, used up to 30 and 45,
        // shrink a 64 by 64 area to 45 by 30.
        w = std::max(w, shelf.width() - shelf.freeWidth());
    }
    resize(w, h);
}

} // namespace navgl
