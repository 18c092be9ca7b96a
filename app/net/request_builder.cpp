/*
 * Turns chart, station, static file, tile, routing and track upload requests into URLs and lists
 * of key-value pairs. Requests with a separate parameter list have one method for the bare URL and
 * another for the pairs; static file and routing requests carry their pairs in the query instead.
 * Signed lists are filled first and passed to sign() last, because a pair added later would not be
 * covered by the hash. Track uploads are the exception: their fields are returned unsigned, and
 * signUploadParams signs them together with further pairs. Hosts and secrets are read from the
 * server settings on each call.
 */
#include "app/net/request_builder.hpp"

#include "app/core/storage_root.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QUrlQuery>

#include <algorithm>
#include <array>

namespace qov {

namespace {

// These texts are hashed as well as sent, so changing one also changes the signature of each
// signed request that carries it.
const QString kApp = QStringLiteral("marine");
const QString kPlatform = QStringLiteral("linux");
const QString kDevice = QStringLiteral("linux");
const QString kRender = QStringLiteral("vector");
const QString kVersion = QStringLiteral("1");
const QString kMapFilePath = QStringLiteral("/stores/get_new_map_file_marine/");
const QString kStaticFilePath = QStringLiteral("/stores/get_static_file/");
// The application's package identifier, sent with track uploads.
const QString kPackage = QStringLiteral("app.seabrim.marine");

// Milliseconds since the start of 1970 in UTC. Two calls within the same millisecond give the same
// text, so it is not a unique number.
QString nowMs() {
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Scheme and host, then the path.
QString hostUrl(const ServerHost& host, const QString& path) {
    // The parts are joined as they stand: nothing is escaped and no slash is put between host and
    // path, so a path that is not empty must begin with "/".
    return (host.https ? QStringLiteral("https://") : QStringLiteral("http://")) + host.name + path;
}

ParamList newList() {
    return std::make_shared<ParamPairs>();
}

// Appends without any check: an empty value is kept and a repeated key gives a second pair. Use
// addParamIfNotEmpty where an empty value should leave the pair out.
void add(ParamPairs& list, const QString& key, const QString& value) {
    list.emplace_back(key, value);
}

} // namespace

ServerRequestBuilder& ServerRequestBuilder::instance() {
    static ServerRequestBuilder builder;
    return builder;
}

QString ServerRequestBuilder::buildUrl(const ServerHost& host, const QString& path, const ParamPairs& pairs) const {
    QString url = hostUrl(host, path.isEmpty() ? QStringLiteral("/") : path);
    // Without pairs the URL ends at the path, with no bare "?". Otherwise the pairs keep their
    // order and repeated keys: ("f", "map.xml") and ("r", "a b") become "?f=map.xml&r=a%20b".
    if (!pairs.empty()) {
        QUrlQuery query;
        for (const auto& p : pairs) {
            query.addQueryItem(p.first, p.second);
        }
        url += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    }
    return url;
}

void ServerRequestBuilder::addParamIfNotEmpty(ParamPairs& list, const QString& key, const QString& value) {
    if (!value.isEmpty()) {
        add(list, key, value);
    }
}

QString ServerRequestBuilder::languageName() {
    // Gives the English name of the system's language, such as "German", not a code such as "de".
    return QLocale::languageToString(QLocale::system().language());
}

void ServerRequestBuilder::addLanguageParam(ParamPairs& list) {
    addParamIfNotEmpty(list, QStringLiteral("lang"), languageName());
}

// Comparing values matters when a key repeats, as "dsn" can: without it, equal keys could end up
// in any order and the hash would vary. Pairs equal in both parts are the same text, so their
// order makes no difference. Capitals sort before small letters, so "MAX_FILE_SIZE" comes before
// "app".
bool ServerRequestBuilder::lessByKeyThenValue(const ParamPair& a, const ParamPair& b) {
    if (a.first != b.first) {
        return a.first < b.first;
    }
    return a.second < b.second;
}

QString ServerRequestBuilder::signatureOf(const QString& prefix, ParamPairs& list) {
    // The caller's list itself is sorted, so the pairs are later sent in the order in which they
    // were hashed. With prefix "P", the list (b, 2), (a, 1) becomes (a, 1), (b, 2) and the hashed
    // text is "Pa1b2", with no separators.
    std::sort(list.begin(), list.end(), lessByKeyThenValue);
    QString text = prefix;
    for (const auto& p : list) {
        text += p.first;
        text += p.second;
    }
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Call this once, as the last step: a second call would sort the first "sig" into the list and
// hash it too.
void ServerRequestBuilder::sign(ParamPairs& list) const {
    QString sig;
    try {
        sig = signatureOf(serverSettings()->signingPrefix, list);
    } catch (...) {
        // A failure does not stop the request. The pair is still added, so the last pair of the
        // list is "sig" in either case, which signUploadParams relies on.
        sig = QStringLiteral("Signing error ");
    }
    add(list, QStringLiteral("sig"), sig);
}

// The order of the additions below has no effect on the result, since sign() sorts the list. What
// counts is which pairs are present: the file name, for one, is added even when empty, while an
// empty group or next part is left out.
ParamList ServerRequestBuilder::commonParams(const QString& requestKey, const QString& fileName, const QString& group,
                                             const QString& nextPart, bool tokenUrls) const {
    auto list = newList();
    add(*list, QStringLiteral("i"), installId());
    add(*list, QStringLiteral("f"), fileName);
    add(*list, QStringLiteral("r"), requestKey);
    addLanguageParam(*list);
    // Depends on the exact, case-sensitive file name. mapFileParams passes this name, so its lists
    // carry the extra pair.
    if (fileName == QLatin1String("map.xml")) {
        add(*list, QStringLiteral("qovsqlite"), QStringLiteral("1"));
    }
    addParamIfNotEmpty(*list, QStringLiteral("p"), group);
    addParamIfNotEmpty(*list, QStringLiteral("n"), nextPart);
    add(*list, QStringLiteral("ver"), kVersion);
    add(*list, QStringLiteral("rand"), nowMs());
    add(*list, QStringLiteral("app"), kApp);
    if (tokenUrls) {
        add(*list, QStringLiteral("tokenurls"), QStringLiteral("1"));
    }
    add(*list, QStringLiteral("render"), kRender);
    sign(*list);
    return list;
}

// This list is not signed, so it keeps the order written here. The time in "rand" makes the
// resulting URL change between calls, so the URL is no stable key for a file.
ParamList ServerRequestBuilder::staticFileParams(const QString& fileName) const {
    auto list = newList();
    add(*list, QStringLiteral("i"), installId());
    add(*list, QStringLiteral("f"), fileName);
    addLanguageParam(*list);
    add(*list, QStringLiteral("rand"), nowMs());
    add(*list, QStringLiteral("platform"), kPlatform);
    add(*list, QStringLiteral("device"), kDevice);
    add(*list, QStringLiteral("app"), kApp);
    add(*list, QStringLiteral("render"), kRender);
    return list;
}

QString ServerRequestBuilder::staticFileUrl(const ServerHost& host, const QString& fileName) const {
    return buildUrl(host, kStaticFilePath, *staticFileParams(fileName));
}

// ----- Chart files and dataset names

QString ServerRequestBuilder::mapFileUrl() const {
    // The empty list keeps the query out of the URL; the pairs come separately from mapFileParams.
    return buildUrl(serverSettings()->serverHost, kMapFilePath, {});
}

ParamList ServerRequestBuilder::mapFileParams(const QString& chartKey, const QString& nextPart, bool tokenUrls) const {
    return commonParams(chartKey, QStringLiteral("map.xml"), QString(), nextPart, tokenUrls);
}

QString ServerRequestBuilder::dsnToMapIdUrl() const {
    return buildUrl(serverSettings()->serverHost, QStringLiteral("/stores/marine_dsn_to_map_id"), {});
}

ParamList ServerRequestBuilder::dsnToMapIdParams(const QStringList& names) const {
    auto list = newList();
    // Each name that is not empty gives its own "dsn" pair, and duplicates stay. Signing then
    // sorts them, so the order of the names is lost: "B", "", "A" ends up as dsn=A, dsn=B.
    for (const auto& name : names) {
        addParamIfNotEmpty(*list, QStringLiteral("dsn"), name);
    }
    addParamIfNotEmpty(*list, QStringLiteral("platform"), kPlatform);
    addParamIfNotEmpty(*list, QStringLiteral("app"), kApp);
    addParamIfNotEmpty(*list, QStringLiteral("i"), installId());
    addParamIfNotEmpty(*list, QStringLiteral("rand"), nowMs());
    addLanguageParam(*list);
    addParamIfNotEmpty(*list, QStringLiteral("render"), kRender);
    sign(*list);
    return list;
}

QString ServerRequestBuilder::chartSearchUrl() const {
    return buildUrl(serverSettings()->serverHost, QStringLiteral("/stores/searchmarine"), {});
}

ParamList ServerRequestBuilder::chartSearchParams(const QString& text) const {
    auto list = newList();
    addLanguageParam(*list);
    // An empty search text leaves "fname" out, but the list is still built and signed.
    addParamIfNotEmpty(*list, QStringLiteral("fname"), text);
    addParamIfNotEmpty(*list, QStringLiteral("app"), kApp);
    addParamIfNotEmpty(*list, QStringLiteral("intelligent"), QStringLiteral("1"));
    addParamIfNotEmpty(*list, QStringLiteral("rand"), nowMs());
    addParamIfNotEmpty(*list, QStringLiteral("i"), installId());
    sign(*list);
    return list;
}

// ----- Stations

QString ServerRequestBuilder::stationUrl() const {
    return buildUrl(serverSettings()->serverHost, QStringLiteral("/stores/get_marine_station/"), {});
}

ParamList ServerRequestBuilder::stationParams(const QString& stationId, const QString& begin, const QString& end,
                                              const QString& stationInfo) const {
    auto list = newList();
    add(*list, QStringLiteral("i"), installId());
    add(*list, QStringLiteral("stationinfo"), stationInfo);
    add(*list, QStringLiteral("stationid"), stationId);
    addLanguageParam(*list);
    // Only this exact word leaves the dates out. For other values both dates are sent as given,
    // even when empty, because add() does not filter; their format is not checked here either.
    if (stationInfo != QLatin1String("currentsactivestation")) {
        add(*list, QStringLiteral("begindate"), begin);
        add(*list, QStringLiteral("enddate"), end);
    }
    add(*list, QStringLiteral("rand"), nowMs());
    add(*list, QStringLiteral("app"), kApp);
    sign(*list);
    return list;
}

ParamList ServerRequestBuilder::tidePredictionParams(const QString& stationId, const QString& begin,
                                                     const QString& end) const {
    return stationParams(stationId, begin, end, QStringLiteral("tideprediction"));
}

ParamList ServerRequestBuilder::currentPredictionParams(const QString& stationId, const QString& begin,
                                                        const QString& end) const {
    return stationParams(stationId, begin, end, QStringLiteral("currentsprediction"));
}

ParamList ServerRequestBuilder::activeCurrentStationParams(const QString& stationId) const {
    // The two empty dates never reach the list, since stationParams skips them for this word.
    return stationParams(stationId, QString(), QString(), QStringLiteral("currentsactivestation"));
}

// ----- Static files

QString ServerRequestBuilder::backgroundSourcesListUrl() const {
    return staticFileUrl(serverSettings()->serverHost, QStringLiteral("bgmaps.txt"));
}

QString ServerRequestBuilder::mapListUrl() const {
    // Taken from the test host, unlike the other static files, which come from the server host.
    return staticFileUrl(serverSettings()->testHost, QStringLiteral("maplist.txt"));
}

QString ServerRequestBuilder::downloadGridSourceUrl() const {
    return staticFileUrl(serverSettings()->serverHost, QStringLiteral("grid_pbfs.json"));
}

QString ServerRequestBuilder::wmmCoefficientsUrl() const {
    return staticFileUrl(serverSettings()->serverHost, QStringLiteral("wmm.zip"));
}

QString ServerRequestBuilder::tideDatabaseUrl() const {
    return staticFileUrl(serverSettings()->serverHost, QStringLiteral("qovweather3.zip"));
}

QString ServerRequestBuilder::stationCatalogueUrl(int region, int kind) const {
    struct Row {
        int region;
        const char* files[3]; // by kind
    };
    // The region is a number to search for, not a position in this table: the rows jump from 4 to
    // 7 and from 7 to 23. The numbers match the positions in regionName, so 23 is Norway in both.
    // A null entry means that the region has no file of that kind.
    static const std::array<Row, 8> rows = {{
        {0, {"usatidestns.zip", "usacurrstns.zip", "usaactistns.zip"}},
        {1, {"cantidestns.zip", "cancurrstns.zip", nullptr}},
        {2, {"nzltidestns.zip", nullptr, nullptr}},
        {3, {"gbrtidestns.zip", nullptr, nullptr}},
        {4, {"nldtidestns.zip", nullptr, nullptr}},
        {7, {"deutidestns.zip", nullptr, nullptr}},
        {23, {"nortidestns.zip", nullptr, nullptr}},
        {24, {"austidestns.zip", nullptr, nullptr}},
    }};
    // Must come before the search, because kind is used as an index into the three file names of a
    // row.
    if (kind < 0 || kind > 2) {
        return QString();
    }
    QString file;
    for (const auto& row : rows) {
        // Region 1 with kind 1 gives "cancurrstns.zip". The null test must stay ahead of the
        // conversion to a string.
        if (row.region == region && row.files[kind]) {
            file = QString::fromLatin1(row.files[kind]);
        }
    }
    return staticFileUrl(serverSettings()->serverHost, file);
}

// ----- Tile host

QString ServerRequestBuilder::gribTilesetJsonUrl(int kind) const {
    QString path;
    if (kind == 0) {
        path = QStringLiteral("/weather/wind/qov_predtiles.json");
    } else if (kind == 1) {
        // Kinds 2 to 5 share one description, so the URL does not tell them apart.
        path = QStringLiteral("/weather/wave/qov_predtiles.json");
    } else if (kind >= 2 && kind <= 5) {
        path = QStringLiteral("/weather/pptg/qov_predtiles.json");
    }
    return hostUrl(serverSettings()->tileHost, path);
}

QString ServerRequestBuilder::chartTileUrlTemplate() const {
    // The braces stay in the text as a placeholder, to be replaced for each tile; hostUrl does not
    // escape them.
    return hostUrl(serverSettings()->tileHost, QStringLiteral("/charts{path}"));
}

QString ServerRequestBuilder::lakeTemperatureJsonUrl(int kind) const {
    QString path;
    if (kind == 0) {
        path = QStringLiteral("/weather/surface_temperature_raster/myinfo.json");
    } else if (kind == 1) {
        path = QStringLiteral("/weather/surface_temperature_vector/myinfo.json");
    }
    return hostUrl(serverSettings()->tileHost, path);
}

// ----- Auto-routing

QString ServerRequestBuilder::autoRouteToken(const QString& expiry, const QString& srclat, const QString& srclon,
                                             const QString& destlat, const QString& destlon,
                                             const QString& mindepth) const {
    // The order is part of the hash: latitude comes before longitude here, although autoRouteUrl
    // lists longitude first. The number texts follow each other without separators, and a single
    // space stands before the secret.
    const QString message = expiry + QStringLiteral("/waterrouting") + srclat + srclon + destlat + destlon +
                            mindepth + QLatin1Char(' ') + serverSettings()->routeTokenSecret;
    // An MD5 hash has 16 bytes, which Base64 writes as 24 characters, the last two being "=".
    // Removing those leaves a token of 22 characters.
    QString token = QString::fromLatin1(QCryptographicHash::hash(message.toUtf8(), QCryptographicHash::Md5).toBase64());
    token.remove(QLatin1Char('='));
    // "+" and "/" have meanings of their own in URLs, so they are swapped for the characters of
    // the URL form of Base64.
    token.replace(QLatin1Char('+'), QLatin1Char('-'));
    token.replace(QLatin1Char('/'), QLatin1Char('_'));
    return token;
}

QString ServerRequestBuilder::autoRouteUrl(double srclon, double srclat, double destlon, double destlat,
                                           double mindepth, bool disableRestriction, double depthOffset) const {
    // Three days from now, in whole seconds: 259200000 ms is 3 x 86400 x 1000. At 1700000000000 ms
    // the sum is 1700259200000, and the text is "1700259200".
    const QString expiry = QString::number((QDateTime::currentMSecsSinceEpoch() + 259200000LL) / 1000);
    // Fixed notation with six decimals, a point in every locale and no exponent: 5 becomes
    // "5.000000". Each number is converted once and the same text goes into both token and query,
    // so the two cannot differ by rounding.
    auto text = [](double v) { return QString::number(v, 'f', 6); };
    const QString sLat = text(srclat), sLon = text(srclon), dLat = text(destlat), dLon = text(destlon),
                  depth = text(mindepth);
    const QString token = autoRouteToken(expiry, sLat, sLon, dLat, dLon, depth);
    ParamPairs list;
    // A number's text is never empty, so these pairs are present even for 0, which is sent as
    // "0.000000".
    addParamIfNotEmpty(list, QStringLiteral("srclon"), sLon);
    addParamIfNotEmpty(list, QStringLiteral("srclat"), sLat);
    addParamIfNotEmpty(list, QStringLiteral("destlon"), dLon);
    addParamIfNotEmpty(list, QStringLiteral("destlat"), dLat);
    addParamIfNotEmpty(list, QStringLiteral("mindepth"), depth);
    addParamIfNotEmpty(list, QStringLiteral("of"), QStringLiteral("xml"));
    // The test is on the number, not its text: an offset of 0.0000001 is still sent, as
    // "0.000000".
    if (depthOffset != 0.0) { // NaN counts as not 0
        addParamIfNotEmpty(list, QStringLiteral("depoffset"), text(depthOffset));
    }
    if (disableRestriction) {
        addParamIfNotEmpty(list, QStringLiteral("disablerectrc"), QStringLiteral("1"));
    }
    // The expiry goes out as the same text that was hashed. This list is not passed to sign(); the
    // token takes the place of a "sig" pair.
    add(list, QStringLiteral("ts"), expiry);
    add(list, QStringLiteral("token"), token);
    return buildUrl(serverSettings()->routingHost, QStringLiteral("/waterrouting"), list);
}

// ----- Track upload

QString ServerRequestBuilder::trackUploadUrl() const {
    return buildUrl(serverSettings()->serverHost, QStringLiteral("/stores/upload_tracks_to_account"), {});
}

ParamList ServerRequestBuilder::trackUploadParams(const QString& email, bool forcedReexport,
                                                  const QString& trackUuid) const {
    // Kept in a variable so that the site word and the track source below come from the same
    // settings object.
    const auto settings = serverSettings();
    auto list = newList();
    auto& l = *list;
    // The helper looks at the text, not at a number, so "0" counts as not empty and is sent.
    addParamIfNotEmpty(l, QStringLiteral("m"), QStringLiteral("0"));
    addParamIfNotEmpty(l, QStringLiteral("MAX_FILE_SIZE"), QStringLiteral("2097152"));
    addParamIfNotEmpty(l, QStringLiteral("emailaddr"), email);
    addParamIfNotEmpty(l, QStringLiteral("emailonly"), QStringLiteral("1"));
    addParamIfNotEmpty(l, QStringLiteral("mproperyty"), settings->siteWord);
    addParamIfNotEmpty(l, QStringLiteral("batchend"), QStringLiteral("0"));
    addParamIfNotEmpty(l, QStringLiteral("extension"), QStringLiteral("gpxgz"));
    addParamIfNotEmpty(l, QStringLiteral("Action"), QStringLiteral("Upload"));
    addParamIfNotEmpty(l, QStringLiteral("track_source"), settings->trackSource);
    addParamIfNotEmpty(l, QStringLiteral("uuid"), trackUuid);
    addParamIfNotEmpty(l, QStringLiteral("platform"), kPlatform);
    addParamIfNotEmpty(l, QStringLiteral("app"), kApp);
    // Uses add() because addParamIfNotEmpty would drop the pair.
    add(l, QStringLiteral("device"), QString()); // sent, and signed, empty
    addLanguageParam(l);
    addParamIfNotEmpty(l, QStringLiteral("i"), installId());
    addParamIfNotEmpty(l, QStringLiteral("package"), kPackage);
    addParamIfNotEmpty(l, QStringLiteral("rand"), nowMs());
    // Sent in both cases, as "1" or "0", unlike the routing switch, which is left out when off.
    addParamIfNotEmpty(l, QStringLiteral("forcedreexport"), forcedReexport ? QStringLiteral("1") : QStringLiteral("0"));
    // Returned unsigned. Sign and send this same list: a second call takes a new time for "rand",
    // and a signature made over the first list would no longer fit.
    return list;
}

ParamPair ServerRequestBuilder::signUploadParams(const ParamPairs& fields, const ParamPairs& extra) const {
    // sign() sorts the list it is given and adds to it, so it works on a copy and the caller's
    // fields keep their order.
    ParamPairs copy = fields;
    copy.insert(copy.end(), extra.begin(), extra.end());
    sign(copy);
    // sign() appends its pair last, so the final element is the signature and the rest of the copy
    // can be dropped.
    return copy.back();
}

QString ServerRequestBuilder::syncTestUrl() const {
    return hostUrl(serverSettings()->testHost, QStringLiteral("/static_html/s/infile.txt"));
}

QString ServerRequestBuilder::regionName(int index) {
    // The position is the region number that stationCatalogueUrl searches for, so new names belong
    // at the end: one inserted earlier would shift the later regions away from their files.
    static const char* const names[] = {
        "USA", "Canada", "New Zealand", "United Kingdom", "Netherlands", "Belgium", "Iceland", "Germany",
        "Caribbean", "South Africa", "Oman", "Croatia", "Estonia", "Argentina", "Malta", "Spain", "Portugal",
        "Brazil", "Latvia", "Austria", "Denmark", "Europe Rivers & Waterways", "Finland", "Norway", "Australia",
        "Sweden", "Russia", "Arabian/Persian Gulf & Red Sea", "Malta, Cypress & S. Mediterranean Sea",
        "Malaysia/South China Sea", "Ukraine (Black Sea)", "Seychelles / Mauritius", "Maldives/Sri Lanka",
        "Falklands Islands", "Fiji/Vanuatu", "Scotia Sea", "Greenland", "Faroe Islands", "France", "Italy",
        "Greece", "Turkey", "Minnesota", "Russia(RR)"};
    // Counted from the table, so the range check below follows when names are added. An index
    // outside it gives an empty string.
    const int count = static_cast<int>(sizeof(names) / sizeof(names[0]));
    if (index < 0 || index >= count) {
        return QString();
    }
    return QString::fromUtf8(names[index]);
}

} // namespace qov
