#include "engine/util/exception.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

using namespace navgl;

namespace {

// Each kind of failure a worker or a callback may pass on, and the text the
// logs and error responses give for it.
TEST(ExceptionText, SaysWhatWasThrown) {
    struct Case {
        const char* what;
        std::exception_ptr error;
        std::string text;
    };
    const Case cases[] = {
        {"none", nullptr, "(null)"},
        {"standard", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
        {"engine", std::make_exception_ptr(util::Exception("bad tile")), "bad tile"},
        {"derived standard", std::make_exception_ptr(std::bad_alloc()), std::bad_alloc().what()},
        {"empty message", std::make_exception_ptr(std::runtime_error("")), ""},
        {"not an exception class", std::make_exception_ptr(42), "Unknown exception type"},
        {"text thrown", std::make_exception_ptr("oops"), "Unknown exception type"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, util::exceptionText(c.error)) << c.what;
}

} // namespace
