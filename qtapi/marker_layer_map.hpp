#pragma once

// What the marker layer asks of the map it draws on: the style edits for its
// sources, layers and icon images, and the rectangle query of its hit tests.
// A QNavMap answers through `markerLayerMapOf`; tests put a recorder in its
// place.
//
// GUI thread only, like the map.

#include "engine/base/export.hpp"
#include "qtapi/qnav_types.hpp"

#include <QImage>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <string>
#include <vector>

class QNavMap;

namespace navglh {

class QOV_EXPORT MarkerLayerMap {
public:
    virtual ~MarkerLayerMap();

    virtual void addSource(const QString& id, const QVariantMap& params) = 0;
    virtual void updateSource(const QString& id, const QVariantMap& params) = 0;
    virtual bool sourceExists(const QString& id) = 0;
    virtual void removeSource(const QString& id) = 0;

    virtual void addLayer(const QVariantMap& params, const QString& before) = 0;
    virtual bool layerExists(const QString& id) = 0;
    virtual void removeLayer(const QString& id) = 0;
    virtual void setLayoutProperty(const QString& layer, const QString& name, const QVariant& value) = 0;
    virtual void setPaintProperty(const QString& layer, const QString& name, const QVariant& value) = 0;
    virtual void setLayerVisible(const QString& id, bool visible) = 0;
    virtual bool getLayerVisible(const QString& id) = 0;

    // False for a null image; replaces an image of the same name.
    virtual bool addImage(const QString& name, const QImage& image, float pixelRatio) = 0;

    // Appends the properties of the rendered features inside the screen box.
    virtual void featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* layerIds,
                                    std::vector<FeatureProperties>& out) = 0;
};

// The marker layer's view of `map`, which must outlive it.
QOV_EXPORT std::unique_ptr<MarkerLayerMap> markerLayerMapOf(QNavMap& map);

} // namespace navglh
