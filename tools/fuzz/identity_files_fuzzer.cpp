// libFuzzer target over the two identity files, both stored scrambled: the
// application identity file of the assets folder ("app_type_gen.xml", its
// version and revision) and the install identity file of the storage root.
// Either may be damaged or replaced by hand. Byte 0 picks the file (bit 0:
// the install identity) and how the rest is taken (bit 1: as the bytes on
// disk; otherwise as the text, scrambled here as the writer scrambles it).
//
// Besides the sanitizers it checks: an identity file that cannot be read
// leaves the version and revision as they were, a version read is never
// empty, and the about title names them; an install identity read is
// written back and reads back the same.

#include "app/core/app_identity.hpp"
#include "app/core/file_utils.hpp"
#include "app/core/qov_exception.hpp"
#include "app/core/storage_root.hpp"
#include "tools/fuzz/quiet_stderr.hpp"
#include "tools/fuzz/scratch.hpp"

#include <QDir>

#include <cstdint>
#include <cstdlib>

namespace {

using qovfuzz::fault;
using qovfuzz::scratch;
using qovfuzz::writeFile;

void appIdentity(const QByteArray& bytes) {
    const QString assets = scratch().filePath(QStringLiteral("assets"));
    static const bool made = QDir().mkpath(assets);
    if (!made) fault("no assets folder");
    writeFile(QDir(assets).filePath(QStringLiteral("app_type_gen.xml")), bytes);
    qov::AppTypeGen& id = qov::AppTypeGen::instance();
    id.version = QStringLiteral("10.0");
    id.revision = 7;
    if (!qov::configureAppTypeGen(assets) && (id.version != QLatin1String("10.0") || id.revision != 7)) {
        fault("an identity file that does not read changed the identity");
    }
    if (id.version.isEmpty()) fault("an identity file gave an empty version");
    const QString title = qov::aboutTitle();
    if (!title.contains(id.version) || !title.contains(QString::number(id.revision))) {
        fault("the about title does not name the identity:", title.toStdString());
    }
}

void installIdentity(const QByteArray& bytes) {
    (void)qovfuzz::storageRootInScratch();
    const QString path = qov::installIdFilePath();
    if (path.isEmpty()) fault("no install identity file path");
    writeFile(path, bytes);
    const QString id = qov::readInstallId();
    if (id.isEmpty()) return;
    try {
        qov::writeScrambledTextFile(path, id);
    } catch (const qov::QovException& e) {
        fault("an install identity could not be written:", e.message().toStdString());
    }
    if (qov::readInstallId() != id) fault("a written install identity reads differently:", id.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // A file that is not XML is told on standard error.
    const qovfuzz::QuietStderr quiet;
    QByteArray body(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if ((data[0] & 2) == 0) qov::scrambleBytes(body);
    if ((data[0] & 1) == 0) {
        appIdentity(body);
    } else {
        installIdentity(body);
    }
    return 0;
}
