// A GPS on a serial port in the real main window under Xvfb, a
// pseudo-terminal pair standing in for the device: what the user is told
// when Follow starts on a path that is no device, and when the device goes
// away before it gave a fix.

#include "app/core/app_options.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/nmea/nmea_service_registry.hpp"
#include "app/nmea/nmea_settings.hpp"
#include "app/trackmanager/track_manager.hpp"
#include "tests/app/nmea/nmea_io_test_support.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/window_pixels.hpp"

#include <QFile>
#include <QTemporaryDir>

#include "tests/app/mainwin/window_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <pty.h>
#include <unistd.h>

using namespace qov;

namespace {

// The device side of a pseudo-terminal pair, the serial port published
// under `path` (a symbolic link, as a device manager makes one).
struct PtyDevice {
    int master = -1;
    bool open(const QString& path) {
        int slave = -1;
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
        ::close(slave);
        return ::symlink(name, QFile::encodeName(path).constData()) == 0;
    }
    void unplug() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    ~PtyDevice() { unplug(); }
};

class MainWindowSerialGpsTest : public qovtest::WindowTest {
protected:
    MainWindowSerialGpsTest() : WindowTest("shell_window_serial_gps_test") {}
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(devices.isValid());
        nmea::NmeaServiceRegistry::instance().setTimings(nmeatest::fastTimings());
    }
    void TearDown() override {
        TrackManager& manager = TrackManager::instance();
        if (manager.isFollowing()) manager.stopFollowing();
        window.reset();
        nmea::NmeaServiceRegistry::instance().setTimings(nmea::ReaderTimings{});
        WindowTest::TearDown();
    }

    nmeatest::NmeaOptionsScope nmeaOptions;
    QTemporaryDir devices;
};

} // namespace

// Follow on a GPS port that cannot give fixes stops, and the box says why in
// words a user can act on (the system's own texts, "Inappropriate ioctl for
// device" for both, say nothing of the kind).
TEST_F(MainWindowSerialGpsTest, TheBoxSaysWhyThePortGivesNoFixes) {
    const QString file = devices.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("$GPRMC\r\n");
    }
    PtyDevice device;
    const QString ttyPath = devices.filePath(QStringLiteral("ttyUSB0"));
    ASSERT_TRUE(device.open(ttyPath));

    const struct Case {
        const char* name;
        QString path;
        std::function<void()> afterStart; // what happens to the device once Follow is on
        QString text;
    } cases[] = {
        {"a_regular_file", file, [] {}, QStringLiteral("Failed to open port ") + file + QStringLiteral(", error: it is not a serial device")},
        {"a_folder", devices.path(), [] {},
         QStringLiteral("Failed to open port ") + devices.path() + QStringLiteral(", error: it is not a serial device")},
        {"unplugged", ttyPath,
         [&] {
             // The port is open (the reader says it is connected) before the
             // device goes.
             std::atomic<bool> connected{false};
             auto reader = nmea::NmeaServiceRegistry::instance().start(nmea::SerialConnection, ttyPath, 38400,
                                                                       nmea::NmeaReadOnlyMode);
             ASSERT_NE(reader, nullptr);
             const auto c = QObject::connect(reader.get(), &nmea::NmeaReaderService::readerIsAlive, window.get(),
                                             [&](int status) { connected = connected || status == nmea::ConnectedToNmeaPeer; });
             ASSERT_TRUE(qovtest::waitFor([&] { return connected.load(); }, 10000));
             QObject::disconnect(c);
             device.unplug();
         },
         QStringLiteral("An I/O error occurred while reading the data from port ") + ttyPath +
             QStringLiteral(", error: the device is gone (unplugged or closed)")},
    };

    startWindow();
    TrackManager& manager = TrackManager::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        AppOptions::instance().setGpsConnection(nmea::SerialConnection, c.path, 38400);
        window->liveModes().autoFollowActionBody(false);
        ASSERT_TRUE(manager.isFollowing());
        c.afterStart();
        ASSERT_TRUE(qovtest::waitFor([&] { return !messages.empty(); }, 10000));
        EXPECT_EQ(messages.front().title, QStringLiteral("Error"));
        EXPECT_EQ(messages.front().text.toStdString(), c.text.toStdString());
        EXPECT_TRUE(messages.front().isError);
        EXPECT_FALSE(manager.isFollowing());
        qovtest::savePng(qovtest::rgbaOf(window->grab().toImage()),
                         std::string("shell_window_serial_gps_") + c.name + ".png");
    }
}
