// The launcher's sentences for a machine that cannot show the chart: which
// OpenGL offers are refused and what is said, and the window-system sentence.

#include "launcher/start_checks.hpp"

#include <gtest/gtest.h>

using qov::OpenGlOffer;

// Runs each offer through openGlShortfall, which must return an empty text for an offer that is
// taken and the full sentence for one that is refused.
TEST(StartChecks, OpenGlOffersTooOldForTheChartAreNamed) {
    struct Case {
        const char* name;
        OpenGlOffer offer;
        const char* sentence; // empty: the offer is taken
    };
    // The common end of the refusal sentences, kept out of the table and appended in the loop.
    const char* const needs = ", and the chart needs OpenGL 2.0 with shading language 1.10 or OpenGL ES 2.0.";
    // The OpenGL version alone does not decide: 2.0 with shading language 1.00 is refused, and 2.0
    // with 1.10 is taken. OpenGL ES has its own minimum, so its shading language 1.00 passes. The
    // driver's version string is quoted as it stands, and the context's numbers replace it only
    // when it is empty.
    const Case cases[] = {
        {"the generic driver of a machine without a vendor driver",
         {false, 1, 1, "1.1.0", "", false},
         "Seabrim cannot show the chart: the OpenGL driver offers OpenGL 1.1.0 without a shading language"},
        {"shader objects but a shading language below desktop 1.10",
         {false, 2, 0, "2.0 Mesa 22.3.6", "1.00", true},
         "Seabrim cannot show the chart: the OpenGL driver offers OpenGL 2.0 Mesa 22.3.6 with shading language 1.00"},
        {"no version string: the context's numbers are named",
         {false, 1, 4, "", "", false},
         "Seabrim cannot show the chart: the OpenGL driver offers OpenGL 1.4 without a shading language"},
        {"OpenGL ES 1", {true, 1, 1, "OpenGL ES-CM 1.1", "", false},
         "Seabrim cannot show the chart: the OpenGL driver offers OpenGL OpenGL ES-CM 1.1 without a shading language"},
        {"a garbled shading language version", {false, 2, 1, "2.1", "GLSL", true},
         "Seabrim cannot show the chart: the OpenGL driver offers OpenGL 2.1 with shading language GLSL"},
        {"the oldest desktop version taken", {false, 2, 0, "2.0", "1.10", true}, ""},
        {"a version with a vendor tail", {false, 2, 1, "2.1 Mesa", "1.20 NVIDIA via Cg compiler", true}, ""},
        {"a shading language of two-digit minor", {false, 4, 5, "4.5 (Compatibility Profile)", "4.50", true}, ""},
        {"OpenGL ES 2", {true, 2, 0, "OpenGL ES 2.0 Mesa", "OpenGL ES GLSL ES 1.00", true}, ""},
        {"OpenGL ES 3", {true, 3, 2, "OpenGL ES 3.2", "OpenGL ES GLSL ES 3.20", true}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tail is added to refusals only; otherwise a taken offer would be expected to give a
        // text.
        const QString expected = *c.sentence ? QString::fromLatin1(c.sentence) + QLatin1String(needs) : QString();
        EXPECT_EQ(qov::openGlShortfall(c.offer).toStdString(), expected.toStdString());
    }
}

TEST(StartChecks, TheWindowSystemThatCouldNotBeOpenedIsNamed) {
    struct Case {
        const char* platform;
        const char* display;
        const char* sentence;
    };
    // An empty platform name counts as xcb, and what follows the colon is dropped: "xcb:nodpi" is
    // treated as xcb, and "eglfs:/dev/fb1" is named "eglfs". For xcb the display is blamed, or its
    // absence. Another platform is named itself, even when a display is given, as with "wayland"
    // and ":0".
    const Case cases[] = {
        {"", "", "Seabrim cannot start: there is no display to open its window on (DISPLAY is not set)."},
        {"xcb", "", "Seabrim cannot start: there is no display to open its window on (DISPLAY is not set)."},
        {"", ":99", "Seabrim cannot start: the display \":99\" could not be opened."},
        {"xcb:nodpi", "host:3.0", "Seabrim cannot start: the display \"host:3.0\" could not be opened."},
        {"wayland", ":0", "Seabrim cannot start: the window system \"wayland\" could not be opened."},
        {"eglfs:/dev/fb1", "", "Seabrim cannot start: the window system \"eglfs\" could not be opened."},
    };
    for (const Case& c : cases) {
        // These cases have no name, so the two inputs identify a failing one.
        SCOPED_TRACE(std::string(c.platform) + " " + c.display);
        EXPECT_EQ(qov::noWindowSystemText(QString::fromLatin1(c.platform), QString::fromLatin1(c.display)).toStdString(),
                  c.sentence);
    }
}
