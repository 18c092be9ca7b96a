/*
 * Exercises the application's dialogs and widget builders from outside: message boxes, questions,
 * text input, swatches, settings pages, page navigation and the about box. Tests of blocking
 * dialogs follow one order: a handler is registered with whenModalShows, the blocking call is
 * made, the handler inspects and closes the box, and the results are checked once the call
 * returns. Findings leave the handler through locals it captures by reference. Drawing tests
 * render into pixmaps and read single pixels back, and ownership tests hold QPointers that turn
 * null when a widget is deleted.
 */
#include "app/core/app_identity.hpp"
#include "app/dialogs/dialogs.hpp"
#include "app/dialogs/small_widgets.hpp"
#include "app/dialogs/widget_builders.hpp"
#include "tests/app/dialogs/shell_ui_fixture.hpp"
#include "tests/support/png_dump.hpp"
#include "tests/support/window_pixels.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScroller>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

using namespace qov;
using shelltest::ShellUiTest;
using shelltest::whenModalShows;

using DialogsTest = ShellUiTest;

// The handler has to be registered before showMessageBox, because that call does not return until
// the box closes; registered afterwards, it would never get the chance to press Escape.
TEST_F(DialogsTest, MessageBoxUsesTheStandardOkOrOneCustomButton) {
    // The match with the standard button ignores case, and an empty label counts as a match too,
    // so three of the four cases end in QMessageBox::Ok and "Close" makes a button of its own.
    const struct { const char* button; bool standard; } cases[] = {{"OK", true}, {"ok", true}, {"", true}, {"Close", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Declared inside the loop so that each case starts empty; a handler that did not run then
        // shows up as zero labels and a missing icon instead of passing on the previous case's
        // findings.
        QStringList labels;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool hasStandardOk = false;
        whenModalShows([&](QWidget* w) {
            // An ASSERT in here leaves the lambda alone, not the test, so what matters is also
            // checked through the captured locals after the call.
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            hasStandardOk = box->button(QMessageBox::Ok) != nullptr;
            for (QAbstractButton* b : box->buttons()) labels << b->text();
            // Escape closes the box because QMessageBox takes its single button as the escape
            // button, whether that button is standard or custom.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        showMessageBox(QStringLiteral("T"), QStringLiteral("M"), QString::fromLatin1(c.button), nullptr, true);
        // The last argument, true, is what asks for the critical icon.
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_EQ(hasStandardOk, c.standard);
        // Stops the test here when the count is wrong, since front() on an empty list is
        // undefined.
        ASSERT_EQ(labels.size(), 1);
        // The label is compared for the custom button alone; the text of a standard button belongs
        // to Qt and may differ with platform and translation.
        if (!c.standard) {
            EXPECT_EQ(labels.front(), QStringLiteral("Close"));
        }
    }
}

// Names, paths and server replies reach the boxes unchanged: what looks
// like markup is shown as typed.
TEST_F(DialogsTest, MessagesAndQuestionsShowTheirTextAsTyped) {
    // The texts cover tags, a lone ampersand, a whole page, entities and an element name in a
    // sentence, plus one plain text as a control. The flag chooses between the two functions that
    // open a box, so both go through the same check.
    const struct {
        const char* text;
        bool question;
        const char* png;
    } cases[] = {
        {"Route <b>North</b> & back", false, "message_box_text_with_markup.png"},
        {"Server said: <html><body>Bad Gateway</body></html>", false, "message_box_text_with_page.png"},
        {"A &lt; B &amp; C", false, "message_box_text_with_entities.png"},
        {"This is not a KML file: its document is <html>.", false, "message_box_text_with_element.png"},
        {"Plain words, no markup", false, "message_box_plain_text.png"},
        {"Delete <i>Harbour</i> <mark>?", true, "question_box_text_with_markup.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        // Set by the handler and checked at the end: without it a case whose box never appeared
        // would pass with none of its text checks run.
        bool answered = false;
        whenModalShows([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            answered = true;
            qovtest::expectBoxShowsTextAsTyped(*box, text, c.png);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // The empty yes and no labels select the standard buttons, and the Escape sent by the
        // handler has to come back as false.
        if (c.question) EXPECT_FALSE(askQuestion(QStringLiteral("Q"), text, QString(), QString(), nullptr));
        else showMessageBox(QStringLiteral("T"), text, QStringLiteral("Ok"), nullptr, true);
        EXPECT_TRUE(answered);
    }
}

// Over a narrow window a word wider than the box (a long file name) breaks
// where the line ends, so the whole text can be read; the box keeps the
// window's width and says its text as given. Words that fit
// are shown by the box's own label.
TEST_F(DialogsTest, AWordWiderThanTheBoxBreaksWhereTheLineEnds) {
    // The owner is shown at a fixed 360 pixels because its width is the limit handed to
    // expectBoxShowsWholeText; the boxes below are opened with it as parent.
    QWidget owner;
    owner.resize(360, 300);
    owner.show();
    // 19 + 60 + 4 = 83 characters without a single space, so wrapping at spaces cannot bring the
    // name into the box.
    const QString name = QStringLiteral("/media/card/tracks/") + QString(60, QLatin1Char('x')) + QStringLiteral(".gpx");
    // The long name stands alone, inside a sentence and in a question. The last case has words
    // that each fit, which keeps the ordinary label path covered as well.
    const struct {
        QString text;
        bool question;
        const char* png;
    } cases[] = {
        {name, false, "message_box_long_word_alone.png"},
        {QStringLiteral("Could not read ") + name + QStringLiteral(": no such file"), false,
         "message_box_long_word_in_words.png"},
        {QStringLiteral("Delete ") + name + QStringLiteral("?"), true, "question_box_long_word.png"},
        {QStringLiteral("Short words that wrap to the width of the window the box shows over, every one whole"),
         false, "message_box_short_words.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        bool answered = false;
        whenModalShows([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            answered = true;
            // The width is read while the box is open, so the check compares against the owner as
            // it is at that moment.
            qovtest::expectBoxShowsWholeText(*box, c.text, owner.width(), c.png);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        if (c.question) EXPECT_FALSE(askQuestion(QStringLiteral("Q"), c.text, QString(), QString(), &owner));
        else showMessageBox(QStringLiteral("T"), c.text, QStringLiteral("Ok"), &owner, true);
        EXPECT_TRUE(answered);
    }
}

// Each case answers one way, through the default button or Escape, and checks both the returned
// bool and the kind of button that was made.
TEST_F(DialogsTest, QuestionsAnswerPerButtonAndEscapeMeansNo) {
    // "Yes" with "NO" and two empty labels give the standard buttons, the match again ignoring
    // case. One custom label is enough to leave them: an empty yes beside "Cancel" has no standard
    // Yes button.
    const struct {
        const char *yes, *no;
        bool standard;
        bool pressYes;
    } cases[] = {{"Yes", "NO", true, true}, {"", "", true, false}, {"Delete", "Keep", false, true},
                 {"Delete", "Keep", false, false}, {"", "Cancel", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.yes) + "/" + c.no);
        bool standard = false;
        whenModalShows([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            standard = box->button(QMessageBox::Yes) != nullptr;
            // Clicking the default button must answer true, which pins the affirmative button as
            // the default even when its label is custom. Escape must find the refusing button in
            // the custom pairs as well.
            if (c.pressYes) box->defaultButton()->click();
            else QTest::keyClick(box, Qt::Key_Escape);
        });
        const bool answer = askQuestion(QStringLiteral("Q"), QStringLiteral("Sure?"), QString::fromLatin1(c.yes),
                                        QString::fromLatin1(c.no), nullptr);
        EXPECT_EQ(standard, c.standard);
        EXPECT_EQ(answer, c.pressYes);
    }
    // askYesNo takes no labels, so one round is enough: Escape has to mean no here too.
    whenModalShows([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(askYesNo(QStringLiteral("Q"), QStringLiteral("Sure?"), nullptr));
}

TEST_F(DialogsTest, AskForTextReturnsTheTextOrNothingWhenCancelled) {
    // Starts as the opposite of what the cancelled call must report, so a call that never writes
    // the flag fails the check.
    bool ok = true;
    whenModalShows([](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(input, nullptr);
        // Text is entered before the rejection to show that a cancel drops it: the result is
        // neither "typed" nor the initial "start".
        input->setTextValue(QStringLiteral("typed"));
        input->reject();
    });
    EXPECT_EQ(askForText(QStringLiteral("T"), QStringLiteral("Name"), QStringLiteral("start"), nullptr, &ok), QString());
    EXPECT_FALSE(ok);
    whenModalShows([](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(input, nullptr);
        // The initial text has to be in the field before the user types; it is checked before it
        // is overwritten.
        EXPECT_EQ(input->textValue(), QStringLiteral("start"));
        input->setTextValue(QStringLiteral("Harbour"));
        input->accept();
    });
    // The flag is still false from the cancelled round, so true here proves that accepting writes
    // it.
    EXPECT_EQ(askForText(QStringLiteral("T"), QStringLiteral("Name"), QStringLiteral("start"), nullptr, &ok),
              QStringLiteral("Harbour"));
    EXPECT_TRUE(ok);
}

// Minimum and maximum both at 0 are how QProgressDialog is told to show a moving indicator instead
// of a percentage. A change to either bound would turn it back into a progress bar.
TEST_F(DialogsTest, BusyDialogIsAWindowModalIndicatorWithoutRange) {
    QProgressDialog dialog;
    setUpBusyProgressDialog(&dialog, QStringLiteral("Busy"), QStringLiteral("Working..."));
    EXPECT_EQ(dialog.minimum(), 0);
    EXPECT_EQ(dialog.maximum(), 0);
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog.labelText(), QStringLiteral("Working..."));
}

TEST(WidgetBuilders, StyledLabelSheetRoundsTheBorderUp) {
    shelltest::widgetsApp();
    // The label is created without a parent, so the unique_ptr is its owner. The width 1.2 must
    // become 2px; rounding to the nearest whole number would give 1px.
    std::unique_ptr<QLabel> label(createStyledLabel(QStringLiteral("x"), nullptr, 1.2, 16, QStringLiteral("#FFFFFF"),
                                                    QStringLiteral("#000000")));
    // The sheet is compared as one string, so even a changed space or a reordered property fails
    // here.
    EXPECT_EQ(label->styleSheet(),
              QStringLiteral("QLabel { border:2px solid #000000;border-radius:3px;background-color : #FFFFFF; "
                             "color : #000000;font-weight:bold; font-size:16px; }"));
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
}

// A window too large for its screen (a small screen, or one scaled up) is cut
// to the screen and moved onto it, never below its least size; one that fits
// stays where and as large as it is; a child widget is left alone.
TEST(WidgetBuilders, FitToScreenKeepsAWindowWhollyOnItsScreen) {
    shelltest::widgetsApp();
    // The available geometry leaves out space such as a task bar and need not begin at 0,0, which
    // is why the positions below are built from its top left corner.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize screen = area.size();
    // Each row gives a start position and size, an optional least size and the expected rectangle.
    // On an 800 by 600 area at 0,0 the hanging window of 300 by 200 starts at 700,550 and must end
    // at 500,400, where its bottom right corner meets the area's. In the last row the width 1100
    // is cut to the least width 900, not to 800, while the height stays 600.
    const struct {
        const char* what;
        QPoint at;
        QSize size, least;
        QRect fitted;
    } cases[] = {
        {"larger both ways", area.topLeft(), screen + QSize(400, 300), QSize(), area},
        {"only taller", area.topLeft() + QPoint(10, 0), QSize(300, screen.height() + 50), QSize(),
         QRect(area.topLeft() + QPoint(10, 0), QSize(300, screen.height()))},
        {"fits but hangs off the bottom right", area.topLeft() + QPoint(screen.width() - 100, screen.height() - 50),
         QSize(300, 200), QSize(), QRect(area.topLeft() + QPoint(screen.width() - 300, screen.height() - 200), QSize(300, 200))},
        {"fits", area.topLeft() + QPoint(20, 30), QSize(200, 100), QSize(), QRect(area.topLeft() + QPoint(20, 30), QSize(200, 100))},
        {"least size wider than the screen", area.topLeft(), screen + QSize(300, 0), QSize(screen.width() + 100, 10),
         QRect(area.topLeft(), QSize(screen.width() + 100, screen.height()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        // A default QSize is invalid (-1 by -1) and here means that the case sets no least size.
        if (c.least.isValid()) window.setMinimumSize(c.least);
        window.move(c.at);
        window.resize(c.size);
        fitToScreen(window);
        EXPECT_EQ(QRect(window.pos(), window.size()), c.fitted);
    }
    QWidget parent;
    parent.resize(screen + QSize(400, 300));
    QWidget child(&parent);
    // The child starts at the screen's right edge and is as large as the screen, so a window
    // placed like this would be moved. Its coordinates are relative to the parent, and fitting
    // them to a screen would make no sense.
    child.setGeometry(QRect(QPoint(screen.width(), 0), screen));
    fitToScreen(child);
    EXPECT_EQ(child.geometry(), QRect(QPoint(screen.width(), 0), screen));
}

TEST(WidgetBuilders, SwatchesDrawWhereExpected) {
    shelltest::widgetsApp();
    QPixmap fill;
    // With the first argument false the pixmap still gets its full size but stays transparent,
    // although a green is passed; two opposite corners are sampled.
    createFillSwatch(false, 0xFF00FF00u, QImage(), 32, 32, fill, 1.0);
    const QImage empty = fill.toImage();
    EXPECT_EQ(empty.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(empty.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(empty.pixel(31, 31)), 0);

    // Dash and gap of 1 become 2 and 2: with a pen of width 1 the dash
    // pattern is in pen widths, so pixels 0-1 are drawn and 2-3 are not.
    QPixmap line;
    // Colours are 0xAARRGGBB: the background has alpha 0 and the line is opaque blue. Half of the
    // height of 32 puts the line at row 16, which is the row sampled below.
    createLineSwatch(0x00000000u, 32, 32, 0xFF0000FFu, 1.0f, true, 1.0f, 1.0f, line, 1.0);
    const QImage l = line.toImage();
    EXPECT_GT(qAlpha(l.pixel(0, 16)), 0);
    // Compares the gap with the dash instead of asking for alpha 0, so slight blending at the edge
    // of a dash is tolerated.
    EXPECT_EQ(qAlpha(l.pixel(2, 16)) < qAlpha(l.pixel(0, 16)), true);
    EXPECT_EQ(qAlpha(l.pixel(16, 2)), 0);

    QPixmap circle;
    // The second colour is the filling, so the centre at 16,16 has to be pure red, while the
    // corner lies outside the circle and stays transparent.
    createCircleSwatch(32, 32, 0xFF000000u, 0xFFFF0000u, 2.0f, circle, 1.0);
    const QImage c = circle.toImage();
    EXPECT_EQ(QColor(c.pixel(16, 16)), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(c.pixel(0, 0)), 0);
    // Written out for looking at; the results of these saves are not checked.
    l.save(QString::fromStdString(qovtest::outputPath("line-swatch.png")));
    c.save(QString::fromStdString(qovtest::outputPath("circle-swatch.png")));
}

// A picture drawn in code for a screen's ratio: the logical size times the
// ratio in device pixels, painted in logical coordinates; at ratio 1 it is
// the picture painted straight into an image of the logical size.
TEST(WidgetBuilders, IconsDrawnInCodeTakeTheDevicePixelsOfTheirRatio) {
    shelltest::widgetsApp();
    // A dashed antialiased ring over a filled square: blended edges that a
    // changed format or transform would show.
    const auto draw = [](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(2, 2, 8, 6), QColor(0, 128, 0));
        QPen pen(QColor(0, 0, 255, 200), 2);
        pen.setDashPattern({2.0, 1.5});
        painter.setPen(pen);
        painter.drawEllipse(QRectF(3.5, 2.5, 17, 11));
    };
    // The reference picture: the same lambda paints straight into an image, without any help from
    // drawIconAtRatio.
    QImage direct(24, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before painting. The nearly transparent
    // white also shows whether the background colour passed below is honoured.
    direct.fill(QColor(255, 255, 255, 40));
    {
        // The inner scope ends the painter before the image is compared; an image should not be
        // read while a painter is still active on it.
        QPainter painter(&direct);
        draw(painter);
    }
    const QImage atOne = drawIconAtRatio(QSize(24, 16), 1.0, QColor(255, 255, 255, 40), draw).toImage();
    // The image from the pixmap may use another pixel format, and QImage treats images of
    // different formats as unequal, so it is converted first.
    EXPECT_EQ(atOne.convertToFormat(QImage::Format_ARGB32), direct) << "at ratio 1 the plain picture";

    // The ratio asked for, the ratio the pixmap must report, and its size in device pixels.
    struct Case {
        qreal asked, drawn;
        QSize pixels;
    };
    // NaN fails any ordered comparison, so a test such as "less than 1" would not catch it; the
    // expected result is ratio 1.
    const double nan = std::nan("");
    // Usable ratios scale the 24 by 16 picture directly: 1.25 gives 30 by 20. NaN, zero, negative
    // ratios and 0.5 fall back to 1, and 100 is held at 8, giving 192 by 128.
    for (const Case& c : {Case{2.0, 2.0, {48, 32}}, Case{1.5, 1.5, {36, 24}}, Case{1.25, 1.25, {30, 20}},
                          Case{nan, 1.0, {24, 16}}, Case{0.0, 1.0, {24, 16}}, Case{-2.0, 1.0, {24, 16}},
                          Case{0.5, 1.0, {24, 16}}, Case{100.0, 8.0, {192, 128}}}) {
        SCOPED_TRACE(c.asked);
        const QPixmap pixmap = drawIconAtRatio(QSize(24, 16), c.asked, Qt::transparent, draw);
        EXPECT_EQ(pixmap.size(), c.pixels);
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.drawn);
        // The square sits at the same logical place: its device pixels are
        // the logical ones times the ratio.
        const QImage image = pixmap.toImage();
        // Logical 3,3 lies in the square and clear of the ring. At ratio 1.5 it becomes 4.5,
        // rounded to 5, and the square covers device pixels 3 to 15, so rounding does not leave
        // it.
        EXPECT_EQ(image.pixel(qRound(3 * c.drawn), qRound(3 * c.drawn)), qRgb(0, 128, 0));
        // The ring ends near logical x 21.5, so the last pixel shows the transparent background.
        EXPECT_EQ(qAlpha(image.pixel(c.pixels.width() - 1, c.pixels.height() - 1)), 0);
    }

    // The samples of the object query at ratio 2: a line of width 2 fills
    // four device rows wholly and leaves the rows beside them clear (one
    // magnified from ratio 1 would blend them).
    QPixmap line;
    // The line of width 2 is centred on logical row 16 and spans 15 to 17; times 2 that is 30 to
    // 34, hence device rows 30, 31, 32 and 33. The dash flag is false, so the two zeros after it
    // play no part.
    createLineSwatch(0x00FFFFFFu, 32, 32, 0xFFFF0000u, 2.0f, false, 0, 0, line, 2.0);
    // Must hold before pixels are read, because the samples below reach column 63 and row 34.
    ASSERT_EQ(line.size(), QSize(64, 64));
    EXPECT_DOUBLE_EQ(line.devicePixelRatio(), 2.0);
    const QImage l = line.toImage().convertToFormat(QImage::Format_ARGB32);
    // First, inner and last column: the line has to run from edge to edge.
    for (int x : {0, 20, 63}) {
        SCOPED_TRACE(x);
        for (int y = 30; y <= 33; ++y) EXPECT_EQ(l.pixel(x, y), 0xFFFF0000u) << "row " << y;
        EXPECT_EQ(qAlpha(l.pixel(x, 29)), 0);
        EXPECT_EQ(qAlpha(l.pixel(x, 34)), 0);
    }
    QPixmap fill, circle;
    // With the first argument true the colour reaches the last device pixel, the counterpart of
    // the empty swatch at ratio 1.
    createFillSwatch(true, 0xFF00FF00u, QImage(), 32, 32, fill, 2.0);
    EXPECT_EQ(fill.size(), QSize(64, 64));
    EXPECT_EQ(fill.toImage().pixel(63, 63), 0xFF00FF00u);
    createCircleSwatch(32, 32, 0xFF000000u, 0xFFFF0000u, 2.0f, circle, 2.0);
    const QImage c = circle.toImage();
    EXPECT_EQ(c.size(), QSize(64, 64));
    EXPECT_EQ(QColor(c.pixel(32, 32)), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(c.pixel(1, 1)), 0);
    l.save(QString::fromStdString(qovtest::outputPath("line-swatch-scale-2.png")));
    c.save(QString::fromStdString(qovtest::outputPath("circle-swatch-scale-2.png")));
}

// The builder is used in a fixed order: construct it on the dialog, add rows to entries(), then
// call finish(), which installs the column and returns the buttons.
TEST(WidgetBuilders, SettingsPageFramesTheDialogAndScrollsTheFinishedColumn) {
    shelltest::widgetsApp();
    for (const PageScrolling scrolling : {PageScrolling::Touch, PageScrolling::MouseDrag}) {
        SCOPED_TRACE(scrolling == PageScrolling::Touch ? "touch" : "mouse drag");
        // The builder sets WA_DeleteOnClose, but this dialog lives on the stack, so the test must
        // not close it: Qt would then try to delete an object that was not made with new.
        QDialog dialog;
        SettingsPageBuilder page(&dialog, QStringLiteral("Some Settings"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Some Settings"));
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        EXPECT_TRUE(dialog.testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_TRUE(dialog.isSizeGripEnabled());
        std::vector<QCheckBox*> boxes;
        // The check boxes are created without a parent; they gain one when the finished column is
        // set on the scroll area's widget, which is checked below.
        for (int i = 0; i < 12; ++i) {
            boxes.push_back(new QCheckBox(QStringLiteral("Option %1").arg(i)));
            page.entries()->addWidget(boxes.back());
        }
        const SettingsPageButtons buttons = page.finish(scrolling);

        // The dialog's column: the scroll area over the button box.
        auto* outer = qobject_cast<QVBoxLayout*>(dialog.layout());
        ASSERT_NE(outer, nullptr);
        // The count is asserted first because itemAt() returns null past the end and its result is
        // dereferenced right after.
        ASSERT_EQ(outer->count(), 2);
        auto* scroll = qobject_cast<QScrollArea*>(outer->itemAt(0)->widget());
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(outer->itemAt(1)->widget(), buttons.box);
        EXPECT_TRUE(scroll->widgetResizable());
        ASSERT_NE(scroll->widget(), nullptr);
        EXPECT_EQ(scroll->widget()->layout(), page.entries());
        for (QCheckBox* box : boxes) EXPECT_EQ(box->parentWidget(), scroll->widget());
        // The area took the column when it was complete: it asks for the
        // whole column's height.
        EXPECT_GE(scroll->sizeHint().height(), scroll->widget()->sizeHint().height());

        EXPECT_EQ(buttons.box->buttons().size(), 2);
        // Two null pointers would also compare equal, so the asserts that follow are needed to
        // prove that the buttons exist.
        EXPECT_EQ(buttons.save, buttons.box->button(QDialogButtonBox::Save));
        EXPECT_EQ(buttons.cancel, buttons.box->button(QDialogButtonBox::Cancel));
        ASSERT_NE(buttons.save, nullptr);
        ASSERT_NE(buttons.cancel, nullptr);

        // Touch on the area itself; a mouse drag on its viewport.
        QObject* target = scrolling == PageScrolling::Touch ? static_cast<QObject*>(scroll) : scroll->viewport();
        QObject* other = scrolling == PageScrolling::Touch ? static_cast<QObject*>(scroll->viewport()) : scroll;
        // hasScroller() merely asks, whereas QScroller::scroller() would create one for the target
        // and make the check pass by itself.
        EXPECT_TRUE(QScroller::hasScroller(target));
        EXPECT_FALSE(QScroller::hasScroller(other));
        EXPECT_EQ(scroll->testAttribute(Qt::WA_AcceptTouchEvents), scrolling == PageScrolling::Touch);
    }

    // A column never finished goes with the builder, its widgets with it;
    // the dialog is left without a layout.
    QDialog dialog;
    // A QPointer turns null when its object is deleted, which makes the destruction visible after
    // the scope ends.
    QPointer<QCheckBox> orphan;
    {
        SettingsPageBuilder page(&dialog, QStringLiteral("Unfinished"));
        orphan = new QCheckBox(QStringLiteral("Never shown"));
        page.entries()->addWidget(orphan);
    }
    EXPECT_TRUE(orphan.isNull());
    EXPECT_EQ(dialog.layout(), nullptr);
}

TEST(WidgetBuilders, PredictionAndLakeNames) {
    // Plain lookups by type number; the expected strings are exact because they are identifiers
    // and file names, where a changed letter names something else.
    EXPECT_EQ(predictionTypeSourceId(3), QStringLiteral("pptg_source_grib"));
    EXPECT_EQ(predictionTypeStyleLayerId(1), QStringLiteral("wind_style_layer_wave"));
    EXPECT_EQ(predictionTypeColourMap(4), QStringLiteral("predcolmap_temp"));
    EXPECT_EQ(predictionTypeDisplayName(3), QStringLiteral("Pressure(MSL)"));
    EXPECT_EQ(predictionTypeTilesetFile(0), QStringLiteral("qov_predtiles.json"));
    EXPECT_EQ(predictionTypeCode(5), QStringLiteral("gust"));
    // Types 2 to 5 map to bands 3, 2, 0 and 1, so the band cannot be computed from the type by an
    // offset. Types 0 and 1 have names but no band, and -1 and 6 lie outside the range; for these
    // the index is -1 and the flag false.
    const struct { int type; int band; bool pptg; } bands[] = {{0, -1, false}, {1, -1, false}, {2, 3, true},
                                                               {3, 2, true}, {4, 0, true}, {5, 1, true},
                                                               {6, -1, false}, {-1, -1, false}};
    for (const auto& b : bands) {
        EXPECT_EQ(pptgBandIndex(b.type), b.band) << b.type;
        EXPECT_EQ(isPptgPredictionType(b.type), b.pptg) << b.type;
    }
    // A number past either end gives an empty string, so callers can test for emptiness instead of
    // checking the range first.
    EXPECT_TRUE(predictionTypeSourceId(6).isEmpty());
    EXPECT_TRUE(predictionTypeDisplayName(-1).isEmpty());
    EXPECT_EQ(lakeTempSourceId(1), QStringLiteral("qov_lake_temp_vector"));
    EXPECT_EQ(lakeTempTilesetFile(0), QStringLiteral("qov_ltraster.json"));
    EXPECT_TRUE(lakeTempTilesetFile(2).isEmpty());
}

TEST(NavigationControl, BackAndHomeFollowTheStack) {
    shelltest::widgetsApp();
    NavigationControlWidget nav;
    // isVisible() is false while a parent is hidden, so without this call the checks for visible
    // buttons further down could not succeed.
    nav.show();
    EXPECT_FALSE(nav.backButton()->isVisible());
    EXPECT_FALSE(nav.homeButton()->isVisible());
    EXPECT_FALSE(nav.titleLabel()->isVisible());
    auto* first = new QLabel(QStringLiteral("one"));
    nav.pushPage(first, QStringLiteral("First"));
    EXPECT_EQ(nav.titleLabel()->text(), QStringLiteral("First"));
    EXPECT_TRUE(nav.titleLabel()->isVisible());
    EXPECT_FALSE(nav.backButton()->isVisible());
    // Held weakly because going back deletes the page; a plain pointer would dangle after the
    // click.
    QPointer<QLabel> second = new QLabel(QStringLiteral("two"));
    nav.pushPage(second, QStringLiteral("Second"));
    // Both buttons appear from the second page on; with the root alone there is nowhere to go back
    // to.
    EXPECT_TRUE(nav.backButton()->isVisible());
    EXPECT_TRUE(nav.homeButton()->isVisible());
    nav.backButton()->click();
    // No events are processed between the click and this check, so the page has to be deleted at
    // once, not through a deferred delete.
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(nav.currentPage(), first);
    EXPECT_FALSE(nav.backButton()->isVisible());

    // A title that reads as markup (a route's name from a file) is shown,
    // and read out, as written.
    const QString markup = QStringLiteral("<h1>Pier</h1> <i>7</i>");
    nav.pushPage(new QLabel, markup);
    // The accessible interface is what a screen reader asks, so its name has to carry the raw
    // title, tags included.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(nav.titleLabel());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), markup.toStdString());
    nav.backButton()->click();

    std::vector<QPointer<QLabel>> more;
    for (int i = 0; i < 3; ++i) {
        more.emplace_back(new QLabel);
        nav.pushPage(more.back(), QString::number(i));
    }
    // Four pages are on the stack, the root and three more; home removes the three in one step,
    // deletes them and brings back the root's title.
    nav.homeButton()->click();
    EXPECT_EQ(nav.pageCount(), 1);
    for (const auto& p : more) EXPECT_TRUE(p.isNull());
    EXPECT_EQ(nav.currentPage(), first);
    EXPECT_EQ(nav.titleLabel()->text(), QStringLiteral("First"));
}

TEST(NavigationControl, StringListItemPushesAChildList) {
    shelltest::widgetsApp();
    NavigationControlWidget nav;
    auto* list = new StringListWidget({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, &nav);
    nav.pushPage(list, QStringLiteral("Root"));
    // The handler is called directly with the item, so no mouse position or event delivery is
    // involved.
    list->stringListItemClicked(list->item(2));
    // Asserted before the current page is used, since without a push that page would still be the
    // root list.
    ASSERT_EQ(nav.pageCount(), 2);
    auto* child = qobject_cast<QListWidget*>(nav.currentPage());
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->count(), 12);
    EXPECT_EQ(child->item(0)->text(), QStringLiteral("BB0"));
    EXPECT_EQ(child->item(11)->text(), QStringLiteral("BB11"));
    EXPECT_EQ(nav.titleLabel()->text(), QStringLiteral("Child with numrows=12"));
}

TEST_F(DialogsTest, AboutDialogScreenshot) {
    QWidget parent;
    parent.resize(800, 600);
    auto* about = new AboutDialog(&parent);
    about->show();
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Seabrim Help/About Us"));
    EXPECT_EQ(about->minimumSize(), QSize(400, 450));
    // The plain text is searched, so the checks do not depend on the markup behind it, while each
    // phrase must still appear unbroken.
    const QString text = about->textView()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Help/Tips")));
    EXPECT_TRUE(text.contains(QStringLiteral("Select 'Help/About Us' to view this message any time.")));
    EXPECT_TRUE(text.contains(aboutTitle()));
    // The credits the shipped tide data's licences ask for.
    for (const char* credit : {"@neaps/tide-database", "MIT licence", "National Oceanic and Atmospheric Administration",
                               "TICON-4", "Kartverket", "GeoNames data (CC BY 4.0)",
                               "\u00a9 OpenStreetMap contributors, ODbL 1.0", "marineregions.org"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(credit))) << credit;
    // Lets pending layout and paint events run before the dialog is grabbed for the picture.
    QApplication::processEvents();
    const QImage shot = about->grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(qovtest::outputPath("about-dialog.png"))));
    // Deleting the dialog removes it from its parent's children, so the parent does not delete it
    // a second time at the end of the scope.
    delete about;
}
