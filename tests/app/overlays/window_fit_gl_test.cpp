// The real main window as a user meets it: toolbar labels that fit their
// buttons, menus that open at their button inside the window, the heading
// read-out with the shipped magnetic model, and the Settings dialog's
// rounded values, unit switches and refusals.

#include "tests/app/overlays/overlay_fixture.hpp"

#include "app/core/app_options.hpp"
#include "app/overlays/waypoint_entry_dialogs.hpp"
#include "app/trackscreens/waypoint_list_dialog.hpp"
#include "app/nmea/nmea0183.hpp"
#include "app/nmeaui/nmea_alarm_controls.hpp"
#include "app/nmeaui/nmea_instruments_ui.hpp"
#include "tests/app/nmea/loopback_tcp_peers.hpp"
#include "tests/app/nmea/nmea_options_scope.hpp"
#include "app/mainwin/first_start.hpp"
#include "app/dialogs/length_entry.hpp"
#include "app/dialogs/options_dialog.hpp"
#include "app/magnetic/geomagnetic_field.hpp"
#include "app/magnetic/shared_magnetic_model.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QScrollArea>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QAbstractItemView>

#include <cmath>

using namespace overlaytest;
using namespace qov;

namespace {

// Drives a real window through an OverlayTest fixture and judges it by pixels, widget geometry and
// the values left in AppOptions. Tests set the options a screen reads first, then call start(),
// act on the window, and pump the event loop with waitFor, runPending or runFor before they look.
// Menus go through the window's menuRunner hook, which lets a test measure or trigger a menu
// without blocking. AppOptions is one object shared by the whole process, so option changes
// outlast the window that used them.
const QString kAssets = QStringLiteral(QOV_SOURCE_DIR "/assets");

// Collects the message boxes that open while it lives and closes each.
class BoxWatcher {
public:
    // Polls every 5 ms because a modal box runs its own event loop inside the call that opened it;
    // the timer still fires there and can close the box.
    BoxWatcher() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box can stay the active modal widget for another tick after its click, so the
            // "seen" mark keeps its text from being recorded twice.
            if (!box || !box->isVisible() || box->property("seen").toBool()) return;
            box->setProperty("seen", true);
            texts << box->text();
            // The click ends the box's event loop and lets the blocked caller go on. A box without
            // buttons is recorded but left open.
            if (!box->buttons().isEmpty()) box->buttons().first()->click();
        });
        timer.start();
    }
    QStringList texts;

private:
    // Declared after texts and so destroyed before it, which means no tick can append to a list
    // that is gone.
    QTimer timer;
};

// The horizontal extent of dark pixels in the rows [top, bottom), leaving
// out `frame` columns at each side.
int inkWidth(const QImage& image, int top, int bottom, int frame = 0) {
    // Starts as an empty span, left beyond right, so an image without dark pixels gives 0. Ink
    // from column 12 to column 40 gives 40 - 12 + 1 = 29.
    int left = image.width(), right = -1;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = frame; x < image.width() - frame; ++x)
            if (qGray(image.pixel(x, y)) < 110) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < left ? 0 : right - left + 1;
}

// The width the label's text takes when drawn whole in the button's font.
int wholeTextInk(const QToolButton& button) {
    // The reference drawing must hold the longest label: text wider than 200 pixels would be
    // clipped and measure too short.
    QImage canvas(200, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setFont(button.font());
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 200, 40), Qt::AlignCenter, button.text());
    // The painter has to let go of the image before its pixels are read.
    painter.end();
    return inkWidth(canvas, 0, 40);
}

// Lets `widget`'s window reach the screen: shown, exposed and painted (the
// X server takes the drawing before a later grab of the screen).
void waitOnScreen(QWidget* widget) {
    waitFor([widget] {
        // The handle is null until the widget's window has a native one, so it is tested before
        // isExposed(). It is fetched anew on each poll for the same reason.
        QWindow* handle = widget->window()->windowHandle();
        return widget->isVisible() && handle && handle->isExposed();
    }, 5000);
    runPending();
}

// Adds a grab of the screen cut to the window's rectangle. Menus and combo lists are top-level
// windows of their own, which a grab of the main widget would leave out.
class WindowFitTest : public OverlayTest {
protected:
    // The window as the screen shows it, child widgets and popups included.
    QImage onScreen() {
        waitOnScreen(window.get());
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(
            QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    }
};

} // namespace

TEST_F(WindowFitTest, ToolbarLabelsAreWholeAtEveryWindowWidth) {
    for (const QSize size : {QSize(800, 600), QSize(1280, 1000)}) {
        SCOPED_TRACE(size.width());
        // Only the first pass creates the window, at 800 x 600; the second resizes that same
        // window, so the labels are also checked after a change of width.
        if (!window) start(size.width(), size.height());
        window->resize(size);
        runPending();
        for (int i = 0; i < 6; ++i) {
            QToolButton* button = window->toolButton(i);
            ASSERT_TRUE(button);
            const QImage face = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            savePng(face, "toolbar-" + std::to_string(size.width()) + "-" + button->text().toStdString() + ".png");
            // The label runs below the 35-pixel icon; an elided one ("Me…re")
            // is narrower than the whole text.
            // The 1-pixel frame is left out.
            const int drawn = inkWidth(face, button->iconSize().height() + 3, face.height() - 2, 2);
            // Two pixels of slack allow for glyph edges that fall differently on the button than
            // on the white canvas. A whole text of 50 pixels passes from 48 up.
            EXPECT_GE(drawn, wholeTextInk(*button) - 2) << button->text().toStdString();
            // The upper bound catches a label that runs into the button's sides: on a face 100
            // pixels wide the ink may span at most 94.
            EXPECT_LE(drawn, face.width() - 6) << button->text().toStdString();
        }
    }
}

TEST_F(WindowFitTest, TheMoreAndWeatherMenusOpenAtTheirButtonInsideTheWindow) {
    start(800, 600);
    for (int index : {5, 4}) {
        QToolButton* button = window->toolButton(index);
        SCOPED_TRACE(button->text().toStdString());
        QRect shown;
        QImage screen;
        // popup() returns at once where exec() would block, so the geometry and the screen can be
        // taken while the menu is open. The menu is closed before the click returns.
        window->menuRunner = [&](QMenu& menu, const QPoint& at) {
            menu.popup(at);
            waitOnScreen(&menu);
            shown = menu.geometry();
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            menu.close();
        };
        button->click();
        // The rectangle stays null if the click never reached the runner, so this stops the test
        // before it compares an unset position.
        ASSERT_FALSE(shown.isNull());
        savePng(screen.copy(QRect(window->mapToGlobal(QPoint(0, 0)), window->size())),
                "menu-at-" + button->text().toStdString() + "-800x600.png");
        const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
        // Everything is compared in screen coordinates, as menu.geometry() is. QRect::bottom() is
        // the last row inside, so a menu directly above a button whose top is 560 has bottom()
        // 559.
        const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                          << shown.height();
        // Above its button, its left edge at the button's.
        EXPECT_EQ(shown.bottom() + 1, at.top());
        EXPECT_EQ(shown.left(), at.left());
    }
    // A window lower than the menu: a smaller font, and still inside.
    window->resize(800, 330);
    runPending();
    QRect shown;
    // A new runner is needed before the next click: the one from the loop refers to variables that
    // ended with their iteration.
    window->menuRunner = [&](QMenu& menu, const QPoint& at) {
        menu.popup(at);
        waitOnScreen(&menu);
        shown = menu.geometry();
        savePng(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(
                    QRect(window->mapToGlobal(QPoint(0, 0)), window->size())),
                "menu-at-More-800x330.png");
        menu.close();
    };
    window->toolButton(5)->click();
    const QRect low(window->mapToGlobal(QPoint(0, 0)), window->size());
    // contains() is false for a null rectangle, so a menu that never opened fails here too.
    EXPECT_TRUE(low.contains(shown)) << shown.y() << " " << shown.height() << " in " << low.height();
}

TEST_F(WindowFitTest, TheHeadingReadOutIsMagneticWithTheShippedModelAndTrueWithout) {
    weather::resetSharedGeomagneticField();
    start(800, 600);
    // The first start put the shipped model into the storage root.
    const QString installed = AppOptions::instance().wmmCoefficientsPath();
    ASSERT_TRUE(QFile::exists(installed));
    double latitude = 0, longitude = 0, zoom = 0;
    // The same position serves the expected declination and the read-out, since the declination
    // depends on where the vessel is.
    ASSERT_TRUE(demoChartView(kAssets, latitude, longitude, zoom));
    const auto model = weather::createGeomagneticField((kAssets + QStringLiteral("/geomag/WMM.COF")).toStdString(), "");
    const double declination = model->declinationNow(latitude, longitude, 0);
    ASSERT_GT(std::fabs(declination), 0.5); // so that true and magnetic differ

    AppOptions::instance().setShowMagneticBearing(true);
    window->liveModes().setSpeedFeedbackView(3.0, 180.0, true, latitude, longitude);
    // Magnetic is true minus declination, brought into 0 to 360. With a declination of 4 degrees,
    // 180 - 4 + 360 = 536, and modulo 360 that leaves 176.00.
    const QString magnetic = QString::number(std::fmod(180.0 - declination + 360.0, 360.0), 'f', 2);
    EXPECT_TRUE(window->speedReadout()->text().startsWith(magnetic + QChar(0x00B0) + QStringLiteral(" M, ")))
        << window->speedReadout()->text().toStdString() << " expected " << magnetic.toStdString();
    // The read-out shows its whole text.
    QLabel* readout = window->speedReadout();
    runPending();
    EXPECT_GE(readout->width(), readout->fontMetrics().horizontalAdvance(readout->text()));
    savePng(onScreen(), "heading-magnetic.png");

    // Off: true and unmarked.
    AppOptions::instance().setShowMagneticBearing(false);
    // The view is fed again after each change of the option, so the text compared was written
    // under the new setting.
    window->liveModes().setSpeedFeedbackView(3.0, 180.0, true, latitude, longitude);
    EXPECT_TRUE(window->speedReadout()->text().startsWith(QStringLiteral("180.00") + QChar(0x00B0) + QStringLiteral(", ")))
        << window->speedReadout()->text().toStdString();

    // On without a model: still true, and never labelled magnetic.
    weather::resetSharedGeomagneticField();
    // Must succeed, or the last check would run with a model still in the storage root and prove
    // nothing.
    ASSERT_TRUE(QFile::remove(installed));
    AppOptions::instance().setShowMagneticBearing(true);
    window->liveModes().setSpeedFeedbackView(3.0, 180.0, true, latitude, longitude);
    EXPECT_TRUE(window->speedReadout()->text().startsWith(QStringLiteral("180.00") + QChar(0x00B0) + QStringLiteral(", ")))
        << window->speedReadout()->text().toStdString();
    // Puts the shared option and the shared model back, so a later test doesn't start with
    // magnetic on and no model.
    AppOptions::instance().setShowMagneticBearing(false);
    weather::resetSharedGeomagneticField();
}

TEST_F(WindowFitTest, TickingShowMagneticBearingWithTheShippedModelAsksNoServer) {
    start(800, 600);
    BoxWatcher boxes;
    OptionsDialog* dialog = openSettings();
    ASSERT_TRUE(dialog);
    QCheckBox* magnetic = dialog->checkBox(QStringLiteral("Show Magnetic Bearing"));
    ASSERT_TRUE(magnetic);
    // setChecked() emits the same toggled signal as a user's click, so whatever is tied to the box
    // runs.
    magnetic->setChecked(true);
    // A fetch would fail here (no network) within a moment and say so.
    runFor(1500);
    // Both ways of telling the user are checked: messages gathered in said and message boxes
    // caught by the watcher.
    EXPECT_TRUE(said.empty()) << (said.empty() ? "" : (said[0].title + ": " + said[0].text).toStdString());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(" | ").toStdString();
    dialog->close();
}

TEST_F(WindowFitTest, SettingsShowRoundedValuesAndKeepWhatWasNotEdited) {
    // Set before the dialog opens, since its fields are filled from these values. Radius and
    // offset are stored in metres whatever unit is shown.
    AppOptions::instance().setDepthUnit(0); // feet
    AppOptions::instance().setAnchorAlarmRadius(50.0);
    AppOptions::instance().setDepthOffset(3.0f);
    start(800, 600);
    OptionsDialog* dialog = openSettings();
    ASSERT_TRUE(dialog);
    LengthEntryViewBuilder* radius = dialog->anchorRadiusEntry();
    // 50 m is 164.04 ft and shows without decimals; the 3 m offset is 9.84 ft and shows with one,
    // as 9.8.
    EXPECT_EQ(radius->lineEdit()->text(), QStringLiteral("164"));
    EXPECT_EQ(dialog->depthOffsetEntry()->lineEdit()->text(), QStringLiteral("9.8"));
    if (auto* scroll = dialog->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(radius->lineEdit());
    runPending();
    savePng(dialog->grab().toImage(), "settings-rounded-feet.png");
    // Back and forth through every unit, then Save without an edit.
    for (int unit : {1, 2, 0, 1, 0}) radius->unitCombo()->setCurrentIndex(unit);
    // Converting the rounded text at each switch could let the figure drift; five switches that
    // end on feet must give the first text again.
    EXPECT_EQ(radius->lineEdit()->text(), QStringLiteral("164"));
    // The dialog may be deleted once it closes. The QPointer then turns null, where the plain
    // pointer would dangle.
    QPointer<OptionsDialog> open(dialog);
    EXPECT_TRUE(dialog->applyAndClose());
    // Compared exactly on purpose: 164 ft read back from the field would be 49.9872 m, and 9.8 ft
    // would be 2.98704 m, so neither may come from the rounded text.
    EXPECT_EQ(AppOptions::instance().anchorAlarmRadius(), 50.0);
    EXPECT_EQ(AppOptions::instance().depthOffset(), 3.0f);
    waitFor([&] { return open.isNull() || !open->isVisible(); }, 3000);
}

TEST_F(WindowFitTest, SettingsRefuseImpossibleValuesInPlainWords) {
    start(800, 600);
    // Each case spoils one field of a freshly opened dialog, so the one message expected can only
    // come from that field.
    const struct {
        const char* what;
        std::function<void(OptionsDialog*)> spoil;
        const char* message;
    } cases[] = {
        {"negative radius", [](OptionsDialog* d) { d->anchorRadiusEntry()->lineEdit()->setText(QStringLiteral("-20")); },
         "Invalid Anchor Alarm Radius. Anchor alarm radius must be a positive number."},
        {"negative speed", [](OptionsDialog* d) { d->fuelAndSpeed()->speedEdit().edit->setText(QStringLiteral("-3")); },
         "Cruising speed must be a positive number."},
        {"no number", [](OptionsDialog* d) { d->depthOffsetEntry()->lineEdit()->setText(QStringLiteral("abc")); },
         "Invalid Depth Offset. Not a valid number: abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsDialog* dialog = openSettings();
        ASSERT_TRUE(dialog);
        c.spoil(dialog);
        BoxWatcher boxes;
        // applyAndClose() blocks while its message box is open, so it is started from the event
        // loop that waitFor runs. With the dialog as context, the call is dropped if the dialog
        // goes first.
        QTimer::singleShot(0, dialog, [dialog] { dialog->applyAndClose(); });
        waitFor([&] { return !boxes.texts.isEmpty(); }, 5000);
        // Exactly one box: a refusal must not be followed by a second message for the same Save.
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts[0], QString::fromLatin1(c.message));
        EXPECT_FALSE(boxes.texts[0].contains(QStringLiteral("parse error")));
        // A refused Save leaves the dialog open for correction and stores nothing, as the next two
        // checks show for radius and speed.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(AppOptions::instance().anchorAlarmRadius(), 50.0);
        EXPECT_GT(AppOptions::instance().cruisingSpeed(), 0.0);
        dialog->close();
        runPending();
    }
}

TEST_F(WindowFitTest, TheInstrumentAlarmsOpenInTheUsersDepthAndWindUnits) {
    nmeatest::NmeaOptionsScope nmeaOptions;
    nmeatest::LoopbackTcpPeers instruments;
    ASSERT_TRUE(instruments.listening);
    // The connection has to be set before toggleAis(), which opens the view that connects to this
    // loopback peer.
    nmeaOptions.setAis(instruments.connection());
    AppOptions::instance().setDepthUnit(0);    // feet
    AppOptions::instance().setDistanceUnit(1); // statute miles, wind in mph
    start(800, 600);
    window->liveModes().toggleAis();
    nmea::NmeaInstrumentsUI* view = window->liveModes().aisView();
    ASSERT_TRUE(view);
    // The connection arrives through the event loop, and front() below needs at least one peer.
    ASSERT_TRUE(waitFor([&] { return !instruments.peers.empty(); }, 10000));
    QByteArray lines;
    // One depth and one relative wind sentence, each ended by CR LF. They are sent to make the two
    // read-outs appear; the alarm limits checked below don't come from their figures.
    for (const char* sentence : {"$SDDBT,40.4,f,12.3,M,6.7,F", "$WIMWV,45,R,10,N,A"})
        lines += QByteArray::fromStdString(nmea0183::withChecksum(sentence) + "\r\n");
    instruments.peers.front()->write(lines);
    instruments.peers.front()->flush();
    nmea::NmeaInstrumentReadouts& readouts = view->readouts();
    ASSERT_TRUE(waitFor([&] { return readouts.depthReadout() && readouts.windReadout(); }, 10000));

    // Each limit is named by a bit of its own: 1 and 2 for depth minimum and maximum, 4 and 8 for
    // wind. In feet, 16.4 is 5 m and 6561.7 is 2000 m, both rounded to one decimal.
    const struct {
        const char* what;
        QPushButton* readout;
        int minBit, maxBit;
        const char* unit;
        const char* minText;
        const char* maxText;
    } cases[] = {{"depth", readouts.depthReadout(), 1, 2, "ft", "16.4", "6561.7"},
                 {"wind", readouts.windReadout(), 4, 8, "mph", "0.5", "47"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before the dialog opens, so the comparison after "Set Alarm" is with the stored
        // numbers and not with the rounded texts.
        const double before[2] = {AppOptions::instance().nmeaAlarmThreshold(c.minBit),
                                  AppOptions::instance().nmeaAlarmThreshold(c.maxBit)};
        c.readout->click();
        nmea::NmeaAlarmController* dialog = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                // Cleared on each poll so no pointer from an earlier round is kept. Only a visible
                // dialog counts, as a closed one may still be a child of the window.
                dialog = nullptr;
                for (nmea::NmeaAlarmController* d : window->findChildren<nmea::NmeaAlarmController*>())
                    if (d->isVisible()) dialog = d;
                return dialog != nullptr;
            },
            5000));
        EXPECT_EQ(dialog->minimumRow()->unitBox()->currentText().toStdString(), c.unit);
        EXPECT_EQ(dialog->maximumRow()->unitBox()->currentText().toStdString(), c.unit);
        EXPECT_EQ(dialog->minimumRow()->edit()->text().toStdString(), c.minText);
        EXPECT_EQ(dialog->maximumRow()->edit()->text().toStdString(), c.maxText);
        savePng(dialog->grab().toImage(), std::string("alarm-") + c.what + "-user-units.png");
        // "Set Alarm" without an edit keeps the thresholds exactly.
        EXPECT_TRUE(dialog->applyAlarms());
        // Exact again: 16.4 ft turned back into metres is 4.99872, not 5, so a limit rebuilt from
        // its text would show up here.
        EXPECT_EQ(AppOptions::instance().nmeaAlarmThreshold(c.minBit), before[0]);
        EXPECT_EQ(AppOptions::instance().nmeaAlarmThreshold(c.maxBit), before[1]);
        dialog->close();
        // Carries out pending deleteLater() calls now, so a closed dialog doesn't linger into the
        // next case's search.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window's side is switched off before the peer sockets are handed over for deletion.
    window->liveModes().toggleAis();
    for (QTcpSocket* peer : instruments.peers) peer->deleteLater();
}

TEST_F(WindowFitTest, ANewWaypointOffersEveryIconOfTheListEachWithItsOwnImage) {
    start(800, 600);
    // Never shows the menu: it looks one level down in the submenus and triggers the entry by its
    // text. If no entry matches, the wait for the dialog below times out.
    window->menuRunner = [](QMenu& menu, const QPoint&) {
        for (QAction* action : menu.actions())
            if (action->menu())
                for (QAction* entry : action->menu()->actions())
                    if (entry->text() == QLatin1String("Enter Lat Lon Manually")) entry->trigger();
    };
    window->toolButton(5)->click();
    PoiInfoEntry* dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto found = window->findChildren<PoiInfoEntry*>();
            // The last child found is the newest, should an earlier dialog still be attached to
            // the window.
            dialog = found.isEmpty() ? nullptr : found.last();
            return dialog && dialog->isVisible();
        },
        5000));
    QComboBox* icons = dialog->iconBox();
    const std::vector<WayPointIconChoice> list = wayPointIconList();
    ASSERT_EQ(icons->count(), int(list.size()));
    ASSERT_GT(icons->count(), 5);
    EXPECT_EQ(icons->itemText(0), QStringLiteral("Default Icon"));
    // Every other entry has an image, and no two are the same stand-in.
    QSet<QByteArray> seen;
    for (int i = 1; i < icons->count(); ++i) {
        SCOPED_TRACE(icons->itemText(i).toStdString());
        const QIcon icon = icons->itemIcon(i);
        ASSERT_FALSE(icon.isNull());
        // One size and one pixel format for every icon, so that equal pictures give equal bytes.
        const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        // QByteArray copies the pixels, which is needed because the image ends with this iteration
        // while the set lives on.
        seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes())));
    }
    // A set drops duplicates, so two entries sharing a picture make it smaller than the count. Ten
    // entries, for example, must give nine different images.
    EXPECT_EQ(seen.size(), icons->count() - 1);
    // "Default Icon" stores no icon name; the others their name from the list.
    icons->setCurrentIndex(0);
    EXPECT_EQ(selectedIconName(*icons), QString());
    // Picks the entry by its visible text. Without a match the selection would stay on "Default
    // Icon" and the name below would be empty.
    icons->setCurrentText(QStringLiteral("Fishing Spot"));
    EXPECT_EQ(selectedIconName(*icons), QStringLiteral("fishing"));
    icons->showPopup();
    // The list is a popup window of its own, so waiting for the main window wouldn't ensure that
    // it is painted.
    waitOnScreen(icons->view());
    savePng(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(
                QRect(window->mapToGlobal(QPoint(0, 0)), window->size())),
            "waypoint-icons-800x600.png");
    icons->hidePopup();
    dialog->close();
}
