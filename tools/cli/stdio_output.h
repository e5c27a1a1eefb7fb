// The program's standard output as a stream buffer over a C stream, which
// keeps the reason a write failed for the end of the program: the stream
// buffer that the C++ run time puts under std::cout loses it.
#pragma once

#include <cstdio>
#include <streambuf>

namespace vq::cli {

class StdioOutput : public std::streambuf {
public:
    explicit StdioOutput(std::FILE *file) : file_(file) {}

protected:
    int_type overflow(int_type byte) override;
    std::streamsize xsputn(const char *bytes, std::streamsize count) override;
    // Flushes the C stream. Fails, with errno set to its reason, when this or
    // any write before failed.
    int sync() override;

private:
    void Remember(int error);

    std::FILE *file_;
    int error_ = 0;  // the errno of the first write that failed
};

}  // namespace vq::cli
