/*
 * Saves files by replacement and reads regular files under a byte limit. For a save, open makes a
 * temporary file, the caller writes through the C stream or the C++ stream laid over it, and
 * commit syncs, closes and renames; discard is the shared clean-up for failure, reopening and
 * destruction. The readers go through openRegular, which checks the opened descriptor and hands it
 * to a stream buffer, a C stream or a read loop that then has to close it.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace zarp {

namespace {

// The permissions a new file gets from the user's mask; read once, the mask is process-wide.
mode_t newFileMode() {
    static const mode_t mode = [] {
        // The mask can only be read by setting it, so the second call puts the old value back at
        // once. A mask of 022 gives 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// A C++ stream over the C stream of the new file; the C stream buffers, this one passes through and
// keeps the first system error for the message.
class FileOutBuf : public std::streambuf {
public:
    explicit FileOutBuf(std::FILE* f) : f_(f) {}
    int error = 0;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (std::fputc(traits_type::to_char_type(c), f_) == EOF) {
            if (!error) error = errno ? errno : EIO;
            return traits_type::eof();
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // A short count returned from here makes the ostream set its badbit, which commit sees
        // later.
        const size_t w = std::fwrite(s, 1, static_cast<size_t>(n), f_);
        if (w != static_cast<size_t>(n) && !error) error = errno ? errno : EIO;
        return static_cast<std::streamsize>(w);
    }

private:
    std::FILE* f_;
};

// Reads a file descriptor in blocks and ends after `limit` bytes.
class FileInBuf : public std::streambuf {
public:
    FileInBuf(int fd, uint64_t limit) : fd_(fd), left_(limit), block_(64 * 1024) {}
    ~FileInBuf() override { ::close(fd_); }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (left_ == 0) return traits_type::eof();
        // Asking for no more than left_ keeps the limit even when the file grows after its size
        // was checked.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left_, block_.size()));
        ssize_t n;
        do n = ::read(fd_, block_.data(), want);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return traits_type::eof();
        left_ -= static_cast<uint64_t>(n);
        setg(block_.data(), block_.data(), block_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    uint64_t left_;
    std::vector<char> block_;
};

std::string sizeText(uint64_t bytes) {
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MB";
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " kB";
    return std::to_string(bytes) + " bytes";
}

// Opens a regular file without blocking on a FIFO; -1 with the reason in `error`.
int openRegular(const std::string& path, uint64_t limit, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = systemReason(errno);
        return -1;
    }
    struct stat st {};
    // The check runs on the open descriptor, not on the path, so the file examined is the one that
    // gets read even if the name is changed meanwhile.
    if (::fstat(fd, &st) != 0) {
        error = systemReason(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return -1;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        error = "larger than " + sizeText(limit) + ", more than this file can hold";
        ::close(fd);
        return -1;
    }
    // Regular files never block; reads go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::string systemReason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// ---- saves ------------------------------------------------------------------------------------------

SavedFile::SavedFile() = default;

SavedFile::~SavedFile() {
    discard();
}

bool SavedFile::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    const fs::path p(path);
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    // The temporary file sits in the target's folder because rename cannot cross file systems. For
    // out/a.txt the pattern is out/.a.txt.saving-XXXXXX, and mkostemp replaces the Xs in place,
    // hence the writable, null-terminated copy.
    std::string name = (dir / ("." + p.filename().string() + ".saving-XXXXXX")).string();
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        error = systemReason(errno);
        return false;
    }
    temp_ = buf.data();
    // The new file gets the permissions of the one it replaces, or those of any new file.
    struct stat st {};
    // mkostemp creates the file with access for its owner alone, so the mode must be set. lstat
    // does not follow a symbolic link, so a link counts as a new file here.
    const mode_t mode =
        ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : newFileMode();
    ::fchmod(fd, mode);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        error = systemReason(errno);
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

std::ostream& SavedFile::out() {
    // Built on first use, so callers that write through file() alone never create it; commit
    // therefore allows for a null buf_ and out_.
    if (!out_) {
        buf_ = std::make_unique<FileOutBuf>(file_);
        out_ = std::make_unique<std::ostream>(buf_.get());
    }
    return *out_;
}

bool SavedFile::commit(std::string& error) {
    if (!file_) {
        error = "the file is not open";
        return false;
    }
    // The first failure wins: once err is set the later steps are skipped, so an incomplete file
    // is not renamed. The buffer's stored error comes first because it holds the cause, whereas
    // the stream state would give just EIO.
    int err = 0;
    auto* ob = static_cast<FileOutBuf*>(buf_.get());
    if (ob && ob->error) err = ob->error;
    if (!err && out_) out_->flush();
    if (!err && out_ && !*out_) err = EIO;  // the writer gave up half-way
    if (!err && std::ferror(file_)) err = errno ? errno : EIO;
    if (!err && std::fflush(file_) != 0) err = errno;
    if (!err && ::fsync(::fileno(file_)) != 0) err = errno;
    // Closed whatever err holds, since fclose frees the stream even when it fails; clearing file_
    // keeps discard from closing it twice.
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (!err && closed != 0) err = errno;
    if (!err && ::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
    if (err) {
        error = systemReason(err);
        discard();
        return false;
    }
    // The temporary name is gone after the rename; forgetting it keeps the destructor from
    // unlinking it.
    temp_.clear();
    out_.reset();
    buf_.reset();
    // The rename itself reaches the disk with the folder.
    const fs::path p(path_);
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void SavedFile::discard() {
    // The stream goes before the buffer it points to, and both before the C stream. The members
    // are reset, so a repeated call does nothing.
    out_.reset();
    buf_.reset();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

std::string saveFile(const std::string& path, std::string_view bytes) {
    return saveFile(path, [&](std::ostream& out) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
}

std::string saveFile(const std::string& path, const std::function<void(std::ostream&)>& produce) {
    SavedFile f;
    std::string error;
    if (f.open(path, error)) {
        // If produce throws, the destructor of f removes the temporary file. A producer can also
        // refuse the save by setting failbit on the stream, which commit turns into a failure.
        produce(f.out());
        if (f.commit(error)) return {};
    }
    return error;
}

// ---- reading ----------------------------------------------------------------------------------------

InputFile::InputFile() : std::istream(nullptr) {}

InputFile::~InputFile() = default;

bool InputFile::open(const std::string& path, uint64_t limit, std::string& error) {
    // Detaches first, so the stream never points to a freed buffer.
    rdbuf(nullptr);
    buf_.reset();
    const int fd = openRegular(path, limit, error);
    if (fd < 0) {
        setstate(std::ios::failbit);
        return false;
    }
    buf_ = std::make_unique<FileInBuf>(fd, limit);
    rdbuf(buf_.get());  // clears the state
    return true;
}

std::FILE* openRegularStream(const std::string& path, uint64_t limit, std::string& error) {
    const int fd = openRegular(path, limit, error);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        error = systemReason(errno);
        ::close(fd);
    }
    return f;
}

std::optional<std::string> readRegularFile(const std::string& path, uint64_t limit, std::string& error) {
    const int fd = openRegular(path, limit, error);
    if (fd < 0) return std::nullopt;
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0) text.reserve(static_cast<size_t>(st.st_size));
    char block[64 * 1024];
    for (;;) {
        // The text never grows past the limit, so the subtraction cannot wrap. With a limit of
        // 100000 and full reads, the loop asks for 65536 bytes, then 34464, then stops at 0.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof block, limit - text.size()));
        if (want == 0) break;
        const ssize_t n = ::read(fd, block, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = systemReason(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(block, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

bool regularFileInside(const std::string& folder, const std::string& path) {
    std::error_code ec;
    const fs::path base = fs::canonical(folder.empty() ? "." : folder, ec);
    if (ec) return false;
    const fs::path target = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(target, ec)) return false;
    // Below the folder: the folder's parts are the first parts of the file's.
    auto b = base.begin(), t = target.begin();
    // Comparing whole path parts keeps /data/ab from passing as inside /data/a, which a string
    // prefix test would allow.
    for (; b != base.end(); ++b, ++t)
        if (t == target.end() || *b != *t) return false;
    return t != target.end();
}

bool sameContent(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    std::string ea, eb;
    InputFile fa, fb;
    if (!fa.open(a, UINT64_MAX, ea) || !fb.open(b, UINT64_MAX, eb)) return false;
    char x[64 * 1024], y[64 * 1024];
    for (;;) {
        fa.read(x, sizeof x);
        fb.read(y, sizeof y);
        const std::streamsize n = fa.gcount();
        if (n != fb.gcount() || std::memcmp(x, y, static_cast<size_t>(n)) != 0) return false;
        // The counts are equal here, so a short block ends both files. For sizes that are a
        // multiple of 65536, one more round gets 0 bytes from each and returns here.
        if (n < static_cast<std::streamsize>(sizeof x)) return true;
    }
}

std::string createFolder(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // A folder that already exists is no error for create_directories, so success is judged by ec
    // and by what dir now is.
    if (!ec && fs::is_directory(dir, ec)) return {};
    return "Cannot create folder " + dir + ": " + (ec ? ec.message() : "a file of that name is in the way");
}

}  // namespace zarp
