/*
 * Keeps one replaceable purge callback for the whole process and calls it with the store path and
 * source name of a weather or lake temperature source. Both delete functions end in one helper,
 * which does nothing without a callback or a source name. What the callback throws becomes a
 * logged warning.
 */
#include "app/weather/tile_cache_purge.hpp"

#include "app/core/app_log.hpp"
#include "app/core/app_options.hpp"
#include "app/core/qov_exception.hpp"

#include <cstdio>
#include <exception>

namespace qov::weather {

namespace {

TileCachePurger& purgerSlot() {
    static TileCachePurger purger;
    return purger;
}

void purge(const QString& databasePath, const QString& sourceId) {
    const TileCachePurger& purger = purgerSlot();
    if (!purger || sourceId.isEmpty()) return;
    // Stays null unless the thrown object carries no text; the warning then prints this instead of
    // `message`.
    const char* reason = nullptr;
    QString message;
    try {
        purger(databasePath, sourceId);
        return;
    } catch (const QovException& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = "unknown error";
    }
    qov::warningFormatted("Emptying the tile cache of %s failed: %s", sourceId.toLocal8Bit().constData(),
                          reason ? reason : message.toLocal8Bit().constData());
}

} // namespace

void setTileCachePurger(TileCachePurger purger) { purgerSlot() = std::move(purger); }

void deleteCachedWeatherTiles(int predictionType) {
    const AppOptions& options = AppOptions::instance();
    purge(options.weatherSourceStorePath(predictionType), AppOptions::weatherSourceName(predictionType));
}

void deleteCachedLakeTempTiles(int kind) {
    const AppOptions& options = AppOptions::instance();
    purge(options.lakeTempStorePath(kind), AppOptions::lakeTempSourceName(kind));
}

} // namespace qov::weather
