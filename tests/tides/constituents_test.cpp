#include "tide_test_util.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tidetest;

TEST(TideConstituent, SpeedPhaseAndTables) {
    EXPECT_NEAR(Speed(28.9841042).radiansPerSecond(), 1.4051890e-4, 1e-11);
    EXPECT_NEAR(Speed(15.0).radiansPerSecond(), 7.272205e-5, 1e-11);

    std::vector<float> one{180.0f}, f{1.0f};
    Constituent c(28.9841042, 2000, 1, one, f, Amplitude(Units::meters, 1.0), 90.0f);
    EXPECT_NEAR(c.phase, -M_PI / 2, 1e-7);
    EXPECT_NEAR(c.equilibriumArgument(Year(2000)), M_PI, 1e-6);
    EXPECT_EQ(c.firstValidYear(), c.lastValidYear());
    for (unsigned y : {1999u, 2001u}) {
        try {
            c.nodeFactor(Year(y));
            ADD_FAILURE();
        } catch (const TideError& e) {
            EXPECT_EQ(e.code(), Global::YEAR_NOT_IN_TABLE);
        }
    }
}

TEST(TideConstituent, TableGuards) {
    const Amplitude a(Units::meters, 1.0);
    std::vector<float> three(3, 1.0f), two(2, 1.0f);
    // Lists shorter than the number of years, or no years at all, are refused.
    EXPECT_THROW(Constituent(30.0, 2000, 3, two, three, a, 0.0f), TideError);
    EXPECT_THROW(Constituent(30.0, 2000, 3, three, two, a, 0.0f), TideError);
    EXPECT_THROW(Constituent(30.0, 2000, 0, three, three, a, 0.0f), TideError);
    std::vector<float> twenty(20, 1.0f);
    try {
        Constituent(30.0, 3990, 20, twenty, twenty, a, 0.0f);
        ADD_FAILURE();
    } catch (const TideError& e) {
        EXPECT_EQ(e.code(), Global::YEAR_OUT_OF_RANGE);
    }
    // A year table ending in 4000 cannot be built into a set.
    std::vector<float> eleven(11, 1.0f);
    SafeVector<Constituent> cs{Constituent(30.0, 3990, 11, eleven, eleven, a, 0.0f)};
    EXPECT_THROW(ConstituentSet(cs, PredictionValue(Units::meters, 0.0)), TideError);
    // An empty set is refused.
    EXPECT_THROW(ConstituentSet(SafeVector<Constituent>(), PredictionValue(Units::meters, 0.0)),
                 TideError);
    // A second constituent that covers fewer years than the first.
    SafeVector<Constituent> mixed{makeConstituent({30.0, 1.0, 0.0}, Units::meters, 1970, 68),
                                  makeConstituent({28.98, 1.0, 0.0}, Units::meters, 1970, 10)};
    try {
        ConstituentSet s(mixed, PredictionValue(Units::meters, 0.0));
        ADD_FAILURE();
    } catch (const TideError& e) {
        EXPECT_EQ(e.code(), Global::YEAR_NOT_IN_TABLE);
    }
}

TEST(TideConstituentSet, InitialYear) {
    struct Case {
        unsigned first, last, initial;
    } cases[] = {{1970, 2037, 2000}, {2001, 2050, 2037}, {2038, 2100, 2069}, {1900, 1960, 1930}};
    for (const Case& c : cases) {
        ConstituentSet s = makeSet({{28.9841042, 1.0, 0.0}}, 0.0, Units::meters, c.first,
                                   c.last - c.first + 1);
        EXPECT_EQ(s.currentYear().val(), c.initial) << c.first;
    }
}

TEST(TideConstituentSet, HeuristicBoundsAndUnits) {
    std::vector<Term> terms;
    for (int i = 0; i < 8; ++i)
        terms.push_back({10.0 + i, 1.0 + i, 0.0, 1.0 + 0.01 * i});
    ConstituentSet s = makeSet(terms, 1.0, Units::feet);
    // The six largest yearly amplitudes: 8*1.07 + 7*1.06 + ... + 3*1.02.
    double h = 0;
    for (int i = 2; i < 8; ++i)
        h += (1.0 + i) * (1.0 + 0.01 * i);
    EXPECT_EQ(s.valueUnits(), Units::feet);
    EXPECT_NEAR(s.maxAmplitudeHeuristic().val(), h, 1e-5);
    s.setLengthUnits(Units::meters);
    EXPECT_NEAR(s.maxAmplitudeHeuristic().val(), h * 0.3048, 1e-5);
    EXPECT_NEAR(s.datum().val(), 0.3048, 1e-12);
    EXPECT_EQ(s.derivativeAt(utc(2010, 5, 5), 0).Units(), Units::meters);

    ConstituentSet k = makeSet({{28.98, 4.0, 0.0}}, 0.5, Units::knotsSquared);
    EXPECT_EQ(k.valueUnits(), Units::knotsSquared);
    EXPECT_NEAR(k.maxAmplitudeHeuristic().val(), 2.0, 1e-6);
    EXPECT_EQ(k.maxAmplitudeHeuristic().Units(), Units::knots);
    EXPECT_EQ(k.maxDerivative(0).Units(), Units::knotsSquared);
}

TEST(TideConstituentSet, TimeAddShiftsCurve) {
    const std::vector<Term> terms{{28.9841042, 1.0, 40.0}, {15.0410686, 0.4, 100.0}};
    ConstituentSet a = makeSet(terms, 0.0);
    ConstituentSet b = makeSet(terms, 0.0, Units::meters, 1970, 68,
                               TimeLevelOffsets(Interval(3600), PredictionValue(), 1.0));
    const Timestamp t = utc(2012, 3, 3, 5);
    EXPECT_NEAR(b.derivativeAt(t + Interval(3600), 0).val(), a.derivativeAt(t, 0).val(), 1e-9);
}

TEST(TideConstituentSet, BlendWeightsAtBoundary) {
    // Two years whose node factors differ: the blend at 00:00 on 1 January is
    // the mean of both years' sums, exactly the later year's 3600 s after.
    std::vector<float> args(68, 0.0f), nodes(68, 1.0f);
    nodes[2011 - 1970] = 1.2f;
    SafeVector<Constituent> cs{Constituent(30.0, 1970, 68, args, nodes,
                                           Amplitude(Units::meters, 1.0), 0.0f)};
    ConstituentSet s(cs, PredictionValue(Units::meters, 0.0));
    const Timestamp b = utc(2011, 1, 1);
    // S2 at whole hours of year starts has phase 0: sums are 1.0 and 1.2.
    EXPECT_NEAR(s.derivativeAt(b, 0).val(), 1.1, 1e-6);
    EXPECT_NEAR(s.derivativeAt(b + Interval(3600), 0).val(), 1.2 * std::cos(M_PI / 6), 1e-6);
    EXPECT_NEAR(s.derivativeAt(b - Interval(3600), 0).val(), 1.0 * std::cos(M_PI / 6), 1e-6);
    // The first derivative at s = 0 carries w1 = 0.9375 times the jump / 3600.
    const double w = Speed(30.0).radiansPerSecond();
    EXPECT_NEAR(s.derivativeAt(b, 1).val(), 0.9375 * (1.2 - 1.0) / 3600.0 + 0.0 * w, 1e-9);
}

TEST(TideConstituentSet, CurveAndDerivativesContinuousAcrossNewYear) {
    // Real-looking yearly changes of node factors and arguments.
    std::vector<float> argsM2(68), nodesM2(68), argsK1(68), nodesK1(68);
    for (int i = 0; i < 68; ++i) {
        argsM2[i] = float(std::fmod(i * 278.3, 360.0));
        nodesM2[i] = float(1.0 + 0.037 * std::cos(i * 0.33));
        argsK1[i] = float(std::fmod(i * 17.1, 360.0));
        nodesK1[i] = float(1.0 + 0.11 * std::sin(i * 0.33));
    }
    SafeVector<Constituent> cs{
        Constituent(28.9841042, 1970, 68, argsM2, nodesM2, Amplitude(Units::meters, 1.5), 40.0f),
        Constituent(15.0410686, 1970, 68, argsK1, nodesK1, Amplitude(Units::meters, 0.5), 123.0f)};
    ConstituentSet s(cs, PredictionValue(Units::meters, 2.0));
    for (int year : {1995, 2010, 2030}) {
        const Timestamp b = utc(year, 1, 1);
        // Across the boundary and both edges of the blend, the one-second
        // differences on either side agree: no jump in the curve or its
        // first two derivatives (a jump would be orders of magnitude larger).
        const double tol[] = {1e-5, 1e-8, 2e-10};
        for (int64_t off : {int64_t(0), int64_t(-3600), int64_t(3600)}) {
            const Timestamp p = b + Interval(off);
            for (unsigned d = 0; d <= 2; ++d) {
                const double before = s.derivativeAt(p - Interval(1), d).val();
                const double at = s.derivativeAt(p, d).val();
                const double after = s.derivativeAt(p + Interval(1), d).val();
                if (d < 2) {
                    EXPECT_NEAR(after - at, at - before, tol[d]) << year << " at " << off << " order " << d;
                } else {
                    EXPECT_LT(std::fabs(after - at), 3 * tol[d]) << year << " at " << off;
                    EXPECT_LT(std::fabs(at - before), 3 * tol[d]) << year << " at " << off;
                }
            }
        }
        // And the first derivative agrees with the numerical derivative of the curve.
        const double num = (s.derivativeAt(b + Interval(30), 0).val() -
                            s.derivativeAt(b - Interval(30), 0).val()) / 60.0;
        EXPECT_NEAR(num, s.derivativeAt(b, 1).val(), 1e-7);
        const double num2 = (s.derivativeAt(b + Interval(30), 1).val() -
                             s.derivativeAt(b - Interval(30), 1).val()) / 60.0;
        EXPECT_NEAR(num2, s.derivativeAt(b, 2).val(), 1e-10);
    }
}

TEST(TideConstituentSet, ExpiredTableThrowsAndEngineGoesOn) {
    ConstituentSet s = makeSet({{28.9841042, 1.0, 0.0}}, 0.0); // 1970 to 2037
    try {
        s.derivativeAt(utc(2038, 3, 1), 0);
        FAIL() << "no error";
    } catch (const TideError& e) {
        EXPECT_EQ(e.code(), Global::YEAR_NOT_IN_TABLE);
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("Tide Fatal Error:  YEAR_NOT_IN_TABLE\n", 0), 0u);
        EXPECT_NE(what.find("The years supported by the harmonics file are 1970 through 2037.\n"
                            "The offending year was 2038.\n"),
                  std::string::npos);
    }
    // The last hour of the last year needs the next year too.
    EXPECT_THROW(s.derivativeAt(utc(2037, 12, 31, 23, 30), 0), TideError);
    // A fresh set still predicts: the process went on.
    ConstituentSet fresh = makeSet({{28.9841042, 1.0, 0.0}}, 0.0);
    EXPECT_TRUE(std::isfinite(fresh.derivativeAt(utc(2020, 3, 1), 0).val()));
}
