// A scripted VISA backend ("@fake") that records every call and answers with
// scripted statuses and replies; quiet, it records nothing and answers every
// read from a fixed round of replies, the benchmarks' instrument. The tests'
// fixture is in driver_test.h.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "visa/visa.h"

namespace vq::test {

using visa::ViStatus;

// One recorded call: its operation ("viWrite", ..., or "Delay") and its
// arguments in a fixed form; `bytes` holds what a viWrite wrote.
struct Call {
    std::string op;
    std::string args;
    std::string bytes;

    std::string Text() const { return op + "(" + args + ")"; }
};

class FakeVisa {
public:
    // Native ids the fake hands out: managers from 100, find lists from 300,
    // sessions from 500.
    static constexpr visa::ViUInt32 kFirstManager = 100, kFirstList = 300, kFirstSession = 500;

    struct Reply {
        std::string bytes;
        ViStatus status;
        bool arrived = true;        // readable now
        bool with_last = false;     // arrives with the reply queued before it
        std::size_t delivered = 0;  // the bytes reads have taken of it
    };

    // When a queued reply can be read, as an instrument answers a query once
    // it has been written.
    enum class Arrival {
        AfterNextWrite,  // the answer to the next write that has none yet
        WithLast,        // behind the reply queued before it, with the same write
        Already,         // waiting on the session now: the late answer to an earlier query
    };

    // The next call of `op` returns `status` (queued per operation; default 0).
    void Answer(const std::string &op, ViStatus status) { statuses_[op].push_back(status); }

    // The next viWrite takes at most `bytes` of what it is given and says so
    // in its count, as a library that wrote fewer (queued; default: all).
    void LimitWrite(visa::ViUInt32 bytes) { write_limits_.push_back(bytes); }

    // A read delivers the oldest reply, `bytes` and `status`, once it has
    // arrived. A read whose count the bytes exceed delivers as many as it
    // asks for with VI_SUCCESS_MAX_CNT and leaves the rest for the next read,
    // as a device's reply stays on the session. With no reply arrived a read
    // delivers no byte and VI_ERROR_TMO. Every viWrite, whatever its status,
    // brings the oldest reply still waiting (and those queued WithLast behind
    // it).
    void QueueReply(const std::string &bytes, ViStatus status = visa::VI_SUCCESS,
                    Arrival arrival = Arrival::AfterNextWrite);

    // Quiet from now on: records no call and answers every read with
    // `replies` in turn, the first again after the last, each whole (cut to
    // the read's count) with VI_SUCCESS; queued statuses still apply. No call
    // allocates, so that a benchmark measures the driver's own work.
    void RepeatReplies(std::vector<std::string> replies);
    bool quiet() const { return !repeated_.empty(); }

    // What a search finds, in order; a find list hands them out one by one.
    std::vector<std::string> resources = {"USB0::0xF4ED::0xEE3A::SN0001::0::INSTR"};

    const std::vector<Call> &calls() const { return calls_; }
    std::vector<std::string> CallTexts() const;
    std::vector<std::string> Writes() const;  // the bytes of every viWrite, in order
    void ClearCalls() { calls_.clear(); }
    void TruncateCalls(std::size_t size) { calls_.resize(std::min(size, calls_.size())); }

    // Backend side.
    ViStatus Record(const std::string &op, const std::string &args, const std::string &bytes = {});
    ViStatus QueuedStatus(std::string_view op);  // the status the next call of `op` returns
    const std::string &NextRepeatedReply();
    visa::ViUInt32 NewManager() { return next_manager_++; }
    visa::ViUInt32 NewList() { return next_list_++; }
    visa::ViUInt32 NewSession() { return next_session_++; }
    Reply *ArrivedReply();  // the oldest reply, once it has arrived; null before
    void DropReply();
    void BringNextReply();
    visa::ViUInt32 WriteLimit(visa::ViUInt32 count);
    std::size_t &FoundSoFar(visa::ViUInt32 list) { return found_[list]; }

private:
    std::vector<Call> calls_;
    std::map<std::string, std::deque<ViStatus>, std::less<>> statuses_;
    std::deque<Reply> replies_;
    std::vector<std::string> repeated_;
    std::size_t next_repeated_ = 0;
    std::deque<visa::ViUInt32> write_limits_;
    std::map<visa::ViUInt32, std::size_t> found_;  // per find list, the matches handed out
    visa::ViUInt32 next_manager_ = kFirstManager, next_list_ = kFirstList, next_session_ = kFirstSession;
};

// Sets an environment variable; a null value empties it, which every setting
// the tests use reads as unset.
void SetEnvironment(const char *name, const char *value);

// Puts the driver's VISA layer on `fake` (VQ4210_VISA=@fake, pauses handed to
// it instead of slept, recorded as "Delay" calls); null takes it off again.
void UseFakeVisa(FakeVisa *fake);

}  // namespace vq::test
