#pragma once

// Sharing the selected routes, tracks and waypoint collections: as plain GPX
// files into a folder, or one gzip GPX upload after the other to the user's
// account (at most one request in flight; the next starts from the reply).
// The worker runs on its own thread with an event loop.

#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <utility>
#include <vector>

namespace qov {

class QOV_EXPORT TrackExporter : public QObject {
    Q_OBJECT
public:
    struct Upload {
        QString url;        // the account's upload address
        QString email;      // the user's address
        QString uploadFile; // the temporary gzip GPX file, rewritten per entry
    };

    // Folder mode: entries written into folder (created when missing). A
    // file is never replaced: a name already taken gets " (2)", " (3)"...,
    // and the result names the files written.
    TrackExporter(std::vector<TrackEntrySharedPtr> entries, QString folder);
    // Upload mode.
    TrackExporter(std::vector<TrackEntrySharedPtr> entries, bool reshare, Upload upload);
    ~TrackExporter() override;

    // The folder export file: the name (16 characters at most) with the
    // characters a file name cannot hold turned into "_", "-", the index in
    // the selection, ".gpx". The "-" keeps "Trip_1" at 10 and "Trip_11" at 0
    // apart.
    static QString exportFileName(const QString& name, int index);
    // What the e-mail prompt leaves to upload with: the stored address when
    // it is valid (no prompt), the typed one when accepted and valid; empty,
    // and nothing is shared, when the prompt was cancelled or the typed
    // address is not valid.
    static QString uploadAddress(const QString& stored, bool accepted, const QString& typed);

public slots:
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);
    void cancel() { cancelled.store(true); }
    void doWork();

signals:
    void exportProgressMessage(QString message);
    void allTracksExported(bool err, QString message);
    void finished();

private:
    void uploadNext();
    bool uploadOne(const TrackEntrySharedPtr& entry);
    bool parseUploadReply(const QString& text);
    void exportAllToFolder();
    void exportOneToFolder(const TrackEntrySharedPtr& entry, int index);
    void listName(QString& names, int count, const TrackEntrySharedPtr& entry);
    QString summaryText() const;

    std::vector<TrackEntrySharedPtr> entries;
    bool reshare = false;
    QString folder;
    Upload upload;
    size_t cursor = 0;
    int successCount = 0;
    int alreadyCount = 0;
    int failedCount = 0;
    int emptyCount = 0;
    // The names the folder export wrote, in order.
    QStringList writtenFiles;
    QString failedNames;
    QString emptyNames;
    QString errorText;
    bool error = false;
    bool newAccount = false;
    QString info;
    std::atomic<bool> cancelled{false};
    bool folderMode;
    TrackEntrySharedPtr current;
};

} // namespace qov
