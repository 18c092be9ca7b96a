/*
 * Turns one catalogue file into a single outcome: doWork chooses the station-table or the
 * key/value parser by the file kind, and each of its paths, caught exceptions included, ends in
 * report. That function emits the result unless the job was cancelled, then finished in either
 * case, so finished is the signal that marks the end of the job.
 */
#include "app/stations/catalog_loader.hpp"

#include "app/stations/weather_db_paths.hpp"

namespace qov {

WeatherCatalogFileLoader::WeatherCatalogFileLoader(int region, int catalogType, const QString& fileName)
    : region(region), catalogType(catalogType), fileName(fileName) {
    // The local static registers the type once, at the first construction; a queued signal needs
    // the registration to carry the pointer to another thread.
    static const int registered =
        qRegisterMetaType<WeatherCatalogLoadResultSharedPtr>("WeatherCatalogLoadResultSharedPtr");
    (void)registered;
}

void WeatherCatalogFileLoader::doWork() {
    try {
        if (catalogType < 0 || catalogType > 2) {
            report(-1, true, QStringLiteral("Unsupported catalog type:") + QString::number(catalogType), nullptr);
            return;
        }
        const WeatherDbPaths& paths = WeatherDbPaths::instance();
        fileType = paths.catalogFileType(catalogType, fileName);
        // A name that is not a plain file name gives no path and fails like a missing file.
        const QString path = paths.catalogFilePath(region, catalogType, fileName);
        bool err = false;
        QString text;
        auto result = std::make_shared<WeatherCatalogLoadResult>();
        if (fileType == 1) {
            // An empty path skips the parser, then becomes an error below. A null list replaces
            // the parser's message with the fixed one; an error set beside a non-null list keeps
            // the parser's text.
            result->stations = path.isEmpty() ? nullptr : loadStationTable(path, catalogType, false, &err, &text);
            if (path.isEmpty() || !result->stations) {
                err = true;
                text = QStringLiteral("An error occurred parsing station table");
            }
        } else {
            result->keyValueList = path.isEmpty() ? nullptr : loadKeyValueList(path, false, &err, &text);
            if (path.isEmpty() || !result->keyValueList) {
                err = true;
                text = QStringLiteral("An error occurred parsing keyval file");
            }
        }
        if (err) {
            report(fileType, true, text, nullptr);
        } else {
            report(catalogType, false, QStringLiteral(""), result);
        }
    } catch (...) {
        report(fileType, true, QStringLiteral("An error occurred loading the catalog file"), nullptr);
    }
}

void WeatherCatalogFileLoader::report(int kind, bool err, const QString& message,
                                      const WeatherCatalogLoadResultSharedPtr& result) {
    if (!cancelled.load()) emit weatherCatalogParsed(kind, err, message, result);
    emit finished();
}

} // namespace qov
