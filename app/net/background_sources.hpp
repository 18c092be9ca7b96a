#pragma once

// The background (base) map choices: the built-in offline map, the network
// base maps the server offers, and the entry that asks for a refresh. The
// list the server last sent is kept as "bgsources/bgsources.db" below the
// storage root, and the TileJSON description of a chosen network map as
// "bgsources/<key>.json".
//
// List format: a header line of N comma-separated column names, then records
// of N lines each: key, name, url (further lines dropped). A record cut
// short by the end of the text is dropped.
//
// Threads: one mutex guards the list; readers get copies.

#include "engine/base/export.hpp"

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qov {

struct BackgroundMapSource {
    QString url;
    QString name;
    QString key;
};

class QOV_EXPORT BackgroundMapSources {
public:
    static BackgroundMapSources& instance();

    void reload();
    static std::vector<BackgroundMapSource> parse(const QString& text);
    void updateFromText(const QString& text, bool& error, QString& message);

    static QString folderPath();
    static QString listFilePath();
    static bool makeFolder();
    // Empty when the key is not a plain file name.
    static QString tileJsonPath(const QString& key);
    std::string tileJsonFileUrl(const std::string& key) const;
    // The source's url with a "rand" query item of the current time added;
    // empty when no entry has the key.
    std::string networkUrl(const std::string& key) const;
    // Throws QovException on a write failure or a key that is not a plain
    // file name.
    void saveTileJson(const QString& text, const QString& key) const;

    std::vector<BackgroundMapSource> entries() const;
    int count() const;
    BackgroundMapSource at(int index) const;  // empty fields outside the list

private:
    BackgroundMapSources();
    void reloadLocked();

    mutable std::mutex mutex;
    std::vector<BackgroundMapSource> list;
};

// Fetches the list from the server and stores it.
class QOV_EXPORT BaseMapSourcesFromNetwork : public QObject {
    Q_OBJECT
public:
    BaseMapSourcesFromNetwork();
    ~BaseMapSourcesFromNetwork() override;
    std::atomic<bool> cancelled{false};

public slots:
    void doWork();
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);

signals:
    void baseSourcesFromNetwork(bool errFlag, QString errMsg);
    void finished();
};

// Fetches and stores the TileJSON description of one network base map.
class QOV_EXPORT GetTileJsonOverNetwork : public QObject {
    Q_OBJECT
public:
    GetTileJsonOverNetwork(const QString& url, const QString& key);
    ~GetTileJsonOverNetwork() override;
    std::atomic<bool> cancelled{false};

public slots:
    void doWork();
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);

signals:
    void savedTileJsonFromNetwork(bool errFlag, QString errMsg);
    void finished();

private:
    QString url;
    QString key;
};

} // namespace qov
