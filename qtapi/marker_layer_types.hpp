#pragma once

// The values the marker layer draws: point markers of the marker groups and
// the vertices of the polylines.

#include "engine/base/export.hpp"

#include <cstdint>
#include <string>

namespace navglh {

// A point marker as its caller holds it: opaque user data is all it shows.
class QOV_EXPORT Marker {
public:
    virtual void* getUserData() = 0;
    virtual void setUserData(void* data) = 0;
    virtual ~Marker();
};

// The one kind of marker: an icon at a position, turned by an angle, with an
// optional text. Made by the marker groups, shared with their callers.
class QOV_EXPORT UserMarker : public Marker {
public:
    // Keeps the low byte of `anchorKind`.
    UserMarker(double longitude, double latitude, std::string icon, int anchorKind, float angle, float pixelRatio,
               std::string text);

    void* getUserData() override { return userData; }
    void setUserData(void* data) override { userData = data; }

    double longitude; // degrees
    double latitude;  // degrees
    // The icon file's path until its upload, then the sprite image name
    // (empty when the upload failed).
    std::string icon;
    // 0 anchors the icon by its bottom centre ("xx" 0, "yy" -0.5); any other
    // value by its centre.
    uint8_t anchorKind;
    float angle; // degrees
    float pixelRatio;
    std::string text; // UTF-8; empty for none

private:
    void* userData = nullptr;
};

// One vertex of a polyline.
struct CLLocationCoordinate2D {
    CLLocationCoordinate2D(double latitude_, double longitude_) : latitude(latitude_), longitude(longitude_) {}
    double latitude;  // degrees
    double longitude; // degrees
};

} // namespace navglh
