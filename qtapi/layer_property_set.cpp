/*
 * Picks known style properties out of a JSON object and passes them, converted to Qt values, to
 * one of two setters. applyLayerPropertySet chooses a table of names and kinds by layer type,
 * withGroup finds the "paint" or "layout" object, and apply walks the table over that object. The
 * table drives the loop and not the JSON, so a new property needs a new table row before it has an
 * effect. No state is kept between calls.
 */
#include "qtapi/layer_property_set.hpp"

#include <QColor>
#include <QJsonArray>
#include <QJsonValue>
#include <QVariantList>

#include <initializer_list>
#include <vector>

namespace navglh {

namespace {

using navgl::style::LayerType;

// NumberList and TextList both read a JSON array and differ in which elements they keep; Choice is
// a text limited to the key's own list.
enum class Kind { Number, Text, Colour, Boolean, Choice, NumberList, TextList };

// One row of a table. `choices` is read for Kind::Choice alone and stays empty for the other
// kinds; the pointers are kept, not copied, so they must point to text that outlives the row, as
// string literals do.
struct Key {
    const char* name;
    Kind kind;
    std::vector<const char*> choices = {};
};

void apply(const QJsonObject& group, const std::vector<Key>& keys, const PropertySetter& set) {
    for (const Key& key : keys) {
        const QString name = QString::fromLatin1(key.name);
        // A missing key gives an undefined value, which fails each type test below, so absence
        // needs no check of its own.
        const QJsonValue value = group.value(name);
        switch (key.kind) {
        case Kind::Number:
            if (value.isDouble()) set(name, value.toDouble());
            break;
        case Kind::Text:
            if (value.isString()) set(name, value.toString());
            break;
        case Kind::Colour:
            // QColor's own rules apply to the text: names such as "red" work, and of eight hex
            // digits the first two are the alpha, as in #AARRGGBB.
            if (value.isString()) set(name, QColor(value.toString()));
            break;
        case Kind::Boolean:
            if (value.isBool()) set(name, value.toBool());
            break;
        case Kind::Choice:
            if (value.isString()) {
                const QString text = value.toString();
                for (const char* choice : key.choices) {
                    if (text == QLatin1String(choice)) {
                        set(name, text);
                        // Leaves the loop over the choices; the switch is left by the break after
                        // it.
                        break;
                    }
                }
            }
            break;
        case Kind::NumberList:
        case Kind::TextList:
            if (value.isArray()) {
                QVariantList list;
                for (const QJsonValue element : value.toArray()) {
                    // Elements of another type are dropped one by one and do not spoil the list:
                    // [2, "x", 4] read as a NumberList becomes [2, 4].
                    if (key.kind == Kind::NumberList && element.isDouble()) list.append(element.toDouble());
                    if (key.kind == Kind::TextList && element.isString()) list.append(element.toString());
                }
                // An empty array, or one without a fitting element, sets nothing, so the property
                // keeps the value it had.
                if (!list.isEmpty()) set(name, list);
            }
            break;
        }
    }
}

// Runs `fn` with the group when it is an object.
template <class F>
bool withGroup(const QJsonObject& properties, const char* group, F fn) {
    const QJsonValue value = properties.value(QLatin1String(group));
    // A missing group ends here too, as its value is undefined and no object.
    if (!value.isObject()) return false;
    fn(value.toObject());
    return true;
}

} // namespace

// The lambdas run before withGroup returns, so their references to the setters and tables cannot
// outlive this call.
void applyLayerPropertySet(LayerType type, const QJsonObject& properties, const PropertySetter& setLayout,
                           const PropertySetter& setPaint) {
    switch (type) {
    case LayerType::Fill:
        withGroup(properties, "paint", [&](const QJsonObject& paint) {
            apply(paint,
                  {{"fill-pattern", Kind::Text}, {"fill-opacity", Kind::Number}, {"fill-color", Kind::Colour}},
                  setPaint);
        });
        break;
    case LayerType::Line:
        withGroup(properties, "layout", [&](const QJsonObject& layout) {
            apply(layout,
                  {{"line-join", Kind::Choice, {"round", "miter", "bevel"}},
                   {"line-cap", Kind::Choice, {"round", "butt", "square"}}},
                  setLayout);
        });
        // Looked up apart from "layout", so a line layer with just one of the two groups still
        // gets that one.
        withGroup(properties, "paint", [&](const QJsonObject& paint) {
            apply(paint,
                  {{"line-width", Kind::Number},
                   {"line-opacity", Kind::Number},
                   {"line-color", Kind::Colour},
                   {"line-dasharray", Kind::NumberList}},
                  setPaint);
        });
        break;
    case LayerType::Circle:
        withGroup(properties, "paint", [&](const QJsonObject& paint) {
            apply(paint,
                  {{"circle-radius", Kind::Number},
                   {"circle-stroke-width", Kind::Number},
                   {"circle-color", Kind::Colour}},
                  setPaint);
        });
        break;
    case LayerType::Symbol:
        withGroup(properties, "layout", [&](const QJsonObject& layout) {
            apply(layout,
                  {{"icon-image", Kind::Text},
                   {"icon-allow-overlap", Kind::Boolean},
                   {"icon-ignore-placement", Kind::Boolean},
                   {"icon-padding", Kind::Number},
                   {"icon-offset-x-perc", Kind::Text},
                   {"icon-offset-y-perc", Kind::Text},
                   {"icon-angle", Kind::Text},
                   {"icon-rotation-alignment", Kind::Choice, {"map", "viewport"}},
                   {"symbol-placement", Kind::Choice, {"line", "point"}},
                   {"icon-offset", Kind::NumberList},
                   {"icon-size", Kind::Number},
                   {"text-field", Kind::Text},
                   {"text-font", Kind::TextList},
                   {"text-offset", Kind::NumberList},
                   {"text-allow-overlap", Kind::Boolean},
                   {"text-ignore-placement", Kind::Boolean},
                   {"text-optional", Kind::Boolean},
                   {"text-size", Kind::Number}},
                  setLayout);
            // Not taken from the JSON: a symbol layer gets it whenever a "layout" object is there,
            // even an empty one, and does not get it without one.
            setLayout(QStringLiteral("disable-intl-vert-char"), true);
        });
        withGroup(properties, "paint", [&](const QJsonObject& paint) {
            apply(paint,
                  {{"text-color", Kind::Colour}, {"text-halo-color", Kind::Colour}, {"text-halo-width", Kind::Number}},
                  setPaint);
        });
        break;
    default:
        break;
    }
}

} // namespace navglh
