#include "app/core/zip_limits.hpp"

#include <QIODevice>

#include <algorithm>

namespace qov {

QString zipEntryCountProblem(int entries, const ZipLimits& limits) {
    if (entries <= limits.maxEntries) return {};
    return QStringLiteral("The archive holds %1 entries, more than the limit of %2.")
        .arg(entries)
        .arg(limits.maxEntries);
}

ZipCopy copyZipEntry(QIODevice& in, QIODevice& out, const ZipLimits& limits, qint64* total) {
    char buffer[65536];
    qint64 entry = 0;
    for (;;) {
        // One byte more than either limit allows tells "at the limit" from "over".
        const qint64 room = std::min(limits.maxEntryBytes - entry, limits.maxTotalBytes - *total) + 1;
        const qint64 n = in.read(buffer, std::min<qint64>(qint64(sizeof buffer), std::max<qint64>(room, 1)));
        if (n < 0) return ZipCopy::ReadFailed;
        if (n == 0) return ZipCopy::Ok;
        entry += n;
        *total += n;
        if (entry > limits.maxEntryBytes) return ZipCopy::EntryTooLarge;
        if (*total > limits.maxTotalBytes) return ZipCopy::TotalTooLarge;
        if (out.write(buffer, n) != n) return ZipCopy::WriteFailed;
    }
}

QString zipLimitMessage(ZipCopy result, const QString& name, const ZipLimits& limits) {
    if (result == ZipCopy::EntryTooLarge) {
        return QStringLiteral("The archive entry %1 unpacks to more than %2 bytes.").arg(name).arg(limits.maxEntryBytes);
    }
    if (result == ZipCopy::TotalTooLarge) {
        return QStringLiteral("The archive unpacks to more than %1 bytes.").arg(limits.maxTotalBytes);
    }
    return {};
}

} // namespace qov
