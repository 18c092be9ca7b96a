#pragma once

// A written GPX file checked against the GPX 1.1 schema (a copy in
// tests/data/gpx) by libxml2's xmllint. A test that needs the check skips
// when the program is missing:
//
//     if (qovtest::gpxSchemaCheckerMissing()) GTEST_SKIP() << qovtest::kGpxSchemaCheckerMissing;
//     ...
//     ASSERT_NO_FATAL_FAILURE(qovtest::expectValidGpx11(path));
//
// The including target defines QOV_SOURCE_DIR (the tree's root).

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace qovtest {

// The environment of a peer program (gpsbabel) whose output a test reads:
// the C locale, so that it writes points and ASCII digits whatever locale
// the test itself runs under.
inline QProcessEnvironment cLocaleEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return env;
}

inline const char* const kGpxSchemaCheckerMissing = "xmllint is not installed (Debian package libxml2-utils)";

inline QString gpxSchemaChecker() { return QStandardPaths::findExecutable(QStringLiteral("xmllint")); }

inline bool gpxSchemaCheckerMissing() { return gpxSchemaChecker().isEmpty(); }

// `context` goes with a failure (the file's text, say).
inline void expectValidGpx11(const QString& path, const std::string& context = {}) {
    const QString xmllint = gpxSchemaChecker();
    ASSERT_FALSE(xmllint.isEmpty()) << kGpxSchemaCheckerMissing;
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"),
                         QStringLiteral(QOV_SOURCE_DIR "/tests/data/gpx/gpx11.xsd"), path});
    ASSERT_TRUE(lint.waitForFinished(60000)) << "xmllint did not finish";
    EXPECT_EQ(lint.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString() << context;
}

} // namespace qovtest
