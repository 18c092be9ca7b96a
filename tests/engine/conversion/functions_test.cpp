// Camera, source and composite functions, position and transition options,
// for JSON values and their Qt form.

#include "engine/conversion/function.hpp"
#include "engine/style/transition_options.hpp"
#include "engine/style/types.hpp"
#include "tests/engine/conversion/case_table.hpp"

#include <cmath>
#include <limits>

using namespace navgl;
using namespace navgl::style;
using namespace navgl::style::conversion;
using namespace navgl::test;

namespace {

// Expected stops sit in a map ordered by key, so the order in which a case writes them has no
// effect. A key can be held once, so a case with duplicate stops must state the surviving one
// itself.
template <class T>
using Stops = std::map<float, T>;
using CV = CategoricalValue;

// Builds the expected result for exponential stops. The default base of 1 is also what the
// converter must give when "base" is absent, so cases without a base can leave it out. T can't be
// deduced from a braced list, so callers name it, as in exponential<float>({{0, 1}}).
template <class T>
CameraFunction<T> exponential(Stops<T> stops, float base = 1) {
    return CameraFunction<T>(ExponentialStops<T>(std::move(stops), base));
}

// Interval stops carry no base. That is why a case with "type": "interval" and "base": "x" expects
// success: the bad base is not looked at for this kind.
template <class T>
CameraFunction<T> interval(Stops<T> stops) {
    return CameraFunction<T>(IntervalStops<T>(std::move(stops)));
}

// Cases with two problems pin the order of the checks. {"type": "categorical"} has no stops
// either, yet the type is reported, so the kind is settled first. With "stops": "x" and "base":
// "2" the stops are reported, so the base is read last. A change of this order changes the
// messages.
TEST(CameraFunctionConverter, StopKindsAndStopLists) {
    using F = CameraFunction<float>;
    // A "type" that is not a string, such as 2, counts as absent and leaves the default kind,
    // while an unknown string fails, and case matters ("Interval"). The base is checked for being
    // a number but not for its range: 0 and -2.5 are kept as given.
    runTable<F>({
        {R"({"stops": [[0, 1], [10, 4]]})", ok(exponential<float>({{0, 1}, {10, 4}}))},
        {R"({"type": 2, "stops": [[0, 1]]})", ok(exponential<float>({{0, 1}}))},
        {R"({"type": "interval", "stops": [[0, 1]], "base": "x"})", ok(interval<float>({{0, 1}}))},
        {R"({"stops": [[0, 1]], "base": 0})", ok(exponential<float>({{0, 1}}, 0))},
        {R"({"stops": [[0, 1]], "base": -2.5})", ok(exponential<float>({{0, 1}}, -2.5f))},
        // Sorted by zoom; the first stop of a zoom wins.
        {R"({"stops": [[10, 1], [5, 2]]})", ok(exponential<float>({{5, 2}, {10, 1}}))},
        {R"({"stops": [[5, 1], [5, 2]]})", ok(exponential<float>({{5, 1}}))},
        // A "property" member does not make a camera function anything else.
        {R"({"property": "depth", "stops": [[0, 1], [10, 2]]})", ok(exponential<float>({{0, 1}, {10, 2}}))},
        {R"({"type": "Interval", "stops": [[0, 1]]})", fail<F>("unsupported function type")},
        {R"({"type": "categorical"})", fail<F>("unsupported function type")},
        {R"({"type": "identity", "stops": [[0, 1]]})", fail<F>("unsupported function type")},
        {R"({"base": 2})", fail<F>("function value must specify stops")},
        {R"({"stops": null})", fail<F>("function stops must be an array")},
        {R"({"stops": {"0": 1}})", fail<F>("function stops must be an array")},
        {R"({"stops": "x", "base": "2"})", fail<F>("function stops must be an array")},
        {R"({"stops": []})", fail<F>("function must have at least one stop")},
        {R"({"stops": [5]})", fail<F>("function stop must be an array")},
        {R"({"stops": [[5]]})", fail<F>("function stop must have two elements")},
        {R"({"stops": [[5, 1, 2]]})", fail<F>("function stop must have two elements")},
        {R"({"stops": [["5", 1]]})", fail<F>("value must be a number")},
        {R"({"stops": [[0, 1], [5, "x"]]})", fail<F>("value must be a number")},
        {R"({"stops": [[0, 1]], "base": "2"})", fail<F>("function base must be a number")},
        {"5", fail<F>("function must be an object")},
        {"[[0, 1]]", fail<F>("function must be an object")},
    });
}

// The value type decides which kind is the default and which kinds are allowed. Float and Position
// stops without a "type" become exponential. Bool, string and enumeration stops become interval.
TEST(CameraFunctionConverter, ValueTypesDecideTheKinds) {
    // The same kind of stop list passes without a "type" and fails once "exponential" is named, so
    // the refusal comes from the value type and not from the stops.
    runTable<CameraFunction<bool>>({
        {R"({"stops": [[0, true], [10, false]]})", ok(interval<bool>({{0, true}, {10, false}}))},
        {R"({"type": "exponential", "stops": [[0, true]]})",
         fail<CameraFunction<bool>>("unsupported function type")},
    });
    runTable<CameraFunction<std::string>>({
        {R"({"stops": [[0, "a"], [12, "b"]]})", ok(interval<std::string>({{0, "a"}, {12, "b"}}))},
        {R"({"type": "exponential", "stops": [[0, "a"]]})",
         fail<CameraFunction<std::string>>("unsupported function type")},
    });
    // One bad output spoils the whole function: the stop at 0 is a good colour, but the 7 at zoom
    // 5 fails the conversion instead of being skipped.
    runTable<CameraFunction<Color>>({
        {R"({"stops": [[0, "#ffffff"], [5, 7]]})", fail<CameraFunction<Color>>("value must be a string")},
        {R"({"type": "interval", "stops": [[0, "#ffffff"]]})", ok(interval<Color>({{0, Color::white()}}))},
    });
    // A position output is itself an array, so a stop holds an array within an array. The
    // two-element check applies to the stop, and the output [1.15, 210] then fails with the
    // converter's own message for positions.
    runTable<CameraFunction<Position>>({
        {R"({"stops": [[0, [1.15, 210, 30]], [10, [1, 0, 90]]]})",
         ok(exponential<Position>({{0, Position({1.15f, 210, 30})}, {10, Position({1, 0, 90})}}))},
        {R"({"stops": [[0, [1.15, 210]]]})", fail<CameraFunction<Position>>("value must be an array of 3 numbers")},
    });
    // Categorical stops are refused here although a source function of the same value type accepts
    // them, as the source function tests for enumerations show.
    runTable<CameraFunction<LineJoinType>>({
        {R"({"type": "categorical", "stops": [[0, "round"]]})",
         fail<CameraFunction<LineJoinType>>("unsupported function type")},
        {R"({"stops": [[0, "round"]]})", ok(interval<LineJoinType>({{0, LineJoinType::Round}}))},
    });
}

// The array holds a radius r and two angles a and p in degrees, while Position stores Cartesian
// components. The expected numbers fit x = r cos(a + 90) sin(p), y = r sin(a + 90) sin(p) and z =
// r cos(p).
TEST(PositionConverter, CartesianComponents) {
    JsonStore store;
    // ASSERT_TRUE returns from the enclosing function, here the lambda, so a failed conversion
    // ends this check but the next call to it still runs. The lambda must return void for that to
    // compile.
    const auto check = [&](const char* text, float x, float y, float z) {
        // Takes the JSON outcome from one run and the Qt outcome from a second. Both are copied
        // into the list the loop walks, so they outlive the temporaries they came from.
        for (const Outcome<Position>& outcome : {runBoth<Position>(store, text).json, runBoth<Position>(store, text).qt}) {
            // Has to be an ASSERT, because the lines below dereference the value, which is
            // undefined when the optional is empty.
            ASSERT_TRUE(outcome.value) << text << outcome.error;
            // The tolerance covers expected values rounded to four decimals, such as -0.49796
            // written as -0.4980, and cosines of 90 degrees that are not exactly zero in floating
            // point.
            EXPECT_NEAR(outcome.value->x, x, 1e-4) << text;
            EXPECT_NEAR(outcome.value->y, y, 1e-4) << text;
            EXPECT_NEAR(outcome.value->z, z, 1e-4) << text;
        }
    };
    // Here a + 90 is 300 degrees: x = 1.15 * 0.5 * 0.5 = 0.2875, y = 1.15 * -0.8660 * 0.5 =
    // -0.4980 and z = 1.15 * 0.8660 = 0.9959.
    check("[1.15, 210, 30]", 0.2875f, -0.4980f, 0.9959f);
    check("[1, 0, 90]", 0, 1, 0);
    // A wrong length and a wrong element type give the same message, and the string "3" is not
    // read as a number.
    runTable<Position>({
        {"[1, 2]", fail<Position>("value must be an array of 3 numbers")},
        {"[1, 2, \"3\"]", fail<Position>("value must be an array of 3 numbers")},
    });
}

// An absent member stays unset, which differs from zero: {"delay": 0} gives a delay of 0 ms and no
// duration. When both members are bad, the duration is reported, so it is read first. Unknown
// members are ignored.
TEST(TransitionOptionsConverter, Table) {
    using T = TransitionOptions;
    using ms = std::chrono::milliseconds;
    // Fractions are cut, not rounded: 300.9 becomes 300 ms. Negative times are kept. A 64-bit
    // count of nanoseconds ends near 9.22e18, which is about 9.22e12 ms, so -1e13 ms (-1e19 ns) is
    // already out of range, as is 1e20 ms.
    runTable<T>({
        {"{}", ok(T())},
        {R"({"duration": 300})", ok(T(ms(300)))},
        {R"({"duration": 300.9})", ok(T(ms(300)))},
        {R"({"duration": -5})", ok(T(ms(-5)))},
        {R"({"delay": 0})", ok(T(std::nullopt, ms(0)))},
        {R"({"duration": 250.9, "delay": 10, "other": true})", ok(T(ms(250), ms(10)))},
        {R"({"duration": "300"})", fail<T>("duration must be a number")},
        {R"({"duration": "x", "delay": "y"})", fail<T>("duration must be a number")},
        {R"({"delay": "1"})", fail<T>("delay must be a number")},
        // Out of the 64-bit nanosecond range: rejected, not wrapped.
        {R"({"duration": 1e20})", fail<T>("duration must be a number")},
        {R"({"delay": -1e13})", fail<T>("delay must be a number")},
        {"300", fail<T>("transition must be an object")},
    });
}

// The conversion from JSON to Qt makes int and double variants for numbers, so the unsigned and
// 64-bit forms have to be built by hand here to be covered.
TEST(TransitionOptionsConverter, QtNumbers) {
    EXPECT_TRUE(run<TransitionOptions>(QVariant(QVariantMap{{"duration", 300}})).value);
    EXPECT_TRUE(run<TransitionOptions>(QVariant(QVariantMap{{"duration", 300.0}})).value);
    EXPECT_TRUE(run<TransitionOptions>(QVariant(QVariantMap{{"duration", 300u}})).value);
    EXPECT_TRUE(run<TransitionOptions>(QVariant(QVariantMap{{"duration", qlonglong(300)}})).value);
    // JSON has no literal for NaN, so this value is given as a Qt double. It has no integer
    // millisecond count and must be refused before any cast, with the same message as a wrong
    // type.
    EXPECT_EQ(run<TransitionOptions>(
                  QVariant(QVariantMap{{"delay", std::numeric_limits<double>::quiet_NaN()}})).error,
              "delay must be a number");
    EXPECT_EQ(run<TransitionOptions>(
                  QVariant(QVariantMap{{"duration", std::numeric_limits<double>::infinity()}})).error,
              "duration must be a number");
}

// The stops are read before the default: a stop with one element is reported even when "default"
// is bad too. "property" may be an empty string but must be a string. Identity functions need no
// stops and ignore a "stops" member of any type, such as 7.
TEST(SourceFunctionConverter, FloatTable) {
    using F = SourceFunction<float>;
    // Numeric categories become integers by cutting towards zero, so 1.9 and 1 are both category 1
    // and the first stop's output, 10, wins; -2.7 becomes -2. They pass through float on the way,
    // which has 24 bits of precision, so 16777217 arrives as 16777216. true, 1 and "1" stay three
    // separate categories.
    runTable<F>({
        {R"({"property": "depth", "stops": [[0, 1], [10, 4]]})",
         ok(F("depth", ExponentialStops<float>(Stops<float>{{0, 1}, {10, 4}}, 1)))},
        {R"({"property": "depth", "type": 5, "stops": [[0, 1], [10, 4]]})",
         ok(F("depth", ExponentialStops<float>(Stops<float>{{0, 1}, {10, 4}}, 1)))},
        {R"({"property": "", "type": "interval", "stops": [[0, 1]], "default": 3})",
         ok(F("", IntervalStops<float>(Stops<float>{{0, 1}}), 3.0f))},
        {R"({"property": "c", "type": "categorical", "stops": [[1.9, 10], [1, 20]]})",
         ok(F("c", CategoricalStops<float>(std::map<CV, float>{{CV(int64_t(1)), 10}})))},
        {R"({"property": "c", "type": "categorical", "stops": [[true, 1], [1, 2], ["1", 3], [-2.7, 4]]})",
         ok(F("c", CategoricalStops<float>(
                       {{CV(true), 1}, {CV(int64_t(1)), 2}, {CV(std::string("1")), 3}, {CV(int64_t(-2)), 4}})))},
        {R"({"property": "c", "type": "categorical", "stops": [[16777217, 1]]})",
         ok(F("c", CategoricalStops<float>(std::map<CV, float>{{CV(int64_t(16777216)), 1}})))},
        {R"({"property": "c", "type": "identity"})", ok(F("c", IdentityStops<float>()))},
        {R"({"property": "c", "type": "identity", "stops": 7})", ok(F("c", IdentityStops<float>()))},
        {R"({"property": "c", "type": "categorical", "stops": [[null, 1]]})",
         fail<F>("stop domain value must be a number, string, or boolean")},
        {R"({"property": "c", "type": "categorical", "stops": [[[1], 1]]})",
         fail<F>("stop domain value must be a number, string, or boolean")},
        // Keys without a 64-bit integer are not categories.
        {R"({"property": "c", "type": "categorical", "stops": [[1e20, 1]]})",
         fail<F>("stop domain value must be a number, string, or boolean")},
        {R"({"property": "c", "type": "categorical", "stops": [[-1e19, 1]]})",
         fail<F>("stop domain value must be a number, string, or boolean")},
        {R"({"property": "c", "type": "Interval", "stops": [[0, 1]]})", fail<F>("unsupported function type")},
        {R"({"property": "c", "stops": [[0, 1]], "default": "x"})",
         fail<F>("wrong type for \"default\": value must be a number")},
        {R"({"property": "c", "stops": [[0, 1]], "default": null})",
         fail<F>("wrong type for \"default\": value must be a number")},
        {R"({"property": "c", "stops": [[0]], "default": "x"})", fail<F>("function stop must have two elements")},
        {R"({"property": "c", "stops": []})", fail<F>("function must have at least one stop")},
        {R"({"property": "c", "stops": [[0, 1]], "base": "2"})", fail<F>("function base must be a number")},
        {R"({"property": 7, "stops": [[0, 1]]})", fail<F>("function property must be a string")},
        {R"({"stops": [[0, 1]]})", fail<F>("function must specify property")},
        {"[]", fail<F>("function must be an object")},
    });
}

// As with camera functions, text and enumeration outputs default to interval and refuse
// exponential. Categorical stops are allowed here because the input is a feature property, not the
// zoom.
TEST(SourceFunctionConverter, TextAndEnumerationTypes) {
    using S = SourceFunction<std::string>;
    using J = SourceFunction<LineJoinType>;
    runTable<S>({
        {R"({"property": "n", "stops": [[0, "a"]]})", ok(S("n", IntervalStops<std::string>(Stops<std::string>{{0, "a"}})))},
        {R"({"property": "n", "type": "exponential", "stops": [[0, "a"]]})", fail<S>("unsupported function type")},
    });
    // The default goes through the same value converter as the outputs, so "round" becomes
    // LineJoinType::Round. Enumeration names are case-sensitive, which makes "Round" an error.
    runTable<J>({
        {R"({"property": "k", "type": "categorical", "stops": [["a", "bevel"]], "default": "round"})",
         ok(J("k", CategoricalStops<LineJoinType>(std::map<CV, LineJoinType>{{CV(std::string("a")), LineJoinType::Bevel}}),
              LineJoinType::Round))},
        {R"({"property": "k", "type": "exponential", "stops": [[0, "round"]]})", fail<J>("unsupported function type")},
        {R"({"property": "k", "stops": [[0, "Round"]]})", fail<J>("value must be a valid enumeration value")},
    });
}

// Casting NaN to an integer is undefined behaviour in C++, so the key has to be turned away before
// the cut that other numeric categories get.
TEST(SourceFunctionConverter, QtNaNIsNotACategory) {
    // The explicit QVariant around the inner list makes it one element of the outer list, namely
    // the stop [NaN, 1].
    QVariantMap function{{"property", "c"}, {"type", "categorical"},
                         {"stops", QVariantList{QVariant(QVariantList{std::numeric_limits<double>::quiet_NaN(), 1})}}};
    EXPECT_EQ(run<SourceFunction<float>>(QVariant(function)).error,
              "stop domain value must be a number, string, or boolean");
}

// A NaN or infinite stop key from a Qt double is refused like any other bad
// domain value; left in, a NaN key would break the stop map's ordering. A
// JSON number beyond the float range (infinite once narrowed) is refused too.
TEST(StopKeys, NonFiniteKeysAreRefusedOnBothValueKinds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string message = "stop domain value must be a number, string, or boolean";
    // Puts the key under test between two good stops at 0 and 10, so a converter that dropped the
    // bad stop and kept the rest would return a value and fail the test.
    const auto stops = [](QVariant key) {
        return QVariantList{QVariant(QVariantList{0, 1}), QVariant(QVariantList{key, 2}),
                            QVariant(QVariantList{10, 3})};
    };
    // Builds one whole composite stop, the pair of an input object and the output 1. Callers still
    // have to wrap it in a list to get a stop list.
    const auto zoomValue = [](QVariant zoom, QVariant value) {
        return QVariant(QVariantList{QVariant(QVariantMap{{"zoom", zoom}, {"value", value}}), 1});
    };
    for (const double bad : {nan, inf, -inf}) {
        // The checks below run three times from the same lines, so the trace tells which of the
        // three values a failure belongs to.
        SCOPED_TRACE(bad);
        // No "type" is given, so this takes the exponential path; the next check repeats it for
        // interval stops, since both kinds have float keys.
        EXPECT_EQ(run<CameraFunction<float>>(QVariant(QVariantMap{{"stops", stops(bad)}})).error, message);
        EXPECT_EQ(run<CameraFunction<float>>(QVariant(QVariantMap{{"type", "interval"}, {"stops", stops(bad)}})).error,
                  message);
        EXPECT_EQ(run<SourceFunction<float>>(QVariant(QVariantMap{{"property", "p"}, {"stops", stops(bad)}})).error,
                  message);
        EXPECT_EQ(run<SourceFunction<float>>(
                      QVariant(QVariantMap{{"property", "p"}, {"type", "interval"}, {"stops", stops(bad)}}))
                      .error,
                  message);
        // Composite stops have two float keys. This check spoils the zoom and keeps the value
        // sound, and the next one does the reverse.
        EXPECT_EQ(run<CompositeFunction<float>>(
                      QVariant(QVariantMap{{"property", "p"}, {"stops", QVariantList{zoomValue(bad, 1)}}}))
                      .error,
                  message);
        EXPECT_EQ(run<CompositeFunction<float>>(
                      QVariant(QVariantMap{{"property", "p"}, {"stops", QVariantList{zoomValue(1, bad)}}}))
                      .error,
                  message);
        // The category "a" is valid, so the error must come from the zoom, which stays a float key
        // even when the values are categories.
        EXPECT_EQ(run<CompositeFunction<float>>(QVariant(QVariantMap{
                      {"property", "p"}, {"type", "categorical"}, {"stops", QVariantList{zoomValue(bad, "a")}}}))
                      .error,
                  message);
    }
    // Sound keys still convert, and JSON beyond the float range is refused.
    EXPECT_TRUE(run<CameraFunction<float>>(QVariant(QVariantMap{{"stops", stops(5.0)}})).value);
    // 1e39 is finite as a double but lies above the largest float, about 3.4e38, so the key has to
    // be tested after narrowing as well.
    runTable<CameraFunction<float>>({
        {R"({"stops": [[0, 1], [1e39, 2]]})", fail<CameraFunction<float>>(message)},
        {R"({"stops": [[0, 1], [-1e39, 2]]})", fail<CameraFunction<float>>(message)},
    });
}

// The outer key is the zoom and the inner key is the property value, so {{0, {{1, 2}}}} means
// output 2 at zoom 0 for value 1.
template <class T>
using Grouped = std::map<float, std::map<float, T>>;

// Both input members must be present before either is converted: {"zoom": "a"} reports the missing
// value, not the bad zoom. A bad "property" is reported ahead of an empty stop list.
TEST(CompositeFunctionConverter, FloatTable) {
    using F = CompositeFunction<float>;
    using CS = std::map<float, std::map<CV, float>>;
    // In the interval case the inputs (5, 2), (1, 3), (5, 1), (5, 2) have outputs 1, 2, 3, 9. Zoom
    // 1 gets {3: 2} and zoom 5 gets {1: 3, 2: 1}; the 9 is dropped as a repeat. In the categorical
    // case 1.7 is cut to 1 and lost the same way. A base that is not a number counts as absent
    // here and gives 1, while camera and source functions fail on it. Zooms such as -1 and 100 are
    // not clamped.
    runTable<F>({
        {R"({"property": "h", "stops": [[{"zoom": 0, "value": 0}, 1], [{"zoom": 10, "value": 0}, 4]]})",
         ok(F("h", CompositeExponentialStops<float>(Grouped<float>{{0, {{0, 1}}}, {10, {{0, 4}}}}, 1)))},
        // Grouped by zoom, ascending; the first stop of a (zoom, value) wins.
        {R"({"property": "h", "type": "interval", "stops": [[{"zoom": 5, "value": 2}, 1], [{"zoom": 1, "value": 3}, 2],
             [{"zoom": 5, "value": 1}, 3], [{"zoom": 5, "value": 2}, 9]]})",
         ok(F("h", CompositeIntervalStops<float>(Grouped<float>{{1, {{3, 2}}}, {5, {{1, 3}, {2, 1}}}})))},
        {R"({"property": "h", "stops": [[{"zoom": 0, "value": 0}, 1]], "base": "2"})",
         ok(F("h", CompositeExponentialStops<float>(Grouped<float>{{0, {{0, 1}}}}, 1)))},
        {R"({"property": "h", "stops": [[{"zoom": 0, "value": 0}, 1]], "base": 2, "default": 7})",
         ok(F("h", CompositeExponentialStops<float>(Grouped<float>{{0, {{0, 1}}}}, 2), 7.0f))},
        {R"({"property": "h", "stops": [[{"zoom": -1, "value": 0}, 1], [{"zoom": 100, "value": 0}, 2]]})",
         ok(F("h", CompositeExponentialStops<float>(Grouped<float>{{-1, {{0, 1}}}, {100, {{0, 2}}}}, 1)))},
        {R"({"property": "h", "type": "categorical", "stops": [[{"zoom": 0, "value": true}, 1],
             [{"zoom": 0, "value": 1}, 2], [{"zoom": 0, "value": "1"}, 3], [{"zoom": 0, "value": 1.7}, 4]]})",
         ok(F("h", CompositeCategoricalStops<float>(
                       CS{{0, {{CV(true), 1}, {CV(int64_t(1)), 2}, {CV(std::string("1")), 3}}}})))},
        {R"({"property": "h", "stops": [[0, 1], [5, 2]]})", fail<F>("stop must be an object")},
        {R"({"property": "h", "stops": [[{"zoom": 0, "value": 0}, 1], [5, 2]]})", fail<F>("stop must be an object")},
        {R"({"property": "h", "stops": [[{}, 1]]})", fail<F>("stop must specify zoom")},
        {R"({"property": "h", "stops": [[{"zoom": "a"}, 1]]})", fail<F>("stop must specify value")},
        {R"({"property": "h", "stops": [[{"zoom": "1", "value": 0}, 1]]})", fail<F>("value must be a number")},
        {R"({"property": "h", "stops": [[{"zoom": 1, "value": "0"}, 1]]})", fail<F>("value must be a number")},
        {R"({"property": "h", "type": "categorical", "stops": [[{"zoom": 1, "value": null}, 1]]})",
         fail<F>("stop domain value must be a number, string, or boolean")},
        {R"({"property": "h", "type": "categorical", "stops": [[{"zoom": 1, "value": 1e30}, 1]]})",
         fail<F>("stop domain value must be a number, string, or boolean")},
        {R"({"property": "h", "type": "identity"})", fail<F>("unsupported function type")},
        {R"({"property": "h", "stops": [[{"zoom": 0, "value": 0}, "x"]]})", fail<F>("value must be a number")},
        {R"({"property": "h", "stops": [[{"zoom": 0, "value": 0}, 1]], "default": "x"})",
         fail<F>("wrong type for \"default\": value must be a number")},
        {R"({"property": 1, "stops": []})", fail<F>("function property must be a string")},
        {R"({"stops": []})", fail<F>("function must specify property")},
        {"true", fail<F>("function must be an object")},
    });
}

TEST(CompositeFunctionConverter, EnumerationTypes) {
    using F = CompositeFunction<SymbolAnchorType>;
    // Two failures are kept apart: an output or default that is not a string, such as 3, and a
    // string that names no enumeration value, such as "middle".
    runTable<F>({
        {R"({"property": "h", "stops": [[{"zoom": 0, "value": 1}, "top"]]})",
         ok(F("h", CompositeIntervalStops<SymbolAnchorType>(Grouped<SymbolAnchorType>{{0, {{1, SymbolAnchorType::Top}}}})))},
        {R"({"property": "h", "type": "exponential", "stops": [[{"zoom": 0, "value": 1}, "top"]]})",
         fail<F>("unsupported function type")},
        {R"({"property": "h", "stops": [[{"zoom": 0, "value": 1}, "top"]], "default": 3})",
         fail<F>("wrong type for \"default\": value must be a string")},
        {R"({"property": "h", "stops": [[{"zoom": 0, "value": 1}, "middle"]]})",
         fail<F>("value must be a valid enumeration value")},
    });
}

} // namespace
