/*
 * Gives a fixture its own scratch folder: the constructor creates it empty, write and read take
 * paths relative to it, and the destructor deletes it with its contents.
 */
#include "support/temp_dir.h"

#include <unistd.h>
#include <atomic>
#include <fstream>
#include <sstream>

namespace zarp {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("zarp_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Process ids recur, so an earlier run may have left a folder of this name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // With ec a failed removal is ignored; an exception leaving a destructor would end the
    // program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& relative, const std::string& content) const {
    auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << content;
}

std::string TempDir::read(const std::string& relative) const {
    std::ifstream f(path_ / relative, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace zarp
