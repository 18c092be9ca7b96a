// libFuzzer target over the short lists and replies the servers send about
// where charts come from and where tracks go:
//   0 the map list ("maplist.txt", the chart sources of the test host)
//   1 the list of network base maps ("bgsources/bgsources.db"), read as the
//     refresh reads the reply, stored in the storage root and read back as a
//     start reads the kept copy; each key then names its TileJSON file
//   2 the upload server's reply to a shared track, read by the exporter
//
// Input: byte 0 picks the reader (its remainder by 3); the rest is the text
// (for 1 and 2 decoded from UTF-8 first, as the HTTP getter hands it on).
//
// Besides the sanitizers it checks: the map list starts with the built-in
// row and holds one row for each whole group of lines the header's column
// count makes, each field a single line; the base map list has as many
// entries as its records, a stored list reads back the same, the offline
// choice comes first (the list's own when it names it) and the refresh
// choice last, and a key's TileJSON file is empty or a plain file in the
// list's folder; the exporter says it is done exactly once, and says
// "uploaded successfully" exactly when it reports no error.

#include "app/net/background_sources.hpp"
#include "app/netui/map_list.hpp"
#include "app/trackmanager/track_exporter.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using qovfuzz::fault;

// The lines of the text as the list readers count them: each ended by a
// line feed, and a last one without it when it is not empty.
std::size_t lineCount(const QByteArray& text) {
    const std::size_t feeds = std::size_t(text.count('\n'));
    return feeds + (!text.isEmpty() && !text.endsWith('\n') ? 1 : 0);
}

std::size_t columnsOf(const QByteArray& text) {
    const int end = text.indexOf('\n');
    return std::size_t((end < 0 ? text : text.left(end)).count(',')) + 1;
}

void oneLine(const std::string& field, const char* what) {
    if (field.find('\n') != std::string::npos) fault(what, field);
}

void mapList(const QByteArray& text) {
    const qov::MapListRows rows = qov::parseMapList(text);
    if (rows.empty() || rows.front() != qov::builtInMapListRow()) fault("a map list without its built-in row first");
    const std::size_t lines = lineCount(text);
    const std::size_t expected = lines == 0 ? 0 : (lines - 1) / columnsOf(text);
    if (rows.size() - 1 != expected) fault("a map list with rows it does not hold");
    for (const auto& row : rows) {
        oneLine(std::get<0>(row), "a map list name of several lines:");
        oneLine(std::get<1>(row), "a map list source of several lines:");
        oneLine(std::get<2>(row), "a map list style of several lines:");
    }
}

bool sameEntries(const std::vector<qov::BackgroundMapSource>& a, const std::vector<qov::BackgroundMapSource>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].name != b[i].name || a[i].url != b[i].url) return false;
    }
    return true;
}

void baseMapList(const QString& text) {
    qovfuzz::emptiedStorageRoot();
    const auto parsed = qov::BackgroundMapSources::parse(text);
    const QByteArray bytes = text.toUtf8();
    const std::size_t lines = lineCount(bytes);
    const std::size_t expected = lines == 0 ? 0 : (lines - 1) / columnsOf(bytes);
    if (parsed.size() != expected) fault("a base map list with entries it does not hold");

    auto& sources = qov::BackgroundMapSources::instance();
    bool error = false;
    QString message;
    sources.updateFromText(text, error, message);
    if (error && message.isEmpty()) fault("a base map list refused without a message");
    if (error != parsed.empty()) fault("a base map list stored or refused against its entries");
    if (error) return;

    const auto listed = sources.entries();
    sources.reload();
    if (!sameEntries(listed, sources.entries())) fault("a stored base map list read back otherwise");
    const bool ownOffline = parsed.front().key == QLatin1String("basemap");
    if (listed.size() != parsed.size() + (ownOffline ? 1 : 2)) fault("a base map list of the wrong length");
    if (listed.front().key != QLatin1String("basemap")) fault("a base map list without the offline choice first");
    if (listed.back().key != QLatin1String("refresh_avail_sources"))
        fault("a base map list without the refresh choice last");

    const QString folder = QDir::cleanPath(qov::BackgroundMapSources::folderPath());
    for (const auto& entry : listed) {
        const QString path = qov::BackgroundMapSources::tileJsonPath(entry.key);
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        if (QDir::cleanPath(info.absolutePath()) != folder || info.fileName() != entry.key + QLatin1String(".json"))
            fault("a base map key names a file outside its folder:", entry.key.toStdString());
    }
}

void uploadReply(const QString& text) {
    qov::TrackExporter exporter({}, false, qov::TrackExporter::Upload{});
    int done = 0;
    bool err = false;
    QString summary;
    QObject::connect(&exporter, &qov::TrackExporter::allTracksExported, [&](bool e, QString m) {
        ++done;
        err = e;
        summary = m;
    });
    exporter.setUrlText(QStringLiteral("http://127.0.0.1/up"), text, false, QString());
    if (done != 1) fault("an upload reply ended the share other than once");
    if (err == summary.contains(QLatin1String("1 uploaded successfully.")))
        fault("an upload reply's summary and its error disagree:", summary.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qovfuzz::coreApplicationWithQuietOutput("source_lists_fuzzer");
    qovfuzz::storageRootInScratch();
    if (size < 1) return 0;
    const QByteArray text(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    qovfuzz::QuietStderr quiet;
    switch (data[0] % 3) {
    case 0: mapList(text); break;
    case 1: baseMapList(QString::fromUtf8(text)); break;
    default: uploadReply(QString::fromUtf8(text)); break;
    }
    return 0;
}
