// Files written whole or not at all: each is collected in memory, written to
// a new temporary file beside its target, and all are renamed onto their
// targets once every one was written. A target that is a device or a pipe
// (/dev/null, /dev/stdout, a FIFO) cannot be replaced: it is written into.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vq::front {

class OutputFiles {
public:
    OutputFiles() = default;
    OutputFiles(const OutputFiles &) = delete;
    OutputFiles &operator=(const OutputFiles &) = delete;

    // The stream for the file at `path`. Throws a Failure, before anything
    // is written, when `path` is a directory or names no directory that
    // exists.
    std::ostream &Add(const std::string &path);

    // Writes every file to its temporary, then every device, and renames the
    // temporaries onto their targets (for a link, onto the file it names).
    // Throws a Failure that says why, leaving every file target as it was,
    // when a temporary or a device cannot be written; the temporaries are
    // removed then.
    void Commit();

private:
    struct File {
        std::string path;         // as given, for messages
        std::string destination;  // the file replaced (a link's file), or the device written into
        bool device = false;
        std::ostringstream contents;
    };
    std::vector<std::unique_ptr<File>> files_;
};

}  // namespace vq::front
