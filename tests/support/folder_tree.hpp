#pragma once

// Every entry below a folder with the bytes of each file, to compare what a
// folder holds before and after an operation byte for byte.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <algorithm>
#include <map>
#include <vector>

namespace qovtest {

using FolderTree = std::map<QString, QByteArray>; // relative path -> bytes ("/" at the end: a folder)

inline FolderTree treeOf(const QString& folder) {
    FolderTree tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            tree[name + QLatin1Char('/')] = QByteArray();
        } else {
            QFile f(path);
            tree[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
    }
    return tree;
}

// What a move cut short after each step in turn left: true where the new
// tree. True when it is the old one until a step and the new one from there
// on, both seen.
inline bool oldUntilAStepThenNew(const std::vector<bool>& becameNew) {
    if (becameNew.empty() || becameNew.front() || !becameNew.back()) return false;
    const auto firstNew = std::find(becameNew.begin(), becameNew.end(), true);
    return std::all_of(firstNew, becameNew.end(), [](bool b) { return b; });
}

} // namespace qovtest
