#pragma once

// Engine-wide chart-display settings: the values the Qt side writes once per
// settings change and the chart code reads wherever it needs them (style
// loading, sources, tile workers, chart buckets, symbol layout), plus a few
// small helpers around them (file operations, text splitting, byte lists,
// style descrambling).
//
// Thread safety
// - Every getter may be called from any thread at any time.
// - Flags and depths are std::atomic values: a reader sees the old or the new
//   value, never a torn one.
// - Texts and lists are immutable snapshots held through
//   std::shared_ptr<const T>, replaced as a whole with an atomic pointer swap.
//   A reader that took a snapshot (getParsedSourceUpdates) keeps it alive and
//   unchanged however the settings move on; a published list is never edited.
// - Writers (set/add/clear/commit) are meant for the GUI thread; they are
//   serialised among themselves by a writer lock, so a stray writer on another
//   thread is still safe.

#include "engine/base/export.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace navgl {

// ---- Scalar values ----------------------------------------------------------

// Folder under which the tile caches of sources live; stored unchanged.
QOV_EXPORT void setTopDirForFiles(const std::string& dir);
QOV_EXPORT std::string getTopDirForFiles();
QOV_EXPORT bool isTileCachingEnabled(); // always true

// Foreign base map: area classes "LNDARE", "ADMARE", "BUAARE", "LNDRGN",
// "BUISGL", "VEGATN" and line classes "BUISGL", "LNDELV", "ROADWY" are hidden
// while it is on.
QOV_EXPORT void setEnableForeignBaseMap(bool on);
QOV_EXPORT bool isForeignBaseMapEnabled();
QOV_EXPORT bool isAreaClassShownOnForeignBaseMap(const std::string& objectClass);
QOV_EXPORT bool isLineClassShownOnForeignBaseMap(const std::string& objectClass);

QOV_EXPORT void setAccessibilityModeOn(bool on);
QOV_EXPORT bool isAccessibilityModeOn();
QOV_EXPORT float accessibilityTextSizeScale(); // 1.75 when on, else 1.0
QOV_EXPORT float accessibilityIconSizeScale(); // 1.75 when on, else 1.0

QOV_EXPORT void setCenterAfterSourceLoaded(bool on);
QOV_EXPORT bool getCenterAfterSourceLoaded();

QOV_EXPORT void setCustomDepthShadingEnabled(bool on);
// True when the depth offset is not 0.0 (NaN counts as not 0.0) or custom
// depth shading is enabled.
QOV_EXPORT bool isCustomDepthShadingActive();

// Depth contours in metres; defaults 3.0, 8.0 and 20.0. Not checked for order.
QOV_EXPORT void setShadingShallowDepth(double metres);
QOV_EXPORT void setShadingSafetyDepth(double metres);
QOV_EXPORT void setShadingDeepDepth(double metres);
QOV_EXPORT double getShadingShallowDepth();
QOV_EXPORT double getShadingSafetyDepth();
QOV_EXPORT double getShadingDeepDepth();
// Safety depth minus depth offset (the style constant "@__getSafetyDepth__").
QOV_EXPORT double getSafetyDepthMinusOffset();
// 0 minus the depth offset: the charted depth below which a sounding dries
// once the offset is added (the style constant "@__getDryingDepth__").
QOV_EXPORT double getDryingDepthMinusOffset();

// Depth offset in metres; default 0.0.
QOV_EXPORT void setDepthOffset(double metres);
QOV_EXPORT double getDepthOffset();

QOV_EXPORT bool isBasemapSource(const std::string& sourceID); // == "basemap"

// ---- Style layers to remove at every style parse ------------------------------

QOV_EXPORT void addStyleLayerIDToRemove(const std::string& layerID);
QOV_EXPORT void clearStyleLayerIDsToRemove();
QOV_EXPORT bool isStyleLayerIDToRemove(const std::string& layerID);

// ---- Source overrides applied at every style parse ----------------------------

struct ParsedSourceUpdate {
    std::string sourceID;
    std::string sourceKey;
    std::string url;
    bool disabled = false;   // true: the source and its layers are left out
    uint8_t mode = 0;        // 0 network only, 1 local files only, 2 both
    std::string fallbackURL;
    std::shared_ptr<const std::vector<uint8_t>> ek;             // tile key bytes, or null
    std::shared_ptr<const std::vector<uint8_t>> descriptionKey; // description key bytes, or null
};

using ParsedSourceUpdates = std::vector<ParsedSourceUpdate>;

// Appends one override to the pending list (created on the first add). Mode
// codes other than 1 and 2 are stored as 0; the two byte texts are read with
// parseByteListText.
QOV_EXPORT void addToTmpParsedSourceUpdates(const std::string& sourceID,
                                            const std::string& sourceKey,
                                            const std::string& url,
                                            bool disabled,
                                            int32_t mode,
                                            const std::string& fallbackURL,
                                            const std::string& ekText,
                                            const std::string& descriptionKeyText);
// Publishes the pending list as the committed one; does nothing without one.
QOV_EXPORT void commitTmpParsedSourceUpdates();
// Snapshot of the committed list; null before the first commit.
QOV_EXPORT std::shared_ptr<const ParsedSourceUpdates> getParsedSourceUpdates();

// ---- Helpers -------------------------------------------------------------------

// Paths are UTF-8.
QOV_EXPORT bool fileExists(const std::string& path);          // openable for reading
QOV_EXPORT bool createDirectoryPath(const std::string& path); // true also when it exists
// Writes `data` byte for byte, replacing the file atomically (the old file stays
// untouched on failure). True only when every byte reached the file.
QOV_EXPORT bool writeFileBytes(const std::string& data, const std::string& path);

// Appends the pieces of `text` between delimiters: "a,,b" gives a, "", b;
// "a,b," gives a, b; ",a" gives "", a; "" gives nothing.
QOV_EXPORT void splitString(const std::string& text, char delimiter, std::vector<std::string>& out);

// "0x1F,0x2e" gives {0x1F, 0x2E}; "10, 20" gives {10, 20}. Each piece keeps its
// low 8 bits. Null for an empty text or when any piece is not a number.
QOV_EXPORT std::shared_ptr<const std::vector<uint8_t>> parseByteListText(const std::string& text);

namespace style {

using StyleDescrambleKey = std::array<uint8_t, 8>;

// The key protected style documents are prepared with, unless the settings
// say otherwise. Never logged.
QOV_EXPORT StyleDescrambleKey defaultStyleDescrambleKey();
QOV_EXPORT void setStyleDescrambleKey(const StyleDescrambleKey& key);
QOV_EXPORT StyleDescrambleKey getStyleDescrambleKey();

// XORs byte i of `text` with byte i % 8 of the key; applying it twice restores
// the text. The one-argument form uses the current setting.
QOV_EXPORT void descrambleStyle(std::string& text);
QOV_EXPORT void descrambleStyle(std::string& text, const StyleDescrambleKey& key);

} // namespace style

} // namespace navgl
