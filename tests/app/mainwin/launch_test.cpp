// seabrim-qt started on the test's X display with a temporary storage root:
// the demo chart's first frame on screen in the style's colours, a second
// start refused, and starts without OpenGL, an old driver or a display that
// say why.

#include "chart_colours.hpp"
#include "tests/support/wait.hpp"
#include "launch_support.hpp"
#include "screen_watch.hpp"

#include "engine/util/image_convert.hpp"
#include "tests/support/png_dump.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

using namespace qov::test;

namespace {

const QString kAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");
const QString kProgram = QStringLiteral(SEABRIM_QT_PATH);

QGuiApplication& app() { return launchTestApplication("shell_launch_test"); }

} // namespace

TEST(Launch, AFreshStartShowsTheDemoChartInTheStylesColours) {
    app();
    const QColor land = dayStyleColour(kAssets, QStringLiteral("@c_LANDA"));
    const QColor water = dayStyleColour(kAssets, QStringLiteral("@c_DEPDW"));
    ASSERT_TRUE(land.isValid() && water.isValid());
    if (!noOtherInstance()) GTEST_SKIP() << "a copy of the program already runs on this machine";
    LaunchedProgram launched = launchSeabrim(kProgram, kAssets);
    ASSERT_TRUE(launched.process->waitForStarted(10000));
    bool up = false;
    const QImage screen = waitForScreen([&](const QImage& s) { return chartIsUp(s, land.rgb(), water.rgb()); }, 60000,
                                        &up, launched.process.get());
    // The window (no window manager: at the top left of the screen).
    const QImage window =
        navgl::util::convertedOnThisThread(screen.copy(0, 0, 800, 600), QImage::Format_RGBA8888);
    EXPECT_TRUE(qovtest::writePng(qovtest::outputPath("shell_launch_first_frame.png"), window.width(), window.height(),
                                  window.constBits()));
    EXPECT_TRUE(up) << "land " << std::hex << screen.pixel(demoLandPixel()) << " water " << screen.pixel(demoWaterPixel());
    // The demo chart was copied into the storage root, not read from the assets.
    EXPECT_TRUE(QFileInfo::exists(launched.root->path() + QStringLiteral("/mgldir/dodiradod.db")));
    EXPECT_TRUE(QFileInfo::exists(launched.root->path() + QStringLiteral("/mymaps.txt")));

    // A second start while the first runs exits at once with 0 and no window,
    // saying why on standard error. "At once" is a fifth of a second on a quiet
    // machine; the bound is loose because on a heavily loaded host it has
    // taken over ten seconds.
    LaunchedProgram second = launchSeabrim(kProgram, kAssets, true, launched.root->path());
    ASSERT_TRUE(second.process->waitForFinished(60000));
    EXPECT_EQ(second.process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process->exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(second.process->readAllStandardError()).trimmed(),
              QStringLiteral("Seabrim is already running"));
    EXPECT_EQ(launched.process->state(), QProcess::Running);
    stopProgram(*launched.process);
}

// SIGTERM (a logout, `kill`) and SIGINT (Ctrl+C) end the program as closing
// its window does, whatever the window shows: the view and the window's
// place are saved, the process exits normally and the next start is not
// refused. Under a modal box in its own run loop (Routes, then Share with
// nothing listed: "No Item Selected" above the route manager), and over a
// route edited and not saved, whose question a close by the user asks and
// the signal's close does not.
TEST(Launch, TerminationSignalsSaveTheViewAndExitNormally) {
    app();
    const QColor land = dayStyleColour(kAssets, QStringLiteral("@c_LANDA"));
    const QColor water = dayStyleColour(kAssets, QStringLiteral("@c_DEPDW"));
    ASSERT_TRUE(land.isValid() && water.isValid());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool clicks the toolbar (scripts/install-deps.sh installs it)";
    // No window manager: the window at the top left, 800 x 600, the route
    // manager centred on it, the More menu above its button.
    const auto click = [](const QPoint& at) {
        return runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                   QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    };
    const auto shown = [](const QString& title) {
        return runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    };
    const QPoint routesButton(147, 568), shareButton(319, 419), moreButton(321, 567), newRouteEntry(396, 265),
        menuMargin(310, 265), editorTools(758, 195), firstLeg(420, 250);
    const QRgb white = qRgb(255, 255, 255), routeLine = qRgb(0, 0, 0);
    struct Case {
        const char* name;
        int signal;
        const char* picture; // of the window as the signal comes, or none
        std::function<void()> open;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, nullptr, [] {}},
        {"SIGINT", SIGINT, nullptr, [] {}},
        {"SIGTERM under a box above the route manager", SIGTERM, "shell_launch_box_above_route_manager.png",
         [&] {
             ASSERT_TRUE(click(routesButton));
             ASSERT_TRUE(qovtest::waitFor([&] { return shown(QStringLiteral("Route Manager")); }, 30000));
             ASSERT_TRUE(click(shareButton));
             ASSERT_TRUE(qovtest::waitFor([&] { return shown(QStringLiteral("No Item Selected")); }, 30000));
         }},
        {"SIGTERM over a route edited and not saved", SIGTERM, "shell_launch_unsaved_route.png",
         [&] {
             ASSERT_TRUE(click(moreButton));
             ASSERT_TRUE(qovtest::waitFor([&] { return grabScreen().pixel(menuMargin) == white; }, 30000))
                 << "the More menu opens";
             ASSERT_TRUE(click(newRouteEntry));
             ASSERT_TRUE(qovtest::waitFor([&] { return grabScreen().pixel(editorTools) == white; }, 30000))
                 << "the route editor's tools show";
             ASSERT_TRUE(click(QPoint(250, 250)));
             ASSERT_TRUE(click(QPoint(450, 250)));
             ASSERT_TRUE(qovtest::waitFor([&] { return grabScreen().pixel(firstLeg) == routeLine; }, 30000))
                 << "the route's first leg is drawn";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!noOtherInstance()) GTEST_SKIP() << "a copy of the program already runs on this machine";
        LaunchedProgram launched = launchSeabrim(kProgram, kAssets);
        ASSERT_TRUE(launched.process->waitForStarted(10000));
        bool up = false;
        waitForScreen([&](const QImage& s) { return chartIsUp(s, land.rgb(), water.rgb()); }, 60000, &up,
                      launched.process.get());
        ASSERT_TRUE(up) << "the chart came up";
        c.open();
        if (::testing::Test::HasFatalFailure()) return;
        if (c.picture) {
            const QImage screen = navgl::util::convertedOnThisThread(grabScreen(), QImage::Format_RGBA8888);
            EXPECT_TRUE(qovtest::writePng(qovtest::outputPath(c.picture), screen.width(), screen.height(),
                                          screen.constBits()));
        }
        const QString view = launched.root->path() + QStringLiteral("/persstate.db");
        // The view is written whole by a rename, so one gone before the signal is there after it
        // only if the signal's close saved it.
        ASSERT_TRUE(!QFileInfo::exists(view) || QFile::remove(view));
        ::kill(pid_t(launched.process->processId()), c.signal);
        ASSERT_TRUE(launched.process->waitForFinished(20000)) << "the window holds the program";
        EXPECT_EQ(launched.process->exitStatus(), QProcess::NormalExit) << "not ended by the signal itself";
        EXPECT_EQ(launched.process->exitCode(), 0);
        ASSERT_TRUE(QFileInfo::exists(view)) << "the view is saved";
        QFile file(view);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains("<pers_state")) << "a readable view";
        // With the window's place: a first start's size, not maximised.
        EXPECT_TRUE(text.contains(" ww=\"800\" wh=\"600\" wst=\"0\"")) << text.toStdString();
        EXPECT_TRUE(noOtherInstance(launched.root->path())) << "the next start is not refused";
    }
}

TEST(Launch, WithoutAnOpenGLContextTheProgramSaysWhy) {
    app();
    if (!noOtherInstance()) GTEST_SKIP() << "a copy of the program already runs on this machine";
    LaunchedProgram launched;
    launched.root = std::make_unique<QTemporaryDir>();
    launched.process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOV_STORAGE_ROOT"), launched.root->path());
    env.insert(QStringLiteral("QOV_APP_ASSETS_DIR"), kAssets);
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    launched.process->setProcessEnvironment(env);
    launched.process->start(kProgram, QStringList());
    ASSERT_TRUE(launched.process->waitForStarted(10000));
    QByteArray errors;
    for (int i = 0; i < 150 && !errors.contains("No OpenGL context"); ++i) {
        launched.process->waitForReadyRead(100);
        errors += launched.process->readAllStandardError();
    }
    EXPECT_TRUE(errors.contains("No OpenGL context could be created for the chart view")) << errors.toStdString();
    // It keeps running with the reason on screen until the user closes it.
    EXPECT_EQ(launched.process->state(), QProcess::Running);
    stopProgram(*launched.process);
}

// Machines that cannot show the chart at all: the start ends with a sentence
// on standard error and a non-zero code, never with a crash. A driver too old
// for the chart's shaders also names its versions in a box that stays until
// the user closes it.
TEST(Launch, MachinesThatCannotShowTheChartAreToldWhy) {
    app();
    struct Case {
        const char* name;
        QStringList remove;
        QStringList insert; // name, value, ...
        const char* sentence;
        int exitCode;
        bool box;
    };
    const Case cases[] = {
        {"no display", {QStringLiteral("DISPLAY"), QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("WAYLAND_DISPLAY")},
         {}, "Seabrim cannot start: there is no display to open its window on (DISPLAY is not set).", 2, false},
        // Above the numbers the tests' own X servers take (1000 to 4999).
        {"a display that is not there", {QStringLiteral("QT_QPA_PLATFORM")}, {QStringLiteral("DISPLAY"), QStringLiteral(":6999")},
         "Seabrim cannot start: the display \":6999\" could not be opened.", 2, false},
        {"a shading language below desktop 1.10", {},
         {QStringLiteral("MESA_GL_VERSION_OVERRIDE"), QStringLiteral("2.0"), QStringLiteral("MESA_GLSL_VERSION_OVERRIDE"),
          QStringLiteral("100")},
         "Seabrim cannot show the chart: the OpenGL driver offers OpenGL 2.0", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!noOtherInstance()) GTEST_SKIP() << "a copy of the program already runs on this machine";
        QTemporaryDir root;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QOV_STORAGE_ROOT"), root.path());
        env.insert(QStringLiteral("QOV_APP_ASSETS_DIR"), kAssets);
        for (const QString& name : c.remove) env.remove(name);
        for (int i = 0; i + 1 < c.insert.size(); i += 2) env.insert(c.insert[i], c.insert[i + 1]);
        program.setProcessEnvironment(env);
        program.start(kProgram, QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
        QByteArray errors;
        for (int i = 0; i < 300 && !errors.contains(c.sentence) && program.state() == QProcess::Running; ++i) {
            program.waitForReadyRead(100);
            errors += program.readAllStandardError();
        }
        if (c.box) {
            EXPECT_TRUE(errors.contains(c.sentence)) << errors.toStdString();
            EXPECT_EQ(program.state(), QProcess::Running) << "the box waits for the user";
            // Return on the box (no window manager: it is at the centre of
            // the screen and takes the keys under the pointer) ends the
            // program with the code.
            const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
            for (int i = 0; i < 100 && program.state() == QProcess::Running; ++i) {
                runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                                    QString::number(centre.y()), QStringLiteral("key"),
                                                    QStringLiteral("Return")});
                program.waitForFinished(200);
            }
        }
        ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(30000)) << errors.toStdString();
        errors += program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(program.exitCode(), c.exitCode) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.sentence)) << errors.toStdString();
        stopProgram(program);
    }
}

// The symbols the program takes from the shared library: the constructor of
// the default map settings, the main window's constructor and destructor and
// the call that opens it where it was left, nothing else (read from the dynamic symbol tables with nm). A sanitizer
// build's dynamic type checks also read the window's type information.
// The demangled names of a dynamic symbol table, as nm lists them.
QSet<QString> dynamicSymbols(const QStringList& arguments) {
    QProcess nm;
    nm.setProcessEnvironment(toolEnvironment());
    nm.start(QStringLiteral("nm"), arguments);
    EXPECT_TRUE(nm.waitForFinished(60000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QSet<QString> names;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        // "<address> T name" or "U name": the name follows the type letter.
        const QString text = QString::fromUtf8(line).trimmed();
        const int space = text.indexOf(QLatin1Char(' '), text.startsWith(QLatin1Char('U')) ? 0 : 17);
        if (space > 0) names.insert(text.mid(space + 1).trimmed());
    }
    return names;
}

TEST(Launch, TheProgramUsesOnlyTheWindowsAndSettingsOwnExportsOfTheLibrary) {
    const auto symbols = dynamicSymbols;
    const QSet<QString> imported =
        symbols({QStringLiteral("-D"), QStringLiteral("-C"), QStringLiteral("--undefined-only"), kProgram});
    const QSet<QString> exported =
        symbols({QStringLiteral("-D"), QStringLiteral("-C"), QStringLiteral("--defined-only"),
                 QStringLiteral(QOVGL_PATH)});
    ASSERT_FALSE(exported.isEmpty());
    QSet<QString> used = imported;
    used.intersect(exported);
    const QString settings = QStringLiteral("QNavMapSettings::QNavMapSettings()");
    const QString window = QStringLiteral(
        "qov::MapViewLayout::MapViewLayout(QNavMapSettings&, qov::QovMapWidgetListener*, qov::MapViewLayoutUseMode)");
    const QString windowEnd = QStringLiteral("qov::MapViewLayout::~MapViewLayout()");
    const QString windowPlace = QStringLiteral("qov::MapViewLayout::restoreWindowGeometry()");
    const QString windowClose = QStringLiteral("qov::MapViewLayout::closeWithoutAsking()");
    const bool typeChecked = imported.contains(QStringLiteral("__ubsan_vptr_type_cache"));
    const QString windowType = QStringLiteral("typeinfo for qov::MapViewLayout");
    EXPECT_TRUE(used.contains(settings)) << QStringList(used.values()).join('\n').toStdString();
    EXPECT_TRUE(used.contains(window)) << QStringList(used.values()).join('\n').toStdString();
    EXPECT_TRUE(used.contains(windowPlace)) << QStringList(used.values()).join('\n').toStdString();
    EXPECT_TRUE(used.contains(windowClose)) << QStringList(used.values()).join('\n').toStdString();
    for (const QString& name : used)
        EXPECT_TRUE(name == settings || name == window || name == windowEnd || name == windowPlace ||
                    name == windowClose || (typeChecked && name == windowType))
            << name.toStdString();
}

// The library exports its embedding API and nothing else: the map widget
// with its listener, options and query results, the main window and the map
// settings, with their type information; no part's internals and no copy of
// a C++ library template.
TEST(Launch, TheLibraryExportsTheEmbeddingApiOnly) {
    const QSet<QString> exported = dynamicSymbols(
        {QStringLiteral("-D"), QStringLiteral("-C"), QStringLiteral("--defined-only"), QStringLiteral(QOVGL_PATH)});
    ASSERT_FALSE(exported.isEmpty());
    const QStringList classes = {"QNavMapSettings",          "qov::QovMapWidget", "qov::QovMapWidgetListener",
                                 "qov::QovMapWidgetOpts",    "qov::QovMapObject", "qov::QovFeature",
                                 "qov::MapViewLayout"};
    const QStringList linker = {"_edata", "_end", "__bss_start", "_init", "_fini"};
    auto ofTheApi = [&](const QString& name) {
        if (linker.contains(name)) return true;
        for (const QString& type : classes) {
            if (name.startsWith(type + "::") || name == "typeinfo for " + type ||
                name == "typeinfo name for " + type || name == "vtable for " + type)
                return true;
        }
        return false;
    };
    int outside = 0;
    for (const QString& name : exported) {
        if (ofTheApi(name)) continue;
        if (++outside <= 20) ADD_FAILURE() << "exported beyond the embedding API: " << name.toStdString();
    }
    EXPECT_EQ(outside, 0) << "of " << exported.size() << " exported symbols";
    // The host's way in is there.
    EXPECT_TRUE(exported.contains(
        QStringLiteral("qov::QovMapWidget::createQovMapWidget(qov::QovMapWidgetListener*, QString)")));
}
