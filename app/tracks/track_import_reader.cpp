/*
 * Runs one XML import and settles its outcome, with steps that the format readers call from their
 * parser callbacks. readXmlFile passes the reader itself to the parser as delegate, then turns a
 * failed parse or an exception into an error and removes the entries still held. Three flags steer
 * this: stopped is a cancel, halted a failure the reader raised itself, error the final verdict.
 * Separately, a scope stack resolves namespace prefixes, and the import counts are worded as
 * sentences for the user.
 */
#include "app/tracks/track_import_reader.hpp"

#include "app/core/app_log.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/file_utils.hpp"

#include <QStringList>

#include <cstring>

namespace qov {

namespace {

QString counted(int n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// The element's name without a namespace prefix ("gpx:gpx") is `wanted`.
bool isDocumentElement(const char* name, const char* wanted) {
    const char* colon = std::strrchr(name, ':');
    // Whatever prefix precedes the last colon is accepted; its namespace is not looked up here.
    return std::strcmp(colon ? colon + 1 : name, wanted) == 0;
}

} // namespace

void XmlNamespaceScope::enter(const char** attributes) {
    // Counted for elements without declarations too, so that leave() pairs up. Raising it first
    // gives an element's own declarations its own depth, and they already hold for its own name.
    ++depth;
    // Names and values alternate up to a null, hence the step of two; a null array counts as no
    // attributes.
    for (int i = 0; attributes && attributes[i]; i += 2) {
        const char* name = attributes[i];
        if (std::strcmp(name, "xmlns") == 0)
            declarations.push_back({depth, QByteArray(), QByteArray(attributes[i + 1])});
        else if (std::strncmp(name, "xmlns:", 6) == 0)
            declarations.push_back({depth, QByteArray(name + 6), QByteArray(attributes[i + 1])});
    }
}

void XmlNamespaceScope::leave() {
    while (!declarations.empty() && declarations.back().depth >= depth) declarations.pop_back();
    // A surplus end tag leaves the depth at 0 instead of taking it negative.
    if (depth > 0) --depth;
}

XmlNamespaceScope::Name XmlNamespaceScope::resolve(const char* qualifiedName) const {
    const char* colon = std::strchr(qualifiedName, ':');
    // "gx:Track" gives "gx"; a name without a colon gives an empty prefix, which is what a plain
    // xmlns declaration is stored under.
    const QByteArray prefix = colon ? QByteArray(qualifiedName, int(colon - qualifiedName)) : QByteArray();
    const char* local = colon ? colon + 1 : qualifiedName;
    // Newest first, so an inner declaration of a prefix hides an outer one.
    for (auto it = declarations.rbegin(); it != declarations.rend(); ++it)
        if (it->prefix == prefix) return {it->uri, local};
    // Undeclared: no namespace without a prefix; a prefix of its own else.
    return {prefix.isEmpty() ? QByteArray() : prefix + ':', local};
}

// With 1 route, 2 tracks and 5 segments this reads "Imported 1 route, 2 tracks. The routes and
// tracks hold 5 segments."
QString ImportCounts::text() const {
    QStringList parts;
    if (routes > 0) parts << counted(routes, "route", "routes");
    if (tracks > 0) parts << counted(tracks, "track", "tracks");
    if (waypoints > 0) parts << counted(waypoints, "waypoint", "waypoints");
    QStringList left;
    if (empty > 0) left << counted(empty, "route or track without a valid point", "routes or tracks without a valid point");
    QString leftOut = left.isEmpty() ? QString() : QStringLiteral("Left out: ") + left.join(QStringLiteral("; ")) + QLatin1Char('.');
    // Geometry the program does not show is said, never dropped in silence.
    if (polygons > 0) {
        if (!leftOut.isEmpty()) leftOut += QLatin1Char(' ');
        leftOut += counted(polygons, "polygon was left out.", "polygons were left out.");
    }
    // waypointsToStore uses this form as the error text. Two polygons alone give "Nothing was
    // imported: the file holds only what was left out. 2 polygons were left out."
    if (parts.isEmpty()) {
        return QStringLiteral("Nothing was imported: ") +
               (leftOut.isEmpty() ? QStringLiteral("the file holds no routes, tracks or waypoints.")
                                  : QStringLiteral("the file holds only what was left out. ") + leftOut);
    }
    QString text = QStringLiteral("Imported ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    // Lines of one placemark or trksegs of one track are segments of one
    // entry: the count says that nothing of them was lost.
    const int lines = routes + tracks;
    if (lines > 0 && segments > lines) {
        const char* holders = tracks == 0   ? (routes == 1 ? "route holds" : "routes hold")
                              : routes == 0 ? (tracks == 1 ? "track holds" : "tracks hold")
                                            : "routes and tracks hold";
        text += QStringLiteral(" The ") + QLatin1String(holders) + QLatin1Char(' ') + QString::number(segments) +
                QStringLiteral(" segments.");
    }
    // The words name the tab where an imported track is listed: among the
    // routes, not the recorded tracks.
    if (tracksUnderRoutes > 0) {
        // With 1 of 3 tracks affected the text is "1 of the tracks is listed under Routes."
        if (tracksUnderRoutes == tracks)
            text += tracks == 1 ? QStringLiteral(" The track is listed under Routes.")
                                : QStringLiteral(" The tracks are listed under Routes.");
        else
            text += QLatin1Char(' ') + QString::number(tracksUnderRoutes) +
                    (tracksUnderRoutes == 1 ? QStringLiteral(" of the tracks is") : QStringLiteral(" of the tracks are")) +
                    QStringLiteral(" listed under Routes.");
    }
    if (!leftOut.isEmpty()) text += QLatin1Char(' ') + leftOut;
    return text;
}

// The store is borrowed and not deleted here. The waypoint collection exists from the start, so
// its size can be asked without a null check.
TrackImportReader::TrackImportReader(QString path, TrackStore* store)
    : path(std::move(path)), store(store), waypoints(std::make_shared<PoiCollection>()) {}

TrackImportReader::~TrackImportReader() = default;

void TrackImportReader::readXmlFile(const QString& file) {
    defaultName = makeSafeFileName(lastPathComponentOrSelf(path), 32);
    try {
        if (!parseXmlFile(file, this)) error = true;
    } catch (const QovException& e) {
        // A cancelled read ends without an error and keeps what was stored.
        if (!(stopped.load() && !halted)) {
            // A halt outranks a cancel: with both set, the failure is still reported.
            error = true;
            // Appended, so a syntax error already put in the message stays in front.
            message += e.message();
        }
    } catch (...) {
        error = true;
        message += QStringLiteral("An error occured while parsing.");
    }
    if (!error) return;
    // What the failed import had stored so far goes; the failure is what
    // is reported, so errors of the removal are ignored.
    if (collectionEntry) {
        // Each removal has its own try, so that a failure in this one does not keep the current
        // entry from being removed below.
        try {
            store->deleteEntry(collectionEntry);
        } catch (...) {
            warningLine() << "What the failed import stored stays listed: " << currentExceptionText();
        }
        collectionEntry.reset();
    }
    if (currentEntry) {
        try {
            store->deleteTrack(currentEntry);
        } catch (...) {
            warningLine() << "What the failed import stored stays listed: " << currentExceptionText();
        }
        currentEntry.reset();
    }
}

void TrackImportReader::halt(XmlExpatWrapper* reader, const QString& failure) {
    // Set before the reader is stopped, so that an exception from that call is already taken as a
    // failure and not as a cancel.
    halted = true;
    reader->stopWithError(failure);
}

bool TrackImportReader::ignoring(XmlExpatWrapper* reader) {
    // Checked before the cancel, so that a cancel arriving after a failure does not stop the
    // reader a second time with an empty text.
    if (halted) return true;
    if (!stopped.load()) return false;
    // halted stays false here, which is how readXmlFile tells a cancel from a failure.
    reader->stopWithError(QString());
    return true;
}

bool TrackImportReader::acceptDocument(XmlExpatWrapper* reader, const char* name, const char* documentElement,
                                       const char* format) {
    if (documentSeen) return true;
    documentSeen = true;
    if (isDocumentElement(name, documentElement)) return true;
    halt(reader, QStringLiteral("This is not a ") + QLatin1String(format) + QStringLiteral(" file: its document is <") +
                     QString::fromUtf8(name) + QStringLiteral(">."));
    return false;
}

bool TrackImportReader::leaveOutEmptyRoute(int points) {
    if (points != 0) return false;
    // Moved out before the deletion: should that throw, the roll-back finds no current entry and
    // does not try the same one again.
    TrackEntrySharedPtr left = std::move(currentEntry);
    store->deleteTrack(left);
    ++counts.empty;
    return true;
}

bool TrackImportReader::waypointsToStore(XmlExpatWrapper* reader, bool nothingStoredIsFine) {
    if (waypoints->size() > 0) return true;
    // False is also the answer when other things were stored but no waypoints, so callers cannot
    // read it as a failure.
    if (!counts.any() && !nothingStoredIsFine) halt(reader, counts.text());
    return false;
}

void TrackImportReader::parseErrorOccured(XmlExpatWrapper* reader, const char* text, unsigned long line) {
    error = true;
    // Replaces the message, where readXmlFile only appends to it.
    message = QString::fromUtf8(text) + QStringLiteral(" at line ") + QString::number(line);
    if (stopped.load()) reader->stopWithError(QString());
}

} // namespace qov
