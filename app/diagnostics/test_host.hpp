#pragma once

// The developer test host and its routines: the counting worker under a
// progress dialog, the downloader self-tests against the test host of the
// server settings, message boxes, the marker and polyline overlay, the
// marker symbol layer and the alarm sound.
//
// The host writes what it receives in its slots as lines on the diagnostic
// output (diag_output.hpp). Nothing of it is offered in a menu; a developer
// calls it from code (runDeveloperSoundTest is the main window's hook).

#include "engine/base/export.hpp"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <memory>

class QWidget;
class QNavMap;

namespace qov {
class MediaSound;
class WindowHost;
}

namespace qov::diag {

class TestMarkerGroup;

// Counts slowly to its limit on a worker thread.
class QOV_EXPORT RunForever : public QObject {
    Q_OBJECT
public:
    explicit RunForever(int limit);
    ~RunForever() override;

signals:
    void someWorkDone(unsigned long long currCounter);
    void finished();

public slots:
    void doWork();
    void cancel();

private:
    const int limit;
    unsigned long long counter = 0;
    std::atomic<bool> cancelled{false};
};

class QOV_EXPORT TestOurClasses : public QObject {
    Q_OBJECT
public:
    TestOurClasses();
    ~TestOurClasses() override;

    // Progress dialogs (each returns the dialog's exec() result).
    int runCountingTest(QWidget* parent);
    int runUncancellableCountingTest(QWidget* parent);
    QProgressDialog* countingDialog() const { return counting; }
    QProgressDialog* uncancellableDialog() const { return uncancellable; }
    // The step limit of the counting worker (15); tests shorten it.
    int countingLimit = 15;

    // Downloader self-tests: each starts its worker on a thread of its own and
    // returns at once. The chart downloads run only in a temporary storage
    // root (diag_output.hpp) and write "refused:" otherwise.
    void testHttpUrlGetter();
    void testFileDownloader();
    void testMultipleFileDownloader();
    void testMapDownloader();
    void testMultiMapDownloader();
    void testMapDownloadUtil(QWidget* parent);
    // Where testFileDownloader and testMultipleFileDownloader write: a
    // temporary folder of this host.
    QString downloadFolder();

    void showInfoMessageBox(const QString& title, const QString& text, const QString& buttonText, QWidget* parent);
    void showQuestionMessageBox(const QString& title, const QString& text, const QString& yesText,
                                const QString& noText, QWidget* parent);

    int testMarkerGroupOverlay(WindowHost* window);
    TestMarkerGroup* markerOverlay() const { return markers.get(); }

    // Sprite images from `assetsFolder`/styles/naut_images (empty: the folder
    // named by QOV_DIAG_ASSETS_DIR), plain or scrambled like the shipped
    // assets; images that do not read are left out.
    void testMarkerSymbolLayer(QNavMap* map, const QString& assetsFolder = QString());

    void playAnchorAlarmSound(WindowHost* window);
    const MediaSound* mediaPlayer() const { return player.get(); }

public slots:
    void setUrlText(QString url, QString text, bool errFlag, QString errMsg);
    void downloadFinished(QString fileUrl, bool errFlag, QString errMsg);
    void downloadStarting(QString fileUrl);
    void thisDownloadFinished(QString fileUrl, bool errFlag, QString errMsg);
    void allDownloadsFinished(bool errFlag);
    void statusUpdate(QString update);
    void errorUpdate(QString errMsg, int reason);
    void allFilesDownloaded(QString mesg);
    void multiStatusUpdate(QString update);
    void multiErrorUpdate(QString errMsg, int reason);
    void multiAllMapsDownloaded(QString mesg);
    void someWorkDone(unsigned long long currValue);
    void wasCancelTriggered();

private:
    struct Private;
    std::unique_ptr<Private> d;
    // Owned by their parents: forgotten when a parent takes them away.
    QPointer<QProgressDialog> counting;
    QPointer<QProgressDialog> uncancellable;
    std::shared_ptr<TestMarkerGroup> markers;
    std::unique_ptr<MediaSound> player;
};

// The main window's developer hook: the process-wide host, made on first use,
// plays the anchor alarm sound.
QOV_EXPORT void runDeveloperSoundTest(WindowHost* window);
QOV_EXPORT TestOurClasses& sharedTestOurClasses();

} // namespace qov::diag
