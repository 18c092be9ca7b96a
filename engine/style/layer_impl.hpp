#pragma once

// The immutable record of a layer; each layer type appends its layout and
// paint records.

#include "engine/base/export.hpp"
#include "engine/style/json_writer.hpp"
#include "engine/style/layer.hpp"

#include <limits>
#include <string>

namespace navgl {
namespace style {

class QOV_EXPORT Layer::Impl {
public:
    Impl(LayerType type, std::string layerID, std::string sourceID);
    Impl(const Impl&) = default;
    Impl& operator=(const Impl&) = delete;
    virtual ~Impl();

    // True when the change from `other` (a record of the same type) means the
    // layer's tiles have to be laid out again.
    virtual bool hasLayoutDifference(const Layer::Impl& other) const = 0;
    // The layout properties as one JSON object; types without layout
    // properties write nothing.
    virtual void stringifyLayout(JSONWriter& writer) const = 0;

    const LayerType type;
    std::string id;
    std::string source;
    std::string sourceLayer;
    Filter filter;
    float minZoom = -std::numeric_limits<float>::infinity();
    float maxZoom = std::numeric_limits<float>::infinity();
    VisibilityType visibility = VisibilityType::Visible;
};

} // namespace style
} // namespace navgl
