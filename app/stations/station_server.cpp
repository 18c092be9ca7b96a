/*
 * Builds the addresses and form fields of the station requests around one base address shared by
 * the whole process. The setter swaps in a new immutable string and the getter copies the current
 * one, so a request under construction keeps one consistent address. Until an address is set, the
 * URL functions return an empty string, and so does a catalogue the server lacks: the empty
 * archive name passes through staticFileUrl.
 */
#include "app/stations/station_server.hpp"

#include <QDateTime>
#include <QUrl>

#include <atomic>
#include <memory>

namespace qov {

namespace {

// The slot holds a string from the start, so the getter can dereference it without a null test.
// Reach it through std::atomic_load and std::atomic_store; a plain read during a swap is a data
// race.
std::shared_ptr<const QString>& baseSlot() {
    static std::shared_ptr<const QString> slot = std::make_shared<const QString>();
    return slot;
}

} // namespace

void setStationServerBaseUrl(const QString& baseUrl) {
    // Paths appended later begin with "/", so trailing slashes go. A base of "/" alone ends up
    // empty and counts as not set.
    QString text = baseUrl;
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    std::atomic_store(&baseSlot(), std::make_shared<const QString>(text));
}

QString stationServerBaseUrl() { return *std::atomic_load(&baseSlot()); }

QString stationCatalogArchiveName(int region, int catalogType) {
    struct Row {
        int type;
        int region;
        const char* archive;
    };
    // Type comes first here, region second, the reverse of the parameters: region 7 with type 0
    // gives "deutidestns.zip", with type 1 nothing.
    static const Row rows[] = {
        {0, 0, "usatidestns.zip"},  {0, 1, "cantidestns.zip"},  {0, 2, "nzltidestns.zip"},
        {0, 3, "gbrtidestns.zip"},  {0, 4, "nldtidestns.zip"},  {0, 7, "deutidestns.zip"},
        {0, 23, "nortidestns.zip"}, {0, 24, "austidestns.zip"}, {1, 0, "usacurrstns.zip"},
        {1, 1, "cancurrstns.zip"},  {2, 0, "usaactistns.zip"},
    };
    for (const Row& row : rows) {
        if (row.type == catalogType && row.region == region) return QString::fromLatin1(row.archive);
    }
    return QString();
}

QString staticFileUrl(const QString& fileName) {
    const QString base = stationServerBaseUrl();
    if (fileName.isEmpty() || base.isEmpty()) return QString();
    // Encoding keeps characters such as "&" or "#" in a name from ending the "f" value.
    return base + QStringLiteral("/stores/get_static_file/?f=") +
           QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

QString stationCatalogUrl(int region, int catalogType) {
    return staticFileUrl(stationCatalogArchiveName(region, catalogType));
}

QString tideDbUrl() { return staticFileUrl(QStringLiteral("qovweather3.zip")); }

QString stationPredictionUrl() {
    const QString base = stationServerBaseUrl();
    if (base.isEmpty()) return QString();
    return base + QStringLiteral("/stores/get_marine_station/");
}

FormParams stationPredictionParams(const QString& stationId, const QString& beginDate, const QString& endDate,
                                   const QString& kindWord) {
    FormParams params;
    params.append({QStringLiteral("stationinfo"), kindWord});
    params.append({QStringLiteral("stationid"), stationId});
    if (kindWord != QLatin1String("currentsactivestation")) {
        params.append({QStringLiteral("begindate"), beginDate});
        params.append({QStringLiteral("enddate"), endDate});
    }
    params.append({QStringLiteral("rand"), QString::number(QDateTime::currentMSecsSinceEpoch())});
    params.append({QStringLiteral("app"), QStringLiteral("marine")});
    return params;
}

} // namespace qov
