#pragma once

// Damage done to a file the way a disk or a kill does it, for the tests of
// what the program makes of such files.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <random>

namespace qovtest {

// Rewrites the file with `damage` applied to its bytes; the damaged bytes,
// or a null array when the file could not be read or written.
inline QByteArray damageFile(const QString& path, const std::function<void(QByteArray&)>& damage) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return QByteArray();
    QByteArray bytes = file.readAll();
    damage(bytes);
    if (!file.resize(0) || file.write(bytes) != bytes.size()) return QByteArray();
    return bytes;
}

// The first half of the file only.
inline QByteArray cutFileInHalf(const QString& path) {
    return damageFile(path, [](QByteArray& b) { b.truncate(b.size() / 2); });
}

// Every `every`-th page of a SQLite file from its third on filled with
// random bytes (a fixed seed), as a disk that lost blocks leaves it.
inline QByteArray overwriteSqlitePages(const QString& path, int every = 5, unsigned seed = 7) {
    return damageFile(path, [every, seed](QByteArray& b) {
        if (b.size() < 100) return;
        int pageSize = (static_cast<unsigned char>(b[16]) << 8) | static_cast<unsigned char>(b[17]);
        if (pageSize == 1) pageSize = 65536;
        std::mt19937 random(seed);
        for (int page = 2; (page + 1) * pageSize <= b.size(); page += every)
            for (int i = 0; i < pageSize; ++i) b[page * pageSize + i] = static_cast<char>(random() & 0xff);
    });
}

} // namespace qovtest
