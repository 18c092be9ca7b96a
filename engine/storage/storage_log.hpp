#pragma once

// Error records of the storage code (event ParseStyle), routed to the
// engine log.

namespace navgl {
namespace storage {

void logError(const char* message);

} // namespace storage
} // namespace navgl
