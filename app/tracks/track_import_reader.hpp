#pragma once

// What the GPX and the KML reader have in common: one XML file read through
// the XML reader into the user data store, a cancel from another thread, a
// failure that stops the reader and says why, what was stored for the
// message after the import, and the roll-back of what a failed import had
// stored so far (the waypoint collection and the route being read; routes
// finished before the failure stay). The readers add their own elements.

#include "app/core/xml_expat.hpp"
#include "app/tracks/track_store.hpp"
#include "engine/base/export.hpp"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <vector>

namespace qov {

// The namespace of each element, from the xmlns declarations of the
// elements open around it (the XML reader passes names as written,
// "prefix:local"). A prefix that no element declares has no namespace
// but keeps its name apart: "gx:Track" undeclared is ("gx:", "Track").
class QOV_EXPORT XmlNamespaceScope {
public:
    struct Name {
        QByteArray uri;    // empty: no namespace
        const char* local; // points into the name given
    };
    // At every start tag, before the name is resolved.
    void enter(const char** attributes);
    // At every end tag, after the name is resolved.
    void leave();
    Name resolve(const char* qualifiedName) const;

private:
    struct Declaration {
        int depth;
        QByteArray prefix; // empty: the default namespace
        QByteArray uri;
    };
    std::vector<Declaration> declarations;
    int depth = 0;
};

class QOV_EXPORT TrackImportReader : public XmlExpatWrapperDelegate {
public:
    ~TrackImportReader() override;
    TrackImportReader(const TrackImportReader&) = delete;
    TrackImportReader& operator=(const TrackImportReader&) = delete;

    // Imports the file given at construction; afterwards hasError,
    // errorMessage and importCounts tell the outcome. Runs once, on the
    // calling thread.
    virtual void read() = 0;
    // Safe from another thread: reading ends at the next callback, without
    // an error; what was stored before stays.
    void stop() { stopped.store(true); }
    bool hasError() const { return error; }
    // A file that is no document of the reader's format, or one that stores
    // nothing (outside account synchronisation), is an error that says why.
    const QString& errorMessage() const { return message; }
    // What was stored.
    const ImportCounts& importCounts() const { return counts; }

    // An XML syntax error: its message, " at line " and the line.
    void parseErrorOccured(XmlExpatWrapper* reader, const char* message, unsigned long line) override;

protected:
    TrackImportReader(QString path, TrackStore* store);

    // Reads `file` (plain or gzip) with this reader as the delegate; the
    // default name comes from the path the user gave (`file` may be a file
    // unpacked from it). A failure sets the error, appends its text to the
    // message and rolls back.
    void readXmlFile(const QString& file);
    // The reader finishes its current block; nothing more is stored after
    // the failure `text`.
    void halt(XmlExpatWrapper* reader, const QString& text);
    // True when a callback is to do nothing: after a failure, or after a
    // cancel, which asks the reader to stop.
    bool ignoring(XmlExpatWrapper* reader);
    // The first element must be `documentElement` (a namespace prefix is
    // allowed); otherwise the read halts with "This is not a <format> file:
    // its document is <name>." and false is returned. Later elements pass.
    bool acceptDocument(XmlExpatWrapper* reader, const char* name, const char* documentElement, const char* format);
    // A route or line without a single valid point leaves no entry: when
    // `points` is 0 the current entry is removed and counted as left out,
    // and true is returned.
    bool leaveOutEmptyRoute(int points);
    // At the end of the document: true when waypoints are to be stored.
    // Without any, a file that stored nothing halts with what was left out,
    // unless `nothingStoredIsFine`.
    bool waypointsToStore(XmlExpatWrapper* reader, bool nothingStoredIsFine);

    QString path;
    TrackStore* store;
    std::atomic<bool> stopped{false};
    TrackEntrySharedPtr collectionEntry;
    PoiCollectionSharedPtr waypoints;
    TrackEntrySharedPtr currentEntry;
    TrackEntrySharedPtr lastEntry;
    TrackSharedPtr currentTrack;
    PoiSharedPtr currentWaypoint;
    // Character data since the last start tag, UTF-8.
    QByteArray text;
    QString defaultName;
    XmlNamespaceScope namespaces;
    bool halted = false;
    bool error = false;
    QString message;
    ImportCounts counts;

private:
    bool documentSeen = false;
};

} // namespace qov
