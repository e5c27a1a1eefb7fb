/*
 * Collects each output in memory and commits them together, so that a failure while writing leaves
 * the file targets untouched. Add resolves and checks a target and hands out its stream; Commit
 * later takes the collected text through three passes: temporaries, devices, renames. The helpers
 * below work on plain descriptors, with errno as the carrier of the reason, and turn it into a
 * Failure that names the path as the user gave it.
 */
#include "front/file_output.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "front/escapes.h"
#include "front/outcome.h"

#if defined(_WIN32)
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace vq::front {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void CannotWrite(const std::string &path, const std::string &why) {
    throw Failure("cannot write " + QuotedPath(path) + ": " + why);
}

#if defined(_WIN32)
// _O_EXCL makes an existing name an error, and _O_BINARY keeps line ends as they were collected.
// The descriptor is -1 on failure, as with open elsewhere.
int CreateNew(const std::string &path) {
    int fd = -1;
    _sopen_s(&fd, path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
    return fd;
}
int OpenExisting(const std::string &path) {
    int fd = -1;
    _sopen_s(&fd, path.c_str(), _O_WRONLY | _O_BINARY, _SH_DENYNO, 0);
    return fd;
}
int WriteSome(int fd, const char *bytes, std::size_t count) { return _write(fd, bytes, static_cast<unsigned>(count)); }
int CloseFile(int fd) { return _close(fd); }
#else
// O_EXCL refuses a name that exists, even a dangling link, with EEXIST, which WriteTemporary takes
// as the sign to try another name. The umask narrows the mode 0666.
int CreateNew(const std::string &path) { return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666); }
// Without O_CREAT, a device or pipe that has gone since Add gives an error and no regular file in
// its place.
int OpenExisting(const std::string &path) { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }
ssize_t WriteSome(int fd, const char *bytes, std::size_t count) { return write(fd, bytes, count); }
int CloseFile(int fd) { return close(fd); }
#endif

// Writes all of `bytes` to `fd` and closes it. Returns the errno of the
// first failure, else 0.
int WriteAllAndClose(int fd, const std::string &bytes) {
    int error = 0;
    for (std::size_t written = 0; written < bytes.size();) {
        // A write may take only part of the bytes: if a pipe accepts 4096 of 10000, the next round
        // offers the remaining 5904.
        const auto count = WriteSome(fd, bytes.data() + written, bytes.size() - written);
        // A signal that interrupted the write before any byte went out is no failure; the same
        // bytes are offered again.
        if (count < 0 && errno == EINTR) continue;
        // Zero bytes taken with some still left would repeat forever, so it counts as an I/O
        // error.
        if (count <= 0) {
            error = count < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // The descriptor is closed on the failure path too. Some file systems report a failed write
    // only on close, so its error counts, but it never hides an earlier one.
    if (CloseFile(fd) != 0 && error == 0) error = errno;
    return error;
}

// Why no file could be created at `path`: a directory that exists yet takes
// no entry (the kernel's own, such as /proc) is named as such, since its
// "no such file or directory" misleads.
std::string WhyNotCreated(const std::string &path, int error) {
    const fs::path parent = fs::path(path).parent_path();
    const fs::path directory = parent.empty() ? fs::path(".") : parent;
    std::error_code ignored;
    if (error == ENOENT && fs::is_directory(directory, ignored)) {
        return "the directory " + QuotedPath(directory.string()) + " takes no new files";
    }
    return std::strerror(error);
}

// Creates a temporary file beside `destination` that did not exist before
// (so that no file or link of another is written through) and writes `bytes`
// into it. Returns its path, or throws a Failure that names `shown`.
std::string WriteTemporary(const std::string &shown, const std::string &destination, const std::string &bytes) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = destination + ".tmp" + std::to_string(random() % 1000000000);
        const int fd = CreateNew(path);
        // Only a name already taken is worth another random number; any other error would return
        // with the next name too.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) CannotWrite(shown, WhyNotCreated(path, errno));
        // The half-written file is removed here because Commit learns a temporary's path only when
        // this function returns it.
        if (const int error = WriteAllAndClose(fd, bytes); error != 0) {
            std::error_code ignored;
            fs::remove(path, ignored);
            CannotWrite(shown, std::strerror(error));
        }
        return path;
    }
    CannotWrite(shown, "no temporary file could be created beside it");
}

// Writes `bytes` into the device or pipe `destination`.
void WriteDevice(const std::string &shown, const std::string &destination, const std::string &bytes) {
    const int fd = OpenExisting(destination);
    if (fd < 0) CannotWrite(shown, std::strerror(errno));
    if (const int error = WriteAllAndClose(fd, bytes); error != 0) CannotWrite(shown, std::strerror(error));
}

}  // namespace

std::ostream &OutputFiles::Add(const std::string &path) {
    std::error_code error;
    // A path that does not exist yet is no error here: its status is neither a directory nor
    // existing, so it goes on as a new regular file.
    const fs::file_status status = fs::status(path, error);  // of what a link names
    if (fs::is_directory(status)) CannotWrite(path, "it is a directory");
    auto file = std::make_unique<File>();
    file->path = path;
    file->destination = path;
    file->device = fs::exists(status) && !fs::is_regular_file(status);
    // Renaming onto a link would replace the link itself, so the destination becomes the file at
    // its end. The temporary then lies beside that file, in the same directory as the rename's
    // target.
    if (fs::is_regular_file(status)) {
        const fs::path resolved = fs::canonical(path, error);
        if (!error) file->destination = resolved.string();
    }
    const fs::path parent = fs::path(file->destination).parent_path();
    // A bare name such as "out.csv" has an empty parent and means the current directory, which
    // needs no check.
    if (!file->device && !parent.empty() && !fs::is_directory(parent, error)) {
        CannotWrite(path, "no directory " + QuotedPath(parent.string()));
    }
    // Each File has its own allocation, so the stream returned stays valid when later calls make
    // the vector grow.
    files_.push_back(std::move(file));
    return files_.back()->contents;
}

void OutputFiles::Commit() {
    // One slot for each file, empty for a device and for a file already renamed; the handler below
    // removes whatever the other slots name.
    std::vector<std::string> temporaries(files_.size());
    try {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const File &file = *files_[i];
            if (!file.device) temporaries[i] = WriteTemporary(file.path, file.destination, file.contents.str());
        }
        // What a device has received cannot be taken back, so devices wait until all temporaries
        // are written. They still come before the renames, so a device that fails leaves the file
        // targets as they were.
        for (const auto &file : files_) {
            if (file->device) WriteDevice(file->path, file->destination, file->contents.str());
        }
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (files_[i]->device) continue;
            std::error_code error;
            fs::rename(temporaries[i], files_[i]->destination, error);
            if (error) CannotWrite(files_[i]->path, error.message());
            // After the rename the temporary's name no longer exists, so there is nothing left to
            // remove for this file.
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

}  // namespace vq::front
