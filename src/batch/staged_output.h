#pragma once
// Output of a batch command that never looks complete before it is: every file is written into a
// staging folder inside the output folder and moved to its final name when the command has finished.
// An output folder left by a failed or killed command holds no half-written result under a result's
// name, only the staging folder, whose name says it is partial.

#include <string>
#include <vector>

namespace zarp {

class StagedOutput {
public:
    StagedOutput() = default;
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput();  // a staging folder not committed is removed with what it holds

    // Creates the output folder when missing and the staging folder in it. False with the reason in
    // `error` when the folder cannot be written.
    bool open(const std::string& outDir, std::string& error);

    const std::string& outDir() const { return out_; }
    const std::string& stagingDir() const { return staging_; }

    // Moves every file of the staging folder (sub-folders too) to the same place below the output
    // folder, replacing files of the same name; the files named in `last` (relative paths) move after
    // all others, so that a reader waiting for them finds the rest in place. Removes the staging folder.
    bool commit(std::string& error, const std::vector<std::string>& last = {});

private:
    std::string out_;
    std::string staging_;
};

}  // namespace zarp
