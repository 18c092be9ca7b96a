#pragma once

// Writes what a test drew to a PNG so a developer can look at it.

#include <cstdint>
#include <string>

namespace qovtest {

// RGBA bytes, rows top-down. Returns false when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const uint8_t* rgba);

// Same for rows bottom-up, as glReadPixels returns them.
bool writePngFromGl(const std::string& path, int width, int height, const uint8_t* rgba);

// Folder for test output: $QOV_TEST_OUTPUT_DIR, else the system temp folder.
std::string outputPath(const std::string& fileName);

} // namespace qovtest
