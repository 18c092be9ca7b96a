/*
 * Picks the asset image an overlay draws and the pixel ratio that goes with it, handing both back
 * through reference parameters. The fixed images and the waypoint icons get their paths from
 * nautImageAsset, symbolIconAsset or waypointIconAssetPath, the arrows from the weather code. The
 * one piece of shared state is the alarm sound's full path, which is stored once and read back
 * later through an atomic pointer.
 */
#include "app/overlays/overlay_images.hpp"

#include "app/core/file_utils.hpp"
#include "qtapi/qnav_map_settings.hpp"
#include "app/host/window_host.hpp"
#include "app/tracks/poi.hpp"
#include "app/tracks/waypoint_icon_names.hpp"
#include "app/weather/forecast_layers.hpp"

#include <atomic>
#include <memory>

namespace qov {

namespace {

// The ratio is stated by the caller, not read from the image: predicted_path passes 2 where the
// other callers pass 3.
void naut(const char* name, float r, std::string& path, float& ratio) {
    path = nautImageAsset(QLatin1String(name)).toStdString();
    ratio = r;
}

} // namespace

std::string overlayAssetFilePath(const QNavMapSettings& settings, const std::string& relative) {
    return assetFilePath(settings.assetPath(), QString::fromStdString(relative)).toStdString();
}

void darkRedMarkerImagePath(std::string& path, float& ratio) { naut("darkred_marker", 3, path, ratio); }
void redMarkerImagePath(std::string& path, float& ratio) { naut("red_marker", 3, path, ratio); }
void darkVioletMarkerImagePath(std::string& path, float& ratio) { naut("darkviolet_marker", 3, path, ratio); }
void orangeMarkerImagePath(std::string& path, float& ratio) { naut("orange_marker", 3, path, ratio); }
void purpleMarkerImagePath(std::string& path, float& ratio) { naut("purple_marker", 3, path, ratio); }
void ballImagePath(std::string& path, float& ratio) { naut("ball", 3, path, ratio); }
void myLocationImagePath(std::string& path, float& ratio) { naut("myloc", 3, path, ratio); }
void myLocationNoFixImagePath(std::string& path, float& ratio) { naut("myloc_nofix", 3, path, ratio); }
void predictedPathImagePath(std::string& path, float& ratio) { naut("predicted_path", 2, path, ratio); }
void windDirectionImagePath(std::string& path, float& ratio) { naut("wind_direction", 3, path, ratio); }

void tideIconImagePath(std::string& path, float& ratio) {
    path = imakIconImagePath("tide");
    ratio = 2;
}
void currentIconImagePath(std::string& path, float& ratio) {
    path = imakIconImagePath("current");
    ratio = 2;
}
void actcurrIconImagePath(std::string& path, float& ratio) {
    path = imakIconImagePath("actcurr");
    ratio = 2;
}

void windArrowImagePath(std::string& path, float& ratio, unsigned int bandIndex) {
    path = weather::windArrowImagePath(int(bandIndex)).toStdString();
    ratio = 2;
}

// Two steps: the speed becomes a band index, and the band picks the image, so speeds within one
// band share one arrow.
void windArrowImagePathForSpeed(std::string& path, float& ratio, unsigned int centiMps) {
    windArrowImagePath(path, ratio, static_cast<unsigned int>(weather::windSpeedBandIndex(centiMps)));
}

void waveArrowImagePath(std::string& path, float& ratio, int) {
    path = weather::waveArrowImagePath().toStdString();
    ratio = 2;
}

std::string imakIconImagePath(const std::string& name) {
    return symbolIconAsset(QString::fromStdString(name)).toStdString();
}

std::string nautImagePath(const std::string& name, float& ratio) {
    ratio = 3;
    return nautImageAsset(QString::fromStdString(name)).toStdString();
}

void waypointIconImagePath(const QString& iconName, std::string& path, float& ratio, int& anchorKind) {
    anchorKind = 0;
    // A name that is no plain file name never reaches the assets folder.
    const QString relative = waypointIconAssetPath(iconName);
    // The fallback sets both path and ratio; the anchor kind was already set above, so this early
    // return leaves no output unwritten.
    if (relative.isEmpty()) {
        darkRedMarkerImagePath(path, ratio);
        return;
    }
    path = relative.toStdString();
    // The ratio follows from the folder the path landed in. If the path equals the imak path of
    // the current icon name it is 2; a name such as "red_marker" resolves to another path and gets
    // 3. The test compares whole paths, so it holds only while both helpers map a name the same
    // way.
    ratio = relative == symbolIconAsset(currentWaypointIconName(iconName)) ? 2 : 3;
}

void defaultWaypointImagePath(const Poi& waypoint, std::string& path, float& ratio, int& anchorKind) {
    anchorKind = 0;
    if (waypoint.typeCode() == PoiType::GeoTaggedPhoto)
        redMarkerImagePath(path, ratio);
    else
        darkRedMarkerImagePath(path, ratio);
}

std::string s57TypesFilePath() { return "styles/s57types.txt"; }
std::string waypointIconListFilePath() { return "styles/wpticons.txt"; }
std::string anchorAlarmSoundFile() { return "styles/anchoralarm.mp3"; }

namespace {
// Written once on the GUI thread, read from anywhere afterwards.
std::atomic<const std::string*> soundPath{nullptr};
} // namespace

void prepareAnchorAlarmSoundPath(const QNavMapSettings& settings) {
    // The first path wins, even if a later call brings other settings. Check and store are
    // separate steps, so calls must come from one thread.
    if (soundPath.load()) return;
    // The string is complete before its pointer is published, and it is never changed or freed, so
    // a reader on another thread can use it at any time.
    soundPath.store(new std::string(overlayAssetFilePath(settings, anchorAlarmSoundFile())));
}

std::string anchorAlarmSoundPath() {
    // Loaded once into a local, so the null test and the copy use the same pointer.
    const std::string* path = soundPath.load();
    return path ? *path : std::string();
}

} // namespace qov
