/*
 * Turns a captured exception into text by rethrowing it and catching it again, since an
 * exception_ptr cannot be inspected directly.
 */
#include "engine/util/exception.hpp"

namespace navgl {
namespace util {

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

} // namespace util
} // namespace navgl
