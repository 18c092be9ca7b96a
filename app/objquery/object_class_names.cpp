/*
 * Keeps one process-wide table from class acronyms to long names. loadObjectClassNames reads the
 * file, unpacks it if needed and has parseObjectClassNames build the table; objectClassLongName
 * then only looks names up, so loading has to come first.
 */
#include "app/objquery/object_class_names.hpp"

#include "app/core/app_log.hpp"

#include <QFile>
#include <QList>

#include <cstdio>
#include <memory>
#include <zlib.h>

namespace qov::objquery {

namespace {

// A null pointer means not loaded yet, which differs from a loaded but empty table.
std::unique_ptr<QHash<QString, QString>>& table() {
    static std::unique_ptr<QHash<QString, QString>> t;
    return t;
}

// Reads a plain or gzip file whole; false when it cannot be read.
bool readMaybeGzip(const QString& path, QByteArray& out) {
    gzFile f = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!f) return false;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, n);
    int err = Z_OK;
    // The error state must be fetched before gzclose, which frees the handle. It also exposes a
    // gzip file that ends too early.
    gzerror(f, &err);
    gzclose(f);
    return n == 0 && err == Z_OK;
}

} // namespace

QHash<QString, QString> parseObjectClassNames(const QByteArray& text) {
    QHash<QString, QString> names;
    QList<QByteArray> lines = text.split('\n');
    // A final LF ends the last line; it does not start another one.
    if (!lines.isEmpty() && lines.last().isEmpty() && text.endsWith('\n')) lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    if (lines.isEmpty()) return names;
    const int n = lines.first().count(',') + 1;
    // With the header "a,b,c", n is 3. Eight lines then hold records at 1 and 4, and the lone line
    // at 7 is dropped because 7 + 3 exceeds 8.
    for (int k = 1; k + n <= lines.size(); k += n) {
        const QString acronym = QString::fromLatin1(lines[k]);
        const QString longName = n > 1 ? QString::fromLatin1(lines[k + 1]) : QString();
        names.insert(acronym, longName);
    }
    return names;
}

void loadObjectClassNames(const QString& path) {
    auto& t = table();
    if (t) return;
    // Created before the read, so a failure leaves an empty table that the check above finds next
    // time.
    t = std::make_unique<QHash<QString, QString>>();
    QByteArray text;
    if (!readMaybeGzip(path, text)) {
        qov::warningFormatted("Error opening file %s", path.toLocal8Bit().constData());
        return;
    }
    *t = parseObjectClassNames(text);
}

QString objectClassLongName(const QString& acronym) {
    const auto& t = table();
    if (!t) return {};
    return t->value(acronym);
}

void resetObjectClassNames() { table().reset(); }

} // namespace qov::objquery
