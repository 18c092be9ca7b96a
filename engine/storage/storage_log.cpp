/*
 * Forwards storage errors to the engine log; the message must not be null.
 */
#include "engine/storage/storage_log.hpp"

#include "engine/util/log.hpp"

namespace navgl {
namespace storage {

void logError(const char* message) {
    Log::record(EventSeverity::Error, Event::ParseStyle, std::string(message));
}

} // namespace storage
} // namespace navgl
