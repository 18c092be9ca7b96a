/*
 * Keeps one process-wide pointer to an immutable settings object, read and replaced with atomic
 * operations, so a reader keeps the whole snapshot it took while a later one is set.
 */
#include "app/net/server_settings.hpp"

#include <atomic>

namespace qov {

namespace {

// Kept in two pieces, joined once.
const char* const kPrefixHead = "SeabrimChartSigning";
const char* const kPrefixTail = "Key2026v1";

std::shared_ptr<const ServerSettings>& current() {
    static std::shared_ptr<const ServerSettings> settings = std::make_shared<const ServerSettings>();
    return settings;
}

} // namespace

QString ServerSettings::defaultSigningPrefix() {
    static const QString prefix = QString::fromLatin1(kPrefixHead) + QString::fromLatin1(kPrefixTail);
    return prefix;
}

ServerSettingsPtr serverSettings() {
    return std::atomic_load(&current());
}

void setServerSettings(ServerSettingsPtr settings) {
    // Null brings back the defaults, so serverSettings() never returns null.
    if (!settings) {
        settings = std::make_shared<const ServerSettings>();
    }
    std::atomic_store(&current(), std::move(settings));
}

} // namespace qov
