// Streams that behave as the devices users point the program at: an input
// without end, as /dev/zero gives, and an output that takes nothing, as a
// full disk or /dev/full.
#pragma once

#include <cerrno>
#include <cstddef>
#include <streambuf>
#include <vector>

namespace vq::test {

// The same byte over and over. It ends after `most` bytes, so that a reader
// without a bound fails its test rather than exhausting the memory.
class EndlessInput : public std::streambuf {
public:
    explicit EndlessInput(char byte, std::size_t most = std::size_t{64} << 20) : block_(64 * 1024, byte), most_(most) {}

    std::size_t served() const { return served_; }

protected:
    int_type underflow() override {
        if (served_ >= most_) return traits_type::eof();
        setg(block_.data(), block_.data(), block_.data() + block_.size());
        served_ += block_.size();
        return traits_type::to_int_type(block_.front());
    }

private:
    std::vector<char> block_;
    std::size_t most_, served_ = 0;
};

// Every write fails with ENOSPC, and so does every flush after one did.
class FullOutput : public std::streambuf {
protected:
    int_type overflow(int_type) override { return Fail(); }
    std::streamsize xsputn(const char *, std::streamsize) override {
        Fail();
        return 0;
    }
    int sync() override {
        if (!failed_) return 0;
        errno = ENOSPC;
        return -1;
    }

private:
    int_type Fail() {
        failed_ = true;
        errno = ENOSPC;
        return traits_type::eof();
    }

    bool failed_ = false;
};

}  // namespace vq::test
