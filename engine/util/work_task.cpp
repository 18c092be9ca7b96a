/*
 * Owns a share of a non-null task and cancels it on destruction.
 */
#include "engine/util/work_task.hpp"

namespace navgl {

WorkRequest::WorkRequest(Task task_) : task(std::move(task_)) {}

WorkRequest::~WorkRequest() {
    task->cancel();
}

} // namespace navgl
