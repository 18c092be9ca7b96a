#include "app/tracks/batch_import.hpp"

#include "app/core/qov_exception.hpp"
#include "app/core/streams.hpp"
#include "app/core/xml_expat.hpp"
#include "app/tracks/gpx_parser.hpp"
#include "app/tracks/kml_parser.hpp"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace qov {

namespace {

// Takes the name of a document's first element and stops the reading.
class DocumentElement final : public XmlExpatWrapperDelegate {
public:
    void startElement(XmlExpatWrapper* reader, const char* name, const char**) override {
        if (!seen) name_ = QByteArray(name);
        seen = true;
        reader->stopWithError(QString());
    }
    void endElement(XmlExpatWrapper*, const char*) override {}
    void characters(XmlExpatWrapper*, const char*, int) override {}
    void parseErrorOccured(XmlExpatWrapper*, const char*, unsigned long) override {}
    void parsingFinished(XmlExpatWrapper*) override {}
    // Without its prefix; empty when no element was read.
    QByteArray localName() const {
        const int colon = name_.lastIndexOf(':');
        return colon < 0 ? name_ : name_.mid(colon + 1);
    }

private:
    bool seen = false;
    QByteArray name_;
};

// "track", "track." and ".track" have none.
bool hasExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < name.size() - 1;
}

ImportFormat formatOfContent(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw QovException(QStringLiteral("Error opening file ") + path);
    const QByteArray magic = file.read(4);
    file.close();
    // A local file header, or the end record of an empty archive.
    if (magic == QByteArray("PK\x03\x04", 4) || magic == QByteArray("PK\x05\x06", 4)) return ImportFormat::Kmz;
    FileInputStream input(path, true);
    input.open("r");
    DocumentElement element;
    try {
        XmlExpatWrapper(&input, &element).parse();
    } catch (const QovException&) {
        // Stopped at the first element, or no XML: the name read tells.
    }
    input.close();
    const QByteArray name = element.localName();
    if (name == "gpx") return ImportFormat::Gpx;
    if (name == "kml") return ImportFormat::Kml;
    return ImportFormat::Unsupported;
}

} // namespace

ImportFormat importFormatOf(const QString& path) {
    if (GpxParser::isGpxFile(path)) return ImportFormat::Gpx;
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".kml"))) return ImportFormat::Kml;
    if (lower.endsWith(QLatin1String(".kmz"))) return ImportFormat::Kmz;
    return hasExtension(path) ? ImportFormat::Unsupported : formatOfContent(path);
}

BatchImport::BatchImport(FileTrackStore& s, QStringList list) : store(s), files(std::move(list)) {}

void BatchImport::stop() {
    stopped.store(true);
    std::lock_guard<std::mutex> lock(parsersMutex);
    for (const auto& r : readers) r->stop();
}

void BatchImport::track(const std::shared_ptr<TrackImportReader>& reader, bool add) {
    std::lock_guard<std::mutex> lock(parsersMutex);
    if (!add) {
        readers.erase(reader);
        return;
    }
    readers.insert(reader);
    // Stopped before it was known: it stops at its first callback.
    if (stopped.load()) reader->stop();
}

BatchImport::Outcome BatchImport::read(const std::shared_ptr<TrackImportReader>& reader) {
    track(reader, true);
    reader->read();
    track(reader, false);
    Outcome out;
    out.ok = !reader->hasError();
    out.counts = reader->importCounts();
    out.error = reader->errorMessage();
    return out;
}

BatchImport::Outcome BatchImport::importOne(TrackStore& into, const QString& path) {
    Outcome out;
    try {
        if (QFileInfo(path).isDir()) {
            out.error = QStringLiteral("This is a folder, not a file.");
            return out;
        }
        const ImportFormat format = importFormatOf(path);
        if (format == ImportFormat::Gpx) {
            out = read(std::make_shared<GpxParser>(path, &into));
        } else if (format == ImportFormat::Unsupported) {
            out.error = QStringLiteral("Unsupported file format. Only GPX and KML files are supported for import.");
        } else {
            auto reader = std::make_shared<KmlParser>(path, &into);
            reader->setArchive(format == ImportFormat::Kmz);
            out = read(reader);
        }
    } catch (const QovException& e) {
        out.error = e.message();
    } catch (...) {
        out.error = QStringLiteral("An error occured performing operation.");
    }
    return out;
}

std::vector<BatchImport::Outcome> BatchImport::run(const std::function<void(int, int)>& done) {
    const int count = files.size();
    std::vector<Outcome> outcomes(static_cast<size_t>(count));
    TrackImportBatch batch(store);
    // Each file goes into a batch of its own, which joins the main batch
    // when the files before it have: the order of the listing is the
    // order of the files.
    struct Slot {
        std::unique_ptr<TrackImportBatch> entries;
        bool finished = false;
    };
    std::vector<Slot> perFile(static_cast<size_t>(count));
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<int> next{0};
    auto work = [&] {
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= count) return;
            auto own = std::make_unique<TrackImportBatch>(store, TrackImportBatch::Detached);
            Outcome outcome;
            // at(): a non-const [] would detach the shared list, from
            // several threads at once.
            if (!stopped.load()) outcome = importOne(*own, files.at(i));
            std::lock_guard<std::mutex> lock(mutex);
            outcomes[size_t(i)] = std::move(outcome);
            perFile[size_t(i)].entries = std::move(own);
            perFile[size_t(i)].finished = true;
            ready.notify_all();
        }
    };
    // Reading and writing the files waits on the disk as much as on the
    // processor: a few at once, not more than the files.
    const int threads = std::max(1, std::min<int>({4, count, int(std::thread::hardware_concurrency())}));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back(work);
    std::exception_ptr failure;
    int left = count;
    try {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<TrackImportBatch> entries;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return perFile[size_t(i)].finished; });
                entries = std::move(perFile[size_t(i)].entries);
            }
            if (entries) batch.takeOver(*entries);
            if (done) done(i + 1, count);
            batch.commitWhenDue();
            // Stopped: the file in hand keeps what it stored, as a file read
            // alone would; the files after it are left out, even those
            // already read ahead.
            if (stopped.load()) {
                left = i + 1;
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
        stop();
    }
    for (auto& w : workers) w.join();
    if (failure) {
        // What the files still waiting had written is not listed.
        for (auto& slot : perFile)
            if (slot.entries) slot.entries->discard();
        std::rethrow_exception(failure);
    }
    // The files read ahead of a stop are removed with their batches.
    for (int j = left; j < count; ++j) outcomes[size_t(j)] = Outcome();
    batch.commit();
    return outcomes;
}

} // namespace qov
