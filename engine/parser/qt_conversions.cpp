// Filter, layer, source and property setter conversion for Qt variants.

#include "engine/conversion/qt_adapter.hpp"
#include "engine/parser/filter_conversion_impl.hpp"
#include "engine/parser/layer_conversion_impl.hpp"
#include "engine/parser/property_setters_impl.hpp"
#include "engine/parser/source_conversion_impl.hpp"

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

#include <rapidjson/document.h>

namespace navgl {
namespace style {
namespace conversion {
namespace {

// Bounds the recursion of toJSON. The root has depth 0 and both lists and maps add one, so a value
// at depth 64 is still converted and one at depth 65 becomes null.
constexpr int maxVariantNesting = 64;

// A variant as JSON, for the tile-set reader. Lists nested deeper than
// maxVariantNesting give null.
void toJSON(const QVariant& variant, JSValue& out, JSDocument::AllocatorType& allocator, int depth) {
    if (depth > maxVariantNesting || !variant.isValid() || variant.isNull()) {
        out.SetNull();
        return;
    }
    switch (int(variant.type())) {
    case QVariant::Bool:
        out.SetBool(variant.toBool());
        return;
    case QVariant::Int:
        out.SetInt(variant.toInt());
        return;
    case QVariant::Double:
        out.SetDouble(variant.toDouble());
        return;
    case QVariant::String: {
        const QByteArray utf8 = variant.toString().toUtf8();
        // The allocator overload copies the bytes, which is needed because utf8 dies at the end of
        // this case.
        out.SetString(utf8.constData(), rapidjson::SizeType(utf8.size()), allocator);
        return;
    }
    default:
        break;
    }
    // Types without a case above arrive here, so a QStringList becomes an array. The explicit type
    // test keeps a QVariantMap out of this branch, whatever canConvert says.
    if (variant.canConvert<QVariantList>() && variant.type() != QVariant::Map) {
        out.SetArray();
        for (const QVariant& element : variant.toList()) {
            JSValue item;
            toJSON(element, item, allocator, depth + 1);
            // PushBack moves the item, so its memory must come from the same allocator as the
            // array's.
            out.PushBack(item, allocator);
        }
        return;
    }
    if (variant.canConvert<QVariantMap>()) {
        out.SetObject();
        const QVariantMap map = variant.toMap();
        // QMap iterates in ascending key order, so the members come out sorted by key.
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QByteArray key = it.key().toUtf8();
            JSValue name(key.constData(), rapidjson::SizeType(key.size()), allocator);
            JSValue item;
            toJSON(it.value(), item, allocator, depth + 1);
            out.AddMember(name, item, allocator);
        }
        return;
    }
    out.SetNull();
}

} // namespace

// Builds a temporary JSON document so that Qt values go through the same convertTileset rules. The
// document is itself the root value and supplies the allocator for its content. The error is
// written only on failure.
std::optional<Tileset> sourceTileset(const QVariant& value, Error& error) {
    JSDocument document;
    toJSON(value, document, document.GetAllocator(), 0);
    std::string message;
    std::optional<Tileset> tileset = convertTileset(document, message);
    if (!tileset) error.message = message;
    return tileset;
}

// Reads the variant directly, without the JSON copy made for tile sets.
std::optional<GeoJSON> sourceGeoJSON(const QVariant& value, Error& error) {
    return toGeoJSON(value, error);
}

using Kind = QVariant;

// These expand using the Kind alias, so it must stay above them.
NAVGL_PARSER_INSTANTIATE_SETTERS()
NAVGL_PARSER_INSTANTIATE_LAYERS()
NAVGL_PARSER_INSTANTIATE_SOURCES()

} // namespace conversion
} // namespace style
} // namespace navgl
