#pragma once

// The marker images shipped in the assets folder, each with the pixel ratio
// at which it is uploaded to the map, the rule that turns a waypoint's icon
// name into an image, the other fixed asset names, and the process-wide path
// of the anchor alarm sound.
//
// Every image function writes a path relative to the assets folder (turn it
// into a file path with overlayAssetFilePath) and the image's pixel ratio.
// GUI thread only, except anchorAlarmSoundPath, which only reads a path
// written once.

#include "engine/base/export.hpp"

#include <QString>

#include <string>

class QNavMapSettings;

namespace qov {

class Poi;

// The settings' assets folder, a "/" when missing, then `relative`, in native
// separators. Does not check that the file exists.
QOV_EXPORT std::string overlayAssetFilePath(const QNavMapSettings& settings, const std::string& relative);

QOV_EXPORT void darkRedMarkerImagePath(std::string& path, float& ratio);
QOV_EXPORT void redMarkerImagePath(std::string& path, float& ratio);
QOV_EXPORT void darkVioletMarkerImagePath(std::string& path, float& ratio);
QOV_EXPORT void orangeMarkerImagePath(std::string& path, float& ratio);
QOV_EXPORT void purpleMarkerImagePath(std::string& path, float& ratio);
QOV_EXPORT void ballImagePath(std::string& path, float& ratio);
QOV_EXPORT void myLocationImagePath(std::string& path, float& ratio);
// The own position greyed, while the fix is lost.
QOV_EXPORT void myLocationNoFixImagePath(std::string& path, float& ratio);
QOV_EXPORT void predictedPathImagePath(std::string& path, float& ratio);
QOV_EXPORT void windDirectionImagePath(std::string& path, float& ratio);
QOV_EXPORT void tideIconImagePath(std::string& path, float& ratio);
QOV_EXPORT void currentIconImagePath(std::string& path, float& ratio);
QOV_EXPORT void actcurrIconImagePath(std::string& path, float& ratio);
QOV_EXPORT void windArrowImagePath(std::string& path, float& ratio, unsigned int bandIndex);
// The wind arrow of the speed's band (speed in hundredths of m/s).
QOV_EXPORT void windArrowImagePathForSpeed(std::string& path, float& ratio, unsigned int centiMps);
// Always band 0, whatever value is passed.
QOV_EXPORT void waveArrowImagePath(std::string& path, float& ratio, int value);

// "styles/naut_images/imak/" + name + ".png"; sets no ratio.
QOV_EXPORT std::string imakIconImagePath(const std::string& name);
// "styles/naut_images/" + name + ".png" at ratio 3.
QOV_EXPORT std::string nautImagePath(const std::string& name, float& ratio);

// An empty name: the dark red marker; a name ending in "_marker" (case
// matters): that image of the naut_images folder at ratio 3; any other name:
// the imak icon of that name at ratio 2. The anchor kind is always 0.
QOV_EXPORT void waypointIconImagePath(const QString& iconName, std::string& path, float& ratio, int& anchorKind);
// A geotagged photo (type 3): the red marker, otherwise the dark red one.
QOV_EXPORT void defaultWaypointImagePath(const Poi& waypoint, std::string& path, float& ratio, int& anchorKind);

QOV_EXPORT std::string s57TypesFilePath();
QOV_EXPORT std::string waypointIconListFilePath();
QOV_EXPORT std::string anchorAlarmSoundFile();

// Computes the anchor alarm sound path once; later calls do nothing.
QOV_EXPORT void prepareAnchorAlarmSoundPath(const QNavMapSettings& settings);
// The path, empty until prepareAnchorAlarmSoundPath has run.
QOV_EXPORT std::string anchorAlarmSoundPath();

} // namespace qov
