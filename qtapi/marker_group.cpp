/*
 * Keeps a group of markers and shows them on the map through one GeoJSON source and one symbol
 * layer. Changes alter the marker list and, when asked to, invoke the throttler, whose callback
 * updateRenderingBucketBody uploads queued icons, hands over a copy of the features and creates
 * the layer if there is none. Hit tests go the other way: the map returns a feature, and its "i"
 * is matched against the remembered redraws to find the marker. The icon registry at the end ties
 * file paths to sprite names, so one path is uploaded once and can be uploaded again under the
 * same name.
 */
#include "qtapi/marker_group.hpp"

#include "engine/base/number_format.hpp"
#include "engine/base/text_escape.hpp"
#include "engine/base/web_mercator.hpp"
#include "engine/globals/asset_scramble.hpp"
#include "qtapi/marker_geojson.hpp"
#include "qtapi/marker_layer_map.hpp"
#include "qtapi/overlay_manager.hpp"
#include "qtapi/throttler.hpp"

#include <QColor>
#include <QDebug>
#include <QImage>
#include <QUuid>
#include <QVariantList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_set>

namespace navglh {

namespace {

// Numbers the sprite names of every icon registry of every map.
std::uint64_t spriteNameCounter = 0;

constexpr float minimumPixelRatio = 1.0f;
constexpr float maximumPixelRatio = 4.0f;

std::string printable(const std::string& text) { return navgl::util::escapeForDisplay(text); }

// An unchecked cast: markers given to a group must be UserMarker objects. Null stays null.
UserMarker* userMarker(Marker* marker) { return static_cast<UserMarker*>(marker); }

// A decimal integer after optional blanks, trailing characters ignored;
// false without digits or outside the 32-bit range.
bool parseLeadingInt(const std::string& text, int& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    // The wider type lets this test see the real number: 3000000000 is refused and not wrapped
    // into a negative int.
    if (parsed < std::numeric_limits<int>::min() || parsed > std::numeric_limits<int>::max()) return false;
    value = int(parsed);
    return true;
}

// While a redraw uploads its markers' icons, the lines it writes to
// standard error are collected and written at its end in one go: a group of
// 10,000 markers sharing one icon writes 10,000 lines, and one write each
// would cost more than the rest of the redraw.
thread_local std::string* collectedErrorLines = nullptr;

void errorLine(const std::string& line) {
    if (collectedErrorLines) {
        collectedErrorLines->append(line).push_back('\n');
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// Inside another collection (a redraw started by a redraw) the lines join
// the outer one, so they keep their order.
class CollectedErrorLines {
public:
    // `outer` is null just for the outermost object on this thread, and that one alone puts its
    // own string in place.
    CollectedErrorLines() : outer(collectedErrorLines) {
        if (!outer) collectedErrorLines = &lines;
    }
    ~CollectedErrorLines() {
        if (outer) return;
        // Reset before `lines` goes away with this object, or errorLine would append to a string
        // that no longer exists.
        collectedErrorLines = nullptr;
        if (lines.empty()) return;
        std::fwrite(lines.data(), 1, lines.size(), stderr);
        std::fflush(stderr);
    }
    // The thread's pointer may refer to this object's own `lines`, which a copy would not share,
    // and a second destructor would write the lines again.
    CollectedErrorLines(const CollectedErrorLines&) = delete;
    CollectedErrorLines& operator=(const CollectedErrorLines&) = delete;

private:
    std::string* outer;
    std::string lines;
};

} // namespace

Marker::~Marker() = default;

// The anchor kind is cut to its low 8 bits: 256 is stored as 0 and -1 as 255. The pixel ratio is
// stored as given; addMarkerAtLonLat clamps it beforehand.
UserMarker::UserMarker(double longitude_, double latitude_, std::string icon_, int anchorKind_, float angle_,
                       float pixelRatio_, std::string text_)
    : longitude(longitude_), latitude(latitude_), icon(std::move(icon_)), anchorKind(uint8_t(anchorKind_ & 0xff)),
      angle(angle_), pixelRatio(pixelRatio_), text(std::move(text_)) {}

// Brings 0.5 up to 1 and 9 down to 4, with a warning. NaN fails both comparisons of the first test
// and so gets past it; it needs its own case below, as std::clamp would hand it back.
float clampMarkerPixelRatio(float pixelRatio) {
    if (pixelRatio >= minimumPixelRatio && pixelRatio <= maximumPixelRatio) return pixelRatio;
    const float clamped =
        std::isnan(pixelRatio) ? minimumPixelRatio : std::clamp(pixelRatio, minimumPixelRatio, maximumPixelRatio);
    qWarning().noquote() << "Marker pixel ratio out of range:" << QString::fromStdString(navgl::util::formatDouble(pixelRatio))
                         << "using" << QString::fromStdString(navgl::util::formatDouble(clamped));
    return clamped;
}

// ---- marker group ----

MarkerGroup::MarkerGroup(OverlayManager* manager_, std::uint64_t throttleMs)
    : manager(manager_), managerAlive(manager_ ? manager_->lifetime() : std::weak_ptr<void>()),
      throttle(std::make_shared<navgl::util::Throttler>(int64_t(throttleMs) * 1000000,
                                                        [this] { updateRenderingBucketBody(); })) {}

// The source and layer go first, while the ids and the throttler still exist. The throttler's
// callback holds a bare pointer to this group, so the throttler is cancelled and let go before the
// lists are emptied.
MarkerGroup::~MarkerGroup() {
    removeFromMap();
    throttle.reset();
    tapHandler.reset();
    pendingUploads.clear();
    markers.clear();
}

// The raw pointer may be used just while the manager's lifetime token lives. A group made without
// a manager has an empty token, which counts as expired, so null comes back then too.
OverlayManager* MarkerGroup::liveManager() const { return managerAlive.expired() ? nullptr : manager; }

std::shared_ptr<Marker> MarkerGroup::addMarkerAtLonLat(bool, double longitude, double latitude, std::string icon,
                                                       bool update, int anchorKind, float pixelRatio, float angle,
                                                       int alreadyInSprite, std::string text) {
    std::shared_ptr<Marker> marker = addNewMarker(longitude, latitude, std::move(icon), anchorKind, angle,
                                                  clampMarkerPixelRatio(pixelRatio), std::move(text));
    // With any other value than 0 the icon text is taken to be a sprite name already and goes to
    // the layer as it stands.
    if (alreadyInSprite == 0) addMarkersToUploadToSprite(marker);
    if (update) throttle->invoke();
    return marker;
}

std::shared_ptr<Marker> MarkerGroup::addNewMarker(double longitude, double latitude, std::string icon,
                                                  int anchorKind, float angle, float pixelRatio, std::string text) {
    auto marker =
        std::make_shared<UserMarker>(longitude, latitude, std::move(icon), anchorKind, angle, pixelRatio, std::move(text));
    // Added at the end, so the positions of the markers before it stay the same.
    markers.push_back(marker);
    return marker;
}

void MarkerGroup::addMarkersToUploadToSprite(std::shared_ptr<Marker> marker) {
    pendingUploads.push_back(std::move(marker));
}

bool MarkerGroup::removeExistingMarker(Marker* marker) {
    const auto found = std::find_if(markers.begin(), markers.end(),
                                    [marker](const std::shared_ptr<Marker>& m) { return m.get() == marker; });
    if (found == markers.end()) return false;
    // Later markers move down by one, so the "i" of features already on the map no longer fits
    // this list; markerUnderCursor makes up for that with `drawn`.
    markers.erase(found);
    return true;
}

bool MarkerGroup::removeExistingMarker(const std::shared_ptr<Marker>& marker) {
    return removeExistingMarker(marker.get());
}

void MarkerGroup::removeMarker(Marker* marker, bool update) {
    // A marker that is not in the group causes no redraw.
    if (removeExistingMarker(marker) && update) throttle->invoke();
}

// The parameter holds its own reference, so the marker stays alive while the list gives up its
// entry.
void MarkerGroup::removeMarker(std::shared_ptr<Marker> marker, bool update) { removeMarker(marker.get(), update); }

void MarkerGroup::clear(bool update) {
    markers.clear();
    if (update) throttle->invoke();
}

// The new icon is taken as a file path and queued for upload, with the pixel ratio the marker
// already has. Until the next redraw the marker's icon is that path and not a sprite name.
void MarkerGroup::changeMarkerTextOrIcon(std::shared_ptr<Marker> marker, bool, std::string icon, bool update, float,
                                         int) {
    if (!marker) return;
    userMarker(marker.get())->icon = std::move(icon);
    addMarkersToUploadToSprite(marker);
    if (update) throttle->invoke();
}

void MarkerGroup::changeMarkerTextToShow(std::shared_ptr<Marker> marker, std::string text, bool update) {
    if (!marker) return;
    // Needs no upload: the text travels in the feature itself, as "t".
    userMarker(marker.get())->text = std::move(text);
    if (update) throttle->invoke();
}

void MarkerGroup::moveMarker(std::shared_ptr<Marker> marker, double longitude, double latitude, bool update) {
    if (!marker) return;
    UserMarker* m = userMarker(marker.get());
    m->longitude = longitude;
    m->latitude = latitude;
    // With `update` false, many moves can be made and then shown together by one
    // updateRenderingBucket call.
    if (update) throttle->invoke();
}

void MarkerGroup::changeMarkerInitialAngle(Marker* marker, float angle, bool update) {
    if (!marker) return;
    userMarker(marker)->angle = angle;
    if (update) throttle->invoke();
}

void MarkerGroup::changeMarkerInitialAngle(std::shared_ptr<Marker> marker, float angle, bool update) {
    changeMarkerInitialAngle(marker.get(), angle, update);
}

// Read when createLayer runs, so a layer that already exists keeps its alignment; the same holds
// for setAllowOverlap.
void MarkerGroup::setRotateWithMap(bool rotate) { rotateWithMap = rotate; }

void MarkerGroup::setAllowOverlap(bool allow) { allowOverlap = allow; }

// Kept as weak references, so the list keeps no marker alive, and turned into positions at each
// redraw, as these shift when markers are removed. Asks for no redraw itself.
void MarkerGroup::setPlacedFirst(std::vector<std::shared_ptr<Marker>> placed) {
    placedFirst.assign(placed.begin(), placed.end());
}

void MarkerGroup::updateRenderingBucket() { throttle->invoke(); }

void MarkerGroup::updateRenderingBucketBody() {
    OverlayManager* owner = liveManager();
    // Returns before the queue is touched, so icons waiting during a style reload are still there
    // for the next redraw.
    if (!owner || owner->isReloadingStyle()) return;
    MarkerLayerMap& map = owner->map();

    // A marker queued twice (its icon changed twice) is uploaded once: after
    // its first upload its icon is a sprite name, no longer a file path.
    {
        std::unordered_set<Marker*> uploaded;
        CollectedErrorLines errorLines;
        for (const std::shared_ptr<Marker>& queued : pendingUploads) {
            // insert reports false for a marker seen before in this redraw, which is how the
            // second entry is skipped.
            if (!queued || !uploaded.insert(queued.get()).second) continue;
            UserMarker* marker = userMarker(queued.get());
            std::string name;
            if (!owner->addIconToSprite(marker->icon, marker->pixelRatio, name)) {
                errorLine("Upload url to sprite failed:" + printable(marker->icon));
                name.clear();
            }
            // From here on the icon is the sprite name that the layer looks up through "imak".
            // After a failed upload it is empty, and the path is not tried again for this marker.
            marker->icon = name;
        }
        pendingUploads.clear();
    }

    // The features go to the map as a copy of the markers' values, made into
    // GeoJSON values when the first tile is cut: no text to write or read.
    std::vector<std::size_t> first;
    for (const std::weak_ptr<Marker>& weak : placedFirst) {
        const std::shared_ptr<Marker> marker = weak.lock();
        if (!marker) continue;
        const auto found = std::find(markers.begin(), markers.end(), marker);
        // Markers that are gone, or no longer in this group, do not get here, so each position is
        // valid in `markers`.
        if (found != markers.end()) first.push_back(std::size_t(found - markers.begin()));
    }
    // Made after the uploads, because it copies the icons and needs the sprite names, not the
    // paths.
    auto features = std::make_shared<const MarkerFeatures>(markers, first);
    std::vector<DrawnMarker> handed;
    handed.reserve(markers.size());
    for (const std::shared_ptr<Marker>& marker : markers) {
        const UserMarker* m = userMarker(marker.get());
        // A null marker gets an empty entry, so that a place in `handed` equals the "i" of the
        // feature.
        handed.push_back(m ? DrawnMarker{marker, m->icon, m->text} : DrawnMarker{});
    }
    // The newest redraw is in front, where the hit test begins. Older ones are kept, up to
    // kKeptRedraws, so that a feature from an earlier redraw can still be traced to its marker.
    drawn.push_front(std::move(handed));
    if (drawn.size() > kKeptRedraws) drawn.pop_back();
    // Said once for as long as the same number of them stays out.
    if (features->refused() != refusedFeatures && features->refused() > 0) {
        qWarning() << "Markers left out for a position or angle that is not a number:" << features->refused();
    }
    // Stored even when it is 0, so going from 2 to 0 and back to 2 warns again.
    refusedFeatures = features->refused();
    // Gives `features` away, so its refused count has to be read before this. The source must be
    // there before createLayer, which names it in the layer.
    OverlayManager::putSource(map, sourceId, deferredGeoJsonSource(std::move(features)));
    if (layerId.isEmpty()) createLayer(map, owner->layerToAddBelow(this));
}

void MarkerGroup::createLayer(MarkerLayerMap& map, const QString& below) {
    // A random id, so the layers of several groups on one map do not clash.
    layerId = QUuid::createUuid().toString();
    QVariantMap layer;
    layer.insert(QStringLiteral("id"), layerId);
    layer.insert(QStringLiteral("type"), QStringLiteral("symbol"));
    layer.insert(QStringLiteral("source"), sourceId);
    map.addLayer(layer, below);

    auto layout = [&](const char* name, const QVariant& value) {
        map.setLayoutProperty(layerId, QString::fromLatin1(name), value);
    };
    auto paint = [&](const char* name, const QVariant& value) {
        map.setPaintProperty(layerId, QString::fromLatin1(name), value);
    };
    // The names in braces are filled from each feature's properties and must match those
    // MarkerFeatures::make writes; "xx" and "yy" are there for anchor kind 0 alone.
    layout("icon-image", QStringLiteral("{imak}"));
    layout("icon-offset-x-perc", QStringLiteral("{xx}"));
    layout("icon-offset-y-perc", QStringLiteral("{yy}"));
    layout("icon-padding", 0);
    // Icons on top of one another, or thinned by the collision of icons and
    // texts; a thinned marker's text goes with its icon.
    layout("icon-allow-overlap", allowOverlap);
    layout("icon-ignore-placement", allowOverlap);
    layout("icon-optional", allowOverlap);
    layout("icon-angle", QStringLiteral("{an}"));
    if (rotateWithMap) layout("icon-rotation-alignment", QStringLiteral("map"));
    layout("text-field", QStringLiteral("{t}"));
    layout("text-allow-overlap", false);
    layout("text-ignore-placement", false);
    layout("text-optional", true);
    layout("disable-intl-vert-char", true);
    paint("text-halo-color", QColor(QStringLiteral("#000000")));
    paint("text-halo-width", 1);
    paint("text-color", QColor(QStringLiteral("#FFFFFF")));
    layout("text-size", 12);
    layout("text-font", QVariantList{QStringLiteral("osb")});
    layout("text-offset", QVariantList{0, 1});
}

void MarkerGroup::removeFromMap() {
    OverlayManager::removeSourceAndLayer(liveManager(), sourceId, layerId);
    // A redraw still waiting in the throttler would otherwise put the source and layer back.
    if (throttle) throttle->cancel();
}

void MarkerGroup::setVisibility(bool visible) { OverlayManager::setLayerVisible(liveManager(), layerId, visible); }

bool MarkerGroup::getVisibility() { return OverlayManager::isLayerVisible(liveManager(), layerId); }

// Searches a box around the point, so x 100 with a half width of 8 covers 92 to 108. Just the
// first feature found is considered; true means it had a readable "i", which is then in `index`.
bool MarkerGroup::featureUnderCursor(double x, double y, int halfWidth, int halfHeight, FeatureProperties& feature,
                                     int& index) {
    // Set first, so each failing path leaves -1 behind.
    index = -1;
    OverlayManager* owner = liveManager();
    if (!owner || owner->isReloadingStyle() || sourceId.isEmpty() || layerId.isEmpty()) return false;
    const std::vector<std::string> layers{layerId.toStdString()};
    std::vector<FeatureProperties> found;
    owner->map().featuresInsideRect(float(x - halfWidth), float(y - halfHeight), float(x + halfWidth),
                                    float(y + halfHeight), &layers, found);
    if (found.empty()) return false;
    for (const FeatureProperty& property : found.front().properties) {
        int parsed = 0;
        if (property.first == "i" && parseLeadingInt(property.second, parsed)) {
            index = parsed;
            // The move empties the property list being walked, so the loop must end right here;
            // `index` was taken before it.
            feature = std::move(found.front());
            return true;
        }
    }
    return false;
}

// Gives the position as the feature carries it, counted in the list of the redraw that made the
// feature, which may differ from the present list.
void MarkerGroup::getMarkerUnderCursor(double x, double y, int& index, int halfWidth, int halfHeight) {
    FeatureProperties feature;
    featureUnderCursor(x, y, halfWidth, halfHeight, feature, index);
}

std::shared_ptr<Marker> MarkerGroup::markerUnderCursor(double x, double y, int halfWidth, int halfHeight) {
    FeatureProperties feature;
    int index = -1;
    if (!featureUnderCursor(x, y, halfWidth, halfHeight, feature, index) || index < 0) return nullptr;
    const std::string* icon = nullptr;
    const std::string* text = nullptr;
    for (const FeatureProperty& property : feature.properties) {
        if (property.first == "imak" && !icon) icon = &property.second;
        if (property.first == "t" && !text) text = &property.second;
    }
    const std::string none;
    // Newest first; a redraw counts as the source of the feature if the marker at that position
    // had the same icon and text. Say a and b were drawn, then a was removed and b drawn alone: an
    // old feature with "i" 1 is outside the new redraw and is found as b in the older one.
    for (const std::vector<DrawnMarker>& redraw : drawn) {
        if (size_t(index) >= redraw.size()) continue;
        const DrawnMarker& d = redraw[size_t(index)];
        // A property that is missing equals an empty text, since make() leaves out an empty "t".
        if (d.icon != (icon ? *icon : none) || d.text != (text ? *text : none)) continue;
        std::shared_ptr<Marker> marker = d.marker.lock();
        // The right marker was found but has been deleted or removed from the group, so the answer
        // is none and not some other marker at that position.
        if (!marker || std::find(markers.begin(), markers.end(), marker) == markers.end()) return nullptr;
        return marker;
    }
    // No remembered redraw fits, so the position is tried in the present list, within its bounds.
    return size_t(index) < markers.size() ? markers[size_t(index)] : nullptr;
}

void MarkerGroup::getMarkerClicked(double x, double y, int& index) {
    index = -1;
    // Without a handler the map is not asked at all, and the index stays -1.
    if (!tapHandler) return;
    getMarkerUnderCursor(x, y, index, 8, 8);
    if (index != -1) tapHandler->callback(this, index, tapHandler->userData);
}

// Replaces an earlier handler. `userData` is not owned here and is passed back as it is, so it
// must stay valid as long as the callback uses it.
void MarkerGroup::setTapCallback(void* userData, TapCallback callback) {
    tapHandler = std::make_unique<TapHandler>(TapHandler{userData, callback});
}

// Writes x and y, so `out` needs room for two doubles. The world is 512 wide at zoom 0 and 2048 at
// zoom 2.
void MarkerGroup::getMercatorCoordinatesAtZoom(double latitude, double longitude, int zoom, double* out) {
    // Wraps one turn on the eastern side: 190 becomes -170. Values below -180 are left as they
    // are.
    if (longitude > 180) longitude -= 360;
    const double worldSize = double(float(std::pow(2.0, zoom)) * 512.0f);
    const navgl::geometry::point<double> p = navgl::webMercatorWorldPoint(latitude, longitude, worldSize);
    out[0] = p.x;
    out[1] = p.y;
}

// ---- icon registry ----

bool MGLUserIconManger::addIconToSprite(MarkerLayerMap& map, const std::string& path, float pixelRatio,
                                        std::string& spriteName) {
    // Looked up by path alone: a path asked for again with another pixel ratio gets the sprite of
    // its first upload.
    const auto known = icons.find(path);
    if (known != icons.end()) {
        spriteName = known->second.spriteName;
        // Said once per icon: a route of 10,000 markers with one icon
        // would otherwise write 9,999 equal lines.
        if (!known->second.knownLineSaid) errorLine(known->second.knownLine);
        known->second.knownLineSaid = true;
        return true;
    }
    const std::string name = "qov_id_" + std::to_string(spriteNameCounter);
    // A failed path is not remembered, so a later call tries it again, and the number it would
    // have used goes to the next icon.
    if (!uploadIconFile(map, path, pixelRatio, name)) return false;
    icons.emplace(path, Entry{pixelRatio, name, "Already in sprite as:" + name + ":" + printable(path)});
    spriteName = name;
    ++spriteNameCounter;
    return true;
}

// Uses the stored names again, so markers whose icon already is a sprite name stay valid. A failed
// icon is reported and the rest still go up.
void MGLUserIconManger::reuploadAll(MarkerLayerMap& map) {
    for (const auto& icon : icons) {
        if (!uploadIconFile(map, icon.first, icon.second.pixelRatio, icon.second.spriteName)) {
            std::fprintf(stderr, "Failed to upload:%s:%s\n", printable(icon.first).c_str(),
                         icon.second.spriteName.c_str());
        }
    }
}

bool uploadIconFile(MarkerLayerMap& map, const std::string& path, float pixelRatio, const std::string& spriteName) {
    bool ok = false;
    QByteArray bytes = navgl::readScrambledFile(QString::fromStdString(path), navgl::kImageAssetKey, &ok);
    // A file that cannot be read and one that is no image both end as a null QImage, and the map's
    // answer to that image is the result.
    if (!ok) bytes.clear();
    const QImage image = QImage::fromData(bytes);
    return map.addImage(QString::fromStdString(spriteName), image, pixelRatio);
}

} // namespace navglh
