#pragma once

// How much an archive may unpack to: the inflated size of one entry, of all
// entries together, and the number of entries. A few kilobytes of zip can
// inflate to gigabytes, so every extractor counts what it writes against
// these limits and stops at the first byte over.

#include "engine/base/export.hpp"

#include <QString>
#include <QtGlobal>

class QIODevice;

namespace qov {

struct QOV_EXPORT ZipLimits {
    qint64 maxEntryBytes = qint64(1) << 30; // 1 GiB
    qint64 maxTotalBytes = qint64(2) << 30; // 2 GiB
    int maxEntries = 1000;

    // The defaults of each kind of archive the program unpacks.
    // Station and weather databases fetched by the download-and-unzip workers.
    static ZipLimits downloads() { return {}; }
    // The magnetic model archive: a coefficient file of some 20 KB (and a
    // geoid table of some 10 MB beside it in the maker's archive).
    static ZipLimits magneticModel() { return {qint64(32) << 20, qint64(64) << 20, 16}; }
    // The station database shipped with the program: the database and its
    // station layer's tiles, some five thousand small files.
    static ZipLimits shippedTides() { return {qint64(256) << 20, qint64(512) << 20, 20000}; }
    // Downloaded chart archives: a few chart stores of up to some GB.
    static ZipLimits charts() { return {qint64(4) << 30, qint64(8) << 30, 1000}; }
    // KMZ files opened for import.
    static ZipLimits kmz() { return {qint64(256) << 20, qint64(512) << 20, 10000}; }
};

// The text that refuses an archive of `entries` entries, or an empty text
// when the count is within the limits.
QOV_EXPORT QString zipEntryCountProblem(int entries, const ZipLimits& limits);

enum class ZipCopy { Ok, ReadFailed, WriteFailed, EntryTooLarge, TotalTooLarge };

// Copies an open entry `in` into `out` while counting its bytes and adding
// them to `*total`; stops as soon as the entry or the total passes its limit
// (nothing beyond the limit is written).
QOV_EXPORT ZipCopy copyZipEntry(QIODevice& in, QIODevice& out, const ZipLimits& limits, qint64* total);

// The message of a copy over a limit: "The archive entry <name> unpacks to
// more than N bytes." or "The archive unpacks to more than N bytes.".
QOV_EXPORT QString zipLimitMessage(ZipCopy result, const QString& name, const ZipLimits& limits);

} // namespace qov
