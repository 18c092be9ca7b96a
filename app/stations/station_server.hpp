#pragma once

// Addresses of the station services: the server's base address (a setting,
// so that tests and other installations can point elsewhere), the static-file
// request of the catalogue and tide database archives, and the form of the
// station-prediction request.
//
// Stand-in: the application's request builder (host names and request
// signing) replaces these functions; until then the requests go unsigned to
// the base address set here.

#include "engine/base/export.hpp"

#include <QPair>
#include <QString>
#include <QVector>

namespace qov {

using FormParams = QVector<QPair<QString, QString>>;

// "scheme://host[:port]" without a trailing "/"; empty until set. Published
// as an immutable snapshot, so worker threads may read it at any time.
QOV_EXPORT void setStationServerBaseUrl(const QString& baseUrl);
QOV_EXPORT QString stationServerBaseUrl();

// The archive of a catalogue (catalogue type 0 to 2 and region); empty when
// the server offers none for the pair.
QOV_EXPORT QString stationCatalogArchiveName(int region, int catalogType);

// base + "/stores/get_static_file/?f=" + the encoded file name; empty when
// the name or the base address is empty.
QOV_EXPORT QString staticFileUrl(const QString& fileName);
QOV_EXPORT QString stationCatalogUrl(int region, int catalogType);
QOV_EXPORT QString tideDbUrl();

// base + "/stores/get_marine_station/"; the parameters go as a form post.
QOV_EXPORT QString stationPredictionUrl();
// "stationinfo", "stationid", "begindate" and "enddate" (not for
// "currentsactivestation"), "rand" and "app".
QOV_EXPORT FormParams stationPredictionParams(const QString& stationId, const QString& beginDate,
                                              const QString& endDate, const QString& kindWord);

} // namespace qov
