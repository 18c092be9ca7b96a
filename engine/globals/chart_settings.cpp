#include "engine/globals/chart_settings.hpp"
#include "engine/globals/testing.hpp"

#include "engine/globals/asset_scramble.hpp"
#include "engine/globals/leading_number.hpp"
#include "engine/globals/snapshot.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace navgl {

using globals_detail::Snapshot;

namespace {

using ByteList = std::vector<uint8_t>;
using TextList = std::vector<std::string>;

// Writers of the lists below take this lock for their read-modify-publish
// step; readers never do.
std::mutex writerMutex;

Snapshot<std::string> topDirForFiles;

std::atomic<bool> foreignBaseMapEnabled{false};
std::atomic<bool> accessibilityModeOn{false};
std::atomic<bool> centerAfterSourceLoaded{false};
std::atomic<bool> customDepthShadingEnabled{false};
std::atomic<double> shadingShallowDepth{3.0};
std::atomic<double> shadingSafetyDepth{8.0};
std::atomic<double> shadingDeepDepth{20.0};
std::atomic<double> depthOffset{0.0};

// The classes hidden on a foreign base map. Fixed, so nothing to publish.
constexpr const char* foreignAreaClasses[] = {"LNDARE", "ADMARE", "BUAARE", "LNDRGN", "BUISGL", "VEGATN"};
constexpr const char* foreignLineClasses[] = {"BUISGL", "LNDELV", "ROADWY"};

Snapshot<TextList> styleLayerIDsToRemove;

std::shared_ptr<ParsedSourceUpdates> pendingSourceUpdates; // writers only, under writerMutex
Snapshot<ParsedSourceUpdates> committedSourceUpdates;

template <size_t N>
bool listHolds(const char* const (&list)[N], const std::string& objectClass) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* entry) { return objectClass == entry; });
}

} // namespace

void setTopDirForFiles(const std::string& dir) {
    topDirForFiles.store(std::make_shared<const std::string>(dir));
}

std::string getTopDirForFiles() {
    const auto dir = topDirForFiles.load();
    return dir ? *dir : std::string();
}

bool isTileCachingEnabled() {
    return true;
}

void setEnableForeignBaseMap(bool on) {
    foreignBaseMapEnabled.store(on);
}

bool isForeignBaseMapEnabled() {
    return foreignBaseMapEnabled.load();
}

bool isAreaClassShownOnForeignBaseMap(const std::string& objectClass) {
    return !foreignBaseMapEnabled.load() || !listHolds(foreignAreaClasses, objectClass);
}

bool isLineClassShownOnForeignBaseMap(const std::string& objectClass) {
    return !foreignBaseMapEnabled.load() || !listHolds(foreignLineClasses, objectClass);
}

void setAccessibilityModeOn(bool on) {
    accessibilityModeOn.store(on);
}

bool isAccessibilityModeOn() {
    return accessibilityModeOn.load();
}

float accessibilityTextSizeScale() {
    return accessibilityModeOn.load() ? 1.75f : 1.0f;
}

float accessibilityIconSizeScale() {
    return accessibilityModeOn.load() ? 1.75f : 1.0f;
}

void setCenterAfterSourceLoaded(bool on) {
    centerAfterSourceLoaded.store(on);
}

bool getCenterAfterSourceLoaded() {
    return centerAfterSourceLoaded.load();
}

void setCustomDepthShadingEnabled(bool on) {
    customDepthShadingEnabled.store(on);
}

bool isCustomDepthShadingActive() {
    const double offset = depthOffset.load();
    return !(offset == 0.0) || customDepthShadingEnabled.load(); // NaN is "not 0.0"
}

void setShadingShallowDepth(double metres) { shadingShallowDepth.store(metres); }
void setShadingSafetyDepth(double metres) { shadingSafetyDepth.store(metres); }
void setShadingDeepDepth(double metres) { shadingDeepDepth.store(metres); }
double getShadingShallowDepth() { return shadingShallowDepth.load(); }
double getShadingSafetyDepth() { return shadingSafetyDepth.load(); }
double getShadingDeepDepth() { return shadingDeepDepth.load(); }

double getDryingDepthMinusOffset() {
    return 0.0 - depthOffset.load();
}

double getSafetyDepthMinusOffset() {
    return shadingSafetyDepth.load() - depthOffset.load();
}

void setDepthOffset(double metres) { depthOffset.store(metres); }
double getDepthOffset() { return depthOffset.load(); }

bool isBasemapSource(const std::string& sourceID) {
    return sourceID == "basemap";
}

void addStyleLayerIDToRemove(const std::string& layerID) {
    std::lock_guard<std::mutex> lock(writerMutex);
    const auto current = styleLayerIDsToRemove.load();
    auto next = current ? std::make_shared<TextList>(*current) : std::make_shared<TextList>();
    next->push_back(layerID);
    styleLayerIDsToRemove.store(std::move(next));
}

void clearStyleLayerIDsToRemove() {
    std::lock_guard<std::mutex> lock(writerMutex);
    if (styleLayerIDsToRemove.load()) styleLayerIDsToRemove.store(std::make_shared<const TextList>());
}

bool isStyleLayerIDToRemove(const std::string& layerID) {
    const auto list = styleLayerIDsToRemove.load();
    return list && std::find(list->begin(), list->end(), layerID) != list->end();
}

void addToTmpParsedSourceUpdates(const std::string& sourceID,
                                 const std::string& sourceKey,
                                 const std::string& url,
                                 bool disabled,
                                 int32_t mode,
                                 const std::string& fallbackURL,
                                 const std::string& ekText,
                                 const std::string& descriptionKeyText) {
    ParsedSourceUpdate update;
    update.sourceID = sourceID;
    update.sourceKey = sourceKey;
    update.url = url;
    update.disabled = disabled;
    update.mode = (mode == 1 || mode == 2) ? uint8_t(mode) : uint8_t(0);
    update.fallbackURL = fallbackURL;
    update.ek = parseByteListText(ekText);
    update.descriptionKey = parseByteListText(descriptionKeyText);

    std::lock_guard<std::mutex> lock(writerMutex);
    if (!pendingSourceUpdates) pendingSourceUpdates = std::make_shared<ParsedSourceUpdates>();
    pendingSourceUpdates->push_back(std::move(update));
}

void commitTmpParsedSourceUpdates() {
    std::lock_guard<std::mutex> lock(writerMutex);
    if (!pendingSourceUpdates) return;
    committedSourceUpdates.store(std::move(pendingSourceUpdates));
    pendingSourceUpdates.reset();
}

std::shared_ptr<const ParsedSourceUpdates> getParsedSourceUpdates() {
    return committedSourceUpdates.load();
}

void splitString(const std::string& text, char delimiter, std::vector<std::string>& out) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::shared_ptr<const std::vector<uint8_t>> parseByteListText(const std::string& text) {
    if (text.empty()) return nullptr;
    std::vector<std::string> pieces;
    splitString(text, ',', pieces);
    if (pieces.empty()) return nullptr;

    auto bytes = std::make_shared<ByteList>();
    bytes->reserve(pieces.size());
    for (const std::string& piece : pieces) {
        const int base = piece.compare(0, 2, "0x") == 0 ? 16 : 10;
        const auto read = globals_detail::readLeadingInteger(piece, base);
        if (!read) return nullptr;
        const auto value = globals_detail::toInt32(*read);
        if (!value) return nullptr;
        bytes->push_back(uint8_t(uint32_t(*value) & 0xFFu));
    }
    return bytes;
}

namespace style {

namespace {

constexpr uint64_t packKey(const StyleDescrambleKey& key) {
    uint64_t packed = 0;
    for (size_t i = 0; i < key.size(); ++i) packed |= uint64_t(key[i]) << (8 * i);
    return packed;
}

StyleDescrambleKey unpackKey(uint64_t packed) {
    StyleDescrambleKey key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(packed >> (8 * i));
    return key;
}

constexpr StyleDescrambleKey builtInDefaultKey = kStyleAssetKey;
constexpr uint64_t builtInDefaultPacked = packKey(builtInDefaultKey);

std::atomic<uint64_t> currentKey{builtInDefaultPacked};

} // namespace

StyleDescrambleKey defaultStyleDescrambleKey() {
    return builtInDefaultKey;
}

void setStyleDescrambleKey(const StyleDescrambleKey& key) {
    currentKey.store(packKey(key));
}

StyleDescrambleKey getStyleDescrambleKey() {
    return unpackKey(currentKey.load());
}

void descrambleStyle(std::string& text) {
    descrambleStyle(text, getStyleDescrambleKey());
}

void descrambleStyle(std::string& text, const StyleDescrambleKey& key) {
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(uint8_t(text[i]) ^ key[i % key.size()]);
}

} // namespace style

namespace globals_detail {

void resetChartSettingsForTesting() {
    std::lock_guard<std::mutex> lock(writerMutex);
    topDirForFiles.store(nullptr);
    foreignBaseMapEnabled.store(false);
    accessibilityModeOn.store(false);
    centerAfterSourceLoaded.store(false);
    customDepthShadingEnabled.store(false);
    shadingShallowDepth.store(3.0);
    shadingSafetyDepth.store(8.0);
    shadingDeepDepth.store(20.0);
    depthOffset.store(0.0);
    styleLayerIDsToRemove.store(nullptr);
    pendingSourceUpdates.reset();
    committedSourceUpdates.store(nullptr);
    style::setStyleDescrambleKey(style::defaultStyleDescrambleKey());
}

} // namespace globals_detail

} // namespace navgl
