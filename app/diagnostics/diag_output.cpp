/*
 * Sends diagnostic text to one of two streams and sets up a temporary storage root for the
 * routines that need one. The output calls all end in one function, which picks the stream by a
 * flag. The stream pointers and the writes share one mutex, so a change of streams never falls
 * inside a line. A marker file in the root folder later tells a temporary root from any other.
 */
#include "app/diagnostics/diag_output.hpp"

#include "app/core/storage_root.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

namespace qov::diag {

namespace {

std::mutex& streamMutex() {
    static std::mutex m;
    return m;
}

std::ostream* outStream = nullptr;
std::ostream* errStream = nullptr;

void write(bool toErr, const QString& text, bool lineEnd) {
    const QByteArray bytes = text.toUtf8();
    std::lock_guard<std::mutex> lock(streamMutex());
    // Chosen anew at each write, so a null pointer means the standard stream from the next write
    // on.
    std::ostream& s = toErr ? (errStream ? *errStream : std::cerr) : (outStream ? *outStream : std::cout);
    s.write(bytes.constData(), bytes.size());
    if (lineEnd) s << '\n';
    s.flush();
}

const char* const kMarkerName = ".qov_diagnostics_root";

} // namespace

void setDiagnosticStreams(std::ostream* out, std::ostream* err) {
    std::lock_guard<std::mutex> lock(streamMutex());
    outStream = out;
    errStream = err;
}

void outLine(const QString& text) { write(false, text, true); }
void errLine(const QString& text) { write(true, text, true); }
void outText(const QString& text) { write(false, text, false); }
void errText(const QString& text) { write(true, text, false); }

QString numberText(double value) {
    std::ostringstream s;
    // The classic locale keeps the decimal point whatever the global locale is: 0.5 gives "0.5",
    // not "0,5".
    s.imbue(std::locale::classic());
    s << value;
    return QString::fromStdString(s.str());
}

QString diagnosticsAccessToken() { return qEnvironmentVariable("QOV_DIAG_ACCESS_TOKEN"); }

bool storageRootIsTemporary() {
    const QString root = storageRoot();
    return !root.isEmpty() && QFileInfo::exists(QDir(root).filePath(QLatin1String(kMarkerName)));
}

bool prepareTemporaryStorageRoot() {
    if (deviceContextPrepared()) return storageRootIsTemporary();
    // Static because QTemporaryDir deletes its folder when destroyed, and the root must outlast
    // this call.
    static std::unique_ptr<QTemporaryDir> folder;
    folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qov-diagnostics-XXXXXX"));
    if (!folder->isValid()) return false;
    const QString root = folder->filePath(QStringLiteral("root"));
    if (!QDir().mkpath(root)) return false;
    // Written before the root is put to use, since the closing check looks for this file.
    QFile marker(QDir(root).filePath(QLatin1String(kMarkerName)));
    if (!marker.open(QIODevice::WriteOnly)) return false;
    marker.close();
    return prepareDeviceContext(root) && storageRootIsTemporary();
}

} // namespace qov::diag
