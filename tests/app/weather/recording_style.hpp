/*
 * Each style call only updates public containers, which a test then reads back directly.
 * matching() walks the layers in the order they were added and runs eval() on the filter last set
 * for each, against one feature's integer properties. Nothing is drawn and calls are not checked
 * against each other, so a layer may name a source that was never added.
 */
#pragma once

// A style that records what the weather overlays do to it and evaluates the
// filters they set.

#include "app/weather/forecast_layers.hpp"

#include <QVariantList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace qov::weather::fakes {

// Records what an overlay does to the style, and evaluates the filters it set.
class RecordingStyle : public WeatherStyleTarget {
public:
    bool addImage(const QString& name, const QImage&, float) override {
        images.insert(name);
        return true;
    }
    void removeImage(const QString& name) override { images.erase(name); }
    bool sourceExists(const QString& id) const override { return sources.count(id) > 0; }
    void addSource(const QString& id, const QVariantMap& params, std::shared_ptr<std::vector<uint8_t>> tileKey,
                   std::shared_ptr<std::vector<uint8_t>> descriptionKey, int mode) override {
        // Counts every call, even for an id already present, and removeSource() does not lower it,
        // so a source that is rebuilt shows up here.
        ++sourceAdds;
        sources[id] = params;
        // Shares ownership of the caller's key buffers; the bytes are not copied.
        lastTileKey = tileKey;
        lastDescriptionKey = descriptionKey;
        lastMode = mode;
    }
    void removeSource(const QString& id) override { sources.erase(id); }
    void addLayer(const QVariantMap& params) override {
        order.push_back(params.value("id").toString());
        layers[params.value("id").toString()] = params;
    }
    void removeLayer(const QString& id) override {
        layers.erase(id);
        // Must stay in step with the map above, as matching() goes by this list. The layer's
        // layout and paint values stay readable after its removal.
        order.erase(std::remove(order.begin(), order.end(), id), order.end());
        filters.erase(id);
    }
    void setLayoutProperty(const QString& layer, const QString& name, const QVariant& value) override {
        layout[layer][name] = value;
    }
    void setPaintProperty(const QString& layer, const QString& name, const QVariant& value) override {
        paint[layer][name] = value;
    }
    void setFilter(const QString& layer, const QVariant& filter) override { filters[layer] = filter; }
    void setAllFilter(const QString& layer, const std::vector<QVariant>& list) override {
        QVariantList all{QStringLiteral("all")};
        // Each condition goes in as one nested list, the shape eval() unpacks.
        for (const auto& f : list) all.push_back(f);
        filters[layer] = all;
    }

    // The layers whose filter lets a feature with these properties through.
    std::vector<QString> matching(const std::map<QString, qlonglong>& props) const {
        std::vector<QString> out;
        for (const QString& id : order) {
            auto f = filters.find(id);
            // A layer whose filter was never set is left out, and a filter passed inside
            // addLayer()'s params is not looked at.
            if (f != filters.end() && eval(f->second.toList(), props)) out.push_back(id);
        }
        return out;
    }

    // Takes prefix form: operator, property name, bound. For example, ["all", [">=", "r0", 500],
    // ["<", "r0", 800]] passes r0 = 650 but not 800.
    static bool eval(const QVariantList& f, const std::map<QString, qlonglong>& props) {
        const QString op = f.value(0).toString();
        if (op == "all") {
            for (int i = 1; i < f.size(); ++i)
                if (!eval(f[i].toList(), props)) return false;
            return true;
        }
        auto it = props.find(f.value(1).toString());
        if (op == "has") return it != props.end();
        // A comparison on a property the feature lacks is false, whichever the operator.
        if (it == props.end()) return false;
        const qlonglong v = it->second;
        const qlonglong c = f.value(2).toLongLong();
        if (op == ">=") return v >= c;
        if (op == ">") return v > c;
        if (op == "<=") return v <= c;
        if (op == "<") return v < c;
        ADD_FAILURE() << "unknown operator " << op.toStdString();
        return false;
    }

    std::set<QString> images;
    std::map<QString, QVariantMap> sources;
    std::map<QString, QVariantMap> layers;
    std::vector<QString> order;
    std::map<QString, std::map<QString, QVariant>> layout, paint;
    std::map<QString, QVariant> filters;
    std::shared_ptr<std::vector<uint8_t>> lastTileKey, lastDescriptionKey;
    // -1 until the first addSource().
    int lastMode = -1;
    int sourceAdds = 0;
};

} // namespace qov::weather::fakes
