/*
 * Keeps the favourite stations in an in-memory list and moves them to and from a compressed text
 * file. For an add or a delete, a WeatherDbOper job takes the file lock, loads the collection,
 * changes it and saves it only if something changed. Saving goes through memory: writeTo fills a
 * buffer, gzipBytes packs it, and the packed bytes replace the file. Reading goes through
 * addStation, so the rule of one entry per station id holds for file data too. Failures travel as
 * exceptions up to doWork, which turns them into a result signal.
 */
#include "app/stations/favorites.hpp"

#include "app/core/app_log.hpp"
#include "app/core/text_lines.hpp"
#include "app/core/file_utils.hpp"
#include "app/stations/weather_db_paths.hpp"

#include <QSaveFile>

#include <zlib.h>

#include <cstring>

namespace qov {

namespace {

// Collects what is written in memory, so the file can be replaced in one step.
class MemoryOutputStream final : public OutputStream {
public:
    QByteArray bytes;

    void writeByte(int value) override { bytes.append(char(value)); }
    void* open(const char*) override { return this; }
    void writeBoolean(bool value) override { writeByte(value ? 1 : 0); }
    int64_t writeByteArray(const char* data, int64_t count) override {
        bytes.append(data, int(count));
        return count;
    }
    int64_t writeShort(int value) override { return raw(int16_t(value)); }
    int64_t writeInt(int value) override { return raw(int32_t(value)); }
    int64_t writeLong(int value) override { return raw(int32_t(value)); }
    int64_t writeLongLong(int64_t value) override { return raw(value); }
    int64_t writeFloat(float value) override { return raw(value); }
    int64_t writeDouble(double value) override { return raw(value); }
    // The length prefix counts UTF-8 bytes, not characters: a single é is written as a length of 2
    // and then two bytes.
    void writeString(const QString& text) override {
        const QByteArray utf8 = text.toUtf8();
        raw(int32_t(utf8.size()));
        bytes.append(utf8);
    }
    void close() override {}

private:
    // Copies the value's bytes in the machine's own byte order, so writeInt(1) gives 01 00 00 00
    // on a little-endian machine.
    template <typename T>
    int64_t raw(T value) {
        char b[sizeof(T)];
        std::memcpy(b, &value, sizeof(T));
        bytes.append(b, int(sizeof(T)));
        return int64_t(sizeof(T));
    }
};

QByteArray gzipBytes(const QByteArray& data) {
    z_stream z{};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own zlib
    // wrapper.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw QovException(QStringLiteral("Error compressing the favorites"));
    }
    QByteArray out;
    out.resize(int(deflateBound(&z, uLong(data.size()))) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // One call must finish the stream, which is why the buffer is sized from deflateBound
    // beforehand; any code but Z_STREAM_END is treated as failure. total_out is read before
    // deflateEnd, and out is then cut from its bound to that length.
    const int rc = deflate(&z, Z_FINISH);
    const uLong written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw QovException(QStringLiteral("Error compressing the favorites"));
    out.resize(int(written));
    return out;
}

class FavoriteStationCollectionImpl final : public FavoriteStationCollection {
public:
    // Compares ids alone, so two entries of different catalogue types with one id count as the
    // same station. The entry must not be null; addStation checks that first.
    bool contains(const StationEntrySharedPtr& entry) const {
        for (const auto& s : *list) {
            if (s->stationId() == entry->stationId()) return true;
        }
        return false;
    }
    bool addStation(const StationEntrySharedPtr& entry) override {
        if (!entry) return false;
        if (contains(entry)) {
            warningText("Station already added.");
            return false;
        }
        list->push_back(entry);
        return true;
    }
    bool removeStation(const StationEntrySharedPtr& entry) override {
        if (!entry) return false;
        for (auto it = list->begin(); it != list->end(); ++it) {
            if ((*it)->stationId() == entry->stationId()) {
                list->erase(it);
                return true;
            }
        }
        return false;
    }
    bool hasStations() const override { return !list->empty(); }
    // The pointer shares the vector, so later adds and removals show through it and can invalidate
    // a caller's iterators.
    StationEntryList stations() const override { return list; }
    void writeTo(OutputStream& stream) const override {
        writeIntLine(stream, 0);
        for (const auto& s : *list) {
            const char* tag = nullptr;
            switch (s->catalogType()) {
            case 0: tag = "TS"; break;
            case 1: tag = "TC"; break;
            case 2: tag = "AC"; break;
            default: break;
            }
            const auto* common = dynamic_cast<const StationEntryCommon*>(s.get());
            if (!tag || !common) {
                warningTextAsIs("Unhandled station type.");
                continue;
            }
            writeLine(stream, QString::fromLatin1(tag));
            writeLine(stream, QStringLiteral("5"));
            common->writeTo(stream, 5);
        }
    }
    void readFrom(ByteInputStream& stream) override {
        LineReader reader(&stream);
        try {
            readRecordLine(reader);
            for (;;) {
                const QString tag = readRecordLine(reader);
                if (tag.isNull()) return;
                const QString countLine = readRecordLine(reader);
                if (countLine.isNull()) return;
                const int count = stringToInt(countLine);
                int type = -1;
                if (tag == QLatin1String("TS")) type = 0;
                else if (tag == QLatin1String("AC")) type = 2;
                else if (tag == QLatin1String("TC")) type = 1;
                if (type < 0) {
                    warningText("Unknown favorite station cateogry.");
                    // An unknown tag skips as many lines as its count says: with 5, five lines go
                    // by and the next is taken as a tag. A count of zero or less skips none.
                    for (int i = 0; i < count; ++i) {
                        if (readRecordLine(reader).isNull()) return;
                    }
                    continue;
                }
                StationEntrySharedPtr entry = readStationRecord(reader, count, type);
                if (entry) addStation(entry);
            }
        } catch (const EOFException&) {
        }
    }

private:
    StationEntryList list = std::make_shared<std::vector<StationEntrySharedPtr>>();
};

} // namespace

FavoriteStationCollection::~FavoriteStationCollection() = default;

FavoriteStationCollectionSharedPtr makeFavoriteStationCollection() {
    return std::make_shared<FavoriteStationCollectionImpl>();
}

// Not recursive: code that already holds it must not start another operation on the same thread.
// saveFavorites and loadFavorites do not lock, so their caller has to.
std::mutex& favoritesFileLock() {
    static std::mutex lock;
    return lock;
}

void WeatherDbPaths::saveFavorites(const FavoriteStationCollectionSharedPtr& collection) const {
    if (!makeMarineWeatherFolder()) throw QovException(QStringLiteral("Error creating weatherdb dir"));
    MemoryOutputStream text;
    if (collection) collection->writeTo(text);
    const QByteArray packed = gzipBytes(text.bytes);
    AtomicFile file(favoritesFilePath());
    // The commit is reached only after an open and a full-length write; a short write throws
    // before it.
    if (!file.open(QIODevice::WriteOnly) || file.write(packed) != packed.size() || !commitWhole(file)) {
        throw QovException(QStringLiteral("Error saving favorites:") + file.errorString());
    }
}

FavoriteStationCollectionSharedPtr WeatherDbPaths::loadFavorites() const {
    FileInputStream in(favoritesFilePath(), true);
    in.open("r");
    FavoriteStationCollectionSharedPtr collection = makeFavoriteStationCollection();
    collection->readFrom(in);
    return collection;
}

// A name made only of spaces counts as missing: with id 12 the text then begins with 12.
QString alreadyFavoriteText(const StationEntry& entry) {
    const QString name = entry.stationName().trimmed().isEmpty() ? entry.stationId() : entry.stationName().trimmed();
    return name + QStringLiteral(" is already one of your favorites.");
}

WeatherDbOper::WeatherDbOper(int oper) : oper(oper) {
    static const int registered =
        qRegisterMetaType<FavoriteStationCollectionSharedPtr>("FavoriteStationCollectionSharedPtr");
    (void)registered;
}

FavoriteStationCollectionSharedPtr WeatherDbOper::run() {
    const WeatherDbPaths& paths = WeatherDbPaths::instance();
    std::lock_guard<std::mutex> guard(favoritesFileLock());
    switch (oper) {
    case kFavoriteLoad:
        if (!paths.favoritesFileExists()) throw QovException(QStringLiteral("You have not saved any station as favorite."));
        return paths.loadFavorites();
    case kFavoriteAdd: {
        FavoriteStationCollectionSharedPtr collection;
        // If loading throws, run ends here, before a save could replace the stored list with one
        // holding just the new station.
        if (paths.favoritesFileExists()) collection = paths.loadFavorites();
        if (!collection) collection = makeFavoriteStationCollection();
        if (!stationEntry) {
            throw QovException(QStringLiteral("Incorrect API Usage: stationEntry not set in addStationAndSave"));
        }
        // A null entry was ruled out above, so false can only mean a duplicate id.
        if (collection->addStation(stationEntry)) paths.saveFavorites(collection);
        else note = alreadyFavoriteText(*stationEntry);
        return collection;
    }
    case kFavoriteDelete:
        if (paths.favoritesFileExists() && stationEntry) {
            FavoriteStationCollectionSharedPtr collection = paths.loadFavorites();
            if (collection) {
                // Removing the last station still saves a file with its 0 line, so a later load
                // returns an empty collection rather than the error for a missing file.
                if (collection->removeStation(stationEntry)) paths.saveFavorites(collection);
                return collection;
            }
        }
        return makeFavoriteStationCollection();
    default:
        throw QovException(QStringLiteral("An error occured performing operation."));
    }
}

void WeatherDbOper::doWork() {
    try {
        // Clears the text of an earlier run, which would otherwise be reported again.
        note.clear();
        FavoriteStationCollectionSharedPtr collection = run();
        report(false, note, collection);
    } catch (const QovException& e) {
        report(true, e.message(), nullptr);
    } catch (...) {
        report(true, QStringLiteral("An error occured performing operation."), nullptr);
    }
}

void WeatherDbOper::report(bool err, const QString& message, const FavoriteStationCollectionSharedPtr& collection) {
    if (!cancelled.load()) emit weatherDbOperResult(oper, err, message, collection);
    emit finished();
}

} // namespace qov
