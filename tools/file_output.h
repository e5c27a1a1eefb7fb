// Files written whole or not at all: each is collected in memory, written to
// a new temporary file beside its target, and all are renamed onto their
// targets once every one was written.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vq::cli {

class OutputFiles {
public:
    OutputFiles() = default;
    OutputFiles(const OutputFiles &) = delete;
    OutputFiles &operator=(const OutputFiles &) = delete;

    // The stream for the file at `path`. Throws a Failure, before anything
    // is written, when `path` is a directory or names no directory that
    // exists.
    std::ostream &Add(const std::string &path);

    // Writes every file to its temporary and renames them onto their
    // targets. Throws a Failure, leaving every target as it was, when a
    // temporary cannot be written; the temporaries are removed then.
    void Commit();

private:
    struct File {
        std::string path;
        std::ostringstream contents;
    };
    std::vector<std::unique_ptr<File>> files_;
};

}  // namespace vq::cli
