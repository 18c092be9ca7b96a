#pragma once

// The embeddable widget's operations (qov_map_widget.hpp) carried out on a
// map widget through MapWidgetCalls: the camera, pixel and coordinate
// conversions, the screenshot, the host's sources, layers and images, and the
// charted objects and layer features under a point. The main window derives
// from it and names the map widget it shows; until then every operation does
// nothing and every query answers nothing.
//
// GUI thread only.

#include "app/shell/map_widget_calls.hpp"
#include "app/shell/qov_map_widget.hpp"
#include "engine/base/export.hpp"

namespace qov {

class MapWindow;
class OptionsDialogHost;

class QOV_EXPORT MapWidgetOperations : public QovMapWidget {
public:
    void setCenterCoordinate(double longitude, double latitude) override;
    void getCenterCoordinate(double& longitude, double& latitude) const override;
    void setZoom(double zoom) override;
    double getZoom() const override;
    double getBearing() const override;
    void setBearing(double degrees) const override;
    void moveUp() override;
    void moveDown() override;
    void moveLeft() override;
    void moveRight() override;
    void pixelToLatLon(double x, double y, double& longitude, double& latitude) override;
    void latlonToPixel(double longitude, double latitude, double& x, double& y) override;
    QImage grabScreenshot() override;
    void enableCompassControl(bool show) override;
    void addSource(const QByteArray& json) override;
    void addLayer(const QByteArray& json) override;
    void updateLayerProperties(const QString& layerId, const QByteArray& json) override;
    void updateSourceData(const QString& sourceId, const std::vector<double>& numbers) override;
    void updateSourceData(const QString& sourceId, const QImage& image) override;
    void updateSourceData(const QString& sourceId, const QByteArray& json) override;
    void removeLayer(const QString& layerId) override;
    void removeSource(const QString& sourceId) override;
    bool addImage(const QString& name, const QImage& image, float pixelRatio) override;
    void removeImage(const QString& name) override;
    // The settings object restarts the map through the options host.
    std::unique_ptr<QovMapWidgetOpts> getQovMapWidgetOpts() override;
    std::unique_ptr<std::vector<std::unique_ptr<QovMapObject>>> getVisibleMapObjects(double x, double y) override;
    std::unique_ptr<std::vector<std::unique_ptr<QovFeature>>> getVisibleLayerObjects(
        double x, double y, const std::vector<std::string>* layerIds) override;

protected:
    // The map widget the operations act on and the host the settings object
    // restarts the map through; neither is owned, both outlive the widget.
    void setOperationsTarget(MapWindow* mapWindow, OptionsDialogHost* optionsHost);

private:
    MapWidgetCalls calls;
    OptionsDialogHost* optionsHost = nullptr;
};

} // namespace qov
