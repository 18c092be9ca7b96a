#pragma once

// A gl::Context over the recording fake GL, with the log captured.

#include "engine/gl/context.hpp"
#include "engine/util/log.hpp"
#include "tests/support/fake_gl/fake_gl.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qovtest {

struct LogLine {
    navgl::EventSeverity severity;
    navgl::Event event;
    std::string message;
};

class CapturingLog : public navgl::Log::Observer {
public:
    explicit CapturingLog(std::vector<LogLine>& lines_) : lines(lines_) {}
    bool onRecord(navgl::EventSeverity severity, navgl::Event event, int64_t,
                  const std::string& msg) override {
        lines.push_back({severity, event, msg});
        return true;
    }
    std::vector<LogLine>& lines;
};

class FakeContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFakeGl();
        log.clear();
        navgl::gl::gl_detail::resetRendererTextForTesting();
        navgl::Log::setObserver(std::make_unique<CapturingLog>(log));
        context = std::make_unique<navgl::gl::Context>();
    }
    void TearDown() override {
        context.reset();
        navgl::Log::removeObserver();
    }

    // The calls since the last take.
    std::vector<std::string> calls() { return fakeGl().take(); }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& l : log) out.push_back(l.message);
        return out;
    }
    // Probes extensions with the fake's lookup.
    void initialize() {
        context->initializeExtensions(fakeGlLookup);
        context->enableDebugging();
        fakeGl().take();
    }

    std::vector<LogLine> log;
    std::unique_ptr<navgl::gl::Context> context;
};

} // namespace qovtest
