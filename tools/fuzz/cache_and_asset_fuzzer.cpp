// libFuzzer target over the caches the map keeps on disk and the lists read
// from the assets or from a chart, as a damaged disk, another version or a
// foreign chart may have left them:
//   0 a tile file of the folder tile cache ("maps/<z>/<x>/<y>.pbf", plain or
//     gzip), requested through the default file source as the map requests it
//   1 a cached response of the offline database (its validators, expiry,
//     revalidation flag, body and compression flag), requested cache-only
//     through the default file source
//   2 a cached program binary of the GL program cache, decoded and checked
//     as the program cache does before it hands the binary to the driver
//   3 the long names of the object classes ("styles/s57types.txt")
//   4 the waypoint icon list ("styles/wpticons.txt")
//   5 the attributes of a charted feature as the nearby-feature search reads
//     them from a tile ("key=value" a line, the first line the class), then
//     described and summed up as the object query does
//
// Input: byte 0 picks the reader (its low 3 bits, taken modulo 6), whether
// the rest is the file's bytes or its text, compressed here (bit 3: gzip for
// 0 and 3), and for 5 the feature's geometry (bits 4 and 5). For 1 the next
// six bytes give how each cell is stored (their remainder by 5: text, blob,
// integer, real, null), then come the validator, the expiry, the flag, the
// modification time and the compression flag, each ended by a NUL byte, and
// the body. For the others the rest is the file.
//
// Besides the sanitizers it checks: every answer of the file source is data
// or an error with a message, a tile answer never holds more than a tile may,
// a plain tile file is answered with its bytes, and a cached response that
// is answered as data stores and reads back the same; a program binary is
// refused only with the error the program cache catches, and one that
// decodes writes and decodes back the same; a class name file gives no more
// names than it has lines, each looked up as read; an icon list that reads
// gives a list, one that does not says why.

#include "app/objquery/feature_description.hpp"
#include "app/objquery/feature_summary.hpp"
#include "app/objquery/object_class_names.hpp"
#include "app/stations/station_entry.hpp"
#include "engine/chart/nearby_search.hpp"
#include "engine/gl/binary_program.hpp"
#include "engine/globals/color_constants.hpp"
#include "engine/storage/offline_database.hpp"
#include "engine/storage/resource.hpp"
#include "engine/storage/response.hpp"
#include "engine/util/vector_tile_reader.hpp"
#include "tools/fuzz/file_source.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"
#include "tools/fuzz/sqlite_cells.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qovfuzz::fault;
using qovfuzz::scratch;
using qovfuzz::writeFile;

std::string pathOf(const char* name) { return qovfuzz::scratchPath(name); }

const std::string kCachedUrl = "https://maps.example.test/styles/harbour.json";

// One cached response written into the offline database before the file
// source opens it.
bool cacheOneResponse() {
    navgl::OfflineDatabase db(pathOf("cache.db"), 1 << 24);
    navgl::Response sound;
    sound.data = std::make_shared<const std::string>(std::string(300, 'h'));
    sound.etag = "\"v1\"";
    sound.expires = navgl::Timestamp(navgl::Seconds(4102444800));
    sound.modified = navgl::Timestamp(navgl::Seconds(1709640000));
    db.put(navgl::Resource::style(kCachedUrl), sound);
    return true;
}

// The file source of the process: a real offline database in the scratch
// folder (one cached response written into it first) and the real network
// side, kept offline.
struct Source {
    bool cached = cacheOneResponse();
    qovfuzz::OfflineFileSource files;
};

Source& source() {
    static Source* s = new Source();
    return *s;
}

navgl::Response answer(const navgl::Resource& resource) { return qovfuzz::answerOf(*source().files.source, resource); }

void checkAnswer(const navgl::Response& r, const char* what) {
    if (r.error && r.error->message.empty()) fault(what, "answered an error without a message");
    if (!r.error && !r.data && !r.noContent && !r.tileRedirect) fault(what, "answered neither data nor an error");
}

void tileFile(const QByteArray& bytes) {
    const std::string folder = pathOf("tiles");
    const QString file = QString::fromStdString(folder) + QStringLiteral("/maps/9/271/165.pbf");
    writeFile(file, bytes);
    const navgl::TileCacheOptions options(folder, ".pbf", navgl::TileCacheOptions::FileOnly, 0, nullptr, nullptr);
    const navgl::Response r = answer(navgl::Resource::tile("http://tiles.example.test/{z}/{x}/{y}.pbf", 1, 271, 165, 9,
                                                           navgl::Resource::TileScheme::XYZ, navgl::Resource::All,
                                                           options));
    checkAnswer(r, "a tile file");
    if (r.data && r.data->size() > navgl::vtile::maxTileBytes) fault("a tile file answered beyond the tile limit");
    const bool gzip = bytes.size() >= 2 && uint8_t(bytes[0]) == 0x1f && uint8_t(bytes[1]) == 0x8b;
    if (!gzip && (!r.data || *r.data != bytes.toStdString())) fault("a plain tile file is not answered with its bytes");
}

void cachedResponse(const QByteArray& input) {
    if (input.size() < 6) return;
    // The validator, the expiry, the revalidation flag, the modification
    // time and the compression flag, each up to a NUL byte; the body is the
    // rest, NUL bytes and all.
    std::vector<std::string> cells;
    int at = 6;
    for (int i = 0; i < 5; ++i) {
        const int end = input.indexOf('\0', at);
        cells.push_back(input.mid(at, end < 0 ? -1 : end - at).toStdString());
        at = end < 0 ? input.size() : end + 1;
    }
    cells.push_back(input.mid(at).toStdString());
    (void)source();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(pathOf("cache.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fault("cannot open");
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "UPDATE resources SET etag = ?1, expires = ?2, must_revalidate = ?3, modified = ?4, "
                           "compressed = ?5, data = ?6 WHERE url = ?7",
                           -1, &statement, nullptr) != SQLITE_OK) {
        fault("cannot prepare", sqlite3_errmsg(db));
    }
    for (int i = 0; i < 6; ++i) qovfuzz::bindCell(statement, i + 1, uint8_t(input[i]) % 5, cells[std::size_t(i)]);
    // The database keeps its keys as blobs.
    sqlite3_bind_blob(statement, 7, kCachedUrl.data(), int(kCachedUrl.size()), SQLITE_TRANSIENT);
    // The schema refuses some cells: no such row can be on disk.
    const bool stored = sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (!stored) return;

    navgl::Resource resource = navgl::Resource::style(kCachedUrl);
    resource.loadingMethod = navgl::Resource::CacheOnly;
    const navgl::Response r = answer(resource);
    checkAnswer(r, "a cached response");
    if (r.error || !r.data) return;
    navgl::OfflineDatabase again(":memory:", 1 << 24);
    again.put(resource, r);
    const std::optional<navgl::Response> back = again.get(resource);
    // An empty body is a body and an empty validator a validator: both read
    // back as they were stored.
    const bool sameBody = back && !back->noContent && back->data && *back->data == *r.data;
    const bool sameValidator = back && back->etag == r.etag;
    if (!sameBody || !sameValidator || back->expires != r.expires || back->modified != r.modified ||
        back->mustRevalidate != r.mustRevalidate) {
        fault("a cached response stores and reads back differently");
    }
}

void programBinary(const QByteArray& bytes) {
    std::optional<navgl::gl::BinaryProgram> binary;
    try {
        binary.emplace(bytes.toStdString());
    } catch (const std::runtime_error& e) {
        if (std::strlen(e.what()) == 0) fault("a program binary refused without a message");
        return;
    } catch (const std::exception& e) {
        fault("a program binary threw what the program cache does not catch:", e.what());
    }
    // What the program takes from a binary whose sources match.
    for (const char* name : {"a_pos", "a_normal", "a_data", "a_color", "u_matrix", "u_opacity", ""}) {
        if (const auto location = binary->attributeLocation(name)) {
            if (*location < 0 || *location >= 8) fault("an attribute location outside 0 to 7 was taken");
        }
        (void)binary->uniformLocation(name);
    }
    const std::string written = binary->serialize();
    try {
        const navgl::gl::BinaryProgram back(written);
        if (back.format() != binary->format() || back.code() != binary->code() ||
            back.identifier() != binary->identifier() || back.uniformList() != binary->uniformList() ||
            back.serialize() != written) {
            fault("a written program binary decodes differently");
        }
    } catch (const std::runtime_error& e) {
        fault("a written program binary does not decode:", e.what());
    }
}

void classNames(const QByteArray& bytes) {
    const QString path = writeFile(scratch().filePath(QStringLiteral("assets/styles/s57types.txt")), bytes);
    qov::objquery::resetObjectClassNames();
    qov::objquery::loadObjectClassNames(path);
    const QHash<QString, QString> parsed = qov::objquery::parseObjectClassNames(bytes);
    if (parsed.size() > bytes.count('\n') + 1) fault("more class names than lines");
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        // A gzip file's names are those of its text; a plain file's are these.
        if (bytes.startsWith("\x1f\x8b")) break;
        if (qov::objquery::objectClassLongName(it.key()) != it.value()) fault("a class name is looked up differently");
    }
    navgl::NearbyFeatureImpl feature(1, 0);
    feature.setClass(parsed.isEmpty() ? std::string("DEPARE") : parsed.begin().key().toStdString());
    (void)qov::objquery::featureSummaryText(feature, qov::objquery::DepthTextFormat::metres());
}

void iconList(const QByteArray& bytes, bool gzip) {
    const QString path = writeFile(scratch().filePath(QStringLiteral("assets/styles/wpticons.txt")), bytes);
    bool failed = false;
    QString why;
    const qov::KeyValueList list = qov::loadKeyValueList(path, gzip, &failed, &why);
    if (failed && (list || why.isEmpty())) fault("an icon list that does not read gives a list or no reason");
    if (!failed && !list) fault("an icon list that reads gives no list");
}

void chartFeature(const QByteArray& bytes, int geometry) {
    static const std::shared_ptr<const navgl::StyleColorConstants> constants = navgl::getStyleColorConstants();
    navgl::NearbyFeatureImpl feature(uint8_t(geometry), 0);
    const QList<QByteArray> lines = bytes.split('\n');
    feature.setClass(lines.value(0).toStdString());
    for (int i = 1; i < lines.size(); ++i) {
        const int eq = lines[i].indexOf('=');
        if (eq < 0) continue;
        feature.addProperty(lines[i].left(eq).toStdString(), lines[i].mid(eq + 1).toStdString(), *constants);
    }
    for (const float offset : {0.0f, 1.5f}) {
        const qov::objquery::DepthTextFormat depths = qov::objquery::DepthTextFormat::metres(offset);
        std::string text;
        (void)qov::objquery::describeChartFeature(feature, text, depths);
        (void)qov::objquery::featureSummaryText(feature, depths);
        (void)qov::objquery::joinCharAttributes(feature, 8);
    }
    (void)feature.propertiesText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qovfuzz::coreApplicationWithQuietOutput("cache_and_asset_fuzzer");
    // Refused files are told on standard error.
    const qovfuzz::QuietStderr quiet;
    const int reader = (data[0] & 7) % 6;
    const bool compress = (data[0] & 8) != 0;
    QByteArray body(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if (compress && (reader == 0 || reader == 3 || reader == 4)) body = qovfuzz::gzipped(body);
    switch (reader) {
    case 0: tileFile(body); break;
    case 1: cachedResponse(body); break;
    case 2: programBinary(body); break;
    case 3: classNames(body); break;
    case 4: iconList(body, compress); break;
    default: chartFeature(body, (data[0] >> 4) & 3); break;
    }
    return 0;
}
