#include "app/nmea/media_sound.hpp"

#include "app/core/app_log.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace qov {

namespace {

constexpr const char* kModuleFileName = QOV_SOUND_MODULE_FILE_NAME;

// What the module's load came to: its entry point, or why there is none.
struct ModuleLoad {
    MakeMediaSoundFunction make = nullptr;
    QString problem;
};

ModuleLoad loadModule() {
    ModuleLoad load;
    QStringList problems;
    for (const QString& place : mediaSoundModulePlaces()) {
        if (!QFileInfo(place).isFile()) continue;
        // The library stays loaded for the rest of the process: sounds made
        // from it may live until the end.
        QLibrary library(place);
        if (!library.load()) {
            problems << library.errorString();
            continue;
        }
        load.make = reinterpret_cast<MakeMediaSoundFunction>(library.resolve("seabrimMakeMediaSound"));
        if (load.make) return load;
        problems << place + QStringLiteral(" has no seabrimMakeMediaSound");
    }
    if (problems.isEmpty()) problems << QStringLiteral("%1 not found").arg(QLatin1String(kModuleFileName));
    load.problem = QStringLiteral("the sound module could not be loaded: ") + problems.join(QStringLiteral("; "));
    return load;
}

const ModuleLoad& module() {
    static const ModuleLoad load = [] {
        ModuleLoad made = loadModule();
        if (!made.make) warningText(made.problem.toStdString());
        return made;
    }();
    return load;
}

// The stand-in when the module is missing: plays nothing, says why.
class SilentSound final : public MediaSound {
public:
    SilentSound(QString file, QString problem) : file_(std::move(file)), problem_(std::move(problem)) {}
    void play() override {}
    void stop() override {}
    bool playing() const override { return false; }
    qint64 positionMs() const override { return 0; }
    void setVolume(int percent) override { volume_ = percent; }
    int volume() const override { return volume_; }
    QString file() const override { return file_; }
    bool available() const override { return false; }
    QString errorText() const override { return problem_; }
    void setOnEnded(std::function<void()>) override {}
    void setOnError(std::function<void(const QString&)>) override {}

private:
    QString file_;
    QString problem_;
    int volume_ = 100;
};

} // namespace

QStringList mediaSoundModulePlaces() {
    QStringList places;
    if (QCoreApplication::instance())
        places << QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kModuleFileName);
    places << QStringLiteral(QOV_SOUND_MODULE_BUILD_PATH);
    places.removeDuplicates();
    return places;
}

std::unique_ptr<MediaSound> makeMediaSound(const QString& file) {
    const ModuleLoad& load = module();
    if (MediaSound* sound = load.make ? load.make(file) : nullptr) return std::unique_ptr<MediaSound>(sound);
    return std::make_unique<SilentSound>(file, load.problem);
}

} // namespace qov
