/*
 * Ties a request's callback to a mailbox on the requesting thread. Whoever answers holds the
 * reference from actor(), and setResponse() passes each answer to the callback, so one request can
 * be answered several times.
 */
#include "engine/storage/file_source_request.hpp"

#include "engine/util/mailbox.hpp"
#include "engine/util/scheduler.hpp"

#include <stdexcept>
#include <utility>

namespace navgl {

namespace {

// Checked here because the mailbox takes a reference and so cannot stand for a missing scheduler.
Scheduler& currentScheduler() {
    Scheduler* scheduler = Scheduler::GetCurrent();
    if (!scheduler) {
        throw std::logic_error("a file source request needs a thread with a run loop");
    }
    return *scheduler;
}

} // namespace

FileSourceRequest::FileSourceRequest(FileSource::Callback callback)
    : responseCallback(std::move(callback)), mailbox(std::make_shared<Mailbox>(currentScheduler())) {}

FileSourceRequest::~FileSourceRequest() {
    if (cancelCallback) {
        // A destructor must not let an exception out, and the mailbox still has to be closed after
        // a failed cancel callback.
        try {
            cancelCallback();
        } catch (...) {
        }
    }
    mailbox->close();
}

void FileSourceRequest::onCancel(std::function<void()> callback) {
    cancelCallback = std::move(callback);
}

void FileSourceRequest::setResponse(Response response) {
    // The callback may destroy this handle: call a copy.
    auto callback = responseCallback;
    if (callback) {
        callback(std::move(response));
    }
}

ActorRef<FileSourceRequest> FileSourceRequest::actor() {
    return ActorRef<FileSourceRequest>(*this, mailbox);
}

} // namespace navgl
