// A GPS on a serial port in the real main window under Xvfb, a
// pseudo-terminal pair standing in for the device: what the user is told
// when Follow starts on a path that is no device, and when the device goes
// away before it gave a fix; and that a new baud rate set while Follow runs
// on a quiet device takes the port over from the reader it replaces.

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

#include "tests/app/mainwin/gps_fix_sentences.hpp"
#include "tests/app/mainwin/window_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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
    QString path;
    bool open(const QString& at) {
        int slave = -1;
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
        ::close(slave);
        path = at;
        return ::symlink(name, QFile::encodeName(path).constData()) == 0;
    }
    // The device goes and leaves its name behind, a link to nothing. The
    // link is turned away from the pair before the pair closes: the number
    // of a closed pair goes to the next pseudo-terminal any program opens,
    // and a reader that opened it under this name would read another's.
    bool unplug() {
        if (master < 0) return true;
        const QByteArray link = QFile::encodeName(path), turned = QFile::encodeName(path + QStringLiteral(".new"));
        ::unlink(turned.constData());
        const bool away = ::symlink(QFile::encodeName(path + QStringLiteral(".gone")).constData(),
                                    turned.constData()) == 0 &&
                          ::rename(turned.constData(), link.constData()) == 0;
        ::close(master);
        master = -1;
        return away;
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

    // Watches the reader of a serial connection (started here when none
    // runs yet, and taken up by the window when it asks for the same one):
    // the flag turns true once it says it holds the port open.
    std::shared_ptr<std::atomic<bool>> watchOpen(const QString& path, int baud) {
        auto open = std::make_shared<std::atomic<bool>>(false);
        auto reader = nmea::NmeaServiceRegistry::instance().start(nmea::SerialConnection, path, baud,
                                                                  nmea::NmeaReadOnlyMode);
        EXPECT_NE(reader, nullptr);
        if (!reader) return open;
        QObject::connect(reader.get(), &nmea::NmeaReaderService::connectionSuccessful, window.get(),
                         [open] { *open = true; });
        QObject::connect(reader.get(), &nmea::NmeaReaderService::readerIsAlive, window.get(), [open](int status) {
            if (status == nmea::ConnectedToNmeaPeer) *open = true;
        });
        return open;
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
        {"a_regular_file", file, [] {},
         QStringLiteral("Failed to open port ") + file + QStringLiteral(", error: it is not a serial device")},
        {"a_folder", devices.path(), [] {},
         QStringLiteral("Failed to open port ") + devices.path() + QStringLiteral(", error: it is not a serial device")},
        {"unplugged", ttyPath,
         [&] {
             // The port is open before the device goes.
             const auto open = watchOpen(ttyPath, 38400);
             ASSERT_TRUE(qovtest::waitFor([&] { return open->load(); }, 10000));
             ASSERT_TRUE(device.unplug());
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

// The user sets another baud rate while Follow runs on a GPS that sends
// nothing yet: the reader of the old rate lets go of the port at once, the
// new one opens it without a failure to tell, Follow goes on, and the fix
// the GPS then sends is the window's.
TEST_F(MainWindowSerialGpsTest, ANewBaudRateTakesOverTheQuietPort) {
    nmea::ReaderTimings timings = nmeatest::fastTimings();
    timings.serialWaitMs = 60 * 60 * 1000;
    nmea::NmeaServiceRegistry::instance().setTimings(timings);
    PtyDevice device;
    const QString ttyPath = devices.filePath(QStringLiteral("ttyACM0"));
    ASSERT_TRUE(device.open(ttyPath));
    AppOptions::instance().setGpsConnection(nmea::SerialConnection, ttyPath, 4800);
    startWindow();
    TrackManager& manager = TrackManager::instance();
    const auto oldOpen = watchOpen(ttyPath, 4800);
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing());
    ASSERT_TRUE(qovtest::waitFor([&] { return oldOpen->load(); }, 10000));

    AppOptions::instance().setGpsConnection(nmea::SerialConnection, ttyPath, 38400);
    // The GPS sends its fix every 200 ms from now on, until the window has
    // it.
    const std::string fix = qovtest::fixSentences(5, 10.25, 54.45);
    const auto taken = [&] {
        const auto last = manager.lastFix();
        return last && std::abs(last->longitude - 10.25) < 1e-7;
    };
    bool fixTaken = false;
    for (int i = 0; i < 50 && !fixTaken; ++i) {
        ASSERT_EQ(::write(device.master, fix.data(), fix.size()), ssize_t(fix.size()));
        fixTaken = qovtest::waitFor(taken, 200);
    }
    EXPECT_TRUE(fixTaken);
    EXPECT_TRUE(manager.isFollowing());
    EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
    ASSERT_TRUE(waitUntilDrawn());
    qovtest::savePng(qovtest::rgbaOf(window->grab().toImage()), "shell_window_serial_gps_new_baud_rate_fix.png");
}

// A serial GPS unplugged after it has given fixes: Follow stays on (the
// reader keeps trying), the box says why once however often the opens
// fail, and the status reads "SCAN." with the same words until the device
// is back and gives a fix, which ends them.
TEST_F(MainWindowSerialGpsTest, AnUnpluggedGpsIsSaidOnceAndFollowGoesOn) {
    PtyDevice device;
    const QString ttyPath = devices.filePath(QStringLiteral("ttyUSB1"));
    ASSERT_TRUE(device.open(ttyPath));
    AppOptions::instance().setGpsConnection(nmea::SerialConnection, ttyPath, 38400);
    startWindow();
    TrackManager& manager = TrackManager::instance();
    window->liveModes().autoFollowActionBody(false);
    ASSERT_TRUE(manager.isFollowing());
    const auto sendFixUntilTaken = [&](PtyDevice& gps, double longitude) {
        const std::string fix = qovtest::fixSentences(5, longitude, 54.45);
        for (int i = 0; i < 50; ++i) {
            if (::write(gps.master, fix.data(), fix.size()) != ssize_t(fix.size())) return false;
            if (qovtest::waitFor([&] {
                    const auto last = manager.lastFix();
                    return last && std::abs(last->longitude - longitude) < 1e-7 &&
                           window->trackingStatus()->text() == QStringLiteral("FOLLOW");
                }, 200))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(sendFixUntilTaken(device, 10.25));

    ASSERT_TRUE(device.unplug());
    const QString gone = QStringLiteral("the device is gone (unplugged or closed)");
    ASSERT_TRUE(qovtest::waitFor([&] { return !messages.empty(); }, 10000));
    EXPECT_EQ(messages.front().title, QStringLiteral("Error"));
    EXPECT_EQ(messages.front().text, QStringLiteral("An I/O error occurred while reading the data from port ") +
                                         ttyPath + QStringLiteral(", error: ") + gone);
    EXPECT_TRUE(messages.front().isError);
    // The opens that follow fail for the same reason: the status says it,
    // and no further box comes.
    const QString failedOpen = QStringLiteral("SCAN. Failed to open port ") + ttyPath + QStringLiteral(", error: ") + gone;
    ASSERT_TRUE(qovtest::waitFor([&] { return window->trackingStatus()->text() == failedOpen; }, 10000))
        << window->trackingStatus()->text().toStdString();
    EXPECT_TRUE(manager.isFollowing());
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(window->trackingStatus()->isHidden());
    ASSERT_TRUE(waitUntilDrawn());
    qovtest::savePng(qovtest::rgbaOf(window->grab().toImage()), "shell_window_serial_gps_unplugged_after_fixes.png");

    // Plugged in again under the same name: its fix ends the words, and a
    // later unplugging is said again.
    ASSERT_EQ(::unlink(QFile::encodeName(ttyPath).constData()), 0);
    PtyDevice again;
    ASSERT_TRUE(again.open(ttyPath));
    ASSERT_TRUE(sendFixUntilTaken(again, 10.26));
    EXPECT_TRUE(manager.connectionError().isEmpty());
    ASSERT_TRUE(again.unplug());
    ASSERT_TRUE(qovtest::waitFor([&] { return messages.size() == 2u; }, 10000));
    EXPECT_TRUE(messages.back().text.endsWith(gone)) << messages.back().text.toStdString();
    EXPECT_TRUE(manager.isFollowing());
}
