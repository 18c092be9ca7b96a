#pragma once

#include "engine/base/export.hpp"

namespace navgl {

// Handle of a pending request; destroying it cancels the request.
class QOV_EXPORT AsyncRequest {
public:
    virtual ~AsyncRequest() = default;
};

} // namespace navgl
