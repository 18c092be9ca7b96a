#pragma once

// A small, fixed set of style properties given as JSON ({"paint": {...},
// "layout": {...}}) for fill, line, circle and symbol layers, turned into Qt
// values and handed to the map's property setters one by one. A key is used
// only when it has its JSON type (and, for strings with fixed choices, one of
// them, case included); everything else is skipped silently. Backs
// QNavMap::setLayerProperties.

#include "engine/base/export.hpp"
#include "engine/style/layer.hpp"

#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace navglh {

using PropertySetter = std::function<void(const QString& name, const QVariant& value)>;

// Sets, in the order of the fixed tables, what `properties` holds for a
// layer of `type`; other layer types take nothing.
QOV_EXPORT void applyLayerPropertySet(navgl::style::LayerType type, const QJsonObject& properties,
                                      const PropertySetter& setLayout, const PropertySetter& setPaint);

} // namespace navglh
