// The test host: the counting worker under its progress dialogs, message
// boxes, the downloader self-tests against a loopback server, the chart
// downloads only in a temporary storage root, the sound hook and the test
// navigation dialog.

#include "app/diagnostics/test_host.hpp"
#include "app/diagnostics/test_navigation_dialog.hpp"
#include "app/net/server_settings.hpp"
#include "app/nmea/media_sound.hpp"
#include "app/core/storage_root.hpp"
#include "app/dialogs/small_widgets.hpp"
#include "tests/app/diagnostics/diag_test_support.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/wait.hpp"
#include "tests/support/window_pixels.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using diagtest::Captured;
using diagtest::waitFor;
using qov::diag::RunForever;
using qov::diag::TestOurClasses;
using Reply = qovtest::HttpTestServer::Reply;

namespace {

// Keeps the order of the lines and gives an empty list when nothing matches. The tests call it
// again on each poll, because the downloads write their lines while the event loop runs.
QStringList withPrefix(const QStringList& lines, const QString& prefix) {
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith(prefix)) out << l;
    return out;
}

// Every host of the server settings on the loopback server.
void pointServersAt(const qovtest::HttpTestServer& server) {
    auto s = std::make_shared<qov::ServerSettings>();
    const qov::ServerHost local{QStringLiteral("127.0.0.1:%1").arg(server.port()), false};
    // All four hosts share the one server, so a routine that picks any of them still lands on the
    // loopback port and shows up in server.requests().
    s->serverHost = s->tileHost = s->routingHost = s->testHost = local;
    // Shorter than the 10000 and 15000 the download tests wait, so a request that gets no reply
    // can still end in a reported failure before the wait gives up.
    s->requestTimeoutMs = 5000;
    qov::setServerSettings(s);
}

} // namespace

// cancel() and doWork() are called directly on the test's own thread, so the order is fixed and no
// event loop is needed: the cancel is already in place when the work begins. finished must still
// come once, as a cancelled run also has to report its end.
TEST(CountingWorker, CancelledBeforeStartEmitsNothingAndFinishes) {
    diagtest::widgetsApp();
    Captured c;
    {
        // The inner block destroys the worker before the streams are read, because the expected
        // output line is written by its destructor.
        RunForever worker(15);
        QSignalSpy values(&worker, &RunForever::someWorkDone);
        QSignalSpy finished(&worker, &RunForever::finished);
        worker.cancel();
        // Each count comes after its second of work: none came, none was done.
        worker.doWork();
        EXPECT_EQ(values.count(), 0);
        EXPECT_EQ(finished.count(), 1);
    }
    EXPECT_EQ(c.errLines(), QStringList{"RunForever::cancel"});
    EXPECT_EQ(c.outLines(), QStringList{"RunForever::~RunForever()"});
}

// Runs with the host's default limit, which gives the 15 counts 0 to 14. At a second of work per
// count this test takes about fifteen seconds.
TEST(CountingWorker, UncancellableDialogPrintsEveryCountThenCloses) {
    diagtest::widgetsApp();
    Captured c;
    TestOurClasses host;
    QWidget parent;
    // Made before the run so that it is already watching when the host creates its worker.
    qovtest::WorkerWatch<RunForever> workers;
    const int result = host.runUncancellableCountingTest(&parent);
    EXPECT_EQ(result, QDialog::Rejected);
    QStringList expected;
    for (int i = 0; i < 15; ++i) expected << QStringLiteral("M:%1").arg(i);
    // The last count and the worker's end come from two threads in either order.
    ASSERT_TRUE(workers.waitUntilDestroyed(1));
    // 15 count lines and the destructor's line make 16. The wait covers lines still being written
    // after the dialog has closed.
    ASSERT_TRUE(waitFor([&] { return c.outLines().size() == 16; }, 5000));
    QStringList out = c.outLines();
    // removeAll() both counts the destructor's line and takes it out, so the next check can
    // compare the counts in strict order wherever that line happened to fall.
    EXPECT_EQ(out.removeAll(QStringLiteral("RunForever::~RunForever()")), 1);
    EXPECT_EQ(out, expected);
    ASSERT_NE(host.uncancellableDialog(), nullptr);
    EXPECT_EQ(host.uncancellableDialog()->windowTitle(), QStringLiteral("No Cancel Button."));
    EXPECT_EQ(host.uncancellableDialog()->labelText(), QStringLiteral("Please wait. Operation in progress...."));
    // A closed dialog is only hidden: the host still hands it out, which is why its title and
    // label can be read after the run.
    EXPECT_FALSE(host.uncancellableDialog()->isVisible());
}

// Two runs share one host and one dialog. The first ends by itself and must leave no cancel
// behind. The second is cancelled through the dialog's button, so by the end there are two
// destroyed workers but a single cancel line.
TEST(CountingWorker, CountingDialogShowsTheCountAndCancelReachesOnlyItsRun) {
    diagtest::widgetsApp();
    Captured c;
    TestOurClasses host;
    QWidget parent;
    const QString prefix = QStringLiteral("This is a long counter string for testing. Lets hope it works.:");

    // A short run to its end: the label shows the last count.
    qovtest::WorkerWatch<RunForever> workers;
    // A limit of 3 gives the counts 0, 1 and 2, so the label ends on 2 and not on 3.
    host.countingLimit = 3;
    host.runCountingTest(&parent);
    QProgressDialog* dialog = host.countingDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Downloading.."));
    EXPECT_EQ(dialog->labelText(), prefix + QStringLiteral("2"));
    ASSERT_TRUE(workers.waitUntilDestroyed(1));
    EXPECT_EQ(c.outLines().count(QStringLiteral("RunForever::~RunForever()")), 1);
    EXPECT_TRUE(c.errLines().isEmpty());

    // A second run on the same dialog, cancelled once the label shows 3.
    host.countingLimit = 15;
    QStringList labels;
    // runCountingTest() does not return until the dialog is done, so the label is sampled and the
    // button clicked from a timer that fires while that call is running. At 20 ms against a second
    // per count, no value slips by between two ticks.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString label = dialog->labelText();
        // Many ticks see the same text; storing just the changes turns the samples into the
        // sequence of labels shown.
        if (labels.isEmpty() || labels.last() != label) labels << label;
        if (label == prefix + QStringLiteral("3")) {
            // Stopped before the click so that a later tick, still seeing the label at 3, cannot
            // click a second time.
            watch.stop();
            dialog->findChild<QPushButton*>()->click();
        }
    });
    watch.start();
    host.runCountingTest(&parent);
    watch.stop();
    EXPECT_EQ(host.countingDialog(), dialog);
    // The watch counts over the whole test, so 2 means the first run's worker and this one.
    ASSERT_TRUE(workers.waitUntilDestroyed(2));
    // Every count the worker made has reached the label by now: it stopped
    // at most one count after the cancel, far short of its limit.
    QCoreApplication::sendPostedEvents();
    const QString last = dialog->labelText();
    // The cancel arrives while the worker may already be busy with the next count. It then stops
    // at 3, or at 4 if that count was still delivered.
    EXPECT_TRUE(last == prefix + QLatin1Char('3') || last == prefix + QLatin1Char('4')) << last.toStdString();
    EXPECT_EQ(c.outLines().count(QStringLiteral("RunForever::~RunForever()")), 2);
    EXPECT_EQ(c.errLines(), QStringList{"RunForever::cancel"});
    ASSERT_GE(labels.size(), 4);
    // The first run left the label at 2. Seeing the opening text here shows that a reused dialog
    // is reset before the new counts come in.
    EXPECT_EQ(labels[0], QStringLiteral("Preparing to download"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(labels[i + 1], prefix + QString::number(i));
    EXPECT_LE(labels.size(), 6); // at most one more value after the cancel
}

// The dialog is a child of the window it was shown over, so Qt deletes it with that window. The
// host must notice this and build a new one instead of using a dangling pointer.
TEST(CountingWorker, ADialogTakenAwayWithItsParentIsMadeAgain) {
    diagtest::widgetsApp();
    Captured c;
    TestOurClasses host;
    host.countingLimit = 1;
    // On the heap so that the parent can be destroyed in the middle of the test while the host
    // lives on.
    auto first = std::make_unique<QWidget>();
    host.runUncancellableCountingTest(first.get());
    EXPECT_EQ(host.uncancellableDialog()->parent(), first.get());
    first.reset();
    EXPECT_EQ(host.uncancellableDialog(), nullptr);
    QWidget second;
    host.runUncancellableCountingTest(&second);
    ASSERT_NE(host.uncancellableDialog(), nullptr);
    EXPECT_EQ(host.uncancellableDialog()->parent(), &second);
    // With a limit of 1 each run writes the single count M:0, so two of them prove that both runs
    // did their work, the second on the new dialog.
    ASSERT_TRUE(waitFor([&] { return c.outLines().count(QStringLiteral("M:0")) == 2; }, 5000));
}

namespace {

// One question box: the two labels passed in, how it is answered and what must be written. Labels
// that read yes and no in any letter case give the standard buttons and a line such as "Yes
// Clicked". Once one label is something else, both lines take the form label, colon, "Clicked":
// "Sure" with "No" gives "No:Clicked".
struct BoxCase {
    const char* yes;
    const char* no;
    const char* press; // a button text, or "<Escape>"
    QStringList tail;  // the lines after the result number
    int result;        // the expected result number, -1 when not checked
};

// Has to be called before the box is opened, since opening it blocks the caller until it is
// answered. The wanted text is captured by value because the callback runs after this function has
// returned.
void answer(const char* press) {
    const QString wanted = QString::fromUtf8(press);
    diagtest::whenModalShows([wanted](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        if (wanted == QLatin1String("<Escape>")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Button texts may carry an ampersand that marks the shortcut key, so "&Yes" has to match
        // "Yes".
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == wanted) {
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << wanted.toStdString();
        // Closes the box even though the test has failed; otherwise the call that opened it would
        // wait forever.
        box->reject();
    });
}

} // namespace

TEST(MessageBoxSelfTest, QuestionBoxWritesWhichButtonCameBack) {
    diagtest::widgetsApp();
    const BoxCase cases[] = {
        {"YES", "No", "Yes", {"Yes Clicked"}, QMessageBox::Yes}, {"", "", "<Escape>", {"No Clicked"}, QMessageBox::No},
        {"yes", "NO", "No", {"No Clicked"}, QMessageBox::No},    {"Sure", "Never", "Sure", {"Sure:Clicked"}, -1},
        {"Sure", "No", "<Escape>", {"No:Clicked"}, -1},          {"", "Never", "", {":Clicked"}, -1},
    };
    TestOurClasses host;
    for (const BoxCase& k : cases) {
        // A fresh capture for each case: the previous one has let go of the streams at the end of
        // its turn, so out[0] is this case's result number.
        Captured c;
        answer(k.press);
        host.showQuestionMessageBox(QStringLiteral("Question"), QStringLiteral("Text"), QString::fromUtf8(k.yes),
                                    QString::fromUtf8(k.no), nullptr);
        const QStringList out = c.outLines();
        // Asserted and not just expected, because out[0] is read next and an empty list would
        // crash there.
        ASSERT_EQ(out.size(), 1 + k.tail.size()) << k.yes << "/" << k.no;
        // The number is QMessageBox's own value in decimal, 16384 for Yes and 65536 for No. Cases
        // with custom labels carry -1 and skip this check.
        if (k.result >= 0) {
            EXPECT_EQ(out[0], QString::number(k.result));
        }
        EXPECT_EQ(out.mid(1), k.tail) << k.yes << "/" << k.no;
    }
}

// The host's boxes keep to the width of the window they show over as the
// program's own do: a long file name breaks where the line ends.
TEST(MessageBoxSelfTest, BoxesKeepToTheWindowsWidthWithTheirWholeText) {
    diagtest::widgetsApp();
    TestOurClasses host;
    QWidget owner;
    owner.resize(360, 300);
    owner.show();
    // The 70 letters in a row offer no space to break at, so a box that wraps only between words
    // would grow past the owner's 360 pixels.
    const QString text = QStringLiteral("Saved to /tmp/") + QString(70, QLatin1Char('y')) + QStringLiteral(".db");
    for (const bool question : {false, true}) {
        SCOPED_TRACE(question);
        Captured c;
        // The width checks all sit inside the callback. Without this flag the test would pass if
        // no box had appeared at all.
        bool answered = false;
        diagtest::whenModalShows([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            answered = true;
            qovtest::expectBoxShowsWholeText(*box, text, owner.width(),
                                             question ? "host_question_box_long_word.png" : "host_info_box_long_word.png");
            // Ends the modal box so that the host's call below returns and the loop can go on to
            // the other kind.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        if (question) host.showQuestionMessageBox(QStringLiteral("Q"), text, QString(), QString(), &owner);
        else host.showInfoMessageBox(QStringLiteral("Info"), text, QString(), &owner);
        EXPECT_TRUE(answered);
    }
}

TEST(MessageBoxSelfTest, InfoBoxWritesTheResultOfItsOneButton) {
    diagtest::widgetsApp();
    TestOurClasses host;
    {
        Captured c;
        diagtest::whenModalShows([](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            // Asserted first because front() on an empty list is undefined.
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            // With a single button, Escape counts as pressing it, so the host writes the value of
            // Ok, 1024, and not a value for a cancelled box.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        host.showInfoMessageBox(QStringLiteral("Info"), QStringLiteral("Text"), QString(), nullptr);
        EXPECT_EQ(c.outLines(), QStringList{QString::number(QMessageBox::Ok)});
    }
    {
        Captured c;
        diagtest::whenModalShows([](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("Got it"));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        host.showInfoMessageBox(QStringLiteral("Info"), QStringLiteral("Text"), QStringLiteral("Got it"), nullptr);
        // Only the number of lines is checked: a button with its own text has no standard value to
        // compare with.
        EXPECT_EQ(c.outLines().size(), 1);
    }
}

// Shared ground for the download tests. Members are destroyed in reverse order, so the host goes
// first, while the captured streams and the server still exist; the streams are given back after
// that and the server ends last.
class DownloaderSelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        diagtest::widgetsApp();
        // Done here and not in a member initialiser because the port is known only once the server
        // has been constructed.
        pointServersAt(server);
    }
    void TearDown() override {
        // Settings and environment belong to the whole process. Putting back defaults keeps later
        // tests from calling a port that is no longer served or from sending this test's token.
        qov::setServerSettings(std::make_shared<qov::ServerSettings>());
        qunsetenv("QOV_DIAG_ACCESS_TOKEN");
    }
    QString url(const std::string& target) const { return QString::fromStdString(server.url(target)); }
    // The application first: the server needs it.
    bool appMade = (diagtest::widgetsApp(), true);
    qovtest::HttpTestServer server;
    Captured c;
    TestOurClasses host;
};

TEST_F(DownloaderSelfTest, HttpGetterPrintsThePageOrTheFailure) {
    // The replies are used up in order: the first fetch gets the page, the second the 404.
    server.setReplies("/static_html/mytest.txt", {Reply::ok("hello from the test host"), Reply::withStatus(404)});
    host.testHttpUrlGetter();
    // Each fetch writes two lines, the outcome with its address and then the page or the error.
    // The capture keeps growing, so the second fetch is complete at four lines and is read at
    // indexes 2 and 3.
    ASSERT_TRUE(waitFor([&] { return c.outLines().size() >= 2; }, 10000));
    EXPECT_EQ(c.outLines(), (QStringList{QStringLiteral("Fetched url:succ") + url("/static_html/mytest.txt"),
                                         "hello from the test host"}));
    host.testHttpUrlGetter();
    ASSERT_TRUE(waitFor([&] { return c.outLines().size() >= 4; }, 10000));
    EXPECT_EQ(c.outLines()[2], QStringLiteral("Fetched url:failed") + url("/static_html/mytest.txt"));
    // Only the status at the end is fixed; the wording before it is left open.
    EXPECT_TRUE(c.outLines()[3].endsWith(QStringLiteral(" 404"))) << c.outLines()[3].toStdString();
}

TEST_F(DownloaderSelfTest, FileDownloaderPostsIntoATemporaryFolder) {
    server.setReplies("/static_html/help.txt", {Reply::ok("help text"), Reply::withStatus(500)});
    // The path is worked out before the download so that it can be compared with the one the
    // routine reports.
    const QString target = QDir(host.downloadFolder()).filePath(QStringLiteral("myhelp.txt"));
    EXPECT_FALSE(host.downloadFolder().startsWith(QStringLiteral("/tmp/myhelp")));
    host.testFileDownloader();
    // A successful download writes one line, and a failed one writes two: hence any line here, but
    // three in all after the second call.
    ASSERT_TRUE(waitFor([&] { return !c.outLines().isEmpty(); }, 10000));
    EXPECT_EQ(c.outLines(), QStringList{QStringLiteral("File download succ") + target});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("help text"));
    // Exactly one request, so the method checked next belongs to the download that succeeded.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");

    host.testFileDownloader();
    ASSERT_TRUE(waitFor([&] { return c.outLines().size() >= 3; }, 10000));
    EXPECT_EQ(c.outLines()[1], QStringLiteral("File download failed") + target);
    EXPECT_TRUE(c.outLines()[2].endsWith(QStringLiteral(" 500"))) << c.outLines()[2].toStdString();
}

TEST_F(DownloaderSelfTest, MultipleFileDownloaderTakesTheTokenFromTheEnvironment) {
    const std::string target = "/maps_marine/US_7_24_49/part_00.zip";
    // The reply is tied to the full target with its query, so a missing or different token would
    // not fetch these bytes.
    server.setReply(target + "?token=env-token-1&ts=1565930980", Reply::ok("zip bytes"));
    qputenv("QOV_DIAG_ACCESS_TOKEN", "env-token-1");
    host.testMultipleFileDownloader();
    // Waits for the line that closes the batch, which comes last, so the start and finish lines
    // before it are already there.
    ASSERT_TRUE(waitFor([&] { return !withPrefix(c.outLines(), "allDownloadsFinished:").isEmpty(); }, 10000));
    const QStringList out = c.outLines();
    ASSERT_EQ(out.size(), 3);
    EXPECT_TRUE(out[0].startsWith(QStringLiteral("downloadStarting:"))) << out[0].toStdString();
    EXPECT_TRUE(out[1].startsWith(QStringLiteral("thisDownloadFinished:"))) << out[1].toStdString();
    // The 0 marks success and nothing follows the last colon. In the refused run below the same
    // place holds a 1 with more text allowed after it, which is why that check uses contains().
    EXPECT_TRUE(out[1].endsWith(QStringLiteral(":0:"))) << out.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(out[2], QStringLiteral("allDownloadsFinished:0"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, target + "?token=env-token-1&ts=1565930980");

    // Without the variable no token is sent; the host's refusal is reported.
    qunsetenv("QOV_DIAG_ACCESS_TOKEN");
    server.setReply(target + "?ts=1565930980", Reply::withStatus(403));
    host.testMultipleFileDownloader();
    // The first batch's closing line is still in the capture, so the second batch is over when
    // there are two. Its lines are then at indexes 3 to 5.
    ASSERT_TRUE(waitFor([&] { return withPrefix(c.outLines(), "allDownloadsFinished:").size() == 2; }, 10000));
    EXPECT_EQ(server.requests().back().target, target + "?ts=1565930980");
    EXPECT_TRUE(c.outLines()[4].contains(QStringLiteral(":1:"))) << c.outLines()[4].toStdString();
    EXPECT_EQ(c.outLines()[5], QStringLiteral("allDownloadsFinished:1"));
}

TEST_F(DownloaderSelfTest, ChartDownloadsRunInATemporaryStorageRoot) {
    // A storage root left by an earlier test would make the next call fail, as it will not replace
    // one already chosen.
    qov::resetDeviceContextForTesting();
    ASSERT_TRUE(qov::diag::prepareTemporaryStorageRoot());
    EXPECT_TRUE(qov::diag::storageRootIsTemporary());
    EXPECT_TRUE(qov::storageRoot().startsWith(QDir::tempPath()));
    // Every request gets a 404, whatever charts the routines ask for. Both therefore end in their
    // error lines without the test having to know the targets.
    server.setHandler([](const qovtest::HttpTestServer::Request&) { return Reply::withStatus(404); });
    host.testMapDownloader();
    ASSERT_TRUE(waitFor([&] { return !withPrefix(c.outLines(), "errorUpdate:").isEmpty(); }, 15000));
    host.testMultiMapDownloader();
    ASSERT_TRUE(waitFor([&] { return !withPrefix(c.outLines(), "multiErrorUpdate:").isEmpty(); }, 15000));
    EXPECT_GE(server.requests().size(), 2u) << c.outLines().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(withPrefix(c.outLines(), "refused:").isEmpty());
    qov::resetDeviceContextForTesting();
}

// The counterpart of the test above: once a root has been chosen the ordinary way, each of the
// three chart routines must write one refusal and send no request.
TEST_F(DownloaderSelfTest, ChartDownloadsRefuseTheUsersStorageRoot) {
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    qov::resetDeviceContextForTesting();
    ASSERT_TRUE(qov::prepareDeviceContext(user.path()));
    // The directory made here is itself a temporary one, yet the answer is no: what counts is how
    // the root was set up, not where it lies.
    EXPECT_FALSE(qov::diag::storageRootIsTemporary());
    EXPECT_FALSE(qov::diag::prepareTemporaryStorageRoot());
    QWidget parent;
    host.testMapDownloader();
    host.testMultiMapDownloader();
    host.testMapDownloadUtil(&parent);
    // The result of the wait is not used; the exact count below decides. It also catches a refusal
    // too many, which this wait alone would let through.
    qovtest::waitFor([&] { return withPrefix(c.outLines(), "refused:").size() >= 3; }, 5000);
    qovtest::runFor(300); // and nothing goes out
    EXPECT_EQ(withPrefix(c.outLines(), "refused:").size(), 3);
    EXPECT_EQ(server.requests().size(), 0u);
    qov::resetDeviceContextForTesting();
}

TEST(SoundHook, MakesOnePlayerAtHalfVolumeOnTheAlarmFile) {
    diagtest::widgetsApp();
    TestOurClasses host;
    host.playAnchorAlarmSound(nullptr);
    const qov::MediaSound* player = host.mediaPlayer();
    ASSERT_NE(player, nullptr);
    // The sound module loads from the build; without a media back end (a bare
    // test machine) the player keeps no state.
    EXPECT_FALSE(player->errorText().startsWith(QStringLiteral("the sound module could not be loaded")))
        << player->errorText().toStdString();
    EXPECT_TRUE(player->file().endsWith(QStringLiteral("styles/anchoralarm.mp3")));
    if (player->available()) {
        EXPECT_EQ(player->volume(), 50);
    }
    // Playing again must reuse the player, so the pointer is compared and not just checked for
    // null.
    host.playAnchorAlarmSound(nullptr);
    EXPECT_EQ(host.mediaPlayer(), player);
    qov::diag::runDeveloperSoundTest(nullptr);
    // The developer routine plays through the process-wide host and not the local one above, so
    // the player is looked for there.
    EXPECT_NE(qov::diag::sharedTestOurClasses().mediaPlayer(), nullptr);
}

TEST(TestNavigationDialog, ChildListPushedAndSixtyPercentMinimum) {
    diagtest::widgetsApp();
    QWidget parent;
    // Sixty percent of 1001 by 801 is 600.6 by 480.6. The odd sizes show that the fraction is
    // dropped: rounding would give 601 by 481.
    parent.setGeometry(0, 0, 1001, 801);
    parent.show();
    // A QPointer turns null when the dialog is deleted, which is what the last check relies on.
    QPointer<qov::diag::TestNavigationDialog> dialog = qov::diag::showTestNavigationDialog(&parent);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Test Navigation Dialog"));
    EXPECT_EQ(dialog->minimumSize(), QSize(600, 480));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->isSizeGripEnabled());
    auto* navigation = static_cast<qov::NavigationControlWidget*>(dialog->layout()->itemAt(0)->widget());
    ASSERT_NE(navigation, nullptr);
    EXPECT_EQ(navigation->pageCount(), 1);
    EXPECT_EQ(navigation->titleLabel()->text(), QStringLiteral("Top Element"));
    auto* top = static_cast<QListWidget*>(navigation->currentPage());
    ASSERT_EQ(top->count(), 5);
    EXPECT_EQ(top->item(4)->text(), QStringLiteral("item_4"));
    // visualItemRect() is in viewport coordinates, so the click has to go to the viewport and not
    // to the list itself.
    QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, top->visualItemRect(top->item(2)).center());
    // The child list is pushed on top and the first page stays below it, so the count grows to 2
    // while currentPage() is now the child.
    EXPECT_EQ(navigation->pageCount(), 2);
    EXPECT_EQ(navigation->titleLabel()->text(), QStringLiteral("Child with numrows=12"));
    EXPECT_EQ(static_cast<QListWidget*>(navigation->currentPage())->count(), 12);
    dialog->close();
    // The deletion that follows close() waits as a posted event. No event loop runs at this point,
    // so it is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}
