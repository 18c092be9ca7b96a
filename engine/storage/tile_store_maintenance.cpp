// Copying downloaded chart parts into the tile stores, and deleting stores.

#include "engine/storage/default_file_source_impl.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/util/io.hpp"
#include "engine/util/log.hpp"

#include <chrono>
#include <cstdio>

namespace navgl {

namespace {

void reportJob(const DefaultFileSource::JobCallback& callback, bool ok, const std::string& error) {
    try {
        if (callback) {
            callback(ok, error);
        }
    } catch (...) {
        Log::record(EventSeverity::Error, Event::Database,
                    "Tile-store job callback failed: " + storage::exceptionText(std::current_exception()));
    }
}

} // namespace

void DefaultFileSource::Impl::deleteTilesInQovMbTilesCache(std::shared_ptr<TileStoreList> list,
                                                           JobCallback callback) {
    bool ok = true;
    std::string error;
    if (list) {
        for (const auto& entry : *list) {
            try {
                deleteTileStore(entry.first, entry.second, ok, error);
            } catch (...) {
                ok = false;
                error += storage::exceptionText(std::current_exception());
            }
        }
    }
    reportJob(callback, ok, error);
}

void DefaultFileSource::Impl::releaseTileStores(std::shared_ptr<TileStoreList> list,
                                                std::function<void()> whileClosed) {
    try {
        if (list) {
            for (const auto& entry : *list) {
                closeTileStore(entry.first, entry.second);
            }
        }
        if (whileClosed) {
            whileClosed();
        }
    } catch (...) {
        Log::record(EventSeverity::Error, Event::Database,
                    "Releasing tile stores failed: " + storage::exceptionText(std::current_exception()));
    }
}

bool DefaultFileSource::Impl::closeTileStore(const std::string& path, const std::string& tableName) {
    for (auto it = stores.begin(); it != stores.end(); ++it) {
        if ((*it)->matches(path, tableName)) {
            stores.erase(it);
            return true;
        }
    }
    return false;
}

void DefaultFileSource::Impl::deleteTileStore(const std::string& path, const std::string& tableName, bool& ok,
                                              std::string& error) {
    bool wasOpen = false;
    try {
        wasOpen = closeTileStore(path, tableName);
    } catch (...) {
        ok = false;
        error += storage::exceptionText(std::current_exception());
        return;
    }
    try {
        util::deleteFile(path);
    } catch (...) {
        ok = false;
        error += storage::exceptionText(std::current_exception());
    }
    if (!wasOpen) {
        return;
    }
    if (!findOrOpenTileStore(path, tableName, false)) {
        ok = false;
        error += "Error re-creating database afer deletion.";
    }
}

void DefaultFileSource::Impl::copyQovSqliteParts(std::shared_ptr<navglh::QovSqlitePartList> parts,
                                                 JobCallback callback) {
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    std::string error;
    if (parts) {
        // Every part is checked against the stores before any is copied, so
        // a refusal leaves every installed tile as it was.
        for (const auto& part : *parts) {
            try {
                if (part && !part->chart.empty()) {
                    refuseOwnerClash(*part, ok, error);
                }
            } catch (...) {
                ok = false;
                error += storage::exceptionText(std::current_exception());
            }
            if (!ok) {
                break;
            }
        }
        for (std::size_t i = 0; ok && i < parts->size(); ++i) {
            const auto& part = (*parts)[i];
            try {
                if (!part) {
                    ok = false;
                    error += "Empty chart part";
                } else {
                    copyQovSqlitePart(*part, ok, error);
                }
            } catch (...) {
                ok = false;
                error += storage::exceptionText(std::current_exception());
            }
        }
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    const std::string line = "UPDATING DB TIME:" + std::to_string(elapsed) + "microseconds\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    reportJob(callback, ok, error);
}

bool DefaultFileSource::Impl::openCopyEnds(const navglh::QovSqlitePart& part, QovMbtilesDb*& target,
                                           std::unique_ptr<QovMbtilesDb>& from, bool& ok, std::string& error) {
    target = findOrOpenTileStore(part.toDbPath, part.toTableName, false);
    if (!target) {
        ok = false;
        error += "Could not create todb:" + part.toTableName + ":" + part.toDbPath;
        return false;
    }
    try {
        // Table and column names come from the downloaded part list; the
        // store refuses any that is not a plain identifier.
        from = makeQovMbtiles(part.fromDbPath, part.fromTableName, true, part.zColumn, part.xColumn, part.yColumn,
                              part.dataColumn);
    } catch (...) {
        ok = false;
        error += storage::exceptionText(std::current_exception()) + "Could not create fromdb for " +
                 part.fromTableName + ":" + part.fromDbPath;
        return false;
    }
    return true;
}

void DefaultFileSource::Impl::refuseOwnerClash(const navglh::QovSqlitePart& part, bool& ok, std::string& error) {
    QovMbtilesDb* target = nullptr;
    std::unique_ptr<QovMbtilesDb> from;
    if (!openCopyEnds(part, target, from, ok, error)) {
        return;
    }
    const TileOwnerClash clash = from->ownerClash(*target, part.chart);
    if (clash.chart.empty()) {
        return;
    }
    ok = false;
    error += std::string(navglh::kTileCopyRefused) + (part.name.empty() ? part.fromDbPath : part.name) +
             " would replace " + std::to_string(clash.tiles) + (clash.tiles == 1 ? " tile" : " tiles") +
             " of the chart " + clash.chart + " (the first at " + std::to_string(clash.z) + "/" +
             std::to_string(clash.x) + "/" + std::to_string(clash.y) + ")";
    if (clash.otherTiles > 0) {
        error += " and " + std::to_string(clash.otherTiles) + " of other charts";
    }
}

void DefaultFileSource::Impl::copyQovSqlitePart(const navglh::QovSqlitePart& part, bool& ok, std::string& error) {
    QovMbtilesDb* target = nullptr;
    std::unique_ptr<QovMbtilesDb> from;
    if (!openCopyEnds(part, target, from, ok, error)) {
        return;
    }
    try {
        if (part.chart.empty()) {
            from->copyToOther(*target);
        } else {
            from->copyToOther(*target, part.chart);
        }
    } catch (...) {
        ok = false;
        error += storage::exceptionText(std::current_exception()) + "Exception in copyToOther";
    }
}

} // namespace navgl
