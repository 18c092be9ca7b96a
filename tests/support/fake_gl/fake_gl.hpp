#pragma once

// A fake of the engine's GL function table for tests, linked in place of
// the real one (link the object library qov_fake_gl; production code is
// unchanged). Every call is recorded as text, "glName(arg, arg)", with GL
// enumerators in hexadecimal ("0x0201"), id lists as "[1,2]" and pointer
// offsets as numbers. Ids are handed out per object kind from 1. The test
// sets what the "driver" answers.

#include "engine/gl/context.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qovtest {

struct FakeGl {
    std::vector<std::string> calls;
    // Off: calls are only counted (benchmarks measure the caller, not the
    // text of its calls).
    bool recordCalls = true;
    uint64_t unrecordedCalls = 0;

    // Answers.
    bool currentContext = true;
    std::optional<std::string> extensions = std::string();
    std::optional<std::string> renderer = std::string("Fake Renderer");
    std::set<std::string> procNames;          // names the extension lookup resolves
    int32_t compileStatus = 1;
    std::string shaderInfoLog;
    int32_t linkStatus = 1;
    int32_t binaryLinkStatus = 1;             // link status after glProgramBinary
    std::string programInfoLog;
    std::vector<std::string> activeAttributes; // of every program
    std::map<std::string, int32_t> uniformLocations; // others get fresh locations from 0
    uint32_t framebufferStatus = 0x8CD5;      // GL_FRAMEBUFFER_COMPLETE
    uint32_t binaryFormat = 0x9130;
    std::string binary = "fake-binary";
    bool shortBinary = false;                 // glGetProgramBinary returns fewer bytes

    // Counters.
    int compiles = 0;
    int links = 0;
    int binaryUploads = 0;

    // Returns the calls recorded so far and forgets them.
    std::vector<std::string> take();
    // Only the calls whose name starts with `prefix`.
    std::vector<std::string> callsNamed(const std::string& prefix) const;
};

// The process's fake, fresh after resetFakeGl().
FakeGl& fakeGl();
void resetFakeGl();

// The extension lookup of a fake driver: resolves the names in procNames.
navgl::gl::ProcAddress fakeGlLookup(const char* name);

// "GL_ARB_vertex_array_object GL_ARB_get_program_binary GL_KHR_debug" with
// all their functions resolvable.
void enableAllFakeExtensions();

} // namespace qovtest
