#include "engine/conversion/qt_adapter.hpp"

#include <QColor>
#include <QVariantList>
#include <QVariantMap>

#include <cstring>

namespace navgl {
namespace style {
namespace conversion {

using V = QVariant;

namespace {
// Takes an int because userType() can also return ids of types registered at run time; those fall
// to the default.
bool isSignedType(int type) {
    switch (type) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool isUnsignedType(int type) {
    switch (type) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Every integer kind and both floating kinds: QJsonValue::toVariant() gives
// LongLong for whole numbers, and callers pass UInt, ULongLong or Float too.
bool isNumberType(const V& value) {
    const int type = value.userType();
    return isSignedType(type) || isUnsignedType(type) || type == QMetaType::Double || type == QMetaType::Float;
}

std::string colorName(const V& value) {
    // A half-transparent pure red gives "#ff0000".
    return value.value<QColor>().name().toStdString();
}
} // namespace

bool ValueAdapter<V>::isUndefined(const V& value) {
    return !value.isValid() || value.isNull();
}

bool ValueAdapter<V>::isArray(const V& value) {
    return value.canConvert(QMetaType::QVariantList);
}

std::size_t ValueAdapter<V>::arrayLength(const V& value) {
    // A variant that does not convert to a list gives an empty one, hence length 0.
    return static_cast<std::size_t>(value.toList().size());
}

V ValueAdapter<V>::arrayMember(const V& value, std::size_t index) {
    const QVariantList list = value.toList();
    // An index past the end gives an invalid variant, which isUndefined reports as undefined.
    return index < static_cast<std::size_t>(list.size()) ? list.at(static_cast<int>(index)) : V();
}

bool ValueAdapter<V>::isObject(const V& value) {
    // A byte array passes as an object because toGeoJSON reads it as text; it has no members for
    // objectMember to find.
    if (value.canConvert(QMetaType::QVariantMap) || value.userType() == QMetaType::QByteArray) {
        return true;
    }
    const char* name = value.typeName();
    // The type name can be null, which strcmp must not be given.
    return name && std::strcmp(name, "QNav::Feature") == 0;
}

std::optional<V> ValueAdapter<V>::objectMember(const V& value, const char* name) {
    // The map is kept in a local because toMap() returns by value: the iterator and the end it is
    // compared with must come from the same live map.
    const QVariantMap map = value.toMap();
    const auto it = map.constFind(QString::fromUtf8(name));
    if (it == map.constEnd()) {
        return std::nullopt;
    }
    return it.value();
}

void ValueAdapter<V>::objectMembers(const V& value, const std::string_view* names, std::size_t count,
                                    std::optional<V>* members) {
    // Only data() is passed on, so the view's length is ignored and the name is read up to its
    // NUL. Every slot is overwritten, with an empty optional where the name is missing.
    for (std::size_t i = 0; i < count; ++i) members[i] = objectMember(value, names[i].data());
}

std::optional<Error> ValueAdapter<V>::eachMember(const V& value, const MemberFunction<V>& fn) {
    const QVariantMap map = value.toMap();
    // QVariantMap iterates in key order, not insertion order, so with errors in both "b" and "a"
    // the one for "a" is returned.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (std::optional<Error> error = fn(it.key().toStdString(), it.value())) {
            return error;
        }
    }
    return std::nullopt;
}

std::optional<bool> ValueAdapter<V>::toBool(const V& value) {
    // The exact type test matters because toBool() would also convert other types, turning the
    // integer 1 into true.
    if (value.userType() != QMetaType::Bool) {
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<float> ValueAdapter<V>::toNumber(const V& value) {
    if (!isNumberType(value)) {
        return std::nullopt;
    }
    return value.toFloat();
}

std::optional<double> ValueAdapter<V>::toDouble(const V& value) {
    if (!isNumberType(value)) {
        return std::nullopt;
    }
    return value.toDouble();
}

std::optional<std::string> ValueAdapter<V>::toString(const V& value) {
    switch (value.userType()) {
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QColor:
        return colorName(value);
    default:
        return std::nullopt;
    }
}

std::optional<Value> ValueAdapter<V>::toValue(const V& value) {
    switch (value.userType()) {
    case QMetaType::Bool:
        return Value(value.toBool());
    case QMetaType::QString:
        return Value(value.toString().toStdString());
    case QMetaType::QColor:
        return Value(colorName(value));
    default:
        break;
    }
    // Integers are taken before the double branch, which would accept them too and round large
    // ones: 9007199254740993 would become 9007199254740992.
    if (isSignedType(value.userType())) {
        return Value(static_cast<int64_t>(value.toLongLong()));
    }
    if (isUnsignedType(value.userType())) {
        return Value(static_cast<uint64_t>(value.toULongLong()));
    }
    if (value.canConvert(QMetaType::Double)) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // Being convertible by type does not mean the content parses: a byte array "2.5" gives
        // 2.5, while "abc" leaves ok false and yields no value.
        if (ok) {
            return Value(number);
        }
    }
    return std::nullopt;
}

} // namespace conversion
} // namespace style
} // namespace navgl
