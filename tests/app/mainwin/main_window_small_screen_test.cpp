// The real main window on a screen smaller than its least size: a 640 x 480
// panel at a scale of 2 (a large system font) gives 320 x 240 logical
// pixels. The window, its toolbar, the More menu and the settings stay on
// the screen, every control within reach.

#include "app/dialogs/options_dialog.hpp"
#include "app/mainwin/map_view_layout.hpp"
#include "app/nmeaui/gps_settings_item.hpp"
#include "tests/app/mainwin/window_controls.hpp"
#include "tests/app/mainwin/window_test_support.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QPointer>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qov;

namespace {

using qovtest::runPending;
using qovtest::waitFor;
using qov::test::expectControlsInsideAndReachable;
using qov::test::expectToolbarDrawn;
using qov::test::windowPicture;

// Set before the program's application is made, which reads it once.
const char* withDoubleScale(const char* programName) {
    qputenv("QT_SCREEN_SCALE_FACTORS", "2");
    qputenv("QT_FONT_DPI", "144");
    return programName;
}

class SmallScreenTest : public qovtest::WindowTest {
protected:
    SmallScreenTest() : WindowTest(withDoubleScale("shell_window_small_screen_test")) {}
};

std::string boxText(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

TEST_F(SmallScreenTest, TheWindowItsToolbarTheMoreMenuAndTheSettingsStayOnTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    ASSERT_LT(area.height(), MapViewLayout::kLeastWindowSize.height()) << "needs a screen of 640 x 480 at scale 2";
    ASSERT_LT(area.width(), MapViewLayout::kLeastWindowSize.width());

    // The size the program asks for is more than the screen has.
    startWindow(QSize(800, 600));
    ASSERT_TRUE(waitFor([&] { return area.contains(window->frameGeometry()); }, 5000))
        << boxText(window->frameGeometry()) << " on " << boxText(area);
    runPending();
    expectControlsInsideAndReachable(*window);
    ASSERT_TRUE(waitUntilDrawn());
    const QImage picture = windowPicture(*window);
    qovtest::savePng(picture, "shell_window_small_screen.png");
    expectToolbarDrawn(*window, picture);

    // The More menu opens whole on the screen, every entry in it.
    QRect menuBox;
    QStringList entries;
    QString wanted;
    window->menuRunner = [&](QMenu& menu, const QPoint& at) {
        menuBox = QRect(at, menu.sizeHint());
        entries.clear();
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) entries << action->text();
        for (QAction* action : menu.actions())
            if (!wanted.isEmpty() && action->text() == wanted) action->trigger();
    };
    window->toolButton(5)->click();
    ASSERT_FALSE(menuBox.isEmpty());
    EXPECT_TRUE(area.contains(menuBox)) << boxText(menuBox) << " on " << boxText(area);
    EXPECT_TRUE(entries.contains(QStringLiteral("Settings")) && entries.contains(QStringLiteral("Help/About Us")))
        << entries.join(QLatin1Char('|')).toStdString();

    // Settings opens on the screen, Save and Cancel on it too (its page
    // scrolls).
    wanted = QStringLiteral("Settings");
    window->toolButton(5)->click();
    OptionsDialog* settings = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (OptionsDialog* d : window->findChildren<OptionsDialog*>())
            if (d->isVisible()) settings = d;
        return settings != nullptr;
    }));
    ASSERT_TRUE(waitFor([&] { return area.contains(settings->frameGeometry()); }, 5000))
        << boxText(settings->frameGeometry()) << " on " << boxText(area);
    int found = 0;
    for (QPushButton* button : settings->findChildren<QPushButton*>()) {
        if (button->text() != QLatin1String("Save") && button->text() != QLatin1String("Cancel")) continue;
        ++found;
        const QRect box(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(area.contains(box)) << button->text().toStdString() << " at " << boxText(box);
    }
    EXPECT_EQ(found, 2) << "the dialog's Save and Cancel";

    // Each connection set-up opened from it: its buttons on the screen, and
    // every entry at its full height and inside the panel that holds it (the
    // page scrolls to the ones below), none squeezed shut.
    for (const char* setup : {"Setup GPS", "Setup AIS", "Setup AutoPilot"}) {
        SCOPED_TRACE(setup);
        QPushButton* opener = nullptr;
        for (QPushButton* button : settings->findChildren<QPushButton*>())
            if (button->text() == QLatin1String(setup)) opener = button;
        ASSERT_NE(opener, nullptr);
        opener->click();
        nmea::GpsSettingsItem* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<nmea::GpsSettingsItem*>(w); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        }));
        ASSERT_TRUE(waitFor([&] { return area.contains(dialog->frameGeometry()); }, 5000))
            << boxText(dialog->frameGeometry()) << " on " << boxText(area);
        runPending();
        qovtest::savePng(qovtest::rgbaOf(dialog->grab().toImage()),
                         std::string("shell_window_small_screen_") + (setup + 6) + ".png");
        int entries = 0;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            const bool entry = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                               qobject_cast<QComboBox*>(w);
            bool inTable = false; // a table's own corner button
            for (QWidget* up = w->parentWidget(); up && up != dialog; up = up->parentWidget())
                inTable = inTable || qobject_cast<QAbstractItemView*>(up);
            if (!entry || inTable || !w->isVisibleTo(dialog)) continue;
            ++entries;
            const std::string what = (w->metaObject()->className() + std::string(" ")) +
                                     (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text().toStdString() : std::string());
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << what << " squeezed to " << boxText(w->geometry());
            for (QWidget* inner = w; inner->parentWidget() && inner != dialog; inner = inner->parentWidget()) {
                QWidget* holder = inner->parentWidget();
                // A scroll area's page is larger than its view: it scrolls.
                if (holder->parentWidget() && qobject_cast<QScrollArea*>(holder->parentWidget())) continue;
                EXPECT_TRUE(holder->rect().contains(inner->geometry()))
                    << what << ": " << inner->metaObject()->className() << " at " << boxText(inner->geometry())
                    << " outside its " << holder->metaObject()->className() << " of " << boxText(holder->rect());
            }
        }
        EXPECT_GE(entries, 5);
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() != QLatin1String("Save") && button->text() != QLatin1String("Cancel")) continue;
            const QRect box(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(area.contains(box)) << button->text().toStdString() << " at " << boxText(box);
        }
        const QPointer<nmea::GpsSettingsItem> open(dialog);
        dialog->close(); // deleted on close
        ASSERT_TRUE(qovtest::waitForDestroyed(open.data()));
    }
    settings->close();
}

} // namespace
