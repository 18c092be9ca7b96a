/*
 * Keeps what the overlays send in public members under the ids they used, so that a test can drive
 * an overlay and then read the result. Removing something or replacing the style changes the
 * current state, but the counters, the layer order and the recorded queries stay, so a repeated
 * add can be told from the first. Nothing is drawn.
 */
#pragma once

// A recording map for the marker layer's tests: sources, layers with their
// properties and visibility, images, and answers to the rectangle query
// chosen by the test. Also the test access to the overlays' redraws, which
// otherwise only their throttles call.

#include "engine/geojson/geojson.hpp"
#include "qtapi/circle_marker_group.hpp"
#include "qtapi/marker_geojson.hpp"
#include "qtapi/marker_group.hpp"
#include "qtapi/marker_layer_map.hpp"
#include "qtapi/polyline.hpp"

#include <QImage>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace navglh {

struct MarkerLayerTestAccess {
    // Runs the redraw body at once, so a test need not wait for a throttle.
    static void redraw(MarkerGroup& group) { group.updateRenderingBucketBody(); }
    static void redraw(Polyline& polyline) { polyline.updateRenderingBucketBody(); }
    static void redraw(CircleMarkerGroup& group) { group.updateRenderingBucketBody(); }
    // Refers to the group's own list, so it shows later changes and must not outlive the group.
    static const std::vector<std::shared_ptr<Marker>>& pendingUploads(const MarkerGroup& group) {
        return group.pendingUploads;
    }
};

} // namespace navglh

namespace qovtest {

struct FakeLayer {
    QVariantMap description;
    QVariantMap layout;
    QVariantMap paint;
    bool visible = true;
};

struct QueryBox {
    float x1, y1, x2, y2;
    std::vector<std::string> layers;
};

class FakeMarkerLayerMap : public navglh::MarkerLayerMap {
public:
    void addSource(const QString& id, const QVariantMap& params) override {
        ++sourceAdds;
        sources[id] = params;
    }
    // Does not ask whether the source exists: an unknown id is created, and only the counter tells
    // this call from addSource.
    void updateSource(const QString& id, const QVariantMap& params) override {
        ++sourceUpdates;
        sources[id] = params;
    }
    bool sourceExists(const QString& id) override { return sources.contains(id); }
    void removeSource(const QString& id) override { sources.remove(id); }

    // The second argument is ignored, so layerOrder is the order of the calls. Adding an id again
    // replaces its description but keeps its layout, paint and visibility.
    void addLayer(const QVariantMap& params, const QString&) override {
        const QString id = params.value(QStringLiteral("id")).toString();
        layers[id].description = params;
        layerOrder.push_back(id);
    }
    bool layerExists(const QString& id) override { return layers.contains(id); }
    void removeLayer(const QString& id) override { layers.remove(id); }
    void setLayoutProperty(const QString& layer, const QString& name, const QVariant& value) override {
        // Indexing the map with an unknown id would create the layer and make layerExists true, so
        // the check comes first.
        if (layers.contains(layer)) layers[layer].layout[name] = value;
    }
    void setPaintProperty(const QString& layer, const QString& name, const QVariant& value) override {
        if (layers.contains(layer)) layers[layer].paint[name] = value;
    }
    void setLayerVisible(const QString& id, bool visible) override {
        if (layers.contains(id)) layers[id].visible = visible;
    }
    // An unknown layer counts as hidden, and the short circuit keeps the question from creating
    // it.
    bool getLayerVisible(const QString& id) override { return layers.contains(id) && layers[id].visible; }

    bool addImage(const QString& name, const QImage& image, float pixelRatio) override {
        // A null image is refused before it is stored or counted.
        if (image.isNull()) return false;
        images[name] = {image, pixelRatio};
        ++imageAdds;
        return true;
    }

    void featuresInsideRect(float x1, float y1, float x2, float y2, const std::vector<std::string>* layerIds,
                            std::vector<FeatureProperties>& out) override {
        // No layer filter and an empty one are both recorded as an empty list.
        queries.push_back({x1, y1, x2, y2, layerIds ? *layerIds : std::vector<std::string>{}});
        if (answer) answer(queries.back(), out);
    }

    // A new style: everything the overlays added is gone.
    void replaceStyle() {
        sources.clear();
        layers.clear();
        images.clear();
    }

    // The source's data as text: features handed over as values are written
    // out for the test to read like any other GeoJSON text.
    QByteArray sourceData(const QString& id) const {
        // An unknown id gives an invalid variant, which ends as an empty byte array.
        const QVariant data = sources.value(id).value(QStringLiteral("data"));
        if (data.userType() == qMetaTypeId<navglh::SharedDeferredFeatures>()) {
            const auto features = data.value<navglh::SharedDeferredFeatures>();
            if (!features) return QByteArray();
            return QByteArray::fromStdString(navgl::geojson::stringify(navgl::GeoJSON(features->make())));
        }
        return data.toByteArray();
    }

    QMap<QString, QVariantMap> sources;
    QMap<QString, FakeLayer> layers;
    // Removed layers stay in this list, and a layer added twice appears twice.
    std::vector<QString> layerOrder;
    struct Image {
        QImage image;
        float pixelRatio;
    };
    std::map<QString, Image> images;
    std::vector<QueryBox> queries;
    // While this is unset, a query is recorded and the output is left as it was.
    std::function<void(const QueryBox&, std::vector<FeatureProperties>&)> answer;
    int sourceAdds = 0;
    int sourceUpdates = 0;
    int imageAdds = 0;
};

} // namespace qovtest
