/*
 * Gathers output files in a hidden folder below the output folder, then renames them into place.
 * open() has to succeed before files are staged and commit() is called. A non-empty staging_ marks
 * a folder still owned: a completed commit() clears it, otherwise the destructor deletes the
 * folder with its contents.
 */
#include "batch/staged_output.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

namespace zarp {

namespace fs = std::filesystem;

namespace {

// Keeps the folder names of several objects in one process apart.
std::atomic<int> stagingCounter{0};

}  // namespace

StagedOutput::~StagedOutput() {
    if (staging_.empty()) return;
    std::error_code ec;
    fs::remove_all(staging_, ec);
}

bool StagedOutput::open(const std::string& outDir, std::string& error) {
    std::error_code ec;
    const fs::path out = outDir.empty() ? fs::path(".") : fs::path(outDir);
    if (!fs::is_directory(out, ec)) {
        fs::create_directories(out, ec);
        if (ec || !fs::is_directory(out, ec)) {
            error = "Cannot create the output folder " + out.string() + (ec ? ": " + ec.message() : "");
            return false;
        }
    }
    // Below the output folder, so the renames in commit() normally stay within one file system, as
    // rename requires.
    const fs::path staging = out / (".zarp-batch-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(stagingCounter++) + ".part");
    // An existing folder gives false without an error code, so it is refused, not shared.
    if (!fs::create_directory(staging, ec) || ec) {
        error = "Cannot write to the output folder " + out.string() + (ec ? ": " + ec.message() : "");
        return false;
    }
    out_ = out.string();
    staging_ = staging.string();
    return true;
}

bool StagedOutput::commit(std::string& error, const std::vector<std::string>& last) {
    std::error_code ec;
    std::vector<fs::path> files, late;
    for (auto it = fs::recursive_directory_iterator(staging_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path rel = fs::relative(it->path(), staging_, ec);
        const bool isLate = std::find(last.begin(), last.end(), rel.generic_string()) != last.end();
        (isLate ? late : files).push_back(rel);
    }
    if (ec) {
        error = "Cannot read the staging folder " + staging_ + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    // Late files keep the order the walk found them in, not that of `last`.
    files.insert(files.end(), late.begin(), late.end());
    for (const fs::path& rel : files) {
        const fs::path target = fs::path(out_) / rel;
        fs::create_directories(target.parent_path(), ec);
        fs::rename(fs::path(staging_) / rel, target, ec);
        // Files already moved stay in place; the destructor deletes the rest.
        if (ec) {
            error = "Cannot move " + rel.string() + " into " + out_ + ": " + ec.message();
            return false;
        }
    }
    fs::remove_all(staging_, ec);
    staging_.clear();
    return true;
}

}  // namespace zarp
