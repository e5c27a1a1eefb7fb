// The driver's state for one instrument: the resource manager, the instrument
// session, the model's frequency ceiling and the identity, and the transfers
// on that session. The operations of the exported functions are functions of
// their subsystem (waveform/waveform.h, modes/modes.h, arb/arb.h) that take a
// connection. The 19 functions run on one default connection, the session API
// hands out one per instrument; both run this code, so the bytes on the wire
// are the same.
//
// A connection is not locked by itself: whoever calls it holds mutex() for
// the whole of one operation (see api/barrier.h), so that a query and its
// reply are never split by another thread.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands.h"
#include "core/session_recording.h"
#include "platform/memory.h"
#include "visa/visa.h"
#include "vq42xx.h"

namespace vq {

using visa::ViStatus;
using visa::ViUInt32;

// The direction of one transfer on the instrument session.
enum class Transfer { Write, Read };

// The fields of the identification reply, and the resource it came from.
struct Identity {
    std::string resource, maker, model, serial, firmware;
};

class Connection {
public:
    // Which real arguments are checked: those the 19 functions check, or
    // also every other real the instrument is sent, which must be finite.
    enum class RealChecks { AsTheFunctions, AlsoFinite };

    explicit Connection(RealChecks real_checks = RealChecks::AsTheFunctions);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    std::mutex &mutex() { return mutex_; }

    // ---- Opening and closing (core/connection.cpp) ----

    // Opens `resource` (null or empty: the first instrument the resource
    // expression finds) on `backend` (null: the one VQ4210_VISA names) with an
    // exclusive lock, configures the session, identifies the model and sets
    // the ceiling; an open connection is closed first. VI_SUCCESS, or why it
    // failed, with everything it opened closed again and the ceiling as it
    // was.
    ViStatus Open(const char *resource, const char *backend);

    // Closes the instrument session, then the resource manager; the statuses
    // are not examined. The ceiling of the last model stays.
    void Close();

    // Closes, and forgets the ceiling and the identity, as at load.
    void Reset();

    RealChecks real_checks() const { return real_checks_; }
    bool open() const { return session_ != visa::VI_NULL; }
    const Identity &identity() const { return identity_; }
    double max_frequency() const { return max_frequency_; }

    ViStatus SetTimeout(ViUInt32 milliseconds);

    // The modes of `channel` (0 or 1, checked by the caller) as last sent on
    // this connection: unknown, all of them, since it opened.
    struct vq42xx_modes &sent_modes(int channel) {
        return sent_modes_[static_cast<std::size_t>(channel)];
    }

    // Called for every write and read as it ends: its direction, the bytes
    // written or received and its status. Empty: no trace.
    using TraceHandler = std::function<void(Transfer, std::string_view bytes, ViStatus status)>;
    void SetTrace(TraceHandler trace) { trace_ = std::move(trace); }

    // ---- Recording and replay (core/connection_recording.cpp) ----

    // Writes every transfer of the session to `path` as it ends, beginning
    // with the identification exchange of the open (see visa/recording.h);
    // `driver` names the version that records. Null `path`: stops. The
    // recording also ends with Close. VI_SUCCESS or VQ42XX_ERROR_RECORDING.
    ViStatus Record(const char *path, const std::string &driver);

    // What the backend reports of the session for people (a replay: its
    // first divergence), with the status the backend gives with it;
    // VI_ERROR_NSUP_OPER from a backend with nothing to report.
    ViStatus DescribeLink(std::string &text);

    // ---- Transfers: the only code that touches the instrument session ----

    // Sends `bytes` as one write.
    ViStatus Write(std::string_view bytes);

    // Sends `command` as one write; a command that did not compose sends
    // nothing and gives VI_ERROR_INV_PARAMETER.
    ViStatus Write(const core::Command &command);

    // What a query brought back.
    struct QueryResult {
        ViStatus status;        // the first error of the exchange, else the status of the reply's first read
        ViUInt32 received = 0;  // the bytes of that first read
        bool answered = true;   // false: no reply of the query's own could be read; `reply` holds zeros
    };

    // Sends `query` and reads its reply: zero-fills `reply`, then reads at
    // most `count` bytes into it (`count` <= reply.size()); the rest of a
    // longer reply is read and dropped, so that the next query meets its own
    // reply. A reply that opens with the header of another query's reply
    // (core/reply_header.h) is read to its end and dropped, and the next one
    // read, at most kMaxSkippedReplies times. Unanswered, with VI_ERROR_IO,
    // when only such replies came, or when the session was out of step and
    // could not be brought back (see CatchUp): then nothing was sent.
    QueryResult Query(std::string_view query, std::span<char> reply, ViUInt32 count);
    // The same with a composed command; one that did not compose sends
    // nothing, reads nothing and gives VI_ERROR_INV_PARAMETER, unanswered.
    QueryResult Query(const core::Command &query, std::span<char> reply, ViUInt32 count);

    // Sends a counted block, zero bytes and all: one write, and while the
    // VISA library takes fewer bytes than given, further writes of the rest.
    // A write that takes none and reports no error gives VI_ERROR_IO.
    ViStatus WriteBlock(std::span<const char> block);

    // Sends `query` and reads the whole reply into `reply`: a first read of
    // its size, then, when that fills its count, on to the reply's end,
    // growing the block (at most kMaxReadOnBytes more). Replies to other
    // queries are skipped as by Query. `length` receives the bytes read, 0
    // when no reply of the query's own came. Returns the first error of the
    // exchange, VI_ERROR_ALLOC when the block cannot grow, VI_ERROR_IO when
    // no reply of its own came, else the status of the first read.
    ViStatus ReadBlock(const core::Command &query, memory::Block &reply, std::size_t &length);

    // The resource names of the instruments that `backend` (null: the one
    // VQ4210_VISA names) offers, those the resource expression of Open finds;
    // `matches` their number. A backend that cannot list past its first match
    // lists that one: `matches` is then the number it counted, and the result
    // VQ42XX_WARN_FIRST_MATCH_ONLY unless it counted just that one.
    static ViStatus FindInstruments(const char *backend, std::vector<std::string> &names, std::size_t &matches);

    // The most bytes of one reply read beyond its first read.
    static constexpr std::size_t kMaxReadOnBytes = 1u << 20;
    // The most replies to other queries that a query skips.
    static constexpr int kMaxSkippedReplies = 8;
    // The most bytes read away to bring a session back in step.
    static constexpr std::size_t kMaxCatchUpBytes = 2 * kMaxReadOnBytes;
    // The time-out of each read that does so.
    static constexpr ViUInt32 kCatchUpReadTimeoutMs = 50;

private:
    void ConfigureSession();
    ViStatus Identify();
    void CloseManager();
    bool CatchUp();
    ViStatus ReadPiece(void *into, ViUInt32 count, ViUInt32 &got);
    ViStatus ReadFirstOfOwnReply(std::string_view query, std::span<char> into, ViUInt32 &got, bool &own);
    ViStatus ReadRestOfReply(ViStatus first_read, memory::Block *kept, std::size_t &length);
    void Traced(Transfer transfer, const void *bytes, std::size_t count, ViStatus status);

    std::mutex mutex_;
    RealChecks real_checks_;
    visa::ViSession rm_ = visa::VI_NULL;       // the resource manager session
    visa::ViSession session_ = visa::VI_NULL;  // the instrument session
    double max_frequency_ = 0.0;               // the identified model's ceiling, hertz; 0 before any
    ViUInt32 timeout_ms_ = 0;                  // the session's own time-out
    // A read gave up before its reply's end (a time-out, an error, the bound
    // of reading on): what is left of that reply, or a reply that comes late,
    // may still be on its way.
    bool out_of_step_ = false;
    Identity identity_;
    TraceHandler trace_;
    SessionRecording recording_;
    std::array<struct vq42xx_modes, 2> sent_modes_{};
};

}  // namespace vq
