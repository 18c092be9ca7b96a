#include "launcher/single_instance_guard.hpp"

#include <QCryptographicHash>

namespace qov {

QString SingleInstanceGuard::hashedKey(const QString& key, const QString& salt) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(salt.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

SingleInstanceGuard::SingleInstanceGuard(const QString& keyText)
    : key(keyText),
      lockKeyText(hashedKey(keyText, QStringLiteral("_memLockKey"))),
      memoryKeyText(hashedKey(keyText, QStringLiteral("_sharedmemKey"))),
      segment(memoryKeyText),
      lock(lockKeyText, 1, QSystemSemaphore::Open) {
    // A crashed instance may have left the segment behind: attaching and
    // dropping it lets the system free it when no one else holds it.
    lock.acquire();
    {
        QSharedMemory stale(memoryKeyText);
        stale.attach(QSharedMemory::ReadWrite);
    }
    lock.release(1);
}

SingleInstanceGuard::~SingleInstanceGuard() {
    try {
        releaseInstance();
    } catch (...) {
    }
}

bool SingleInstanceGuard::otherInstanceRunning() {
    if (segment.isAttached()) return false;
    lock.acquire();
    const bool attached = segment.attach(QSharedMemory::ReadWrite);
    if (attached) segment.detach();
    lock.release(1);
    return attached;
}

bool SingleInstanceGuard::claimInstance() {
    failure.clear();
    if (otherInstanceRunning()) return false;
    lock.acquire();
    const bool created = segment.create(8, QSharedMemory::ReadWrite);
    const QSharedMemory::SharedMemoryError error = segment.error();
    const QString errorText = segment.errorString();
    lock.release(1);
    if (!created) {
        // Losing a start-up race to another instance is not a failure.
        if (error != QSharedMemory::AlreadyExists) failure = errorText.isEmpty() ? QStringLiteral("unknown error") : errorText;
        releaseInstance();
        return false;
    }
    return true;
}

void SingleInstanceGuard::releaseInstance() {
    lock.acquire();
    if (segment.isAttached()) segment.detach();
    lock.release(1);
}

} // namespace qov
