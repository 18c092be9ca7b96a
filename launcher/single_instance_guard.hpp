#pragma once

// Keeps one instance of the program running on the machine: an 8-byte named
// shared-memory segment marks a running instance, and a named system
// semaphore serialises every attach, create and detach between processes.

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

namespace qov {

class SingleInstanceGuard {
public:
    explicit SingleInstanceGuard(const QString& key);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // SHA-1 of key + salt as 40 lower-case hexadecimal characters.
    static QString hashedKey(const QString& key, const QString& salt);

    bool otherInstanceRunning();
    // True when this process now holds the marker. False when another
    // instance runs (failureText empty) or the marker could not be created
    // for another reason (failureText says why).
    bool claimInstance();
    void releaseInstance();
    QString failureText() const { return failure; }
    QString lockKey() const { return lockKeyText; }
    QString sharedMemoryKey() const { return memoryKeyText; }

private:
    QString key;
    QString lockKeyText;
    QString memoryKeyText;
    QSharedMemory segment;
    QSystemSemaphore lock;
    QString failure;
};

// The key every copy of the program uses.
inline QString defaultInstanceKey() { return QStringLiteral("qov-run-one_app-88-00"); }

} // namespace qov
