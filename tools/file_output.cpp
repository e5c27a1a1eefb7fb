/*
 * Add turns down a bad path early, while nothing is on disk yet, and hands out the stream that the
 * caller fills. Commit takes the contents as they stand at that moment, so all output must be
 * streamed before it. Creating and writing come first for every file, and renaming starts only
 * after that.
 */
#include "file_output.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "escapes.h"
#include "outcome.h"

#if defined(_WIN32)
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace vq::cli {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void CannotWrite(const std::string &path, const std::string &why) {
    throw Failure("cannot write " + QuotedPath(path) + ": " + why);
}

#if defined(_WIN32)
int CreateNew(const std::string &path) {
    int fd = -1;
    // Binary mode keeps each newline as one byte, so the file holds exactly the bytes collected in
    // memory.
    _sopen_s(&fd, path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
    return fd;
}
int WriteSome(int fd, const char *bytes, std::size_t count) { return _write(fd, bytes, static_cast<unsigned>(count)); }
int CloseFile(int fd) { return _close(fd); }
#else
// The umask still narrows the 0666, and O_CLOEXEC keeps the descriptor from programs started
// meanwhile.
int CreateNew(const std::string &path) { return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666); }
ssize_t WriteSome(int fd, const char *bytes, std::size_t count) { return write(fd, bytes, count); }
int CloseFile(int fd) { return close(fd); }
#endif

// Creates a temporary file beside `target` that did not exist before (so
// that no file or link of another is written through) and writes `bytes`
// into it. Returns its path, or throws a Failure.
std::string WriteTemporary(const std::string &target, const std::string &bytes) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = target + ".tmp" + std::to_string(random() % 1000000000);
        const int fd = CreateNew(path);
        // Only a name already taken is worth another random number; other errors end the attempt
        // at once.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) CannotWrite(target, std::strerror(errno));
        std::size_t written = 0;
        while (written < bytes.size()) {
            // A write may take less than asked: if 60 of 100 bytes went out, the next call starts
            // at byte 60 with 40 left.
            const auto count = WriteSome(fd, bytes.data() + written, bytes.size() - written);
            if (count <= 0) break;
            written += static_cast<std::size_t>(count);
        }
        // Saved before the close, which may overwrite errno.
        const int error = written == bytes.size() ? 0 : errno;
        if (CloseFile(fd) != 0 || error != 0) {
            std::error_code ignored;
            fs::remove(path, ignored);
            CannotWrite(target, std::strerror(error != 0 ? error : errno));
        }
        return path;
    }
    CannotWrite(target, "no temporary file could be created beside it");
}

}  // namespace

std::ostream &OutputFiles::Add(const std::string &path) {
    std::error_code error;
    if (fs::is_directory(path, error)) CannotWrite(path, "it is a directory");
    const fs::path parent = fs::path(path).parent_path();
    // A bare name such as "plot.svg" has an empty parent and means the current directory, so there
    // is nothing to check.
    if (!parent.empty() && !fs::is_directory(parent, error))
        CannotWrite(path, "no directory " + QuotedPath(parent.string()));
    // Each File has its own allocation, so streams handed out earlier stay valid when the vector
    // grows.
    files_.push_back(std::make_unique<File>());
    files_.back()->path = path;
    return files_.back()->contents;
}

void OutputFiles::Commit() {
    std::vector<std::string> temporaries;
    try {
        for (const auto &file : files_) temporaries.push_back(WriteTemporary(file->path, file->contents.str()));
        for (std::size_t i = 0; i < files_.size(); ++i) {
            std::error_code error;
            fs::rename(temporaries[i], files_[i]->path, error);
            if (error) CannotWrite(files_[i]->path, error.message());
            // An empty entry marks a temporary that has become its target, so the cleanup below
            // passes over it.
            temporaries[i].clear();
        }
    } catch (...) {
        for (const std::string &temporary : temporaries) {
            std::error_code ignored;
            if (!temporary.empty()) fs::remove(temporary, ignored);
        }
        throw;
    }
}

}  // namespace vq::cli
