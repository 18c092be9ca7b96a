#include "engine/globals/download_grid.hpp"
#include "engine/globals/testing.hpp"

#include "engine/globals/snapshot.hpp"

#include <atomic>
#include <mutex>

namespace navgl {

using globals_detail::Snapshot;

namespace {

constexpr int32_t tileExtent = 8192;
constexpr int32_t maxCellsPerSide = tileExtent;
constexpr int32_t maxZoomDifference = 13; // 2^13 == 8192

std::atomic<int32_t> downloadGridZoom{9};

std::mutex writerMutex;
std::shared_ptr<QuadSet> pendingDownloadedQuads; // writers only, under writerMutex
Snapshot<QuadSet> liveDownloadedQuads;
Snapshot<QuadSet> selectedQuads;
Snapshot<DownloadedDsnSet> downloadedDsns;

bool holds(const std::shared_ptr<const QuadSet>& set, const std::string& key) {
    return set && set->find(key) != set->end();
}

} // namespace

void setDownloadGridZoom(int32_t zoom) {
    downloadGridZoom.store(zoom);
}

int32_t gridCellsPerTileSide(int32_t z) {
    const int64_t difference = int64_t(downloadGridZoom.load()) - int64_t(z);
    if (difference < 0) return 1;
    if (difference >= maxZoomDifference) return maxCellsPerSide;
    return int32_t(1) << difference;
}

int32_t gridCellIndexInTile(int32_t cellsPerSide, int32_t x, int32_t y) {
    const int32_t n = cellsPerSide < 1 ? 1 : (cellsPerSide > maxCellsPerSide ? maxCellsPerSide : cellsPerSide);
    const int32_t cellSize = tileExtent / n;
    return n * (x / cellSize) + y / cellSize;
}

void addToTmpDownloadedQuads(const std::string& quadKey) {
    std::lock_guard<std::mutex> lock(writerMutex);
    if (!pendingDownloadedQuads) pendingDownloadedQuads = std::make_shared<QuadSet>();
    pendingDownloadedQuads->emplace(quadKey, uint8_t(1));
}

void commitTmpDownloadedQuads() {
    std::lock_guard<std::mutex> lock(writerMutex);
    liveDownloadedQuads.store(std::move(pendingDownloadedQuads));
    pendingDownloadedQuads.reset();
}

bool isQuadDownloaded(const std::string& quadKey) {
    return holds(liveDownloadedQuads.load(), quadKey);
}

void selectQuad(const std::string& quadKey) {
    std::lock_guard<std::mutex> lock(writerMutex);
    const auto current = selectedQuads.load();
    if (holds(current, quadKey)) return;
    auto next = current ? std::make_shared<QuadSet>(*current) : std::make_shared<QuadSet>();
    next->emplace(quadKey, uint8_t(1));
    selectedQuads.store(std::move(next));
}

bool deselectQuad(const std::string& quadKey) {
    std::lock_guard<std::mutex> lock(writerMutex);
    const auto current = selectedQuads.load();
    if (!holds(current, quadKey)) return false;
    auto next = std::make_shared<QuadSet>(*current);
    next->erase(quadKey);
    selectedQuads.store(std::move(next));
    return true;
}

bool isQuadSelected(const std::string& quadKey) {
    return holds(selectedQuads.load(), quadKey);
}

void clearSelectedQuads() {
    std::lock_guard<std::mutex> lock(writerMutex);
    if (selectedQuads.load()) selectedQuads.store(std::make_shared<const QuadSet>());
}

std::shared_ptr<const QuadSet> getSelectedQuads() {
    return selectedQuads.load();
}

void addDownloadedDsn(const std::string& name) {
    std::lock_guard<std::mutex> lock(writerMutex);
    const auto current = downloadedDsns.load();
    if (current && current->count(name)) return;
    auto next = current ? std::make_shared<DownloadedDsnSet>(*current) : std::make_shared<DownloadedDsnSet>();
    next->insert(name);
    downloadedDsns.store(std::move(next));
}

void clearDownloadedDsns() {
    std::lock_guard<std::mutex> lock(writerMutex);
    if (downloadedDsns.load()) downloadedDsns.store(std::make_shared<const DownloadedDsnSet>());
}

void replaceDownloadedDsns(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(writerMutex);
    if (names.empty() && !downloadedDsns.load()) return;
    downloadedDsns.store(std::make_shared<const DownloadedDsnSet>(names.begin(), names.end()));
}

bool isDsnDownloadedForTile(uint8_t z, uint32_t x, uint32_t y) {
    const auto set = downloadedDsns.load();
    if (!set) return false;
    if (z < 7) {
        const unsigned shift = unsigned(7 - z) % 32;
        x <<= shift;
        y <<= shift;
    } else {
        const unsigned shift = unsigned(z - 7) % 32;
        x >>= shift;
        y >>= shift;
    }
    const std::string key = "7_" + std::to_string(x) + "_" + std::to_string(y);
    return set->count(key) != 0;
}

namespace globals_detail {

void resetDownloadGridForTesting() {
    std::lock_guard<std::mutex> lock(writerMutex);
    downloadGridZoom.store(9);
    pendingDownloadedQuads.reset();
    liveDownloadedQuads.store(nullptr);
    selectedQuads.store(nullptr);
    downloadedDsns.store(nullptr);
}

} // namespace globals_detail

} // namespace navgl
