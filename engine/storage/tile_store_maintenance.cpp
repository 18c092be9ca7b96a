// Copying downloaded chart parts into the tile stores, and deleting stores.

#include "engine/storage/default_file_source_impl.hpp"
#include "engine/storage/storage_errors.hpp"
#include "engine/util/beside.hpp"
#include "engine/util/io.hpp"
#include "engine/util/log.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <utility>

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

// The whole checks of a copy's parts, each on threads of its own beside
// the copy. The refusal said is that of the first part (in the list's
// order) that fails, as when the parts are checked one after the other.
class PartChecks {
public:
    explicit PartChecks(const navglh::QovSqlitePartList& parts) {
        for (const auto& part : parts) {
            names.push_back(part ? (part->name.empty() ? part->fromDbPath : part->name) : std::string());
            checks.emplace_back();
            if (!part || !part->checkWhole) {
                continue;
            }
            auto check = [layout = partLayout(*part), path = part->fromDbPath]() -> std::string {
                try {
                    return tileStoreProblem(path, layout);
                } catch (const std::exception& e) {
                    return std::string("it could not be checked: ") + e.what();
                } catch (...) {
                    return "it could not be checked";
                }
            };
            checks.back() = util::runBeside(check);
        }
    }
    PartChecks(const PartChecks&) = delete;
    PartChecks& operator=(const PartChecks&) = delete;

    // Waits for every check: the refusal, or an empty text when all passed.
    const std::string& refusal() {
        if (waited) {
            return refused;
        }
        waited = true;
        for (std::size_t i = 0; i < checks.size(); ++i) {
            if (!checks[i].valid()) {
                continue;
            }
            const std::string problem = checks[i].get();
            if (!problem.empty() && refused.empty()) {
                const char* said = problem == kTileStoreInUse ? " cannot be checked now: " : " is not a sound chart store: ";
                refused = std::string(navglh::kTileCopyRefused) + names[i] + said + problem;
            }
        }
        return refused;
    }

private:
    std::vector<std::string> names;
    std::vector<std::future<std::string>> checks;
    bool waited = false;
    std::string refused;
};

bool regularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool anyFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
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
            storeReadFailures.erase(std::make_pair(path, tableName));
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
        // The parts are checked while they are copied; no copy commits
        // before every check has passed.
        PartChecks checks(*parts);
        const std::function<bool()> checksPassed = [&checks] { return checks.refusal().empty(); };
        // The stores this copy makes.
        std::vector<std::pair<std::string, std::string>> made;
        for (const auto& part : *parts) {
            if (part && !anyFile(part->toDbPath)) {
                made.emplace_back(part->toDbPath, part->toTableName);
            }
        }
        // What a build that never ended (a crash while it ran) left beside a
        // store goes.
        for (const auto& part : *parts) {
            try {
                if (part) {
                    removeUnfinishedStoreBuild(part->toDbPath);
                }
            } catch (...) {
                Log::record(EventSeverity::Warning, Event::Database,
                            "An unfinished build of the store " + part->toDbPath + " could not be removed: " +
                                storage::exceptionText(std::current_exception()));
            }
        }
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
                    copyQovSqlitePart(*part, checksPassed, ok, error);
                }
            } catch (...) {
                ok = false;
                error += storage::exceptionText(std::current_exception());
            }
        }
        // A part that is not sound is said before anything else that failed;
        // nothing was committed, and no store that the copy made is left.
        if (!checks.refusal().empty()) {
            ok = false;
            error = checks.refusal();
            removeMadeStores(made);
        }
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    const std::string line = "UPDATING DB TIME:" + std::to_string(elapsed) + "microseconds\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    reportJob(callback, ok, error);
}

void DefaultFileSource::Impl::removeMadeStores(const std::vector<std::pair<std::string, std::string>>& made) {
    for (const auto& store : made) {
        try {
            closeTileStore(store.first, store.second);
            for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
                const std::string path = store.first + suffix;
                if (regularFile(path)) {
                    util::deleteFile(path);
                }
            }
        } catch (...) {
            Log::record(EventSeverity::Error, Event::Database,
                        "The refused copy's new store " + store.first +
                            " could not be removed: " + storage::exceptionText(std::current_exception()));
        }
    }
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

void DefaultFileSource::Impl::copyQovSqlitePart(const navglh::QovSqlitePart& part,
                                                const std::function<bool()>& mayCommit, bool& ok,
                                                std::string& error) {
    QovMbtilesDb* target = nullptr;
    std::unique_ptr<QovMbtilesDb> from;
    if (!openCopyEnds(part, target, from, ok, error)) {
        return;
    }
    // A store without a tile (the first chart into it) is built anew beside
    // its file and renamed into place; a store that holds tiles takes the
    // copy row by row.
    bool anew = false;
    try {
        anew = holdsNoTiles(part.toDbPath, part.toTableName);
    } catch (...) {
        // Not a store that reads: the copy into it says what fails.
    }
    try {
        bool copied = false;
        if (anew) {
            closeTileStore(part.toDbPath, part.toTableName);
            target = nullptr;
            copied = from->copyToNewStore(part.toDbPath, part.toTableName, part.chart, mayCommit);
        } else {
            copied = from->copyToOther(*target, part.chart, mayCommit);
        }
        if (!copied) {
            ok = false; // refused before the commit; the caller says why
        }
    } catch (...) {
        ok = false;
        error += storage::exceptionText(std::current_exception()) + "Exception in copyToOther";
    }
    if (anew) {
        // Open again, so that the chart source's tiles are found at once.
        findOrOpenTileStore(part.toDbPath, part.toTableName, false);
    }
}

} // namespace navgl
