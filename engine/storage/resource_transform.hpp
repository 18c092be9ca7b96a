#pragma once

// An actor object that can rewrite request URLs before the online file
// source sends them.

#include "engine/storage/resource.hpp"
#include "engine/util/actor_ref.hpp"

#include <functional>
#include <string>
#include <utility>

namespace navgl {

class ResourceTransform {
public:
    using TransformCallback = std::function<std::string(Resource::Kind, const std::string&)>;
    using FinishedCallback = std::function<void(const std::string&)>;

    ResourceTransform(ActorRef<ResourceTransform>, TransformCallback&& callback)
        : transformCallback(std::move(callback)) {}

    void transform(Resource::Kind kind, std::string&& url, FinishedCallback&& finished) {
        finished(transformCallback(kind, url));
    }

private:
    TransformCallback transformCallback;
};

} // namespace navgl
