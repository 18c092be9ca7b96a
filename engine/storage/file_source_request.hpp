#pragma once

// The request handle of the default, asset and local file sources. Answers
// reach the callback on the thread that made the request, through a mailbox
// bound to that thread's scheduler.

#include "engine/base/export.hpp"
#include "engine/storage/file_source.hpp"
#include "engine/util/actor_ref.hpp"

#include <functional>
#include <memory>

namespace navgl {

class Mailbox;

class QOV_EXPORT FileSourceRequest final : public AsyncRequest {
public:
    // Needs a current scheduler on the calling thread (throws
    // std::logic_error otherwise).
    explicit FileSourceRequest(FileSource::Callback callback);
    // Runs the cancel callback, then closes the mailbox: answers still on
    // their way are dropped.
    ~FileSourceRequest() override;

    void onCancel(std::function<void()> callback);
    // Takes the answer whole and hands it on: its data is then held by
    // the callback alone, which may let it go when it is done with it.
    void setResponse(Response response);

    ActorRef<FileSourceRequest> actor();

private:
    FileSource::Callback responseCallback;
    std::function<void()> cancelCallback;
    std::shared_ptr<Mailbox> mailbox;
};

} // namespace navgl
