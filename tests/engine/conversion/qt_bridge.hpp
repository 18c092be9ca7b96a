#pragma once

#include "tests/engine/conversion/test_util.hpp"

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace navgl {
namespace test {

// The Qt form of a JSON value as the map API receives it: null -> invalid
// variant, integers that fit -> Int, other numbers -> Double, strings ->
// QString, arrays -> QVariantList, objects -> QVariantMap.
inline QVariant toQVariant(const JSValue& value) {
    switch (value.GetType()) {
    case rapidjson::kNullType:
        return QVariant();
    case rapidjson::kFalseType:
        return QVariant(false);
    case rapidjson::kTrueType:
        return QVariant(true);
    case rapidjson::kStringType:
        return QVariant(QString::fromUtf8(value.GetString(), int(value.GetStringLength())));
    case rapidjson::kNumberType:
        if (value.IsInt()) {
            return QVariant(value.GetInt());
        }
        return QVariant(value.GetDouble());
    case rapidjson::kArrayType: {
        QVariantList list;
        for (const auto& element : value.GetArray()) {
            list.append(toQVariant(element));
        }
        return list;
    }
    case rapidjson::kObjectType: {
        QVariantMap map;
        for (const auto& member : value.GetObject()) {
            map.insert(QString::fromUtf8(member.name.GetString(), int(member.name.GetStringLength())),
                       toQVariant(member.value));
        }
        return map;
    }
    }
    return QVariant();
}

} // namespace test
} // namespace navgl
