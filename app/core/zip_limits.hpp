#pragma once

// How much an archive may unpack to: the inflated size of one entry, of all
// entries together, and the number of entries. A few kilobytes of zip can
// inflate to gigabytes, so every extractor counts what it writes against
// these limits and stops at the first byte over.

#include "engine/base/export.hpp"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class QIODevice;

namespace qov {

struct QOV_EXPORT ZipLimits {
    qint64 maxEntryBytes = qint64(1) << 30; // 1 GiB
    qint64 maxTotalBytes = qint64(2) << 30; // 2 GiB
    int maxEntries = 1000;
    // An entry of more than ratioFloorBytes may unpack to at most maxRatio
    // times its packed size. Real data stays far below: chart stores hold
    // compressed tiles (about 1.1), the shipped tide database packs 3.3 to
    // one, text some 10 to one; a stream of zeros packs a thousand to one.
    qint64 maxRatio = 100;
    qint64 ratioFloorBytes = qint64(1) << 20;
    // The whole archive, once it unpacks to more than this, may unpack to at
    // most maxRatio times its packed size as well: a thousand small entries
    // of zeros inflate as much as one large one.
    qint64 wholeRatioFloorBytes = qint64(16) << 20;
    // Kept free on the disk beyond what the archive declares.
    qint64 reserveBytes = qint64(64) << 20;
    // The free bytes of the disk that holds a folder; empty: the file
    // system's own figure.
    std::function<qint64(const QString& folder)> freeBytes;

    // The defaults of each kind of archive the program unpacks.
    // Station and weather databases fetched by the download-and-unzip workers.
    static ZipLimits downloads() { return {}; }
    // The magnetic model archive: a coefficient file of some 20 KB (and a
    // geoid table of some 10 MB beside it in the maker's archive).
    static ZipLimits magneticModel() { return sized(qint64(32) << 20, qint64(64) << 20, 16); }
    // The station database shipped with the program: the database and its
    // station layer's tiles, some five thousand small files.
    static ZipLimits shippedTides() { return sized(qint64(256) << 20, qint64(512) << 20, 20000); }
    // Downloaded chart archives: a few chart stores of up to some GB.
    static ZipLimits charts() { return sized(qint64(4) << 30, qint64(8) << 30, 1000); }
    // KMZ files opened for import.
    static ZipLimits kmz() { return sized(qint64(256) << 20, qint64(512) << 20, 10000); }

    // The defaults with other sizes and count.
    static ZipLimits sized(qint64 entryBytes, qint64 totalBytes, int entries) {
        ZipLimits limits;
        limits.maxEntryBytes = entryBytes;
        limits.maxTotalBytes = totalBytes;
        limits.maxEntries = entries;
        return limits;
    }
};

// The text that refuses an archive of `entries` entries, or an empty text
// when the count is within the limits.
QOV_EXPORT QString zipEntryCountProblem(int entries, const ZipLimits& limits);

// What the archive's directory says of one entry.
struct ZipEntrySize {
    QString name;
    qint64 packedBytes = 0;
    qint64 declaredBytes = 0; // unpacked
};

// The free bytes on the disk that holds `folder` (the nearest folder on the
// way that exists), as `limits` or the file system tell; -1 when unknown.
QOV_EXPORT qint64 freeDiskBytes(const QString& folder, const ZipLimits& limits = ZipLimits());

// "not enough free disk space: N MB needed, M MB free" (MB of 10^6 bytes,
// the need rounded up, the free space down); an amount below an MB in KiB,
// one below a KiB in bytes ("12 bytes needed, 0 bytes free").
QOV_EXPORT QString diskSpaceText(qint64 neededBytes, qint64 freeBytes);

// Why the archive may not be unpacked into `folder` by what its directory
// declares, before a byte is written: an entry or the whole over the
// limits, an entry that unpacks to more than maxRatio times its packed
// size, or more than the free space less the reserve; empty when it may.
QOV_EXPORT QString zipDeclaredSizeProblem(const std::vector<ZipEntrySize>& entries, const QString& folder,
                                          const ZipLimits& limits);

enum class ZipCopy { Ok, ReadFailed, WriteFailed, EntryTooLarge, TotalTooLarge, PastDeclaredSize };

// Copies an open entry `in` into `out` while counting its bytes and adding
// them to `*total`; stops as soon as the entry or the total passes its limit,
// or the entry passes its `declaredBytes` (when not negative): nothing beyond
// is written.
QOV_EXPORT ZipCopy copyZipEntry(QIODevice& in, QIODevice& out, const ZipLimits& limits, qint64* total,
                                qint64 declaredBytes = -1);

// The message of a copy over a limit: "The archive entry <name> unpacks to
// more than N bytes.", "The archive unpacks to more than N bytes." or "The
// archive entry <name> unpacks past its declared size of N bytes.".
QOV_EXPORT QString zipLimitMessage(ZipCopy result, const QString& name, const ZipLimits& limits,
                                   qint64 declaredBytes = -1);

} // namespace qov
