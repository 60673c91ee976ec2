#pragma once
// The program's file I/O at the operating-system level: every file it saves goes through SavedFile,
// every file a reader takes in through InputFile.
//
// A save is written to a new file beside the old one, flushed to the disk and renamed over the old
// name. A save that fails or is killed half-way leaves the old file as it was; a name that is a
// symbolic link is replaced by the new file, the file the link pointed to is never written through.
//
// A reader takes regular files only (a FIFO or a device would block it or never end) and no more
// bytes than the format it reads can hold: each reader states that limit, and a larger file is
// refused before anything is read.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace zarp {

inline constexpr uint64_t kMiB = uint64_t{1} << 20;

// The reason of the last failed system call, in the system's words.
std::string systemReason(int error);

class SavedFile {
public:
    SavedFile();
    SavedFile(const SavedFile&) = delete;
    SavedFile& operator=(const SavedFile&) = delete;
    ~SavedFile();  // a file not committed is removed; the old one stays

    // Creates the new file beside `path`. False with the reason in `error` (folder missing or not
    // writable, ...).
    bool open(const std::string& path, std::string& error);

    // Two ways to write into it: a C stream for the picture writers, a C++ stream for the rest.
    std::FILE* file() { return file_; }
    std::ostream& out();

    // Flushes to the disk and renames the new file over `path`. False with the reason in `error` when
    // a write failed (full disk, ...) or the stream was marked failed; the old file stays then.
    bool commit(std::string& error);

    // Drops the new file; the old one stays.
    void discard();

private:
    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<std::streambuf> buf_;
    std::unique_ptr<std::ostream> out_;
};

// Saves a whole file through SavedFile: empty on success, else the reason of the failure.
std::string saveFile(const std::string& path, std::string_view bytes);
std::string saveFile(const std::string& path, const std::function<void(std::ostream&)>& produce);

// A regular file open for reading, at most `limit` bytes of it.
class InputFile : public std::istream {
public:
    InputFile();
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False with the reason in `error`: the file cannot be opened, is no regular file or holds more
    // than `limit` bytes. Nothing is read then.
    bool open(const std::string& path, uint64_t limit, std::string& error);

private:
    std::unique_ptr<std::streambuf> buf_;
};

// A regular file of at most `limit` bytes as a C stream (closed with fclose); nullptr with the reason.
std::FILE* openRegularStream(const std::string& path, uint64_t limit, std::string& error);

// The whole of a regular file of at most `limit` bytes; nullopt with the reason in `error`.
std::optional<std::string> readRegularFile(const std::string& path, uint64_t limit, std::string& error);

// True when `path` resolves, through every link, to a regular file below `folder` (resolved too).
bool regularFileInside(const std::string& folder, const std::string& path);

// True when both files hold the same bytes (or are one file).
bool sameContent(const std::string& a, const std::string& b);

// Creates `dir` with its parents; empty on success, else "Cannot create folder <dir>: <reason>".
std::string createFolder(const std::string& dir);

}  // namespace zarp
