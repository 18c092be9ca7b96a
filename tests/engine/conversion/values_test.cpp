// Constant converters and coordinates, for JSON values and Qt variants.

#include "engine/conversion/coordinate.hpp"
#include "engine/conversion/values.hpp"
#include "engine/style/color.hpp"
#include "engine/style/types.hpp"
#include "qtapi/qnav_types.hpp"
#include "tests/engine/conversion/case_table.hpp"

#include <QColor>

#include <limits>
#include <utility>

using namespace navgl;
using namespace navgl::style;
using namespace navgl::style::conversion;
using namespace navgl::test;

namespace {

// Taking a QVariant parameter turns the list, colour or string a test writes into a QVariant at
// the call, so run<T> sees the type the map API passes and not the Qt type the test spelled out.
template <class T>
Outcome<T> runQt(const QVariant& value) {
    return run<T>(value);
}

// The array holds longitude first while LatLng takes latitude first, so [13.4, 52.5] must become
// LatLng(52.5, 13.4); swapped elements would still be in range and go unnoticed without this row.
// The latitude limits are inclusive: 90 and -90 pass, -90.5 fails. Too few elements, a text
// element and a value that is no array share one message.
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

// JSON text cannot spell NaN or infinity, so these inputs are built as variants. The second
// element is the latitude: NaN there has its own message, but infinity is reported by the range
// check, since it is above 90. The longitude has no range check to catch it and so needs a message
// for infinity too.
TEST(ConvertLatLng, QtRejectsWhatLatLngRejects) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(runQt<LatLng>(QVariantList{13.4, nan}).error, "latitude must not be NaN");
    EXPECT_EQ(runQt<LatLng>(QVariantList{nan, 10.0}).error, "longitude must not be NaN");
    EXPECT_EQ(runQt<LatLng>(QVariantList{inf, 10.0}).error, "longitude must not be infinite");
    EXPECT_EQ(runQt<LatLng>(QVariantList{13.4, inf}).error, "coordinate latitude must be between -90 and 90");
}

// Nothing is coerced to a boolean: the number 1, the text "true" and a one-element array are
// refused alike.
TEST(ConvertScalars, Bool) {
    runTable<bool>({
        {"true", ok(true)},
        {"false", ok(false)},
        {"1", fail<bool>("value must be a boolean")},
        {"\"true\"", fail<bool>("value must be a boolean")},
        {"[true]", fail<bool>("value must be a boolean")},
    });
}

// 5 and 5.0 must give the same float although RapidJSON stores the first as an integer and the
// second as a double. A numeric text is not parsed.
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

// QVariant itself would convert true, the text "5" and the byte array "5" to a number, so the
// conversion has to go by the type held instead of asking whether a conversion is possible.
// fromValue keeps short and the character types as they are; the plain constructor would take them
// as another type.
TEST(ConvertScalars, QtNumbersOfEveryKindButNotBooleansOrText) {
    using A = ValueAdapter<QVariant>;
    // QJsonValue::toVariant() gives LongLong for whole numbers; the other
    // kinds come from application code.
    const QVariant numbers[] = {QVariant(5),
                                QVariant(5u),
                                QVariant(qlonglong(5)),
                                QVariant(qulonglong(5)),
                                QVariant::fromValue(short(5)),
                                QVariant::fromValue(ushort(5)),
                                QVariant::fromValue(long(5)),
                                QVariant::fromValue(ulong(5)),
                                QVariant::fromValue(static_cast<signed char>(5)),
                                QVariant::fromValue(static_cast<unsigned char>(5)),
                                QVariant(5.0f),
                                QVariant(5.0)};
    for (const QVariant& number : numbers) {
        EXPECT_EQ(runQt<float>(number).value, 5.0f) << number.typeName();
        EXPECT_EQ(A::toDouble(number), 5.0) << number.typeName();
    }
    // 1 << 53 is 9007199254740992, up to which a double holds every whole number exactly, so the
    // comparison needs no tolerance. The shift is done on a qlonglong because an int is too narrow
    // for it.
    EXPECT_EQ(A::toDouble(QVariant(qlonglong(1) << 53)), 9007199254740992.0) << "exact in a double";
    EXPECT_EQ(A::toDouble(QVariant(qlonglong(-7))), -7.0);
    for (const QVariant& notNumber : {QVariant(true), QVariant(QString("5")), QVariant(QByteArray("5")),
                                      QVariant(QChar('5')), QVariant(QVariantList{5})}) {
        EXPECT_EQ(runQt<float>(notNumber).error, "value must be a number") << notNumber.typeName();
        EXPECT_FALSE(A::toDouble(notNumber)) << notNumber.typeName();
    }
    // The strictness holds the other way round as well: an integer 1 is no boolean, though
    // QVariant could convert it.
    EXPECT_EQ(runQt<bool>(QVariant(1)).error, "value must be a boolean");
    EXPECT_EQ(runQt<bool>(QVariant(true)).value, true);
}

// A QColor is read as its #rrggbb name, so it passes through the string conversion and then the
// colour parser. Alpha 128 has no place in that name, which is why the result has alpha 1 and not
// about 0.5.
TEST(ConvertScalars, QtColorReadsAsOpaqueName) {
    const QVariant halfRed = QColor(255, 0, 0, 128);
    EXPECT_EQ(runQt<std::string>(halfRed).value, std::string("#ff0000"));
    // The alpha is lost: a colour property set from a QColor is opaque.
    EXPECT_EQ(runQt<Color>(halfRed).value, Color(1, 0, 0, 1));
}

// Names match exactly, so a capital letter or a trailing blank makes them invalid. A value that is
// no string fails earlier, with the message of the string conversion.
TEST(ConvertEnum, Table) {
    runTable<SymbolPlacementType>({
        {"\"point\"", ok(SymbolPlacementType::Point)},
        {"\"line\"", ok(SymbolPlacementType::Line)},
        {"\"Point\"", fail<SymbolPlacementType>("value must be a valid enumeration value")},
        {"\"point \"", fail<SymbolPlacementType>("value must be a valid enumeration value")},
        {"1", fail<SymbolPlacementType>("value must be a string")},
    });
    // The same text is judged by the target type: "auto" is a value of AlignmentType but not of
    // CirclePitchScaleType or TranslateAnchorType, so the name tables must stay separate.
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

// Half-transparent red is stored with its red already multiplied by alpha: 1 * 0.5 gives 0.5. Text
// that is no colour and a value that is no text have different messages.
TEST(ConvertColor, Table) {
    runTable<Color>({
        {"\"#ff0000\"", ok(Color(1, 0, 0, 1))},
        {"\"rgba(255, 0, 0, 0.5)\"", ok(Color(0.5f, 0, 0, 0.5f))},  // premultiplied
        {"\"not a colour\"", fail<Color>("value must be a valid color")},
        {"16711680", fail<Color>("value must be a string")},
    });
}

// The length must match exactly: a longer array is refused, unlike a coordinate, whose extra
// elements are ignored. One bad element refuses the whole array, and null does not count as 0.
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

// An empty list is valid here. A value that is no array and an array with a wrong element get
// different messages, and a single string is not taken as a list of one.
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

// A null QString counts as undefined, but an empty one that is not null is a real value. For
// objects the type held decides, not the text: "{}" is an object as a QByteArray and not as a
// QString.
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
    // Inserted in reverse on purpose of the check below: QVariantMap sorts by key, so "a" has to
    // come out first.
    map.insert("b", 1);
    map.insert("a", 2);
    std::vector<std::string> names;
    // The visitor returns an error to report or nullopt to carry on; EXPECT_FALSE therefore checks
    // that no error came back.
    EXPECT_FALSE(A::eachMember(map, [&](const std::string& name, const QVariant&) -> std::optional<Error> {
        names.push_back(name);
        return std::nullopt;
    }));
    // The extra parentheses keep the commas of the braced list inside one macro argument.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    // A value without members is no fault: the visitor must not be called, and no error may come
    // back.
    EXPECT_FALSE(A::eachMember(QVariant(3), [&](const std::string&, const QVariant&) -> std::optional<Error> {
        ADD_FAILURE() << "visited a member of a number";
        return std::nullopt;
    }));
}

TEST(QtAdapter, ToValue) {
    using A = ValueAdapter<QVariant>;
    EXPECT_EQ(A::toValue(QVariant(true)), Value(true));
    EXPECT_EQ(A::toValue(QVariant(QString("s"))), Value(std::string("s")));
    // As in the string conversion, the alpha, here 10, is dropped.
    EXPECT_EQ(A::toValue(QVariant(QColor(0, 255, 0, 10))), Value(std::string("#00ff00")));
    // Integers stay integers of their signedness, at full 64-bit range.
    const std::pair<QVariant, Value> numbers[] = {
        {QVariant(-3), Value(int64_t(-3))},
        {QVariant(3u), Value(uint64_t(3))},
        {QVariant(qlonglong(1) << 40), Value(int64_t(1) << 40)},
        {QVariant(std::numeric_limits<qlonglong>::min()), Value(std::numeric_limits<int64_t>::min())},
        {QVariant(std::numeric_limits<qulonglong>::max()), Value(std::numeric_limits<uint64_t>::max())},
        {QVariant::fromValue(short(-4)), Value(int64_t(-4))},
        {QVariant::fromValue(ushort(4)), Value(uint64_t(4))},
        {QVariant::fromValue(long(-6)), Value(int64_t(-6))},
        {QVariant::fromValue(ulong(6)), Value(uint64_t(6))},
        {QVariant::fromValue(static_cast<signed char>(-1)), Value(int64_t(-1))},
        {QVariant::fromValue(static_cast<unsigned char>(255)), Value(uint64_t(255))},
        {QVariant(2.5f), Value(2.5)},
        {QVariant(-0.25), Value(-0.25)},
    };
    // Exact comparison works for the fractions too: 2.5 and -0.25 have exact binary forms, so
    // widening the float changes nothing.
    for (const auto& number : numbers) {
        EXPECT_EQ(A::toValue(number.first), number.second) << number.first.typeName();
    }
    EXPECT_EQ(A::toValue(QVariant(QByteArray("12.5"))), Value(12.5));
    // A conversion that fails gives nothing, not 0.
    EXPECT_FALSE(A::toValue(QVariant(QByteArray("abc"))));
    // Lists, maps and an invalid variant give no value at all, even when a list holds a single
    // number.
    EXPECT_FALSE(A::toValue(QVariantList{1}));
    EXPECT_FALSE(A::toValue(QVariantMap{}));
    EXPECT_FALSE(A::toValue(QVariant()));
}

} // namespace
