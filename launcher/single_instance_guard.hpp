#pragma once

// Keeps one instance of the program running per user and storage root: the
// instance holds an exclusive advisory lock (flock) on a small file in the
// user's own key folder. The kernel drops the lock when the process ends in
// any way (a crash or SIGKILL included), so a dead instance's file never
// blocks a start, and another user's files are never touched: each user has
// a key folder of their own, and the key names the user and the root.

#include <QString>

namespace qov {

class SingleInstanceGuard {
public:
    // The lock file is keyFolder/<key>.lock; keyFolder must exist.
    SingleInstanceGuard(const QString& keyFolder, const QString& key);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // SHA-1 of key + salt as 40 lower-case hexadecimal characters.
    static QString hashedKey(const QString& key, const QString& salt);

    // True when another process holds the lock of this key.
    bool otherInstanceRunning();
    // True when this process now holds the lock (the file then holds its
    // process id). False when another
    // instance holds it (failureText empty) or the lock file could not be
    // opened or locked for another reason (failureText says why).
    bool claimInstance();
    void releaseInstance();
    QString failureText() const { return failure; }

private:
    // Opens the lock file (no link followed); false with failure set.
    bool openFile();

    QString path;
    int fd = -1;
    bool held = false;
    QString failure;
};

// The key of this user and the storage root the program will use: the
// folder QOV_STORAGE_ROOT names (made absolute and clean), or the default
// root when it is empty.
QString instanceKey(const QString& storageRootSetting);

// The user's own folder for lock files: $XDG_RUNTIME_DIR when it is a folder
// of this user's, else "seabrim-<uid>" in the temporary folder, made with
// mode 0700 and refused when it is a link or another user's. Empty with
// *problem set when no such folder can be had.
QString instanceKeyFolder(QString* problem);

} // namespace qov
