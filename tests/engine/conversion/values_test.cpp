// Constant converters and coordinates, for JSON values and Qt variants.

#include "engine/conversion/coordinate.hpp"
#include "engine/conversion/values.hpp"
#include "engine/style/color.hpp"
#include "engine/style/types.hpp"
#include "qtapi/qnav_types.hpp"
#include "tests/engine/conversion/case_table.hpp"

#include <QColor>


using namespace navgl;
using namespace navgl::style;
using namespace navgl::style::conversion;
using namespace navgl::test;

namespace {

template <class T>
Outcome<T> runQt(const QVariant& value) {
    return run<T>(value);
}

TEST(ConvertLatLng, Table) {
    const std::string notNumeric = "coordinate array must contain numeric longitude and latitude values";
    runTable<LatLng>({
        {"[13.4, 52.5]", ok(LatLng(52.5, 13.4))},
        {"[13.4, 90]", ok(LatLng(90, 13.4))},
        {"[13.4, -90]", ok(LatLng(-90, 13.4))},
        {"[200, 10, 99]", ok(LatLng(10, 200))},  // no wrapping, extra elements ignored
        {"[13.4, -90.5]", fail<LatLng>("coordinate latitude must be between -90 and 90")},
        {"[13.4]", fail<LatLng>(notNumeric)},
        {"\"13.4, 52.5\"", fail<LatLng>(notNumeric)},
        {"[13.4, \"52.5\"]", fail<LatLng>(notNumeric)},
        {"{}", fail<LatLng>(notNumeric)},
    });
}

TEST(ConvertLatLng, QtRejectsWhatLatLngRejects) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(runQt<LatLng>(QVariantList{13.4, nan}).error, "latitude must not be NaN");
    EXPECT_EQ(runQt<LatLng>(QVariantList{nan, 10.0}).error, "longitude must not be NaN");
    EXPECT_EQ(runQt<LatLng>(QVariantList{inf, 10.0}).error, "longitude must not be infinite");
    EXPECT_EQ(runQt<LatLng>(QVariantList{13.4, inf}).error, "coordinate latitude must be between -90 and 90");
}

TEST(ConvertScalars, Bool) {
    runTable<bool>({
        {"true", ok(true)},
        {"false", ok(false)},
        {"1", fail<bool>("value must be a boolean")},
        {"\"true\"", fail<bool>("value must be a boolean")},
        {"[true]", fail<bool>("value must be a boolean")},
    });
}

TEST(ConvertScalars, Number) {
    runTable<float>({
        {"5", ok(5.0f)},
        {"5.0", ok(5.0f)},
        {"-0.25", ok(-0.25f)},
        {"0.1", ok(0.1f)},  // narrowed to single precision
        {"1e39", ok(std::numeric_limits<float>::infinity())},  // beyond float range: infinite, not rejected
        {"true", fail<float>("value must be a number")},
        {"\"5\"", fail<float>("value must be a number")},
        {"[5]", fail<float>("value must be a number")},
    });
}

TEST(ConvertScalars, String) {
    runTable<std::string>({
        {"\"abc\"", ok(std::string("abc"))},
        {"\"\"", ok(std::string())},
        {"\"\\u00e9t\\u00e9\"", ok(std::string("\xc3\xa9t\xc3\xa9"))},
        {"5", fail<std::string>("value must be a string")},
        {"[\"a\"]", fail<std::string>("value must be a string")},
    });
}

TEST(ConvertScalars, QtNumbersAndBooleansAreNarrow) {
    EXPECT_EQ(runQt<float>(QVariant(5)).value, 5.0f);
    EXPECT_EQ(runQt<float>(QVariant(5.0)).value, 5.0f);
    for (const QVariant& notNumber : {QVariant(5u), QVariant(qlonglong(5)), QVariant(qulonglong(5)),
                                      QVariant(5.0f), QVariant(true), QVariant(QString("5"))}) {
        EXPECT_EQ(runQt<float>(notNumber).error, "value must be a number") << notNumber.typeName();
    }
    EXPECT_EQ(runQt<bool>(QVariant(1)).error, "value must be a boolean");
    EXPECT_EQ(runQt<bool>(QVariant(true)).value, true);
}

TEST(ConvertScalars, QtColorReadsAsOpaqueName) {
    const QVariant halfRed = QColor(255, 0, 0, 128);
    EXPECT_EQ(runQt<std::string>(halfRed).value, std::string("#ff0000"));
    // The alpha is lost: a colour property set from a QColor is opaque.
    EXPECT_EQ(runQt<Color>(halfRed).value, Color(1, 0, 0, 1));
}

TEST(ConvertEnum, Table) {
    runTable<SymbolPlacementType>({
        {"\"point\"", ok(SymbolPlacementType::Point)},
        {"\"line\"", ok(SymbolPlacementType::Line)},
        {"\"Point\"", fail<SymbolPlacementType>("value must be a valid enumeration value")},
        {"\"point \"", fail<SymbolPlacementType>("value must be a valid enumeration value")},
        {"1", fail<SymbolPlacementType>("value must be a string")},
    });
    runTable<AlignmentType>({{"\"auto\"", ok(AlignmentType::Auto)}});
    runTable<CirclePitchScaleType>(
        {{"\"auto\"", fail<CirclePitchScaleType>("value must be a valid enumeration value")}});
    runTable<TranslateAnchorType>(
        {{"\"auto\"", fail<TranslateAnchorType>("value must be a valid enumeration value")},
         {"\"viewport\"", ok(TranslateAnchorType::Viewport)}});
    runTable<SymbolAnchorType>({{"\"bottom-right\"", ok(SymbolAnchorType::BottomRight)}});
    runTable<LineJoinType>({{"\"flipbevel\"", ok(LineJoinType::FlipBevel)}});
    runTable<VisibilityType>({{"\"none\"", ok(VisibilityType::None)}});
}

TEST(ConvertColor, Table) {
    runTable<Color>({
        {"\"#ff0000\"", ok(Color(1, 0, 0, 1))},
        {"\"rgba(255, 0, 0, 0.5)\"", ok(Color(0.5f, 0, 0, 0.5f))},  // premultiplied
        {"\"not a colour\"", fail<Color>("value must be a valid color")},
        {"16711680", fail<Color>("value must be a string")},
    });
}

TEST(ConvertArrays, FixedLength) {
    using A2 = std::array<float, 2>;
    using A4 = std::array<float, 4>;
    runTable<A2>({
        {"[1, -2.5]", ok(A2{1, -2.5f})},
        {"[1, 2, 3]", fail<A2>("value must be an array of 2 numbers")},
        {"[1, \"2\"]", fail<A2>("value must be an array of 2 numbers")},
        {"[1, null]", fail<A2>("value must be an array of 2 numbers")},
        {"3", fail<A2>("value must be an array of 2 numbers")},
    });
    runTable<A4>({
        {"[0, 0, 0, 0]", ok(A4{0, 0, 0, 0})},
        {"[0, 0, 0]", fail<A4>("value must be an array of 4 numbers")},
    });
}

TEST(ConvertArrays, Lists) {
    using VF = std::vector<float>;
    using VS = std::vector<std::string>;
    runTable<VF>({
        {"[]", ok(VF{})},
        {"[2, 1.5]", ok(VF{2, 1.5f})},
        {"[2, \"1\"]", fail<VF>("value must be an array of numbers")},
        {"2", fail<VF>("value must be an array")},
    });
    runTable<VS>({
        {"[]", ok(VS{})},
        {"[\"Open Sans Regular\", \"x\"]", ok(VS{"Open Sans Regular", "x"})},
        {"[\"a\", 1]", fail<VS>("value must be an array of strings")},
        {"\"Open Sans Regular\"", fail<VS>("value must be an array")},
    });
    // A Qt string list is an array.
    EXPECT_EQ(runQt<VS>(QStringList{"a", "b"}).value, (VS{"a", "b"}));
}

TEST(QtAdapter, Readings) {
    using A = ValueAdapter<QVariant>;
    EXPECT_TRUE(A::isUndefined(QVariant()));
    EXPECT_TRUE(A::isUndefined(QVariant(QString())));
    EXPECT_FALSE(A::isUndefined(QVariant(QString(""))));
    EXPECT_EQ(runQt<std::string>(QVariant(QString(""))).value, std::string());
    EXPECT_TRUE(A::isObject(QVariant(QByteArray("{}"))));
    EXPECT_TRUE(A::isObject(QVariantMap{}));
    EXPECT_TRUE(A::isObject(QVariant::fromValue(QNav::Feature{})));
    EXPECT_FALSE(A::isObject(QVariant(QString("{}"))));
    EXPECT_FALSE(A::isObject(QVariantList{}));
    EXPECT_TRUE(A::isArray(QStringList{}));

    // Members are visited in ascending key order.
    QVariantMap map;
    map.insert("b", 1);
    map.insert("a", 2);
    std::vector<std::string> names;
    EXPECT_FALSE(A::eachMember(map, [&](const std::string& name, const QVariant&) -> std::optional<Error> {
        names.push_back(name);
        return std::nullopt;
    }));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(A::eachMember(QVariant(3), [&](const std::string&, const QVariant&) -> std::optional<Error> {
        ADD_FAILURE() << "visited a member of a number";
        return std::nullopt;
    }));
}

TEST(QtAdapter, ToValue) {
    using A = ValueAdapter<QVariant>;
    EXPECT_EQ(A::toValue(QVariant(true)), Value(true));
    EXPECT_EQ(A::toValue(QVariant(QString("s"))), Value(std::string("s")));
    EXPECT_EQ(A::toValue(QVariant(QColor(0, 255, 0, 10))), Value(std::string("#00ff00")));
    EXPECT_EQ(A::toValue(QVariant(-3)), Value(int64_t(-3)));
    EXPECT_EQ(A::toValue(QVariant(3u)), Value(3.0));
    EXPECT_EQ(A::toValue(QVariant(qlonglong(1) << 40)), Value(double(qlonglong(1) << 40)));
    EXPECT_EQ(A::toValue(QVariant(2.5f)), Value(2.5));
    EXPECT_EQ(A::toValue(QVariant(QByteArray("12.5"))), Value(12.5));
    // A conversion that fails gives nothing, not 0.
    EXPECT_FALSE(A::toValue(QVariant(QByteArray("abc"))));
    EXPECT_FALSE(A::toValue(QVariantList{1}));
    EXPECT_FALSE(A::toValue(QVariantMap{}));
    EXPECT_FALSE(A::toValue(QVariant()));
}

} // namespace
