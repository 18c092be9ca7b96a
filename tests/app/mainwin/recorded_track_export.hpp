#pragma once

// The end of a window test that records a track: the recording stopped
// through the window's own action, every fix on disk, and the entry
// exported as GPX into a folder of its own.

#include "app/mainwin/map_view_layout.hpp"
#include "app/trackmanager/track_exporter.hpp"
#include "app/trackmanager/track_manager.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qovtest {

// Stops the recording of `entry` and puts the text of its exported GPX file
// in `gpxText`; a failure of any step is the test's. Call it inside
// ASSERT_NO_FATAL_FAILURE.
inline void stopRecordingAndExportGpx(qov::MapViewLayout& window, const qov::TrackEntrySharedPtr& entry,
                                      QByteArray& gpxText) {
    qov::TrackManager& manager = qov::TrackManager::instance();
    window.liveModes().recordActionBody(false);
    ASSERT_FALSE(manager.isRecording());
    ASSERT_TRUE(manager.saver().waitUntilSaved(10000));

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    qov::TrackExporter exporter({entry}, out.path());
    exporter.doWork();
    const QStringList files = QDir(out.path()).entryList({QStringLiteral("*.gpx")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
    QFile gpx(out.filePath(files.front()));
    ASSERT_TRUE(gpx.open(QIODevice::ReadOnly));
    gpxText = gpx.readAll();
}

// The times of an exported GPX text's track points, in file order.
inline QStringList exportedPointTimes(const QByteArray& gpxText) {
    QStringList times;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("<trkpt[^>]*>.*?<time>([^<]*)</time>.*?</trkpt>"),
                           QRegularExpression::DotMatchesEverythingOption)
            .globalMatch(QString::fromUtf8(gpxText));
    while (it.hasNext()) times << it.next().captured(1);
    return times;
}

} // namespace qovtest
