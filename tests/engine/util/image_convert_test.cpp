#include "engine/util/image_convert.hpp"

#include "tests/support/wait.hpp"

#include <QColor>
#include <QImage>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using navgl::util::convertedOnThisThread;

namespace {

// An image of random bytes in `format`; an indexed one gets a random table.
QImage noise(QImage::Format format, int width, int height, unsigned seed) {
    QImage image(width, height, format);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.bytesPerLine(); ++x) row[x] = uchar(random());
    }
    if (format == QImage::Format_Indexed8) {
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i) table.push_back(QRgb(random()));
        image.setColorTable(table);
    }
    return image;
}

// Qt's own conversion, on a thread of its global pool: there Qt converts on
// that one thread, so the reference takes no part of the pool's hazard.
QImage qtConversion(const QImage& image, QImage::Format format) {
    QImage result;
    QThreadPool::globalInstance()->start([&] { result = image.convertToFormat(format); });
    QThreadPool::globalInstance()->waitForDone();
    return result;
}

// Every thread of Qt's global pool held by a job of this object until it is
// destroyed: a conversion that hands Qt's pool segments cannot finish
// meanwhile.
class HeldPool {
public:
    HeldPool() {
        QThreadPool* pool = QThreadPool::globalInstance();
        threads = pool->maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            pool->start([this] {
                std::unique_lock<std::mutex> lock(mutex);
                ++holding;
                changed.notify_all();
                changed.wait(lock, [this] { return released; });
            });
        }
    }
    ~HeldPool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
        QThreadPool::globalInstance()->waitForDone();
    }
    // Once every thread runs a holding job.
    bool waitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(qovtest::kWaitMs),
                                [this] { return holding == threads; });
    }

private:
    int threads = 0;
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool released = false;
};

struct Conversion {
    QImage::Format from;
    QImage::Format to;
    int width;
    int height;
};

const Conversion kConversions[] = {
    // A window's screen shot as the launch tests save it.
    {QImage::Format_RGB32, QImage::Format_RGBA8888, 800, 600},
    // A decoded raster tile and a marker image into the engine's layout.
    {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, 512, 512},
    {QImage::Format_RGBA8888, QImage::Format_ARGB32_Premultiplied, 333, 401},
    // An arc image for a texture: a height that no band size divides.
    {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888_Premultiplied, 257, 263},
    // Three-byte pixels, rows padded to four bytes.
    {QImage::Format_RGB888, QImage::Format_RGB32, 333, 300},
    // A table-indexed source: each band carries the table.
    {QImage::Format_Indexed8, QImage::Format_ARGB32, 700, 500},
    {QImage::Format_Grayscale8, QImage::Format_RGB32, 640, 480},
    // One row wider than a band is converted whole, one row at a time.
    {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, 40000, 3},
    {QImage::Format_ARGB32, QImage::Format_RGBA8888, 1, 1},
};

std::string describe(const Conversion& c) {
    return std::to_string(int(c.from)) + " -> " + std::to_string(int(c.to)) + " at " + std::to_string(c.width) +
           " x " + std::to_string(c.height);
}

} // namespace

TEST(ImageConvert, GivesQtsPixelsBandByBand) {
    unsigned seed = 1;
    for (const Conversion& c : kConversions) {
        SCOPED_TRACE(describe(c));
        QImage source = noise(c.from, c.width, c.height, seed++);
        source.setDevicePixelRatio(2.0);
        source.setDotsPerMeterX(5000);
        source.setDotsPerMeterY(6000);
        source.setText(QStringLiteral("Title"), QStringLiteral("chart"));
        const QImage expected = qtConversion(source, c.to);
        const QImage converted = convertedOnThisThread(source, c.to);
        ASSERT_EQ(converted.format(), c.to);
        ASSERT_EQ(converted.size(), source.size());
        EXPECT_TRUE(converted == expected) << "the pixels differ from Qt's whole conversion";
        EXPECT_EQ(converted.devicePixelRatio(), 2.0);
        EXPECT_EQ(converted.dotsPerMeterX(), 5000);
        EXPECT_EQ(converted.dotsPerMeterY(), 6000);
        EXPECT_EQ(converted.text(QStringLiteral("Title")), QStringLiteral("chart"));
    }
}

TEST(ImageConvert, NullSameFormatAndTableTargets) {
    EXPECT_TRUE(convertedOnThisThread(QImage(), QImage::Format_RGB32).isNull());
    const QImage image = noise(QImage::Format_ARGB32, 300, 300, 7);
    EXPECT_TRUE(convertedOnThisThread(image, QImage::Format_Invalid).isNull());
    // The same format is the same image, its pixels shared.
    EXPECT_EQ(convertedOnThisThread(image, QImage::Format_ARGB32).cacheKey(), image.cacheKey());
    // A target with a colour table is Qt's one, worked out from all pixels.
    const QImage indexed = convertedOnThisThread(image, QImage::Format_Indexed8);
    EXPECT_EQ(indexed.format(), QImage::Format_Indexed8);
    EXPECT_TRUE(indexed == qtConversion(image, QImage::Format_Indexed8));
}

// Qt converts a large image on its global pool while the caller waits on a
// semaphore on its own stack, whose last release writes to it after letting
// the caller go: that late write cleared a bit of a later call's stack guard
// in a test that saved a screen shot. With every pool thread held, only a
// conversion that keeps to the calling thread can finish.
TEST(ImageConvert, NeverWaitsForQtsThreadPool) {
    for (const Conversion& c : kConversions) {
        SCOPED_TRACE(describe(c));
        const QImage source = noise(c.from, c.width, c.height, 11);
        std::atomic<bool> done{false};
        QImage converted;
        std::thread worker;
        {
            HeldPool held;
            ASSERT_TRUE(held.waitUntilHeld());
            worker = std::thread([&] {
                converted = convertedOnThisThread(source, c.to);
                done = true;
            });
            EXPECT_TRUE(qovtest::waitFor([&] { return done.load(); })) << "the conversion waited for the pool";
        }
        worker.join();
        EXPECT_EQ(converted.format(), c.to);
    }
}
