// Layer property sets: which keys of a JSON property set reach the setters,
// in which order and as which Qt values.

#include "qtapi/layer_property_set.hpp"

#include <QColor>
#include <QJsonDocument>
#include <QVariantList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using navgl::style::LayerType;

namespace {

// One recorded setter call. The group tells which of the two callbacks received it, "layout" or
// "paint".
struct Call {
    std::string group;
    std::string name;
    QVariant value;
};

// Both callbacks append to the same vector, so the result keeps the order of calls across the two
// groups. JSON that does not parse yields an empty object and no error here, so a typo in a test's
// text shows up as missing calls.
std::vector<Call> run(LayerType type, const char* json) {
    std::vector<Call> calls;
    const QJsonObject object = QJsonDocument::fromJson(QByteArray(json)).object();
    navglh::applyLayerPropertySet(
        type, object, [&](const QString& n, const QVariant& v) { calls.push_back({"layout", n.toStdString(), v}); },
        [&](const QString& n, const QVariant& v) { calls.push_back({"paint", n.toStdString(), v}); });
    return calls;
}

// Drops the values and leaves strings such as "paint fill-color", which compare order and group in
// one step.
std::vector<std::string> names(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.group + " " + c.name);
    return out;
}

} // namespace

// The expected lists follow the order in which the setters are called, not the order of keys in
// the JSON: the second case names the colour first, yet the pattern is set first. A key is skipped
// when it belongs to another layer type or group, when its JSON type is wrong ("0.5" for an
// opacity), or when its choice is misspelt ("Round"). A symbol layer with a layout object, even an
// empty one, gets disable-intl-vert-char as well; with paint alone it does not.
TEST(LayerPropertySet, OnlyTheKeysOfTheLayersTypeWithTheirJsonTypesAreSet) {
    struct Case {
        LayerType type;
        const char* json;
        std::vector<std::string> set;
    };
    const std::vector<Case> cases = {
        {LayerType::Fill, R"({"layout": {"fill-opacity": 0.5}})", {}},
        {LayerType::Fill,
         R"({"paint": {"fill-color": "#ff0000", "fill-opacity": 0.5, "fill-pattern": "hatch", "line-width": 2}})",
         {"paint fill-pattern", "paint fill-opacity", "paint fill-color"}},
        {LayerType::Fill, R"({"paint": {"fill-opacity": "0.5", "fill-color": 7}})", {}},
        {LayerType::Line, R"({"layout": {"line-join": "Round", "line-cap": "square"}})", {"layout line-cap"}},
        {LayerType::Line,
         R"({"paint": {"line-dasharray": [2, 4], "line-color": "navy", "line-width": 3},
             "layout": {"line-join": "bevel"}})",
         {"layout line-join", "paint line-width", "paint line-color", "paint line-dasharray"}},
        {LayerType::Line, R"({"paint": {"line-dasharray": []}})", {}},
        {LayerType::Circle, R"({"paint": {"circle-color": "#00ff00", "circle-radius": 4}, "layout": {}})",
         {"paint circle-radius", "paint circle-color"}},
        {LayerType::Symbol, R"({"layout": {}})", {"layout disable-intl-vert-char"}},
        {LayerType::Symbol, R"({"layout": {"icon-padding": "2", "icon-rotation-alignment": "auto"}})",
         {"layout disable-intl-vert-char"}},
        {LayerType::Symbol,
         R"({"paint": {"text-halo-width": 1, "text-color": "#fff"},
             "layout": {"text-size": 12, "icon-image": "{imak}", "symbol-placement": "line",
                        "text-font": ["osb", 3, "regular"], "icon-angle": "{an}"}})",
         {"layout icon-image", "layout icon-angle", "layout symbol-placement", "layout text-font", "layout text-size",
          "layout disable-intl-vert-char", "paint text-color", "paint text-halo-width"}},
        {LayerType::Symbol, R"({"paint": {"text-color": "#fff"}})", {"paint text-color"}},
        {LayerType::Raster, R"({"paint": {"raster-opacity": 1}, "layout": {}})", {}},
        {LayerType::Background, R"({"paint": {"background-color": "#000"}})", {}},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the message gives the zero-based
    // index with its JSON.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(names(run(cases[i].type, cases[i].json)), cases[i].set) << "case " << i << ": " << cases[i].json;
    }
}

TEST(LayerPropertySet, ValuesAreConvertedToQtValues) {
    const std::vector<Call> line = run(LayerType::Line, R"({"paint": {"line-dasharray": [2, "x", 4],
        "line-color": "#102030", "line-width": 2}, "layout": {"line-join": "miter"}})");
    // The indexes below rely on this count and on the order join, width, colour, dash array, so a
    // wrong size has to end the test here.
    ASSERT_EQ(line.size(), 4u);
    EXPECT_EQ(line[0].value, QVariant(QStringLiteral("miter")));
    EXPECT_EQ(line[1].value.userType(), QMetaType::Double);
    EXPECT_EQ(line[1].value.toDouble(), 2.0);
    EXPECT_EQ(line[2].value.value<QColor>(), QColor(0x10, 0x20, 0x30));
    // The string between the numbers is left out and the rest of the array is kept.
    EXPECT_EQ(line[3].value.toList(), (QVariantList{2.0, 4.0}));

    const std::vector<Call> symbol =
        run(LayerType::Symbol, R"({"layout": {"text-font": ["osb", 3, "regular"], "icon-allow-overlap": true}})");
    // Two keys are given but three calls arrive: the last is disable-intl-vert-char, added because
    // a layout object is present.
    ASSERT_EQ(symbol.size(), 3u);
    EXPECT_EQ(symbol[0].value.toBool(), true);
    EXPECT_EQ(symbol[1].value.toList(), (QVariantList{QStringLiteral("osb"), QStringLiteral("regular")}));
    EXPECT_EQ(symbol[2].value.toBool(), true);

    // A colour name that names no colour still goes to the setter, which reports it.
    const std::vector<Call> circle = run(LayerType::Circle, R"({"paint": {"circle-color": "no-such-colour"}})");
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_FALSE(circle[0].value.value<QColor>().isValid());
}
