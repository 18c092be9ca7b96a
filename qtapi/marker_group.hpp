#pragma once

// Marker groups: sets of icon markers with optional texts that the map shows
// as one GeoJSON source and one symbol layer, which the group adds to the
// current style itself. Changes reach the map through a throttled redraw
// that hands the source a copy of all markers' values, which become GeoJSON
// features on the tile worker that cuts the first tile (the features the
// group's GeoJSON text would give); marker icons are image files
// from the assets, added to the style's images under generated names before
// they are first drawn.
//
// Groups are made by QNavMap::makeAndAddMarkerGroup and registered with the
// map's overlay manager, which takes them off the map and puts them back
// around style changes. GUI thread only.

#include "engine/base/export.hpp"
#include "qtapi/marker_layer_types.hpp"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FeatureProperties;

namespace navgl {
namespace util {
class Throttler;
} // namespace util
} // namespace navgl

namespace navglh {

class MarkerLayerMap;
class OverlayManager;
struct MarkerLayerTestAccess;

// A marker's pixel ratio as the sprite can take it: values outside 1 to 4
// (zero, negative, not finite or absurdly large) are clamped into that range
// with one warning each.
QOV_EXPORT float clampMarkerPixelRatio(float pixelRatio);

class QOV_EXPORT MarkerGroup {
public:
    using TapCallback = void (*)(MarkerGroup*, int index, void* userData);

    MarkerGroup(OverlayManager* manager, std::uint64_t throttleMs);
    ~MarkerGroup();
    MarkerGroup(const MarkerGroup&) = delete;
    MarkerGroup& operator=(const MarkerGroup&) = delete;

    // alreadyInSprite 0: `icon` is an icon file path, uploaded before the
    // marker is first drawn; otherwise it names a sprite image. The first
    // flag has no effect. Note the order: pixel ratio, then angle.
    std::shared_ptr<Marker> addMarkerAtLonLat(bool, double longitude, double latitude, std::string icon, bool update,
                                              int anchorKind, float pixelRatio, float angle, int alreadyInSprite,
                                              std::string text);
    void removeMarker(Marker* marker, bool update);
    void removeMarker(std::shared_ptr<Marker> marker, bool update);
    void clear(bool update);
    // A new icon file for the marker; the flag, the float and the integer have
    // no effect.
    void changeMarkerTextOrIcon(std::shared_ptr<Marker> marker, bool, std::string icon, bool update, float, int);
    void changeMarkerTextToShow(std::shared_ptr<Marker> marker, std::string text, bool update);
    void moveMarker(std::shared_ptr<Marker> marker, double longitude, double latitude, bool update);
    void changeMarkerInitialAngle(Marker* marker, float angle, bool update);
    void changeMarkerInitialAngle(std::shared_ptr<Marker> marker, float angle, bool update);
    // Takes effect when the group's layer is next created.
    void setRotateWithMap(bool rotate);
    // Whether markers are drawn on top of one another (the default). Without
    // overlap the map's own symbol placement thins them at each zoom: a
    // marker is drawn where its icon collides with no marker placed before
    // it, and its text only with its icon; a marker that is not drawn is not
    // under the cursor either. Takes effect when the layer is next created.
    void setAllowOverlap(bool allow);
    // Markers placed before all the others, in this order, so that without
    // overlap they are drawn whatever lies near them (unless they collide
    // with one another). Markers no longer in the group are passed over.
    // Takes effect at the next redraw.
    void setPlacedFirst(std::vector<std::shared_ptr<Marker>> placed);

    std::vector<std::shared_ptr<Marker>>& getUserMarkersV() { return markers; }

    // Asks for a redraw through the throttle.
    void updateRenderingBucket();
    // Takes the layer and the source out of the style; the next redraw adds
    // them again under new identifiers.
    void removeFromMap();

    void setVisibility(bool visible);
    bool getVisibility();

    // The index of the marker whose feature is first in the box of
    // halfWidth and halfHeight pixels about (x, y); -1 for none. The index
    // is the marker's place at the redraw the map drew (markers removed
    // since may have moved others up the list).
    void getMarkerUnderCursor(double x, double y, int& index, int halfWidth, int halfHeight);
    // The marker that the feature first in that box was made from, wherever
    // it stands in the list now: the marker at the feature's place in one of
    // the last kKeptRedraws redraws (the newest first) that was drawn with
    // the feature's icon and text; null when that marker has been removed
    // since, or nothing is there. A feature of no redraw kept gives the
    // marker now at its place.
    std::shared_ptr<Marker> markerUnderCursor(double x, double y, int halfWidth, int halfHeight);
    // -1 unless a tap handler is installed and a marker is within 8 pixels,
    // whose handler is then called.
    void getMarkerClicked(double x, double y, int& index);
    void setTapCallback(void* userData, TapCallback callback);

    // The Web-Mercator world pixel position at `zoom` for 512-pixel tiles:
    // out[0] x, out[1] y.
    static void getMercatorCoordinatesAtZoom(double latitude, double longitude, int zoom, double* out);

    // A group kept on top is drawn above every other overlay of the map,
    // also those made after it (the own ship over a route being edited).
    // Set before the group is first drawn.
    void setKeptOnTop(bool on) { keptOnTop = on; }
    bool isKeptOnTop() const { return keptOnTop; }

    // Empty while the group is off the map.
    const QString& getSourceId() const { return sourceId; }
    const QString& getLayerId() const { return layerId; }

private:
    friend struct MarkerLayerTestAccess;

    struct TapHandler {
        void* userData;
        TapCallback callback;
    };

    std::shared_ptr<Marker> addNewMarker(double longitude, double latitude, std::string icon, int anchorKind,
                                         float angle, float pixelRatio, std::string text);
    void addMarkersToUploadToSprite(std::shared_ptr<Marker> marker);
    bool removeExistingMarker(Marker* marker);
    bool removeExistingMarker(const std::shared_ptr<Marker>& marker);
    void updateRenderingBucketBody();
    void createLayer(MarkerLayerMap& map, const QString& below);
    // The first feature in the box that has an "i", and that index.
    bool featureUnderCursor(double x, double y, int halfWidth, int halfHeight, FeatureProperties& feature, int& index);
    // The manager while it lives; null once the map is gone.
    OverlayManager* liveManager() const;

    OverlayManager* manager;
    std::weak_ptr<void> managerAlive;
    QString sourceId;
    QString layerId;
    std::vector<std::shared_ptr<Marker>> markers;
    std::vector<std::shared_ptr<Marker>> pendingUploads;
    bool rotateWithMap = false;
    bool keptOnTop = false;
    bool allowOverlap = true;
    std::vector<std::weak_ptr<Marker>> placedFirst;
    std::unique_ptr<TapHandler> tapHandler;
    std::shared_ptr<navgl::util::Throttler> throttle;
    // Features the last redraw left out for a number that is not finite.
    std::size_t refusedFeatures = 0;
    // What the last redraws handed the map, the newest first: each marker at
    // its place then, with the icon and text it was drawn with.
    struct DrawnMarker {
        std::weak_ptr<Marker> marker;
        std::string icon;
        std::string text;
    };
    static constexpr std::size_t kKeptRedraws = 3;
    std::deque<std::vector<DrawnMarker>> drawn;
};

// The icons one map's sprite holds, by icon file path.
class QOV_EXPORT MGLUserIconManger {
public:
    // Gives the sprite name of the icon file at `path`, uploading it first
    // when it is new; false when the file cannot be read or decoded.
    bool addIconToSprite(MarkerLayerMap& map, const std::string& path, float pixelRatio, std::string& spriteName);
    // Adds every registered icon again under its name (after a style load).
    void reuploadAll(MarkerLayerMap& map);

    std::size_t size() const { return icons.size(); }

private:
    struct Entry {
        float pixelRatio;
        std::string spriteName;
        std::string knownLine; // what the first lookup of a known path writes
        bool knownLineSaid = false; // later lookups are quiet
    };
    std::unordered_map<std::string, Entry> icons;
};

// Reads the scrambled icon file at `path` (UTF-8) and adds it to the map's
// images as `spriteName`; false when it cannot be read or decoded.
QOV_EXPORT bool uploadIconFile(MarkerLayerMap& map, const std::string& path, float pixelRatio,
                               const std::string& spriteName);

} // namespace navglh
