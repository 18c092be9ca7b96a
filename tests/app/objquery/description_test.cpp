/*
 * Compares, character for character, the one-line text built for a chart feature and the flag
 * returned with it. One test drives describeChartFeature with a table of fake records, and another
 * repeats a depth under a locale that writes a decimal comma. The remaining two call the
 * code-to-text lists directly and run the classes of describedClasses() without attributes. The
 * records are built afresh for each check; the numeric locale is the one piece of process state
 * changed here, and it is put back.
 */
#include "app/objquery/attribute_value_lists.hpp"
#include "app/objquery/feature_description.hpp"
#include "fake_feature.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <set>

using namespace qov::objquery;
using qovtest::FakeFeature;

// Parts without text drop out together with their " : " separator: an empty char0 on MORFAC leaves
// "mooring buoy : can (cylindrical)" with nothing in front. The order of the parts belongs to the
// class, not to the attribute list, as PIPARE shows: char0 "X" is listed before char3 "2", yet the
// text is "outfall pipe : X".
TEST(FeatureDescription, RecipesOfTheDictionary) {
    const struct Case {
        std::string cls;
        // Values are raw text, so the rows also cover number parsing: " 7" and "\t+2.0" are read
        // as codes 7 and 2, while "abc", "-1", an empty value and numbers just outside the 32-bit
        // range give no text.
        FakeFeature::Pairs attrs;
        // The kind can decide whether a class is known at all: LNDRGN with the same attribute is
        // refused for 0 and 1 and gives "marsh" for 2.
        int kind;
        // Added to the depth and then named in the text: 2.5 with offset 1 reads "3.50 m, Offset =
        // 1.00 m". An offset as small as 0.00005 is not mentioned.
        float offset;
        // The expected return value, which is independent of the text: COALNE without attributes
        // is known but has an empty text.
        bool known;
        std::string text;
        // The default is a marker no real text uses, so a row can leave the formatted text unset.
        // The two DISMAR rows differ only in this field, and only the first text starts with "F :
        // ".
        std::string formatted = "\x01";  // none
    } cases[] = {
        {"LIGHTS", {{"char0", "x"}}, 0, 0, false, ""},
        {"COALNE", {}, 1, 0, true, ""},
        {"MORFAC", {{"char0", "North pier"}, {"int1", "3"}}, 0, 0, true, "North pier : bollard"},
        {"MORFAC", {{"int1", "9"}, {"int0", "2"}}, 0, 0, true, "always dry"},
        {"MORFAC", {{"char0", ""}, {"int1", "7"}, {"int2", "2"}}, 0, 0, true, "mooring buoy : can (cylindrical)"},
        {"BOYLAT", {{"char2", "3,4"}}, 0, 0, true, "red"},
        {"COALNE", {{"int0", " 7"}}, 1, 0, true, "mangrove"},
        {"COALNE", {{"int0", "\t+2.0"}}, 1, 0, true, "flat coast"},
        {"COALNE", {{"int0", "abc"}}, 1, 0, true, ""},
        {"COALNE", {{"int0", "-1"}}, 1, 0, true, ""},
        {"COALNE", {{"int0", ""}}, 1, 0, true, ""},
        {"COALNE", {{"int0", "2147483648"}}, 1, 0, true, ""},
        {"COALNE", {{"int0", "-2147483649"}}, 1, 0, true, ""},
        {"COALNE", {{"int0", "99999999999999999999"}}, 1, 0, true, ""},
        {"OBSTRN", {{"int1", "7"}, {"real0", "2.5"}, {"int0", "3"}}, 0, 0, true,
         "foul ground : 2.50 m : always under water/submerged"},
        {"OBSTRN", {{"int1", "7"}, {"real0", "2.5"}, {"int0", "3"}}, 0, 1, true,
         "foul ground : 3.50 m, Offset = 1.00 m : always under water/submerged"},
        {"OBSTRN", {{"real0", "2.5"}}, 0, 0.00005f, true, "2.50 m"},
        {"OBSTRN", {{"real0", "2.5"}}, 0, -0.5f, true, "2.00 m, Offset = -0.50 m"},
        {"OBSTRN", {{"real0", "deep"}}, 0, 0, true, "0.00 m"},
        {"LNDRGN", {{"char0", "2"}}, 0, 0, false, ""},
        {"LNDRGN", {{"char0", "2"}}, 1, 0, false, ""},
        {"LNDRGN", {{"char0", "2"}}, 2, 0, true, "marsh"},
        {"BCNCAR", {{"char0", "4"}}, 0, 0, true, "green"},
        {"BCNCAR", {{"char0", "Long Sand Head"}}, 0, 0, true, ""},
        {"BOYINB", {{"int0", "2"}, {"char0", "1"}, {"char1", "named"}}, 0, 0, true, "can (cylindrical) : white"},
        {"DISMAR", {{"char0", "km 12"}, {"int0", "2"}}, 0, 0, true, "F : km 12 : visible mark, pole", "F"},
        {"DISMAR", {{"char0", "km 12"}, {"int0", "2"}}, 0, 0, true, "km 12 : visible mark, pole"},
        {"SISTAT", {{"char0", "A"}, {"char2", "1"}, {"char1", "B"}, {"char3", "C"}}, 0, 0, true,
         "A : port control : B : C"},
        {"NOTMRK", {{"int0", "20"}}, 0, 0, true, "(A.20) water bikes prohibited"},
        {"NOTMRK", {{"int0", "21"}}, 0, 0, true,
         "(A.18) end of zone authorized for high speed navigation of small sport and pleasure craft prohibited"},
        {"NOTMRK", {{"int0", "103"}}, 0, 0, true, ""},
        {"NOTMRK", {{"int0", "0"}, {"int1", "1"}}, 0, 0, true, "prohibition mark"},
        {"NOTMRK", {{"int0", "12"}}, 0, 0, true, "(A.10) no passing on left side (in openings of bridges or weirs)"},
        {"NOTMRK", {{"int0", "13"}}, 0, 0, true, "(A.10) no passing on right side (in openings of bridges or weirs)"},
        {"UWTROC", {{"char1", "51"}}, 0, 0, true, "Wd"},
        {"UWTROC", {{"char1", "56"}}, 0, 0, true, "Bo"},
        {"UWTROC", {{"char1", "10"}}, 0, 0, true, ""},
        {"SEAARE", {{"char0", "Solent"}, {"int0", "1"}}, 2, 0, true, "Solent"},
        {"WRECKS", {{"int1", "2"}}, 0, 0, true, "dangerous wreck"},
        {"CTNARE", {}, 2, 0, true, ""},
        {"PRCARE", {{"char0", "Keep clear"}}, 2, 0, true, "Keep clear"},
        {"MIPARE", {{"char2", "1"}}, 2, 0, true, ""},
        {"RESARE", {{"char3", "14"}}, 2, 0, true, "minefield"},
        {"RESARE", {{"char3", "2"}}, 2, 0, true, ""},
        {"PIPARE", {{"char0", "X"}, {"char3", "2"}}, 2, 0, true, "outfall pipe : X"},
        {"PILPNT", {{"int0", "2"}}, 0, 0, true, ""},
        {"PILPNT", {{"int0", "4"}}, 0, 0, true, "tripodal"},
        {"HRBFAC", {{"char1", "2"}}, 0, 0, true, ""},
        {"CBLSUB", {{"int0", "2"}}, 1, 0, true, ""},
        {"PIPSOL", {{"char0", "1"}, {"char1", "1"}, {"char2", "1"}}, 1, 0, true, "oil : permanent"},
        {"LNDMRK", {{"char2", "21"}}, 0, 0, true, "large rock or boulder on land"},
        {"LNDMRK", {{"char2", "22"}}, 0, 0, true, "large rock or boulder on land"},
        {"VEGATN", {{"char0", "2"}}, 2, 0, true, ""},
        {"BUISGL", {{"char1", "20"}}, 0, 0, true, "church"},
        {"BUISGL", {{"char1", "1"}}, 0, 0, true, ""},
        {"DAYMAR", {{"int0", "7"}, {"char3", "6"}}, 0, 0, true, "x-shape (St. Andrew's cross) : wooden"},
        {"SMCFAC", {{"char2", "1"}}, 0, 0, true, "visitor`s berth"},
        {"bridge", {}, 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        FakeFeature f(c.cls, c.attrs, c.kind);
        if (c.formatted != "\x01") f.formatted(c.formatted);
        // Filled beforehand so that a call which appends, or returns false without clearing the
        // text, fails the comparison with the row's text.
        std::string text = "stale";
        EXPECT_EQ(describeChartFeature(f, text, DepthTextFormat::metres(c.offset)), c.known) << c.cls;
        // Many rows share a class name, so the attributes are printed too, to tell which row
        // failed.
        EXPECT_EQ(text, c.text) << c.cls << " " << f.propertiesText();
    }
}

TEST(FeatureDescription, DepthsIgnoreTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    const std::string saved = old ? old : "C";
    // A missing locale fails the test instead of skipping it. A failed setlocale changes nothing,
    // so leaving at this point needs no restore.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is needed";
    FakeFeature f("OBSTRN", {{"real0", "2.5"}});
    std::string text;
    // 2.5 - 0.004 = 2.496 rounds back to 2.50, while the offset is still large enough to be named
    // and keeps its sign when rounded to -0.00.
    describeChartFeature(f, text, DepthTextFormat::metres(-0.004f));
    // EXPECT, not ASSERT: a mismatch must not return before the locale is restored, since the
    // setting is process-wide and would reach later tests.
    EXPECT_EQ(text, "2.50 m, Offset = -0.00 m");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// The lists have gaps, so a valid code may lie above an unknown one: status 10 is empty but 18 has
// a text, and mark 53 is empty but 55 has one. Zero and negative codes must also give an empty
// text.
TEST(FeatureDescription, ValueListsKnowOnlyTheirCodes) {
    EXPECT_EQ(statusText(10), "");
    EXPECT_EQ(statusText(18), "existence doubtful");
    EXPECT_EQ(specialPurposeMarkText(38), "");
    EXPECT_EQ(specialPurposeMarkText(53), "");
    EXPECT_EQ(specialPurposeMarkText(55), "marine farm mark");
    EXPECT_EQ(buildingFunctionText(1), "");
    EXPECT_EQ(buildingFunctionText(2), "harbour-master's office");
    EXPECT_EQ(pipelineCategoryText(1), "");
    EXPECT_EQ(buoyageSystemText(3), "");
    EXPECT_EQ(buoyageSystemText(10), "other sytem");
    EXPECT_EQ(visualConspicuityText(0), "");
    EXPECT_EQ(visualConspicuityText(-5), "");
    EXPECT_EQ(colourText(13), "pink");
    EXPECT_EQ(soundingQualityText(11), "not reguraly maintained");
}

TEST(FeatureDescription, TheDictionaryKnowsItsFiftyTwoClasses) {
    const auto& classes = describedClasses();
    EXPECT_EQ(classes.size(), 52u);
    // The set drops repeats, so a list of 52 entries with one name twice passes the size check
    // above but counts 51 here.
    EXPECT_EQ(std::set<std::string>(classes.begin(), classes.end()).size(), 52u);
    for (const std::string& c : classes) {
        // Kind 2 is used for the whole list because LNDRGN is known for that kind only.
        FakeFeature f(c, {}, 2);
        std::string text;
        EXPECT_TRUE(describeChartFeature(f, text, DepthTextFormat::metres())) << c;
        EXPECT_EQ(text, "") << c;
    }
}
