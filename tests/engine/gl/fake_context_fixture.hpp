#pragma once

// A gl::Context over the recording fake GL, with the log captured.

#include "engine/gl/context.hpp"
#include "engine/util/log.hpp"
#include "tests/support/fake_gl/fake_gl.hpp"
#include "tests/support/log_capture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qovtest {

class FakeContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.reset(); // a context of an earlier round frees its objects first
        capture.reset();
        resetFakeGl();
        navgl::gl::gl_detail::resetRendererTextForTesting();
        capture = std::make_unique<LogCapture>();
        context = std::make_unique<navgl::gl::Context>();
    }
    void TearDown() override {
        context.reset();
        capture.reset();
    }

    // The calls since the last take.
    std::vector<std::string> calls() { return fakeGl().take(); }
    std::vector<std::string> messages() const { return capture->messages(); }
    // Probes extensions with the fake's lookup.
    void initialize() {
        context->initializeExtensions(fakeGlLookup);
        context->enableDebugging();
        fakeGl().take();
    }

    std::unique_ptr<LogCapture> capture;
    std::vector<LogLine>& log() { return capture->lines; }
    std::unique_ptr<navgl::gl::Context> context;
};

} // namespace qovtest
