/*
 * Turns a captured exception into text by rethrowing it and catching it by type, since an
 * exception_ptr cannot be inspected directly.
 */
#include "engine/storage/storage_errors.hpp"

#include <stdexcept>

namespace navgl {
namespace storage {

std::string exceptionText(std::exception_ptr error) {
    if (!error) {
        return "(null)";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception type";
    }
}

} // namespace storage
} // namespace navgl
