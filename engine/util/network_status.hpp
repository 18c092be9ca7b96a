#pragma once

// The process-wide switch that says whether the engine may use the network,
// and the wake-up of interested parties when connectivity returns.

#include "engine/base/export.hpp"

#include <cstdint>

namespace navgl {

namespace util {
class AsyncTask;
} // namespace util

class QOV_EXPORT NetworkStatus {
public:
    enum class Status : uint8_t {
        Online = 0,
        Offline = 1,
    };

    static Status Get();
    static void Set(Status);

    // Sends every subscribed task while online; does nothing while offline.
    static void Reachable();

    // Subscribers are not owned and must unsubscribe before they go.
    static void Subscribe(util::AsyncTask* async);
    static void Unsubscribe(util::AsyncTask* async);
};

} // namespace navgl
