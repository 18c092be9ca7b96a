#pragma once

// A widgets application, a fresh storage root with the settings object at
// known values, and a way to answer the modal box a call is about to open.

#include "app/core/app_options.hpp"
#include "app/net/background_sources.hpp"
#include "app/shell/storage_root.hpp"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace shelltest {

inline QApplication& widgetsApp() {
    static int argc = 1;
    static char name[] = "shell_ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs `answer` on the next modal widget once it is shown.
inline void whenModalShows(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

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
