// The session API: a connection per instrument, reached by a handle that is
// never reused, each call under that connection's lock and with nothing
// thrown crossing it.
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "api/barrier.h"
#include "api/checks.h"
#include "api/session_access.h"
#include "api/status_text.h"
#include "arb/arb.h"
#include "arb/transfer_block.h"
#include "modes/modes.h"
#include "visa/replay_backend.h"
#include "vq42xx.h"
#include "waveform/waveform.h"

namespace vq {
namespace {

using visa::ViStatus;

// The open sessions. Handles count up from 1; once they are all used up, no
// further session opens.
class Sessions {
public:
    // Takes over the caller's share of the connection and returns its new handle. When it returns
    // 0 the connection is in no table and goes with the last share, and vq42xx_open reports
    // VI_ERROR_SYSTEM_ERROR.
    vq42xx_session Add(std::shared_ptr<Connection> connection) {
        std::lock_guard lock(mutex_);
        // Counting past the last handle brings next_ back to 0. This test comes before the
        // increment, so next_ then stays at 0 and no handle is given out twice.
        if (next_ == 0) return 0;
        const vq42xx_session handle = next_++;
        connections_.emplace(handle, std::move(connection));
        return handle;
    }

    // Returns a share of the connection, not a reference into the map, so a Remove on another
    // thread cannot destroy it while the caller works with it. The mutex is held for the lookup
    // alone, so a slow transfer on one session does not hold up the others.
    std::shared_ptr<Connection> Find(vq42xx_session handle) {
        std::lock_guard lock(mutex_);
        const auto found = connections_.find(handle);
        return found == connections_.end() ? nullptr : found->second;
    }

    // Hands the table's share to the caller. Of two threads that close the same handle, one gets
    // the connection and the other nullptr.
    std::shared_ptr<Connection> Remove(vq42xx_session handle) {
        std::lock_guard lock(mutex_);
        const auto found = connections_.find(handle);
        if (found == connections_.end()) return nullptr;
        // Moved out before the erase, so that erasing the entry does not destroy the connection
        // while mutex_ is held.
        std::shared_ptr<Connection> removed = std::move(found->second);
        connections_.erase(found);
        return removed;
    }

private:
    // Guards connections_ and next_ only. What is done on a connection goes under that
    // connection's own lock, through api::Locked.
    std::mutex mutex_;
    std::unordered_map<vq42xx_session, std::shared_ptr<Connection>> connections_;
    // 0 stands for no session: vq42xx_open stores it before it tries to open, and Add returns it
    // when the handles have run out.
    vq42xx_session next_ = 1;
};

// Never destroyed, like the default connection: nothing runs at unload.
Sessions &OpenSessions() {
    // A local static is initialised once even when several threads make the first call, and a
    // plain pointer has no destructor to run.
    static Sessions *const sessions = new Sessions;
    return *sessions;
}

// Runs `operation` on the connection of `session` under its lock. A session
// closed meanwhile is not open any more.
template <typename Operation>
int OnSession(vq42xx_session session, Operation &&operation) {
    // The lookup is inside the guard too, since locking the table's mutex can throw as well.
    return api::Guarded([&] {
        // This local share keeps the connection alive until the operation has returned, even if
        // vq42xx_close takes the handle out of the table in between.
        const std::shared_ptr<Connection> connection = OpenSessions().Find(session);
        if (connection == nullptr) return visa::VI_ERROR_INV_OBJECT;
        // open() is asked again under the lock: a thread may have found the connection and then
        // waited here while vq42xx_close was closing it. Without the test its operation would run
        // on a closed connection.
        return api::Locked(*connection,
                           [&](Connection &c) { return c.open() ? operation(c) : visa::VI_ERROR_INV_OBJECT; });
    });
}

// Copies `text` into `field`, cut to fit with its zero.
template <std::size_t N>
void CopyField(char (&field)[N], const std::string &text) {
    // N is deduced from the array itself, so a field given as a mere pointer does not compile. A
    // zero inside the text ends the copy there.
    std::snprintf(field, N, "%s", text.c_str());
}

// The names, each behind a line feed, as many whole ones as fit with the zero.
ViStatus ListNames(const std::vector<std::string> &names, char *buffer, size_t size) {
    // Counts the characters written so far without the closing zero, so buffer + used is where the
    // next name overwrites that zero.
    std::size_t used = 0;
    // Makes the result an empty string when there are no names or the first does not fit. It needs
    // a size of at least 1, which vq42xx_find has checked.
    buffer[0] = '\0';
    for (const std::string &name : names) {
        // The 1 is the line feed, and >= keeps a place for the zero. With names of 3 and 4
        // characters, size 10 takes both: 0 + 3 + 1 = 4, then 4 + 4 + 1 = 9, which is below 10.
        // With size 9 the second is left out and the buffer keeps the first name whole.
        if (used + name.size() + 1 >= size) return visa::VI_SUCCESS_MAX_CNT;
        std::snprintf(buffer + used, size - used, "%s\n", name.c_str());
        used += name.size() + 1;
    }
    return visa::VI_SUCCESS;
}

// Why `backend` does not start: a library's loader, a replay's file; nothing
// for the other built-in backends.
std::string BackendFailure(const char *backend) {
    constexpr std::string_view kReplay = "@replay:";
    // A null backend becomes an empty view, which has neither prefix. It therefore ends at
    // DescribeLibraryFailure, which receives the null pointer itself.
    const std::string_view named = backend != nullptr ? backend : "";
    // Must come before the test for "@", which a replay's name would pass too and so lose its
    // reason. Only what follows the prefix is handed on: "@replay:run.txt" gives "run.txt".
    if (named.starts_with(kReplay)) return visa::DescribeReplayFailure(backend + kReplay.size());
    return named.starts_with("@") ? std::string() : visa::DescribeLibraryFailure(backend);
}

}  // namespace

// Gives the template OnSession an ordinary function as its entry, so that other files reach
// sessions without seeing the table. The callable comes as a function pointer and its context,
// which is used only until this returns.
int api::OnSessionWith(vq42xx_session session, int (*operation)(Connection &, void *), void *context) {
    return OnSession(session, [&](Connection &c) { return operation(c, context); });
}

}  // namespace vq

using vq::Connection;
using vq::CopyField;
using vq::OnSession;
using vq::visa::ViStatus;

// The text is a string literal from the tables of status_text.cpp: it stays valid while the
// library is loaded, and the caller must not free it.
const char *VQ42XX_CALL vq42xx_status_text(int status) { return vq::api::DescribeStatus(status).text; }

const char *VQ42XX_CALL vq42xx_status_name(int status) { return vq::api::DescribeStatus(status).name; }

const char *VQ42XX_CALL vq42xx_version(void) { return VQ42XX_VERSION; }

// The codes -1 to -3 count from buffer, not from backend, which is not checked here.
int VQ42XX_CALL vq42xx_find(const char *backend, char *buffer, size_t size, int *count) {
    if (buffer == nullptr) return -1;
    if (size == 0) return -2;
    if (count == nullptr) return -3;
    return vq::api::Guarded([&] {
        *count = 0;
        // Cleared along with the count before the search, so a failed search leaves an empty list
        // rather than the caller's old contents.
        buffer[0] = '\0';
        std::vector<std::string> names;
        std::size_t matches = 0;
        const ViStatus found = Connection::FindInstruments(backend, names, matches);
        // Only negative codes are failures. A warning goes on, so that the names found are still
        // listed.
        if (found < vq::visa::VI_SUCCESS) return found;
        *count = static_cast<int>(std::min<std::size_t>(matches, INT_MAX));
        // The count is already set, so a caller whose buffer was too short still learns the number
        // of matches.
        const ViStatus listed = vq::ListNames(names, buffer, size);
        // A list cut short takes precedence over a warning from the search; that warning is
        // returned only when the names fitted.
        return listed != vq::visa::VI_SUCCESS ? listed : found;
    });
}

int VQ42XX_CALL vq42xx_backend_failure(const char *backend, char *buffer, size_t size) {
    if (buffer == nullptr) return -1;
    if (size == 0) return -2;
    // Done ahead of the guard, so the buffer holds a string even if finding the reason throws.
    buffer[0] = '\0';
    return vq::api::Guarded([&] {
        const std::string failure = vq::BackendFailure(backend);
        std::snprintf(buffer, size, "%s", failure.c_str());
        // The text needs size - 1 characters at most: with size 10, 9 characters fit, while 10 are
        // cut to 9 and give VI_SUCCESS_MAX_CNT.
        return failure.size() < size ? vq::visa::VI_SUCCESS : vq::visa::VI_SUCCESS_MAX_CNT;
    });
}

int VQ42XX_CALL vq42xx_open(const char *resource, const char *backend, vq42xx_session *session) {
    if (session == nullptr) return -1;
    *session = 0;
    return vq::api::Guarded([&] {
        // Shared because the table and each call under way hold the connection together; whichever
        // lets go last destroys it.
        auto connection = std::make_shared<Connection>(Connection::RealChecks::AlsoFinite);
        // Anything but VI_SUCCESS ends the opening here, a positive completion code included. The
        // handle then stays 0 and the connection is dropped.
        if (const ViStatus opened = connection->Open(resource, backend); opened != vq::visa::VI_SUCCESS) return opened;
        *session = vq::OpenSessions().Add(std::move(connection));
        return *session != 0 ? vq::visa::VI_SUCCESS : vq::visa::VI_ERROR_SYSTEM_ERROR;
    });
}

// An operation of another thread on the session finishes before it closes.
int VQ42XX_CALL vq42xx_close(vq42xx_session session) {
    return vq::api::Guarded([&] {
        // Removed from the table before it is closed: from here on no new call finds the session,
        // and a call that found it earlier either finishes first or sees open() false under the
        // lock.
        const std::shared_ptr<Connection> connection = vq::OpenSessions().Remove(session);
        // This is also the answer to a second close of the same handle.
        if (connection == nullptr) return vq::visa::VI_ERROR_INV_OBJECT;
        // The comma drops whatever Close yields, so a session that was in the table reports
        // success once closed.
        return vq::api::Locked(*connection, [](Connection &c) { return c.Close(), vq::visa::VI_SUCCESS; });
    });
}

int VQ42XX_CALL vq42xx_identity(vq42xx_session session, struct vq42xx_identity *identity) {
    // Tested before the session is looked up, so a null pointer gives -1 even for a handle that is
    // not open.
    if (identity == nullptr) return -1;
    return OnSession(session, [&](Connection &c) {
        // A string longer than its field is cut, and the status does not tell.
        CopyField(identity->resource, c.identity().resource);
        CopyField(identity->maker, c.identity().maker);
        CopyField(identity->model, c.identity().model);
        CopyField(identity->serial, c.identity().serial);
        CopyField(identity->firmware, c.identity().firmware);
        identity->max_frequency = c.max_frequency();
        return vq::visa::VI_SUCCESS;
    });
}

int VQ42XX_CALL vq42xx_set_timeout(vq42xx_session session, uint32_t milliseconds) {
    return OnSession(session, [&](Connection &c) { return c.SetTimeout(milliseconds); });
}

int VQ42XX_CALL vq42xx_write(vq42xx_session session, const char *text) {
    if (text == nullptr) return -1;
    // The view ends at the first zero, so text with zero bytes in it cannot be sent this way.
    return OnSession(session, [&](Connection &c) { return c.Write(std::string_view(text)); });
}

int VQ42XX_CALL vq42xx_query(vq42xx_session session, const char *text, char *reply, size_t size, size_t *length) {
    if (text == nullptr) return -1;
    if (reply == nullptr) return -2;
    if (size == 0) return -3;
    if (length == nullptr) return -4;
    *length = 0;
    return OnSession(session, [&](Connection &c) {
        // One character is kept back for the zero. The limit matters where size_t has 64 bits: a
        // size of 4294967297 would leave 4294967296, which the cast below would turn into 0.
        const std::size_t room = std::min<std::size_t>(size - 1, UINT32_MAX);
        const Connection::QueryResult result =
            c.Query(std::string_view(text), std::span<char>(reply, size), static_cast<vq::visa::ViUInt32>(room));
        *length = result.received;
        // Written whatever the status, so a partial reply before an error is a string too. The
        // index is in bounds because Query is given room, at most size - 1, as its limit.
        reply[result.received] = '\0';
        return result.status;
    });
}

int VQ42XX_CALL vq42xx_set_trace(vq42xx_session session, vq42xx_trace_handler handler, void *context) {
    return OnSession(session, [&](Connection &c) {
        if (handler == nullptr) {
            c.SetTrace({});
        } else {
            // Handler and context are copied into the callable, but what context points to stays
            // the caller's and must live as long as the trace is set. The bytes come from a view,
            // so the handler must go by the count and not look for a closing zero.
            c.SetTrace([handler, context](vq::Transfer transfer, std::string_view bytes, ViStatus status) {
                handler(context, transfer == vq::Transfer::Write ? VQ42XX_TRACE_WRITE : VQ42XX_TRACE_READ, bytes.data(),
                        bytes.size(), status);
            });
        }
        return vq::visa::VI_SUCCESS;
    });
}

int VQ42XX_CALL vq42xx_record(vq42xx_session session, const char *path) {
    // The path is passed on unexamined, null included; its meaning is left to Record.
    return OnSession(session, [&](Connection &c) { return c.Record(path, VQ42XX_VERSION); });
}

int VQ42XX_CALL vq42xx_replay_divergence(vq42xx_session session, char *buffer, size_t size) {
    if (buffer == nullptr) return -1;
    if (size == 0) return -2;
    buffer[0] = '\0';
    return OnSession(session, [&](Connection &c) {
        std::string text;
        const ViStatus status = c.DescribeLink(text);
        std::snprintf(buffer, size, "%s", text.c_str());
        // The status is that of DescribeLink, so unlike in vq42xx_backend_failure a text cut to
        // the buffer is not reported.
        return status;
    });
}

int VQ42XX_CALL vq42xx_ConfigMain(vq42xx_session session, int channel, int func) {
    return OnSession(session, [&](Connection &c) {
        // The setters below share this pattern: a nonzero check is returned as it is, before the
        // function that does the work is reached. Both run in one OnSession call, so no other
        // thread's operation comes between them.
        if (const int refused = vq::api::CheckConfigMain(session, c, channel, func); refused != 0) return refused;
        return vq::waveform::ConfigMain(c, channel, func);
    });
}

int VQ42XX_CALL vq42xx_MainFreq(vq42xx_session session, int channel, double frequency) {
    return OnSession(session, [&](Connection &c) {
        // The check needs the connection as well as the value, since the upper end of a range is
        // worked out for a model, as in vq42xx_range.
        if (const int refused = vq::api::CheckMainFreq(session, c, channel, frequency); refused != 0) return refused;
        return vq::waveform::MainFreq(c, channel, frequency);
    });
}

int VQ42XX_CALL vq42xx_MainAmplitude(vq42xx_session session, int channel, int wave, double amplitude) {
    return OnSession(session, [&](Connection &c) {
        // The wave is the one the caller names, and the same one must go to the check and to the
        // setter, because a setting's validity depends on it.
        if (const int refused = vq::api::CheckMainAmplitude(session, c, channel, wave, amplitude); refused != 0)
            return refused;
        return vq::waveform::MainAmplitude(c, channel, wave, amplitude);
    });
}

int VQ42XX_CALL vq42xx_MainOffset(vq42xx_session session, int channel, int wave, double offset) {
    return OnSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckMainOffset(session, c, channel, wave, offset); refused != 0)
            return refused;
        return vq::waveform::MainOffset(c, channel, wave, offset);
    });
}

int VQ42XX_CALL vq42xx_MainSym(vq42xx_session session, int channel, int wave, double symetry) {
    return OnSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckMainSym(session, c, channel, wave, symetry); refused != 0) return refused;
        return vq::waveform::MainSym(c, channel, wave, symetry);
    });
}

int VQ42XX_CALL vq42xx_MainPhase(vq42xx_session session, int channel, double phase) {
    return OnSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckMainPhase(session, c, channel, phase); refused != 0) return refused;
        return vq::waveform::MainPhase(c, channel, phase);
    });
}

int VQ42XX_CALL vq42xx_ArbSelect(vq42xx_session session, int channel, int numStore) {
    return OnSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckArbSelect(session, c, channel, numStore); refused != 0) return refused;
        return vq::arb::ArbSelect(c, channel, numStore);
    });
}

int VQ42XX_CALL vq42xx_setModulation(vq42xx_session session, int channel, int func, double arg, double freqA,
                                     double freqB, int shape, int src) {
    return OnSession(session, [&](Connection &c) {
        // A refusal names an argument by its position among those checked, so changing their order
        // would change the codes callers see.
        if (const int refused = vq::api::CheckModulation(session, c, channel, func, arg, freqA, freqB, shape, src);
            refused != 0)
            return refused;
        return vq::modes::SetModulation(c, channel, func, arg, freqA, freqB, shape, src);
    });
}

int VQ42XX_CALL vq42xx_setSweep(vq42xx_session session, int channel, double fStart, double fStop, double sTime, int src,
                                int trig, int mode, int direc) {
    return OnSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckSweep(session, c, channel, fStart, fStop, sTime, src, trig, mode, direc);
            refused != 0)
            return refused;
        return vq::modes::SetSweep(c, channel, fStart, fStop, sTime, src, trig, mode, direc);
    });
}

int VQ42XX_CALL vq42xx_setBurst(vq42xx_session session, int channel, int typeB, double phase, int src, double sDelay,
                                int Edge, int nbCycl, int Polar) {
    return OnSession(session, [&](Connection &c) {
        if (const int refused =
                vq::api::CheckBurst(session, c, channel, typeB, phase, src, sDelay, Edge, nbCycl, Polar);
            refused != 0)
            return refused;
        return vq::modes::SetBurst(c, channel, typeB, phase, src, sDelay, Edge, nbCycl, Polar);
    });
}

int VQ42XX_CALL vq42xx_MainOut(vq42xx_session session, int channel, int output) {
    return OnSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckMainOut(session, c, channel, output); refused != 0) return refused;
        return vq::waveform::MainOut(c, channel, output);
    });
}

int VQ42XX_CALL vq42xx_trigSweep(vq42xx_session session, int channel) {
    return OnSession(session, [&](Connection &c) {
        // Only the channel is examined here; whether a sweep is set on it is not asked before
        // TrigSweep.
        if (const int refused = vq::api::CheckChannel(session, c, channel); refused != 0) return refused;
        return vq::modes::TrigSweep(c, channel);
    });
}

int VQ42XX_CALL vq42xx_trigBurst(vq42xx_session session, int channel) {
    return OnSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckChannel(session, c, channel); refused != 0) return refused;
        return vq::modes::TrigBurst(c, channel);
    });
}

int VQ42XX_CALL vq42xx_check_store_name(const char *name) {
    // Needs no session, so a name can be tried before connecting. The null test must come first to
    // keep a null pointer from IsStorableName; it gives the same -1 as an unfit name.
    return name != nullptr && vq::arb::IsStorableName(name) ? 0 : -1;
}

int VQ42XX_CALL vq42xx_ArbStores(vq42xx_session session, int numStore, const char *nameStore, double freq, double emf,
                                 double dc, const int *tabTrace) {
    return OnSession(session, [&](Connection &c) {
        // Covers the store and its header values. The samples in tabTrace are not among the
        // arguments, so they are first met in arb::ArbStores.
        if (const int refused = vq::api::CheckArbStores(session, c, numStore, nameStore, freq, emf, dc); refused != 0)
            return refused;
        return vq::arb::ArbStores(c, numStore, nameStore, freq, emf, dc, tabTrace);
    });
}

int VQ42XX_CALL vq42xx_ArbRecall(vq42xx_session session, int numStore, int *tabTrace) {
    return OnSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckStore(session, c, numStore); refused != 0) return refused;
        return vq::arb::ArbRecall(c, numStore, tabTrace);
    });
}

int VQ42XX_CALL vq42xx_Setup(vq42xx_session session, int channel, int *function, double *freq, double *ampl,
                             double *offset, double *phase, double *duty, int *state) {
    return OnSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckChannel(session, c, channel); refused != 0) return refused;
        return vq::waveform::Setup(c, channel, function, freq, ampl, offset, phase, duty, state);
    });
}

int VQ42XX_CALL vq42xx_SendSetup(vq42xx_session session, int channel, int func, double freq, double ampl, double offset,
                                 double phase, double duty, int state) {
    return OnSession(session, [&](Connection &c) {
        // All the values are checked together before the first is sent, so a bad state at the end
        // of the list does not leave a channel with only half of its new setup.
        if (const int refused =
                vq::api::CheckSendSetup(session, c, channel, func, freq, ampl, offset, phase, duty, state);
            refused != 0)
            return refused;
        return vq::waveform::SendSetup(c, channel, func, freq, ampl, offset, phase, duty, state);
    });
}
