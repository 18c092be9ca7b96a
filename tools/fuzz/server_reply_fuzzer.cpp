// libFuzzer target over the readers of what the servers send and of the text
// files they leave in the storage root. The first byte picks the reader (its
// remainder by 14) and for some a kind (the quotient); the rest is the input:
//   0  a forecast tileset description (the forecast type from the byte)
//   1  a lake temperature description
//   2  a high and low tide prediction reply
//   3  a current prediction reply
//   4  a station table of a catalogue (the catalogue type from the byte)
//   5  a key/value list of a catalogue
//   6  the caching and redirect headers of an HTTP reply, one
//      "name: value" a line, read as the HTTP file source reads them
//   7  the downloaded-chart index file
//   8  a chart key answer (dataset names to chart keys)
//   9  a chart part list
//   10 a chart search reply
//   11 a route leg reply
//   12 a tile source description (TileJSON)
//   13 the favourite stations file (its text, as read after inflating)
// Every refusal is a result or a message; nothing else leaves a reader.

#include "app/core/qov_exception.hpp"
#include "app/core/storage_root.hpp"
#include "app/core/streams.hpp"
#include "app/net/dsn_converter.hpp"
#include "app/net/map_downloader.hpp"
#include "app/net/map_index.hpp"
#include "app/netui/chart_search.hpp"
#include "app/overlays/auto_route_worker.hpp"
#include "app/stations/favorites.hpp"
#include "app/stations/station_entry.hpp"
#include "app/stations/prediction_reply.hpp"
#include "app/weather/grib_tileset_json.hpp"
#include "app/weather/lake_temp_json.hpp"
#include "engine/sources/tileset.hpp"
#include "engine/storage/http_file_source.hpp"
#include "engine/storage/resource.hpp"
#include "engine/util/http_header.hpp"
#include "engine/util/http_timing.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using qovfuzz::fault;
using qovfuzz::scratch;

// Each reader reuses one fixed file name in the scratch folder. The write truncates, so a longer
// earlier input leaves no tail behind a shorter one.
QString writeInput(const QByteArray& bytes, const QString& name) {
    return qovfuzz::writeFile(scratch().filePath(name), bytes);
}

// A fixed now: 2024-03-05 12:00 UTC.
constexpr int64_t nowSeconds = 1709640000;
// Everything that weighs a time gets this value instead of the clock, so a saved input gives the
// same outcome whenever it is run again.
const navgl::Timestamp now{navgl::Seconds(nowSeconds)};

// An empty result is accepted as an answer. Only a result whose first member is null, or a refusal
// with an empty message, ends the run.
void tilesetDescription(const QByteArray& text, int type) {
    try {
        const auto result = qov::weather::GetGribTilesetJsonWorker::parseTilesetJson(text, type, nowSeconds);
        if (result && !result->first) fault("a tileset list without its times");
    } catch (const qov::QovException& e) {
        if (e.message().isEmpty()) fault("a tileset description was refused without a message");
    }
}

// The reader takes a path, so the reply goes through a file. localTime reaches only the current
// reader; the tide branch ignores it.
void predictionReply(const QByteArray& bytes, bool currents, bool localTime) {
    const QString path = writeInput(bytes, QStringLiteral("reply.xml"));
    bool err = false;
    QString message;
    int code = 0;
    if (currents) {
        const auto container = qov::parseCurrentPredictionFile(path, &err, &message, &code, localTime);
        if (!err && !container) fault("a current reply read to nothing");
        // Tested apart from err: a container handed back along with an error is walked as well, so
        // its events must hold valid values too.
        if (container) {
            for (const auto& e : *container->currentPredictions()) {
                (void)e->timeText();
                if (e->currentType() < 0 || e->currentType() > 3) fault("a current event of no type");
            }
        }
    } else {
        const auto container = qov::parseHighLowTideFile(path, &err, &message, &code);
        if (!err && !container) fault("a tide reply read to nothing");
        if (container) {
            for (const auto& e : *container->highLowTidePredictions()) {
                (void)e->dayName();
                if (e->highLow() != 0 && e->highLow() != 1) fault("a tide event neither high nor low");
            }
        }
    }
    // The check is one-way: a message without an error is let through, an error without a message
    // is not.
    if (err && message.isEmpty()) fault("a prediction reply failed without a message");
    QFile::remove(path);
}

// catalogType matters only when table is true; the key/value reader is not given it.
void catalogFile(const QByteArray& bytes, int catalogType, bool table) {
    // These two bytes open every gzip stream. Taking the flag from the content lets one input
    // format reach both the plain and the inflating path, and a body that merely begins like gzip
    // tests the inflating path with damaged data.
    const bool gzip = bytes.startsWith("\x1f\x8b");
    const QString path = writeInput(bytes, QStringLiteral("catalog.txt"));
    bool err = false;
    QString message;
    if (table) {
        const qov::StationEntryList list = qov::loadStationTable(path, catalogType, gzip, &err, &message);
        if (list) {
            for (const auto& entry : *list) {
                if (!entry) fault("an empty station entry in a table");
            }
        }
    } else {
        (void)qov::loadKeyValueList(path, gzip, &err, &message);
    }
    if (err && message.isEmpty()) fault("a catalogue file failed without a message");
    QFile::remove(path);
}

// Splits the text into header lines and hands each known header to its parser. The two retry
// headers are only collected in the loop, because they are judged together after it.
void replyHeaders(const std::string& text) {
    const navgl::Resource tile = navgl::Resource::tile("https://tiles.example/{z}/{x}/{y}.pbf", 1.0f, 37, 81, 8,
                                                       navgl::Resource::TileScheme::XYZ);
    std::optional<std::string> retryAfter;
    std::optional<std::string> rateLimitReset;
    std::size_t start = 0;
    // The bound is inclusive, so empty text and the end after a last line feed each give one empty
    // line, which has no colon and is skipped. For "a: b" with a line feed (5 bytes) start goes 0,
    // 5, 6 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // Must move on before the colon test: its continue would otherwise read the same line for
        // ever.
        start = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // Header names are compared without regard to case. The cast is needed because
        // std::tolower is undefined for negative char values.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        // A value of spaces alone gives npos here, which erases it whole. Only spaces are
        // stripped, so a carriage return at the line's end stays in the value.
        value.erase(0, value.find_first_not_of(' '));
        if (name == "cache-control") {
            const auto cc = navgl::CacheControl::parse(value);
            (void)navgl::util::expirationTimeout(cc.toTimePoint(now), 0, now);
        } else if (name == "expires" || name == "last-modified") {
            (void)navgl::util::expirationTimeout(navgl::util::parseTimestamp(value.c_str()), 1, now);
        } else if (name == "retry-after") {
            // A repeated header overwrites the earlier one, so the last line counts.
            retryAfter = value;
        } else if (name == "x-rate-limit-reset") {
            rateLimitReset = value;
        } else if (name == "x-tile-redirect") {
            if (const auto raw = navgl::http::parseTileRedirect(value)) {
                // A redirect has to pass two steps: its text must parse, then it must be accepted
                // for the tile asked for. Failing either is an ordinary outcome.
                if (const auto redirect = navgl::http::acceptRedirect(*raw, tile)) {
                    // Level z has 2^z columns and rows: at z 3, x and y must be below 8. The level
                    // is tested first, so the shifts run only with z at most 8.
                    if (redirect->target.z > 8 || redirect->target.x >= (1u << redirect->target.z) ||
                        redirect->target.y >= (1u << redirect->target.z)) {
                        fault("a redirect outside the grid accepted:", value);
                    }
                }
            }
        }
    }
    // Runs for every input, also when neither header came and both optionals are empty.
    const auto retry = navgl::parseRetryHeaders(retryAfter, rateLimitReset, now);
    const navgl::Duration wait = navgl::util::errorRetryTimeout(5, 1, retry, now);
    if (wait.count() <= 0) fault("a rate limit that waits for nothing");
}

void chartIndex(const QByteArray& bytes) {
    (void)qovfuzz::storageRootInScratch();
    writeInput(bytes, QStringLiteral("root/mymaps.txt"));
    qov::MapIndex* index = qov::MapIndex::instance();
    // The same index object serves every input, so it has to reload after the write to take up
    // this input's file.
    index->reload();
    const QString problem = index->takeLoadProblem();
    for (const auto& entry : index->entries()) (void)entry.name;
    if (!problem.isEmpty() && index->count() != 0) fault("a damaged index lists charts");
    // The damaged file is kept aside: clear the folder for the next input.
    QDir root(scratch().filePath(QStringLiteral("root")));
    // The pattern matches the index file itself and any name that continues it.
    for (const QString& name : root.entryList({QStringLiteral("mymaps.txt*")}, QDir::Files | QDir::Hidden)) {
        root.remove(name);
    }
}

void chartReplies(const QString& text, int kind) {
    try {
        if (kind == 8) {
            (void)qov::parseDsnToMapkeyAnswer(text);
        } else {
            // A refusal has to come as an exception, so a null list is a fault of its own.
            const auto urls = qov::parseMapPartList(text);
            if (!urls) fault("a part list read to nothing");
        }
    } catch (const qov::QovException& e) {
        if (e.message().isEmpty()) fault("a chart reply was refused without a message");
    }
}

void searchReply(const QString& text) {
    bool ok = true;
    QString message;
    const auto results = qov::parseSearchResults(text, ok, message);
    // ok starts as true, so the reader must clear it to report a failure, and must then give a
    // message and no results.
    if (!ok && (results || message.isEmpty())) fault("a search reply failed without a message");
}

void routeLeg(const QString& text) {
    qov::NumberListPtr coordinates;
    qov::NumberListPtr depths;
    const QString message = qov::GetRouteOverNetworkWorker::parseLegReply(text, coordinates, depths);
    if (message.isEmpty()) {
        if (!coordinates || !depths) fault("a leg read without its lists");
        // The coordinates are number pairs: at least two points, no half point, and at most one
        // depth missing. Six numbers are three points and need two depths or more.
        if (coordinates->size() < 4 || coordinates->size() % 2 != 0 || depths->size() + 1 < coordinates->size() / 2) {
            fault("a leg of bad shape accepted:", text.toStdString());
        }
    }
}

void tileSource(const std::string& text) {
    std::string error;
    const auto tileset = navgl::style::conversion::parseTileJSON(text, error);
    if (!tileset && error.empty()) fault("a tile source description was refused without a message");
}

void favourites(const QByteArray& bytes) {
    const auto collection = qov::makeFavoriteStationCollection();
    qov::ByteArrayInputStream stream(bytes);
    try {
        collection->readFrom(stream);
    } catch (const qov::QovException& e) {
        if (e.message().isEmpty()) fault("a favourites file was refused without a message");
    }
    // Also reached after a refusal: whatever the collection holds then must still be free of null
    // entries. A null list is accepted.
    const qov::StationEntryList stations = collection->stations();
    if (stations) {
        for (const auto& entry : *stations) {
            if (!entry) fault("an empty favourite station");
        }
    }
}

} // namespace

// With pick 31 the remainder is 3 and the quotient 2, so the current reader runs without local
// time; pick 17 has quotient 1 and turns it on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Must come before data[0] is read and size - 1 is formed. A single byte is a valid input with
    // an empty body.
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    // Refused redirects and damaged files are told on standard error.
    const qovfuzz::QuietStderr quiet;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    switch (pick % 14) {
    case 0:
        tilesetDescription(body, (pick / 14) % 7);
        break;
    case 1:
        (void)qov::weather::GetLakeTempJsonWorker::parseLakeTempJson(body);
        break;
    case 2:
        predictionReply(body, false, false);
        break;
    case 3:
        predictionReply(body, true, (pick / 14) % 2 == 1);
        break;
    case 4:
        catalogFile(body, (pick / 14) % 3, true);
        break;
    case 5:
        catalogFile(body, 0, false);
        break;
    case 6:
        replyHeaders(body.toStdString());
        break;
    case 7:
        chartIndex(body);
        break;
    case 8:
    case 9:
        // Decoding replaces malformed UTF-8, so the text readers see replacement characters, while
        // the readers given body itself get the raw bytes.
        chartReplies(QString::fromUtf8(body), pick % 14);
        break;
    case 10:
        searchReply(QString::fromUtf8(body));
        break;
    case 11:
        routeLeg(QString::fromUtf8(body));
        break;
    case 12:
        tileSource(body.toStdString());
        break;
    case 13:
        favourites(body);
        break;
    }
    return 0;
}
