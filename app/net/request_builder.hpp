#pragma once

// Every request to the maker's servers is composed here: the URL (scheme,
// host, path, query), the ordered parameter pairs and, for most requests, a
// signature over them. The builder keeps no state; hosts and secrets come
// from the current server settings.
//
// Signing sorts the list in place (by key, then value, UTF-16 code units)
// and appends ("sig", md5-hex(prefix + k1 v1 k2 v2 ...)) last.

#include "app/net/server_settings.hpp"
#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace qov {

using ParamPair = std::pair<QString, QString>;
using ParamPairs = std::vector<ParamPair>;
using ParamList = std::shared_ptr<ParamPairs>;

class QOV_EXPORT ServerRequestBuilder {
public:
    static ServerRequestBuilder& instance();

    // ----- Shared parts
    QString buildUrl(const ServerHost& host, const QString& path, const ParamPairs& pairs) const;
    static void addParamIfNotEmpty(ParamPairs& list, const QString& key, const QString& value);
    static void addLanguageParam(ParamPairs& list);
    static QString languageName();
    static bool lessByKeyThenValue(const ParamPair& a, const ParamPair& b);
    // Sorts `list` and returns the lower-case hex MD5 signature.
    static QString signatureOf(const QString& prefix, ParamPairs& list);
    // Sorts and appends "sig" (the text "Signing error " when signing fails).
    void sign(ParamPairs& list) const;
    ParamList commonParams(const QString& requestKey, const QString& fileName, const QString& group,
                           const QString& nextPart, bool tokenUrls) const;
    ParamList staticFileParams(const QString& fileName) const;
    QString staticFileUrl(const ServerHost& host, const QString& fileName) const;

    // ----- Chart files
    QString mapFileUrl() const;
    ParamList mapFileParams(const QString& chartKey, const QString& nextPart, bool tokenUrls) const;
    // ----- Dataset names to chart keys
    QString dsnToMapIdUrl() const;
    ParamList dsnToMapIdParams(const QStringList& names) const;
    // ----- Chart search
    QString chartSearchUrl() const;
    ParamList chartSearchParams(const QString& text) const;
    // ----- Station predictions
    QString stationUrl() const;
    ParamList tidePredictionParams(const QString& stationId, const QString& begin, const QString& end) const;
    ParamList currentPredictionParams(const QString& stationId, const QString& begin, const QString& end) const;
    ParamList activeCurrentStationParams(const QString& stationId) const;
    ParamList stationParams(const QString& stationId, const QString& begin, const QString& end,
                            const QString& stationInfo) const;
    // ----- Static files
    QString backgroundSourcesListUrl() const;
    QString mapListUrl() const;
    QString downloadGridSourceUrl() const;
    QString wmmCoefficientsUrl() const;
    QString tideDatabaseUrl() const;
    // kind 0 tide, 1 current, 2 active current stations; other kinds: empty.
    QString stationCatalogueUrl(int region, int kind) const;
    QString tideCatalogueUrl(int region) const { return stationCatalogueUrl(region, 0); }
    QString currentCatalogueUrl(int region) const { return stationCatalogueUrl(region, 1); }
    QString activeCurrentCatalogueUrl(int region) const { return stationCatalogueUrl(region, 2); }
    // ----- Tile host descriptions
    // Where the map engine fetches the chart, raster chart and weather
    // tiles that the local stores lack ("{path}": /<source>/<z>/<x>/<y><ext>).
    QString chartTileUrlTemplate() const;
    QString gribTilesetJsonUrl(int kind) const;
    QString lakeTemperatureJsonUrl(int kind) const;
    // ----- Auto-routing
    QString autoRouteUrl(double srclon, double srclat, double destlon, double destlat, double mindepth,
                         bool disableRestriction, double depthOffset) const;
    // The token over an expiry text and the five number texts (lat first).
    QString autoRouteToken(const QString& expiry, const QString& srclat, const QString& srclon,
                           const QString& destlat, const QString& destlon, const QString& mindepth) const;
    // ----- Track upload
    QString trackUploadUrl() const;
    // The upload fields in the server's order, without the signature; an
    // empty dir key leaves "uuid" out, "device" is always sent empty.
    ParamList trackUploadParams(const QString& email, bool forcedReexport, const QString& trackUuid) const;
    // ("sig", signature) over the fields and the file pairs together; the
    // fields themselves are left as they are.
    ParamPair signUploadParams(const ParamPairs& fields, const ParamPairs& filePairs) const;
    // ----- Synchronisation test
    QString syncTestUrl() const;

    static QString regionName(int index);

private:
    ServerRequestBuilder() = default;
};

} // namespace qov
