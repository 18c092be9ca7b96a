#pragma once

// The operations of the embeddable map widget (qov_map_widget.hpp) carried
// out on one MapWindow and its map: the main window's embedded mode forwards
// each of its QovMapWidget operations to a MapWidgetCalls. Failures are
// written to standard error and leave the map unchanged; nothing throws.
// While the window has no map the operations do nothing and the queries
// answer nothing. GUI thread only.

#include "app/shell/qov_map_widget.hpp"
#include "app/dialogs/options_dialog.hpp"
#include "engine/base/export.hpp"

#include <QIcon>
#include <QString>
class QNavMap;

#include <functional>
#include <memory>
#include <vector>

namespace qov {

class MapWindow;

class QOV_EXPORT QovMapObjectImpl : public QovMapObject {
public:
    QovMapObjectImpl(const QIcon& icon, const QString& name) : icon_(icon), name_(name) {}
    QIcon icon() override { return icon_; }
    QString name() override { return name_; }

private:
    QIcon icon_;
    QString name_;
};

class QOV_EXPORT QovFeatureImpl : public QovFeature {
public:
    explicit QovFeatureImpl(const FeatureProperties& properties) : properties_(properties) {}
    FeatureProperties& properties() override { return properties_; }

private:
    FeatureProperties properties_;
};

// A snapshot of the settings that need a map rebuild, taken when the object
// is made; apply() saves the settings and restarts the map through the host
// when they differ from it.
class QOV_EXPORT QovMapWidgetOptsImpl : public QovMapWidgetOpts {
public:
    explicit QovMapWidgetOptsImpl(OptionsDialogHost* window) : window_(window) {}
    void setDepthUnit(const QString& unit) override;
    void apply() override;
    const OptionsSnapshot& snapshot() const { return snapshot_; }

private:
    OptionsSnapshot snapshot_;
    OptionsDialogHost* window_; // not owned; may be null
};

// "feet" 0, "metre" 1, "fathom" 2 into the settings object (not saved);
// false and no change for any other text.
QOV_EXPORT bool setDepthUnitByName(const QString& unit);

// The factory's work before the widget is made: parses the options (empty
// means none), prepares the storage root in "qov_data_folder" when given and
// applies "depthunit". False, after the message, when the widget must not be
// made.
QOV_EXPORT bool prepareEmbedding(const QString& options);

// Makes the embedded main window; installed once by the main window's code.
// The factory answers null while none is installed.
using EmbeddedMapWidgetMaker = std::function<QovMapWidget*(QovMapWidgetListener*)>;
QOV_EXPORT void setEmbeddedMapWidgetMaker(EmbeddedMapWidgetMaker maker);

class QOV_EXPORT MapWidgetCalls {
public:
    // The window is not owned and may be null (every call then does nothing).
    explicit MapWidgetCalls(MapWindow* window = nullptr) : window_(window) {}
    void setWindow(MapWindow* window) { window_ = window; }
    MapWindow* window() const { return window_; }

    // Refuses (with a message) a latitude that is not a number or lies
    // outside -90..90 and a longitude that is not finite.
    void setCenterCoordinate(double longitude, double latitude);
    // Leaves the outputs as they are while there is no map.
    void getCenterCoordinate(double& longitude, double& latitude) const;
    void setZoom(double zoom);
    double getZoom() const;
    double getBearing() const;
    void setBearing(double degrees) const;
    void moveUp();
    void moveDown();
    void moveLeft();
    void moveRight();
    void pixelToLatLon(double x, double y, double& longitude, double& latitude);
    // Refuses an invalid coordinate as setCenterCoordinate does, outputs unchanged.
    void latlonToPixel(double longitude, double latitude, double& x, double& y);
    QImage grabScreenshot();
    void enableCompassControl(bool show);
    void addSource(const QByteArray& json);
    void addLayer(const QByteArray& json);
    void updateLayerProperties(const QString& layerId, const QByteArray& json);
    // Exactly eight finite numbers, four valid (longitude, latitude) corners.
    void updateSourceData(const QString& sourceId, const std::vector<double>& numbers);
    void updateSourceData(const QString& sourceId, const QImage& image);
    void updateSourceData(const QString& sourceId, const QByteArray& json);
    void removeLayer(const QString& layerId);
    void removeSource(const QString& sourceId);
    // False for a null image and for a pixel ratio that is not a positive number.
    bool addImage(const QString& name, const QImage& image, float pixelRatio);
    void removeImage(const QString& name);
    std::unique_ptr<QovMapWidgetOpts> getQovMapWidgetOpts(OptionsDialogHost* host);
    std::unique_ptr<std::vector<std::unique_ptr<QovMapObject>>> getVisibleMapObjects(double x, double y);
    std::unique_ptr<std::vector<std::unique_ptr<QovFeature>>>
    getVisibleLayerObjects(double x, double y, const std::vector<std::string>* layerIds);

private:
    QNavMap* map() const;

    MapWindow* window_;
};

} // namespace qov
