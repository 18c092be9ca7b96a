#pragma once

// A widgets application, a fresh storage root with the settings object at
// known values, and a way to answer the modal box a call is about to open.

#include "app/core/app_options.hpp"
#include "app/net/background_sources.hpp"
#include "app/core/storage_root.hpp"
#include "tests/support/qt_test_helpers.hpp"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace shelltest {

inline QApplication& widgetsApp() { return qovtest::widgetsApp("shell_ui_test"); }

using qovtest::whenModalShows;

class ShellUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        widgetsApp();
        ASSERT_TRUE(root.isValid());
        qov::resetDeviceContextForTesting();
        ASSERT_TRUE(qov::prepareDeviceContext(root.path()));
        qov::BackgroundMapSources::instance().reload();
        qov::AppOptions& o = qov::AppOptions::instance();
        o.setDistanceUnit(2);
        o.setDepthUnit(1);
        o.setNetworkMode(1);
        o.setCoordinateType(0);
        o.setColourScheme(0);
        o.setBaseMap(QStringLiteral("basemap"));
        o.setExportToDisk(false);
        o.setEmail(QString());
        o.setDepthOffset(0.0f);
        o.setAnchorAlarmRadius(50.0);
        o.setCustomDepthShading(false);
        o.clearFlags();
        o.setShowLatLonBar(false);
        o.setShowZoomControls(false);
        o.setFuelUnit(1);
        o.setFuelConsumption(4.0);
        o.setCruisingSpeed(1.28611);
    }
    void TearDown() override { qov::resetDeviceContextForTesting(); }

    QTemporaryDir root;
};

} // namespace shelltest
