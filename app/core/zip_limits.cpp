/*
 * Limits what unpacking an archive may cost, first by its declared numbers and then by the bytes
 * that really come out. The checks on entry count and declared sizes return a message, or an empty
 * string when nothing is wrong. Declared sizes can be false, so the copy counts for itself and
 * stops at the first byte over a limit. Its result code becomes a message through the same
 * function that the declared check uses for its size limits.
 */
#include "app/core/zip_limits.hpp"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QStorageInfo>

#include <algorithm>

namespace qov {

QString zipEntryCountProblem(int entries, const ZipLimits& limits) {
    if (entries <= limits.maxEntries) return {};
    return QStringLiteral("The archive holds %1 entries, more than the limit of %2.")
        .arg(entries)
        .arg(limits.maxEntries);
}

qint64 freeDiskBytes(const QString& folder, const ZipLimits& limits) {
    // The folder may not be made yet: the disk of the nearest one that is.
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(existing) && existing != QDir::rootPath() && !existing.isEmpty()) {
        existing = QFileInfo(existing).absolutePath();
    }
    // A freeBytes function in the limits takes the place of the disk query and is given the
    // existing folder found above.
    if (limits.freeBytes) return limits.freeBytes(existing);
    const QStorageInfo disk(existing);
    // -1 stands for an unknown amount; zipDeclaredSizeProblem then skips its disk space check.
    return disk.isValid() ? disk.bytesAvailable() : -1;
}

namespace {

// An amount of bytes in the unit that says it truthfully: bytes below a
// KiB, KiB below an MB, MB (10^6 bytes) above; rounded up for what is
// needed (never less than it) and down for what is free (never more).
QString diskAmountText(qint64 bytes, bool roundUp) {
    bytes = std::max<qint64>(bytes, 0);
    // With 1500 bytes needed and 1400 free, the text says 2 KiB needed (2523 / 1024) and 1 KiB
    // free; rounding both the same way could show equal amounts for a shortage.
    const auto scaled = [bytes, roundUp](qint64 unit) { return roundUp ? (bytes + unit - 1) / unit : bytes / unit; };
    constexpr qint64 kib = 1024;
    constexpr qint64 mb = 1000000;
    if (bytes < kib) return QString::number(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    if (bytes < mb) return QString::number(scaled(kib)) + QStringLiteral(" KiB");
    return QString::number(scaled(mb)) + QStringLiteral(" MB");
}

} // namespace

QString diskSpaceText(qint64 neededBytes, qint64 freeBytes) {
    return QStringLiteral("not enough free disk space: %1 needed, %2 free")
        .arg(diskAmountText(neededBytes, true), diskAmountText(freeBytes, false));
}

QString zipDeclaredSizeProblem(const std::vector<ZipEntrySize>& entries, const QString& folder,
                               const ZipLimits& limits) {
    qint64 total = 0;
    qint64 packed = 0;
    for (const ZipEntrySize& e : entries) {
        if (e.declaredBytes > limits.maxEntryBytes) return zipLimitMessage(ZipCopy::EntryTooLarge, e.name, limits);
        // Small entries may compress to any ratio; only above the floor does it count. The
        // division drops the fraction, and a packed size of 0 is taken as 1 to avoid dividing by
        // zero.
        if (e.declaredBytes > limits.ratioFloorBytes &&
            e.declaredBytes / std::max<qint64>(e.packedBytes, 1) >= limits.maxRatio) {
            return QStringLiteral("The archive entry %1 unpacks to %2 times its packed size (%3 of %4 bytes), "
                                  "more than real data does; it is refused.")
                .arg(e.name)
                .arg(e.declaredBytes / std::max<qint64>(e.packedBytes, 1))
                .arg(e.declaredBytes)
                .arg(e.packedBytes);
        }
        // A negative size counts as 0, so it cannot offset the size of another entry.
        total += std::max<qint64>(e.declaredBytes, 0);
        packed += std::max<qint64>(e.packedBytes, 0);
        if (total > limits.maxTotalBytes) return zipLimitMessage(ZipCopy::TotalTooLarge, e.name, limits);
    }
    // The same for the whole: many entries, each small enough to pass on its
    // own, inflate as much as one large one.
    if (total > limits.wholeRatioFloorBytes && total / std::max<qint64>(packed, 1) >= limits.maxRatio) {
        return QStringLiteral("The archive unpacks to %1 times its packed size (%2 of %3 bytes), more than real "
                              "data does; it is refused.")
            .arg(total / std::max<qint64>(packed, 1))
            .arg(total)
            .arg(packed);
    }
    const qint64 free = freeDiskBytes(folder, limits);
    // The reserve must remain free after unpacking: a total of 900 with a reserve of 100 passes
    // with 1000 bytes free and fails with 999.
    const qint64 needed = total + limits.reserveBytes;
    if (free >= 0 && needed > free) {
        return QStringLiteral("The archive cannot be unpacked: ") + diskSpaceText(needed, free) + QLatin1Char('.');
    }
    return {};
}

// The caller keeps *total across the entries of one archive, which is how the limit on the whole
// is enforced. A negative declaredBytes means that no size is declared. After a failure, blocks
// written earlier stay in out.
ZipCopy copyZipEntry(QIODevice& in, QIODevice& out, const ZipLimits& limits, qint64* total, qint64 declaredBytes) {
    char buffer[65536];
    qint64 entry = 0;
    const qint64 entryLimit =
        declaredBytes >= 0 ? std::min(declaredBytes, limits.maxEntryBytes) : limits.maxEntryBytes;
    for (;;) {
        // One byte more than either limit allows tells "at the limit" from "over".
        const qint64 room = std::min(entryLimit - entry, limits.maxTotalBytes - *total) + 1;
        // With a limit of 10 the first read asks for 11 bytes: 11 are too many, while after
        // exactly 10 the next read asks for 1 and finds the end. At least 1 is requested even when
        // *total is already over its limit, since a read of 0 bytes would look like the end.
        const qint64 n = in.read(buffer, std::min<qint64>(qint64(sizeof buffer), std::max<qint64>(room, 1)));
        if (n < 0) return ZipCopy::ReadFailed;
        if (n == 0) return ZipCopy::Ok;
        entry += n;
        *total += n;
        // The limits are checked before the write, so a block that crosses one is not written at
        // all, though *total already includes it.
        if (entry > limits.maxEntryBytes) return ZipCopy::EntryTooLarge;
        if (declaredBytes >= 0 && entry > declaredBytes) return ZipCopy::PastDeclaredSize;
        if (*total > limits.maxTotalBytes) return ZipCopy::TotalTooLarge;
        if (out.write(buffer, n) != n) return ZipCopy::WriteFailed;
    }
}

QString zipLimitMessage(ZipCopy result, const QString& name, const ZipLimits& limits, qint64 declaredBytes) {
    if (result == ZipCopy::PastDeclaredSize) {
        return QStringLiteral("The archive entry %1 unpacks past its declared size of %2 bytes.").arg(name).arg(declaredBytes);
    }
    if (result == ZipCopy::EntryTooLarge) {
        return QStringLiteral("The archive entry %1 unpacks to more than %2 bytes.").arg(name).arg(limits.maxEntryBytes);
    }
    if (result == ZipCopy::TotalTooLarge) {
        return QStringLiteral("The archive unpacks to more than %1 bytes.").arg(limits.maxTotalBytes);
    }
    // Success and failed reads or writes have no limit to report and give an empty string.
    return {};
}

} // namespace qov
