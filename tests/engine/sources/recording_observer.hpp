#pragma once

#include "engine/sources/source.hpp"

#include <string>
#include <vector>

namespace navgl {
namespace test {

// Records the order of a source's notices and the last error message.
struct RecordingObserver : style::SourceObserver {
    std::vector<std::string> calls;
    std::string lastError;
    void onSourceLoaded(style::Source&) override { calls.push_back("loaded"); }
    void onSourceChanged(style::Source&) override { calls.push_back("changed"); }
    void onSourceError(style::Source&, std::exception_ptr e) override {
        calls.push_back("error");
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            lastError = ex.what();
        }
    }
    void onSourceDescriptionChanged(style::Source&) override { calls.push_back("description"); }
};

} // namespace test
} // namespace navgl
