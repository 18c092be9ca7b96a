// libFuzzer targets over the GPX and the KML reader (built three times, as
// gpx_import_fuzzer, kml_import_fuzzer and import_by_content_fuzzer): the
// input is one file, read into an in-memory store as an import reads it.
// An input that starts as a zip archive does ("PK") is read by the KML
// target as a KMZ, through the safe unzip. The third target names the file
// without an extension, so that what it holds chooses the reader
// (importFormatOf), as an import of such a file does.

#include "app/tracks/batch_import.hpp"
#include "app/tracks/gpx_parser.hpp"
#include "app/tracks/kml_parser.hpp"
#include "tests/app/tracks/memory_track_store.hpp"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Scratch folder for the input file and the KMZ unpacking.
const QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        std::abort();
    }
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
#if defined(QOV_FUZZ_BY_CONTENT)
    const QString name = QStringLiteral("input");
#elif defined(QOV_FUZZ_KML)
    const QString name = bytes.startsWith("PK") ? QStringLiteral("input.kmz") : QStringLiteral("input.kml");
#else
    const QString name = QStringLiteral("input.gpx");
#endif
    const QString path = scratch().filePath(name);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
    }
    qov::importtest::MemoryStore store;
    store.workFolder = scratch().filePath(QStringLiteral("tmpua"));
#if defined(QOV_FUZZ_BY_CONTENT)
    const qov::ImportFormat format = qov::importFormatOf(path);
    if (format == qov::ImportFormat::Unsupported) {
        QFile::remove(path);
        return 0;
    }
    std::unique_ptr<qov::TrackImportReader> chosen;
    if (format == qov::ImportFormat::Gpx) {
        chosen = std::make_unique<qov::GpxParser>(path, &store);
    } else {
        auto kml = std::make_unique<qov::KmlParser>(path, &store);
        kml->setArchive(format == qov::ImportFormat::Kmz);
        chosen = std::move(kml);
    }
    qov::TrackImportReader& reader = *chosen;
#elif defined(QOV_FUZZ_KML)
    qov::KmlParser reader(path, &store);
#else
    qov::GpxParser reader(path, &store);
#endif
    // Every failure is an error with words, never an exception out of read.
    reader.read();
    if (reader.hasError() && reader.errorMessage().isEmpty()) {
        std::fprintf(stderr, "an import failed without saying why\n");
        std::abort();
    }
    (void)reader.importCounts().text();
    QFile::remove(path);
    return 0;
}
