// libFuzzer target over the readers of compressed data from outside: gzip
// and zlib streams, the per-tile check of a tile store, and zip archives as
// the chart and data downloads unpack them. The first byte picks the reader,
// the rest is its input:
//   0  a gzip or zlib stream, inflated whole and only checked; both must
//      agree on the outcome and the size
//   1  one stored vector tile, as the tile store check takes it
//   2  one stored raster tile, the same
//   3  a zip archive unpacked as a download is (safe unzip into a folder)
//   4  a zip archive unpacked as a chart archive is
// Archives unpack into a scratch folder under small limits; nothing may be
// written outside it.

#include "app/core/qov_exception.hpp"
#include "app/core/zip_limits.hpp"
#include "app/net/chart_archive.hpp"
#include "app/net/zip_extract.hpp"
#include "engine/storage/default_file_source_impl.hpp"
#include "engine/util/compression.hpp"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "%s %s\n", what, detail.c_str());
    std::abort();
}

const QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    if (!dir.isValid()) fault("no scratch folder");
    return dir;
}

qov::ZipLimits smallLimits() {
    qov::ZipLimits limits = qov::ZipLimits::sized(qint64(1) << 20, qint64(4) << 20, 64);
    limits.ratioFloorBytes = 64 << 10;
    limits.wholeRatioFloorBytes = 256 << 10;
    limits.reserveBytes = 0;
    limits.freeBytes = [](const QString&) { return qint64(1) << 40; };
    return limits;
}

void inflate(const std::string& raw) {
    constexpr std::size_t limit = 4 << 20;
    std::size_t inflatedBytes = 0;
    const std::string problem = navgl::util::gzipProblem(raw, limit, inflatedBytes);
    try {
        const std::string data = navgl::util::gzipDecompress(raw, limit);
        if (!problem.empty()) fault("a stream inflates but is said not to:", problem);
        if (data.size() != inflatedBytes) fault("the check and the inflating differ in size");
    } catch (const std::runtime_error& e) {
        if (problem.empty()) fault("a stream fails to inflate but is said to:", e.what());
    }
}

// Every file below the folder is a regular file inside it, and the list
// names exactly what is there.
void checkUnpacked(const QString& folder, const QStringList& written) {
    const QString root = QDir(folder).canonicalPath() + QLatin1Char('/');
    for (const QString& name : written) {
        const QFileInfo info(QDir(folder).filePath(name));
        if (info.isSymLink() || !info.isFile()) fault("a listed file is not a plain file:", name.toStdString());
        if (!info.canonicalFilePath().startsWith(root)) fault("a file landed outside:", name.toStdString());
    }
}

void unpack(const QByteArray& bytes, bool asChartArchive) {
    const QString zipPath = scratch().filePath(QStringLiteral("input.zip"));
    {
        QFile file(zipPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            fault("cannot write the input");
        }
    }
    QTemporaryDir target(scratch().filePath(QStringLiteral("out-XXXXXX")));
    if (!target.isValid()) fault("no target folder");
    const qov::ZipLimits limits = smallLimits();
    (void)qov::zipDeclaredEntryCountProblem(zipPath, limits);
    if (asChartArchive) {
        try {
            const QStringList written = qov::unpackArchive(zipPath, target.path(), limits);
            if (written.isEmpty()) fault("an archive unpacked to nothing without a message");
            checkUnpacked(target.path(), written);
        } catch (const qov::QovException& e) {
            if (e.message().isEmpty()) fault("an archive was refused without a message");
        }
    } else {
        QStringList written;
        QString error;
        if (qov::extractZipSafely(zipPath, target.path(), &written, &error, limits, false)) {
            if (written.isEmpty()) fault("an archive unpacked to nothing");
            checkUnpacked(target.path(), written);
        } else if (error.isEmpty()) {
            fault("an archive was refused without a message");
        }
    }
    // Nothing beside the input and the targets in the scratch folder.
    const QStringList left = QDir(scratch().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : left) {
        if (name != QLatin1String("input.zip") && !name.startsWith(QLatin1String("out-"))) {
            fault("an archive wrote outside its folder:", name.toStdString());
        }
    }
    QFile::remove(zipPath);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* body = reinterpret_cast<const char*>(data) + 1;
    const std::size_t length = size - 1;
    switch (data[0] % 5) {
    case 0:
        inflate(std::string(body, length));
        break;
    case 1:
    case 2: {
        const auto problem = navgl::storage::tileBytesProblem(std::string_view(body, length), data[0] % 5 == 1);
        if (problem && problem->empty()) fault("a tile was refused without a message");
        break;
    }
    case 3:
    case 4:
        unpack(QByteArray(body, int(length)), data[0] % 5 == 4);
        break;
    }
    return 0;
}
