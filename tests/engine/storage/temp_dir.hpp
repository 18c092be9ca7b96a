#pragma once

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace navgl {
namespace test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "navgl-storage-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            dir = pattern;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

inline std::string dataPath(const std::string& name) {
    return std::string(QOV_TEST_DATA_DIR) + "/storage/" + name;
}

} // namespace test
} // namespace navgl
