/*
 * Formats one depth of 10 m under several unit and offset settings while both the C and the Qt
 * locale are German. The options singleton and both locales belong to the whole process, so the
 * end of the test sets unit and offset to 0 and puts the saved locales back.
 */
#include "app/core/app_options.hpp"
#include "app/objquery/settings_depth_format.hpp"
#include "tests/app/objquery/fake_feature.hpp"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using qov::objquery::readDepthAttribute;
using qov::objquery::settingsDepthTextFormat;
using qovtest::FakeFeature;

// Depths in descriptions follow the user's unit and offset, with a decimal
// point whatever the locale.
TEST(SettingsDepthFormat, UsesTheUnitAndOffsetOfTheSettings) {
    qov::AppOptions& options = qov::AppOptions::instance();
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string savedLocale = old ? old : "C";
    const QLocale savedQtLocale;
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    struct Case {
        int unit;
        float offset;
        const char* expected;
    } cases[] = {
        {1, 0.0f, "10.00 m"},
        {1, 1.5f, "11.50 m, Offset = 1.50 m"},
        {0, 1.5f, "37.73 ft, Offset = 4.92 ft"},
        {2, 1.5f, "6.29 ftm, Offset = 0.82 ftm"},
        {0, -0.00001f, "32.81 ft"}, // an offset that does not count
    };
    const FakeFeature sounding("SOUNDG", {{"real0", "10"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        options.setDepthUnit(c.unit);
        options.setDepthOffset(c.offset);
        bool present = false;
        // The offset is added before the conversion: 10 + 1.5 = 11.5 m, and 11.5 / 0.3048 gives
        // 37.73 ft.
        EXPECT_EQ(c.expected, readDepthAttribute(sounding, "real0", present, settingsDepthTextFormat()));
        EXPECT_TRUE(present);
    }
    options.setDepthUnit(0);
    options.setDepthOffset(0.0f);
    QLocale::setDefault(savedQtLocale);
    std::setlocale(LC_NUMERIC, savedLocale.c_str());
    // Comes last because GTEST_SKIP returns from the test.
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 is not installed; the locale half was not checked";
}

} // namespace
