// What seabrim-qt prints, stream by stream, over a start, a live feed and a
// shutdown: the program is started on a fresh storage root with a UDP GPS in
// its options file, the chart comes up, Rec and Follow are clicked (with
// xdotool, on the test's own X display), a few RMC + GGA fixes arrive over
// UDP, the fix is lost when they stop, and SIGTERM ends it with the recording
// saved complete. The distinct lines of standard output and of
// standard error, with what varies between runs replaced by a name (see
// normalised()), must be those recorded under tests/data/launcher/: a line
// whose words change, that goes missing, that is new, or that moves from one
// stream to the other fails the test.
//
// Recording: when the program's output changes on purpose, run
//     QOV_RECORD_LAUNCH_OUTPUT=1 ctest -R shell_launch_output_test
// which writes the two files from the run instead of comparing, and review
// their diff before committing it.

#include "chart_colours.hpp"
#include "launch_support.hpp"
#include "screen_watch.hpp"

#include "engine/util/image_convert.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/loopback_port.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <set>

#include <gtest/gtest.h>

using namespace qov::test;

namespace {

const QString kAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");
const QString kProgram = QStringLiteral(SEABRIM_QT_PATH);
const QString kRecorded = QStringLiteral(QOV_TEST_DATA_DIR "/launcher/start_feed_shutdown");

QGuiApplication& app() { return launchTestApplication("shell_launch_output_test"); }

// The window has no window manager: it sits at the top left of the screen,
// 800 x 600, with the toolbar's buttons 58 pixels apart along its bottom.
const QPoint kRecButton(31, 568), kFollowButton(89, 568);
// Inside a button's border, clear of its icon and label: white, or green
// while its mode is on.
QPoint buttonBackground(const QPoint& centre) { return centre + QPoint(-23, -23); }
// The speed and course read-out above the toolbar.
const QRect kSpeedReadout(8, 515, 170, 18);

bool click(const QPoint& at) {
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                               QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// "$GPRMC…*hh" with the checksum of what lies between '$' and '*'.
QByteArray sentence(const QByteArray& body) {
    unsigned char sum = 0;
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// One fix as a receiver sends it, RMC and GGA in one datagram: at 54°30' N,
// 10°18' E plus `second` hundredths of a minute east, at 5 + `second` knots.
QByteArray fixDatagram(int second) {
    const QByteArray time = "1200" + QByteArray::number(second).rightJustified(2, '0') + ".00";
    const QByteArray lat = "5430.0000,N";
    const QByteArray lon = "01018." + QByteArray::number(second).rightJustified(2, '0') + "00,E";
    const QByteArray speed = QByteArray::number(5 + second) + ".0";
    return sentence("GPRMC," + time + ",A," + lat + "," + lon + "," + speed + ",90.0,271226,,,A") +
           sentence("GPGGA," + time + "," + lat + "," + lon + ",1,08,0.9,3.0,M,40.0,M,,");
}

// What varies between runs, narrowly: the temporary storage root, the assets
// folder of this checkout and the UDP port, each where it stands whole.
QString normalised(QString line, const QString& root, const QString& assets, quint16 port) {
    line.replace(root, QStringLiteral("<root>"));
    line.replace(assets, QStringLiteral("<assets>"));
    line.replace(QRegularExpression(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(port)), QStringLiteral("<port>"));
    return line;
}

// Whether a marker icon is met again (and so said once) depends on how many
// fixes reach the own position before the shutdown, which the machine's
// speed decides: such lines are not compared.
bool timingDependent(const QString& line) { return line.startsWith(QLatin1String("Already in sprite as:")); }

std::set<QString> distinctLines(const QByteArray& output, const QString& root, const QString& assets, quint16 port) {
    std::set<QString> lines;
    for (const QByteArray& line : output.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty() && !timingDependent(text)) lines.insert(normalised(text, root, assets, port));
    }
    return lines;
}

std::set<QString> recordedLines(const QString& path) {
    QFile file(path);
    std::set<QString> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty() && !timingDependent(QString::fromUtf8(line))) lines.insert(QString::fromUtf8(line));
    return lines;
}

bool record(const QString& path, const std::set<QString>& lines) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const QString& line : lines) file.write(line.toUtf8() + '\n');
    return file.flush();
}

// The lines of `a` that are not in `b`, one per line, for a failure message.
std::string missingFrom(const std::set<QString>& a, const std::set<QString>& b) {
    std::string out;
    for (const QString& line : a)
        if (!b.count(line)) out += "  " + line.toStdString() + "\n";
    return out;
}

} // namespace

TEST(LaunchOutput, AStartALiveFeedAndAShutdownPrintTheRecordedLinesInTheirStreams) {
    app();
    const QColor land = dayStyleColour(kAssets, QStringLiteral("@c_LANDA"));
    const QColor water = dayStyleColour(kAssets, QStringLiteral("@c_DEPDW"));
    ASSERT_TRUE(land.isValid() && water.isValid());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool clicks the toolbar (scripts/install-deps.sh installs it)";
    if (!noOtherInstance()) GTEST_SKIP() << "a copy of the program already runs on this machine";

    QTemporaryDir root, runtime;
    ASSERT_TRUE(root.isValid() && runtime.isValid());
    const quint16 port = qovtest::freeLoopbackUdpPort();
    ASSERT_NE(port, 0);
    {
        QFile options(root.filePath(QStringLiteral("opts")));
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
        options.write("<options><gps><ar_sv type=\"2\"><in_nm port=\"" + QByteArray::number(port) +
                      "\"><hn><![CDATA[127.0.0.1]]></hn></in_nm></ar_sv></gps></options>");
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOV_STORAGE_ROOT"), root.path());
    env.insert(QStringLiteral("QOV_APP_ASSETS_DIR"), kAssets);
    // Qt's own note on a missing runtime folder is the machine's, not the program's.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(kProgram, QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    bool up = false;
    waitForScreen([&](const QImage& s) { return chartIsUp(s, land.rgb(), water.rgb()); }, 60000, &up, &program);
    ASSERT_TRUE(up) << "the chart came up";

    // Rec, then Follow: each button turns green once its mode is on.
    for (const QPoint& button : {kRecButton, kFollowButton}) {
        ASSERT_TRUE(click(button));
        bool on = false;
        waitForScreen([&](const QImage& s) { return nearColour(s.pixel(buttonBackground(button)), qRgb(0, 255, 0), 8); },
                      20000, &on, &program);
        ASSERT_TRUE(on) << "the button at " << button.x() << "," << button.y() << " turned green";
    }

    // Each fix changes the speed in the read-out; the first is sent again
    // until the reader, started by the modes, has bound its port.
    QUdpSocket sender;
    QImage readout = grabScreen().copy(kSpeedReadout);
    const int fixes = 4;
    for (int i = 0; i < fixes; ++i) {
        const QByteArray datagram = fixDatagram(i + 1);
        bool shown = false;
        QElapsedTimer clock;
        clock.start();
        while (!shown && clock.elapsed() < 20000 && program.state() == QProcess::Running) {
            ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, port), datagram.size());
            waitForScreen([&](const QImage& s) { return s.copy(kSpeedReadout) != readout; }, i == 0 ? 500 : 20000,
                          &shown, &program);
        }
        ASSERT_TRUE(shown) << "fix " << i + 1 << " reached the read-out";
        readout = grabScreen().copy(kSpeedReadout);
    }
    const QImage window =
        navgl::util::convertedOnThisThread(grabScreen().copy(0, 0, 800, 600), QImage::Format_RGBA8888);
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath("shell_launch_output_live_feed.png"), window.width(),
                                  window.height(), window.constBits()));

    // The feed stops: five seconds on, the fix is declared lost. A first
    // start installs the shipped tide stations behind the chart and then
    // reads their source onto the map (its line on standard error), which
    // on a loaded machine can come later still: the shutdown waits for both.
    const QByteArray fixLost = "the position fix is lost";
    const QByteArray stationsRead = "TileSetCenter: '10.300000,54.500000,10.000000'";
    QByteArray printed, errors;
    QElapsedTimer clock;
    clock.start();
    while (!(errors.contains(fixLost) && errors.contains(stationsRead)) && clock.elapsed() < 60000 &&
           program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        printed += program.readAllStandardOutput();
        errors += program.readAllStandardError();
    }
    ASSERT_TRUE(errors.contains(fixLost)) << errors.toStdString();
    ASSERT_TRUE(errors.contains(stationsRead)) << errors.toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The recording was closed as a stop closes it: its last segment is on
    // disk and its summary is the complete one, not the running one.
    const QStringList recordings = QDir(root.filePath(QStringLiteral("importdb/trackdb")))
                                       .entryList({QStringLiteral("*.tdir")}, QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(recordings.size(), 1) << "one recording in the track store";
    const QDir recording(root.filePath(QStringLiteral("importdb/trackdb/") + recordings.front()));
    EXPECT_FALSE(recording.entryList({QStringLiteral("*.trk")}, QDir::Files).isEmpty()) << "the last segment is saved";
    EXPECT_TRUE(recording.exists(QStringLiteral("trk.comp"))) << "the recording is saved complete";
    EXPECT_FALSE(recording.exists(QStringLiteral("trk.run"))) << "no running summary is left";
    printed += program.readAllStandardOutput();
    errors += program.readAllStandardError();

    const std::set<QString> out = distinctLines(printed, root.path(), kAssets, port);
    const std::set<QString> err = distinctLines(errors, root.path(), kAssets, port);
    if (qEnvironmentVariableIntValue("QOV_RECORD_LAUNCH_OUTPUT") == 1) {
        ASSERT_TRUE(record(kRecorded + QStringLiteral(".stdout.txt"), out));
        ASSERT_TRUE(record(kRecorded + QStringLiteral(".stderr.txt"), err));
        GTEST_SKIP() << "recorded " << out.size() << " lines of standard output and " << err.size()
                     << " of standard error";
    }
    const std::set<QString> recordedOut = recordedLines(kRecorded + QStringLiteral(".stdout.txt"));
    const std::set<QString> recordedErr = recordedLines(kRecorded + QStringLiteral(".stderr.txt"));
    ASSERT_FALSE(recordedOut.empty() || recordedErr.empty()) << "the recorded lines are at " << kRecorded.toStdString();
    EXPECT_TRUE(out == recordedOut) << "standard output, missing:\n"
                                << missingFrom(recordedOut, out) << "new:\n"
                                << missingFrom(out, recordedOut);
    EXPECT_TRUE(err == recordedErr) << "standard error, missing:\n"
                                << missingFrom(recordedErr, err) << "new:\n"
                                << missingFrom(err, recordedErr);
}
