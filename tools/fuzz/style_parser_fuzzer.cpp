// libFuzzer target over the style parser and, through the variant bridge,
// over the Qt-side source, layer, filter and property setter conversion.
//
// The input is one style document. It is parsed as a whole; then every
// source and layer value of it, turned into Qt variants, goes through the
// Qt-side converters, and every "paint" and "layout" member through the Qt
// setters on a layer of each type.

#include "engine/base/json.hpp"
#include "engine/conversion/qt_adapter.hpp"
#include "engine/parser/filter_conversion.hpp"
#include "engine/parser/layer_conversion.hpp"
#include "engine/parser/parser.hpp"
#include "engine/parser/property_setters.hpp"
#include "engine/parser/source_conversion.hpp"
#include "engine/sources/source.hpp"
#include "engine/style/layers/background_layer.hpp"
#include "engine/style/layers/circle_layer.hpp"
#include "engine/style/layers/fill_extrusion_layer.hpp"
#include "engine/style/layers/fill_layer.hpp"
#include "engine/style/layers/line_layer.hpp"
#include "engine/style/layers/raster_layer.hpp"
#include "engine/style/layers/symbol_layer.hpp"
#include "engine/util/log.hpp"

#include <rapidjson/document.h>

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace navgl;
using namespace navgl::style;
using namespace navgl::style::conversion;

namespace {

// Takes log records and writes nothing, so a run over many malformed styles does not spend its
// time printing warnings.
class QuietLog : public Log::Observer {
public:
    bool onRecord(EventSeverity, Event, int64_t, const std::string&) override { return true; }
};

// The Qt form of a JSON value, cut at a depth the Qt API would never see.
QVariant toQVariant(const JSValue& value, int depth) {
    // The outermost value enters at depth 0, so depths 0 to 64 are converted and anything at 65
    // becomes an invalid variant. The parent still keeps the slot: a list keeps its length and a
    // map its key. This bounds the recursion however deeply the input nests.
    if (depth > 64) return QVariant();
    switch (value.GetType()) {
    case rapidjson::kNullType:
        return QVariant();
    case rapidjson::kFalseType:
        return QVariant(false);
    case rapidjson::kTrueType:
        return QVariant(true);
    case rapidjson::kStringType:
        // The length is passed because a JSON string may contain a zero character, at which a
        // conversion without it would stop.
        return QVariant(QString::fromUtf8(value.GetString(), int(value.GetStringLength())));
    case rapidjson::kNumberType:
        // Only numbers stored as integers that fit an int stay integers: 7 gives an int, while 7.0
        // and 3000000000 give doubles.
        if (value.IsInt()) return QVariant(value.GetInt());
        return QVariant(value.GetDouble());
    case rapidjson::kArrayType: {
        QVariantList list;
        for (const auto& element : value.GetArray()) list.append(toQVariant(element, depth + 1));
        return list;
    }
    case rapidjson::kObjectType: {
        QVariantMap map;
        for (const auto& member : value.GetObject()) {
            // A repeated key overwrites the earlier one, so {"a":1,"a":2} becomes a map with a =
            // 2, although the JSON document holds both members.
            map.insert(QString::fromUtf8(member.name.GetString(), int(member.name.GetStringLength())),
                       toQVariant(member.value, depth + 1));
        }
        return map;
    }
    }
    return QVariant();
}

// Tries every property on every layer, so names that belong to another layer type reach the
// setters too. The layers are new for each call but keep their state between properties, which
// arrive in key order.
void qtSetters(const QVariantMap& properties, bool paint) {
    std::unique_ptr<Layer> layers[] = {
        std::make_unique<FillLayer>("f", "s"),           std::make_unique<LineLayer>("l", "s"),
        std::make_unique<LineLayer>("__carc__l", "s"),   std::make_unique<SymbolLayer>("y", "s"),
        std::make_unique<CircleLayer>("c", "s"),         std::make_unique<FillExtrusionLayer>("e", "s"),
        std::make_unique<RasterLayer>("r", "s"),         std::make_unique<BackgroundLayer>("b"),
    };
    for (auto& layer : layers) {
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const std::string name = it.key().toStdString();
            if (paint) {
                (void)setPaintProperty(*layer, name, it.value());
            } else {
                (void)setLayoutProperty(*layer, name, it.value());
            }
        }
    }
}

// Works from the raw JSON rather than the parser's result, so it also covers styles that the
// parser refuses.
void qtSide(const JSDocument& document) {
    // Looking up a member requires an object; a document such as [1] or 3 ends here.
    if (!document.IsObject()) return;
    Error error;
    auto sources = document.FindMember("sources");
    if (sources != document.MemberEnd() && sources->value.IsObject()) {
        for (const auto& member : sources->value.GetObject()) {
            (void)convert<std::unique_ptr<Source>>(toQVariant(member.value, 0), error, std::string("s"));
        }
    }
    auto layers = document.FindMember("layers");
    if (layers != document.MemberEnd() && layers->value.IsArray()) {
        for (const auto& element : layers->value.GetArray()) {
            const QVariant layer = toQVariant(element, 0);
            (void)convert<std::unique_ptr<Layer>>(layer, error);
            // An element that is not an object gives an empty map: the layer converter above has
            // still seen it, but the filter and setter steps then have nothing to do.
            const QVariantMap map = layer.toMap();
            // Testing for the key rather than the value lets a null filter reach the converter.
            if (map.contains("filter")) (void)convert<Filter>(map.value("filter"), error);
            qtSetters(map.value("paint").toMap(), true);
            qtSetters(map.value("layout").toMap(), false);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initialiser runs once per process, so the observer is in place before the first
    // parse and is not replaced on later inputs.
    static bool initialised = [] {
        Log::setObserver(std::make_unique<QuietLog>());
        return true;
    }();
    (void)initialised;

    // The input has no terminating zero and may contain zeros, hence the explicit size.
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        Parser parser;
        parser.publishColorConstants = false;
        // A true result means an error, so the steps inside run only on a style that parsed.
        if (!parser.parse(text)) {
            (void)parser.fontStacks();
            ParsedSourceUpdates updates(1);
            // Taking the front of an empty list is undefined, so a style without sources uses a
            // made-up id.
            updates[0].sourceID = parser.sources.empty() ? "x" : parser.sources.front()->getID();
            parser.applyParsedSourceUpdates(updates);
        }
    }
    JSDocument document;
    // Here too a true result means failure. This second parse does not depend on how the first one
    // ended.
    if (!navgl::parseJSON(document, text)) qtSide(document);
    return 0;
}
