/*
 * Loads the sound module at run time and makes players from it, falling back to a silent player
 * that carries the reason. The search for the module runs once, on the first call that needs it,
 * and both makeMediaSound and mediaSoundModuleProblem use that one result.
 */
#include "app/nmea/media_sound.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace qov {

namespace {

constexpr const char* kModuleFileName = QOV_SOUND_MODULE_FILE_NAME;

// A failure is kept as well: a module put in place later is not seen until the program restarts. A
// first call before the application object exists leaves its directory out of the search for good.
const MediaSoundModule& module() {
    // Not logged here: each alarm whose tone it leaves silent says so once
    // (app/nmea/alarm_sound_problem.hpp).
    static const MediaSoundModule load = loadMediaSoundModule(mediaSoundModulePlaces());
    return load;
}

// The stand-in when the module is missing: plays nothing, says why.
class SilentSound final : public MediaSound {
public:
    SilentSound(QString file, QString problem) : file_(std::move(file)), problem_(std::move(problem)) {}
    void play() override {}
    void stop() override {}
    bool playing() const override { return false; }
    qint64 positionMs() const override { return -1; }
    // Kept only so that volume() gives back what was set.
    void setVolume(int percent) override { volume_ = percent; }
    int volume() const override { return volume_; }
    QString file() const override { return file_; }
    bool available() const override { return false; }
    QString errorText() const override { return problem_; }
    // The callback is dropped, so nothing may wait for the end of a silent sound.
    void setOnEnded(std::function<void()>) override {}
    void setOnError(std::function<void(const QString&)>) override {}

private:
    QString file_;
    QString problem_;
    int volume_ = 100;
};

} // namespace

// The first place that yields the function wins, and problem then stays empty even if earlier
// places failed. Otherwise it lists the failure of each place in order.
MediaSoundModule loadMediaSoundModule(const QStringList& places) {
    MediaSoundModule load;
    QStringList problems;
    for (const QString& place : places) {
        if (!QFileInfo(place).isFile()) {
            problems << place + QStringLiteral(" not found");
            continue;
        }
        // The library stays loaded for the rest of the process: sounds made
        // from it may live until the end.
        QLibrary library(place);
        if (!library.load()) {
            problems << library.errorString();
            continue;
        }
        // The cast is unchecked: the module must export this exact name, unmangled, with the
        // signature of MakeMediaSoundFunction.
        load.make = reinterpret_cast<MakeMediaSoundFunction>(library.resolve("seabrimMakeMediaSound"));
        if (load.make) return load;
        problems << place + QStringLiteral(" has no seabrimMakeMediaSound");
    }
    load.problem = QStringLiteral("the sound module could not be loaded: ") + problems.join(QStringLiteral("; "));
    return load;
}

QStringList mediaSoundModulePlaces() {
    QStringList places;
    if (QCoreApplication::instance())
        places << QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kModuleFileName);
    places << QStringLiteral(QOV_SOUND_MODULE_BUILD_PATH);
    // Keeps the first of two equal paths, so a failure is not listed twice.
    places.removeDuplicates();
    return places;
}

QString mediaSoundModuleProblem() { return module().problem; }

std::unique_ptr<MediaSound> makeMediaSound(const QString& file) {
    const MediaSoundModule& load = module();
    if (!load.make) return std::make_unique<SilentSound>(file, load.problem);
    // The caller takes ownership, so the module must return an object that delete can free, or
    // null.
    if (MediaSound* sound = load.make(file)) return std::unique_ptr<MediaSound>(sound);
    return std::make_unique<SilentSound>(file, QStringLiteral("the sound module could not make a player"));
}

} // namespace qov
