#pragma once

// One local sound file played through Qt Multimedia. The media player and
// the twenty libraries it brings (PulseAudio and its codecs among them) live
// in a module of their own, `seabrim_sound`, loaded at the first sound made,
// so a start loads none of them before it sounds an alarm.
//
// The module is looked for beside the program, then where the build puts
// it. A module that cannot be loaded leaves a sound that plays nothing and
// says why in its problem text; the alarm that asked for it is raised all the
// same, and its panel says that its sound cannot play.

#include "engine/base/export.hpp"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qov {

// The interface the module implements. Every member is virtual and inline,
// so the program and the module agree on it without sharing a symbol.
class MediaSound {
public:
    virtual ~MediaSound() = default;
    // Starts the sound from its beginning unless it is playing.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    // How far into the file the sound is (ms; -1 when it cannot tell).
    virtual qint64 positionMs() const = 0;
    virtual void setVolume(int percent) = 0;
    virtual int volume() const = 0;
    // The local file played.
    virtual QString file() const = 0;
    // Whether a media back end can play at all.
    virtual bool available() const = 0;
    // The back end's error, empty while there is none.
    virtual QString errorText() const = 0;
    // Called on the GUI thread when the sound has played to its end, and when
    // the back end reports an error (with its text).
    virtual void setOnEnded(std::function<void()> ended) = 0;
    virtual void setOnError(std::function<void(const QString&)> failed) = 0;
};

// The module's one entry point, `seabrimMakeMediaSound`: the sound of `file`.
using MakeMediaSoundFunction = MediaSound* (*)(const QString& file);

// The sound of `file` through the module (loaded on the first call), or,
// when the module cannot be loaded, a silent sound whose errorText says why.
QOV_EXPORT std::unique_ptr<MediaSound> makeMediaSound(const QString& file);

// Why the module cannot be loaded (it is loaded on the first call); empty
// when it is.
QOV_EXPORT QString mediaSoundModuleProblem();

// Where the module is looked for, in order.
QOV_EXPORT QStringList mediaSoundModulePlaces();

// What loading the module from the first of `places` that loads comes to:
// its entry point, or why there is none (every place's reason).
struct MediaSoundModule {
    MakeMediaSoundFunction make = nullptr;
    QString problem;
};
QOV_EXPORT MediaSoundModule loadMediaSoundModule(const QStringList& places);

} // namespace qov
