#pragma once

// Damage done to a file the way a disk or a kill does it, for the tests of
// what the program makes of such files.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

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

// The SQLite store at `from` as a kill in the middle of a write leaves it,
// written to `to`: every row of `table` rewritten in one transaction, with a
// cache so small that changed pages reach the file before the commit, and
// the file and its journal taken while the transaction is open. The store
// at `from` stays as it was. False when the copy could not be made.
inline bool copyWithWriteCutShort(const QString& from, const QString& to, const QString& table) {
    const QString journal = from + QStringLiteral("-journal");
    sqlite3* db = nullptr;
    bool made = sqlite3_open(QFile::encodeName(from).constData(), &db) == SQLITE_OK;
    const std::string rewrite = "UPDATE \"" + table.toStdString() + "\" SET tiledata = zeroblob(length(tiledata))";
    made = made && sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    made = made && sqlite3_exec(db, rewrite.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    made = made && QFile::exists(journal) && QFile::copy(from, to) && QFile::copy(journal, to + QStringLiteral("-journal"));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    for (const QString& f : {to, to + QStringLiteral("-journal")})
        QFile::setPermissions(f, QFile::permissions(f) | QFileDevice::WriteOwner);
    return made;
}

} // namespace qovtest
