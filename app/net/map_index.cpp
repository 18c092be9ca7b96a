/*
 * Holds the chart list in one map in memory and mirrors it in an XML file: the first use loads the
 * file, and each change writes the whole list out again. Public calls on the list take the mutex,
 * then work on the map directly or through loadLocked and saveLocked, which take no lock
 * themselves. A damaged file leaves the list empty and a message for one caller to collect. The
 * static path helpers take no lock and do not touch the list, but some of them create folders on
 * the way.
 */
#include "app/net/map_index.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/storage_root.hpp"
#include "app/core/xml_helpers.hpp"

#include <QDir>
#include <QDomDocument>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <cstdio>

namespace qov {

namespace {

// A path that already ends in "/" or in the platform's own separator is left alone: "/data/qov"
// and "/data/qov/" both give "/data/qov/".
QString withSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator()) ? path : path + QLatin1Char('/');
}

} // namespace

MapIndex* MapIndex::instance() {
    // One thread initialises a static local while others wait, so the first load runs once. As
    // only a pointer is static, no destructor runs at exit and late callers still find the index.
    static MapIndex* index = new MapIndex();
    return index;
}

MapIndex::MapIndex() {
    std::lock_guard<std::mutex> lock(mutex);
    loadLocked();
}

void MapIndex::reload() {
    std::lock_guard<std::mutex> lock(mutex);
    loadLocked();
}

// The caller must hold the mutex, which is not recursive: calling a public method from here would
// lock it twice. The list is emptied first, so the early returns leave it empty, not stale.
void MapIndex::loadLocked() {
    items.clear();
    bool ok = false;
    const QString path = indexFilePath();
    navgl::util::WholeFileRead read = navgl::util::WholeFileRead::Read;
    const QString text = readTextFile(path, &ok, kIndexFileMaxBytes, &read);
    if (read == navgl::util::WholeFileRead::CannotOpen) return; // none yet
    QDomDocument doc;
    QString problem = navgl::util::wholeFileReadProblem(read, kIndexFileMaxBytes);
    int line = 0;
    // A failed read keeps the problem text from above, a failed parse replaces it with the
    // parser's message and line number, and success clears it. An empty text afterwards therefore
    // means that doc can be used.
    if (ok && !doc.setContent(text, &problem, &line)) problem += QStringLiteral(" at line ") + QString::number(line);
    else if (ok) problem.clear();
    if (!problem.isEmpty()) {
        // Damaged, not empty: the file is kept aside for the user, never
        // written over by the next download, and the user is told once.
        const QString aside = keepDamagedFileAside(path);
        loadProblem = QStringLiteral("The chart index could not be read (") + problem +
                      QStringLiteral("). The charts in the chart store are kept, but are not listed") +
                      (!aside.isEmpty() ? QStringLiteral("; the damaged index is kept as ") + QDir::toNativeSeparators(aside)
                                        : QString()) +
                      QLatin1Char('.');
        // Passed as an argument, not as the format, because a path or parser message may hold a
        // percent sign.
        warningFormatted("%s", loadProblem.toUtf8().constData());
        return;
    }
    const QDomNodeList list = doc.elementsByTagName(QStringLiteral("entry"));
    for (int i = 0; i < list.count(); ++i) {
        const QDomElement e = list.at(i).toElement();
        // The text of all child nodes: a name holding "]]>" is written as
        // two CDATA sections.
        items[e.attribute(QStringLiteral("key"))] = {e.text(), e.attribute(QStringLiteral("value"))};
    }
}

void MapIndex::saveLocked() const {
    const QString path = indexFilePath();
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw QovException(QStringLiteral("Could not write file ") + path + QStringLiteral(": ") + file.errorString());
    }
    QXmlStreamWriter xml(&file);
    xml.setCodec("UTF-8");
    xml.writeStartElement(QStringLiteral("table"));
    xml.writeCharacters(QString()); // "<table></table>" when empty
    // A text read from an index another program wrote may hold characters
    // XML cannot: they are left out, or the file would never be written.
    for (const auto& item : items) {
        xml.writeStartElement(QStringLiteral("entry"));
        xml.writeAttribute(QStringLiteral("key"), xmlAllowedText(item.first));
        xml.writeAttribute(QStringLiteral("value"), xmlAllowedText(item.second.second));
        xml.writeCDATA(xmlAllowedText(item.second.first));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    // The commit is tried only when the writer reports no error, so a text cut short by a failed
    // write is not committed.
    if (xml.hasError() || !commitWhole(file)) {
        throw QovException(QStringLiteral("Could not write file ") + path + QStringLiteral(": ") + file.errorString());
    }
}

void MapIndex::addMap(const QString& chartKey, const QString& name) {
    std::lock_guard<std::mutex> lock(mutex);
    // The first name stays: adding a known key with another name changes neither its name nor its
    // value.
    if (items.find(chartKey) == items.end()) {
        items[chartKey] = {name, QString()};
    }
    // Saving for a known key too gives an entry whose earlier save threw another chance to reach
    // the file.
    saveLocked();
}

bool MapIndex::contains(const QString& chartKey) const {
    std::lock_guard<std::mutex> lock(mutex);
    return items.find(chartKey) != items.end();
}

std::vector<MapIndexEntry> MapIndex::entries() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<MapIndexEntry> out;
    for (const auto& item : items) {
        out.push_back({item.first, item.second.first, item.second.second});
    }
    return out;
}

QString MapIndex::takeLoadProblem() {
    std::lock_guard<std::mutex> lock(mutex);
    QString problem;
    std::swap(problem, loadProblem);
    return problem;
}

int MapIndex::count() const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(items.size());
}

std::shared_ptr<MapIndex::StoreList> MapIndex::clearAll() {
    auto stores = std::make_shared<StoreList>();
    const AppOptions& options = AppOptions::instance();
    stores->emplace_back(options.vectorChartStorePath().toStdString(), AppOptions::vectorChartStoreName().toStdString());
    stores->emplace_back(options.rasterChartStorePath().toStdString(), AppOptions::rasterChartStoreName().toStdString());
    std::lock_guard<std::mutex> lock(mutex);
    items.clear();
    // A failed save throws, so the caller gets the store list only after the empty index is
    // written. The stores themselves are not deleted here.
    saveLocked();
    return stores;
}

QString MapIndex::storageRootPath() {
    return qov::storageRoot();
}

QString MapIndex::indexFilePath() {
    return QDir::toNativeSeparators(withSlash(storageRootPath()) + QStringLiteral("mymaps.txt"));
}

QString MapIndex::mapsFolderPath() {
    // The trailing slash matters: tmpFolderPath and installJournalPath append their names directly
    // to this result.
    const QString path = QDir::toNativeSeparators(withSlash(storageRootPath()) + QStringLiteral("maps/"));
    return makePath(path) ? path : QString();
}

QString MapIndex::tmpFolderPath(bool recreate) {
    // This creates "maps" if needed, even when the caller only asks whether "tmp" exists.
    const QString maps = mapsFolderPath();
    if (maps.isEmpty()) {
        return QString();
    }
    // No trailing separator: the clean-up must see a link at "tmp" as a link.
    const QString path = maps + QStringLiteral("tmp");
    if (recreate) {
        try {
            deleteFolder(path);
        } catch (const QovException&) {
            return QString();
        }
        return makePath(path) ? path + QDir::separator() : QString();
    }
    return folderExists(path) ? path + QDir::separator() : QString();
}

void MapIndex::deleteTmpFolder() {
    try {
        const QString path = tmpFolderPath(false);
        if (!path.isEmpty()) {
            deleteFolder(path);
        }
    } catch (...) {
        // Only logged, so a failed clean-up does not interrupt the caller.
        warningLine() << "The chart download's temporary folder could not be removed: "
                      << currentExceptionText();
    }
}

QString MapIndex::installJournalPath() {
    const QString maps = mapsFolderPath();
    return maps.isEmpty() ? QString() : maps + QStringLiteral("install-journal.json");
}

QString MapIndex::topDir() {
    if (storageRootPath().isEmpty()) {
        return QString();
    }
    return AppOptions::instance().topDirForFiles();
}

QString MapIndex::mapZipPath() {
    const QString top = topDir();
    // No separator is added here, so the directory text has to end in one.
    return top.isEmpty() ? QString() : top + QStringLiteral("map.zip");
}

} // namespace qov
