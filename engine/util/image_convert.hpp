#pragma once

// QImage format conversion that runs wholly on the calling thread.
//
// Qt 5.15 converts an image of more than 128 KiB in segments on its global
// thread pool, and the calling thread waits for them on a semaphore on its
// own stack. The last segment's release of that semaphore writes to it once
// more after the count is already handed over (it clears the "wake all" bit),
// so a worker that is put off the processor between the two writes clears the
// top bit of whatever word the caller's stack holds there by then: a later
// call's stack guard, a saved pointer or a local. The pool is used only for
// a caller outside it, and only for more than one segment (64 KiB each);
// this conversion hands Qt bands of at most 64 KiB, each converted
// in place on the caller's thread, and puts them together.
//
// Use it instead of QImage::convertToFormat() for any image that may be that
// large, on any thread (the GUI thread as well as the engine's workers).

#include "engine/base/export.hpp"

#include <QImage>

namespace navgl {
namespace util {

// The largest band, source or result, that Qt converts without its pool.
constexpr int kImageBandBytes = 1 << 16;

// `image` in `format`, pixel for pixel as QImage::convertToFormat() gives
// it, with the device pixel ratio, resolution, colour space and texts kept.
// A target with a colour table (indexed or mono), which Qt works out from the
// whole image, is converted whole. Null when `image` is null or the result
// cannot be allocated.
QOV_EXPORT QImage convertedOnThisThread(const QImage& image, QImage::Format format);

} // namespace util
} // namespace navgl
