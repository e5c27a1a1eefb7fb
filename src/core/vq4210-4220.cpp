// Driver state, argument checks and command channel; opening, identifying and
// closing the instrument.
#include <algorithm>
#include <cstring>

#include "core/driver.h"
#include "platform/timing.h"

namespace vq::core {

// A failed check leaves its negative argument code here, and Command::Send the status of its
// write.
ViStatus lastStatus = 0;
ViSession defaultRM = visa::VI_NULL;
// One session for the whole process: the writes and reads below go through it, so a second
// instrument cannot be open beside the first.
ViSession instrSession = visa::VI_NULL;
// Stays 0 until vq4210_init has recognised a model and stores its ceiling in hertz.
double maxFrequency = 0.0;

int CheckIntRange(int value, int min, int max, ViStatus code) {
    if (min <= value && value <= max) return 0;
    // Only a failure touches lastStatus; a passing check leaves the earlier status in place.
    lastStatus = code;
    return -1;
}

int CheckRealRange(double value, double min, double max, ViStatus code) {
    // The negated comparisons also fail a NaN, which is unordered with min.
    if (!(min <= value) || value > max) {
        lastStatus = code;
        return -1;
    }
    return 0;
}

ViStatus WriteCommand(const char *text) {
    return visa::viWrite(instrSession, reinterpret_cast<const unsigned char *>(text),
                         static_cast<visa::ViUInt32>(std::strlen(text)), nullptr);
}

int Check::Run(ViStatus code) const {
    return real_ ? CheckRealRange(value_, min_, max_, code)
                 : CheckIntRange(static_cast<int>(value_), static_cast<int>(min_), static_cast<int>(max_), code);
}

bool CheckArguments(std::initializer_list<Check> checks) {
    ViStatus code = -1;
    for (const Check &check : checks) {
        // The code falls by one with every check, so a check's place in the list fixes its code:
        // the third one fails with -3. The first failure ends the run and its code stays in
        // lastStatus.
        if (check.Run(code--) != 0) return false;
    }
    return true;
}

void Command::Format(const char *tmpl, std::initializer_list<text::FmtArg> values) {
    // A failed fill is remembered, so that Send reports VI_ERROR_INV_PARAMETER instead of writing
    // an incomplete command.
    if (text::Fmt(text_, tmpl, values) < 0) composed_ = false;
}

ViStatus Command::Send() const {
    lastStatus = composed_ ? WriteCommand(text_) : visa::VI_ERROR_INV_PARAMETER;
    return lastStatus;
}

ViStatus SendChecked(std::initializer_list<Check> checks, const char *tmpl,
                     std::initializer_list<text::FmtArg> values) {
    if (!CheckArguments(checks)) return lastStatus;
    Command command;
    command.Format(tmpl, values);
    return command.Send();
}

// Reads on while the status says that the buffer filled before the reply ended, so that the
// remainder is not taken for the answer to the next query. The bytes are appended to `kept`, or
// discarded when it is null. `length` holds the bytes already in `kept` on entry and the new total
// on return. With any other first status, an error included, nothing is read and the result is
// VI_SUCCESS.
ViStatus ReadRestOfReply(ViStatus first_read, memory::Block *kept, std::size_t &length) {
    constexpr std::size_t kDropPiece = 4096;
    unsigned char dropped[kDropPiece];
    ViStatus status = first_read;
    for (std::size_t read_on = 0; status == visa::VI_SUCCESS_MAX_CNT && read_on < kMaxReadOnBytes;) {
        // A kept reply doubles its block, so that a long one costs few copies.
        const std::size_t piece =
            std::min(kept != nullptr ? std::max(kDropPiece, length) : kDropPiece, kMaxReadOnBytes - read_on);
        unsigned char *into = dropped;
        if (kept != nullptr) {
            if (!kept->Grow(length + piece)) return visa::VI_ERROR_ALLOC;
            // Taken only after Grow, since a grown block may lie elsewhere.
            into = reinterpret_cast<unsigned char *>(kept->data()) + length;
        }
        visa::ViUInt32 received = 0;
        status = visa::viRead(instrSession, into, static_cast<visa::ViUInt32>(piece), &received);
        const std::size_t taken = std::min<std::size_t>(received, piece);
        read_on += taken;
        if (kept != nullptr) length += taken;
        if (status < visa::VI_SUCCESS) return status;
        // Without new bytes read_on would stand still, and a repeated VI_SUCCESS_MAX_CNT would
        // keep the loop running.
        if (taken == 0) break;
    }
    return visa::VI_SUCCESS;
}

namespace {

constexpr const char *kResourceTemplate = "USB?*INSTR{VI_ATTR_MANF_ID == %s}";
constexpr const char *kManufacturerId = "0xF4ED";
constexpr visa::ViUInt32 kOpenTimeoutMs = 0;
constexpr visa::ViAttrState kTermChar = 10;
constexpr visa::ViAttrState kTimeoutMs = 1000;
constexpr visa::ViUInt32 kBufferSize = 5000;
constexpr double kWaitAfterLineFeed = 0.1;
constexpr double kWaitAfterIdentification = 0.2;
constexpr int kReplySize = 100;
constexpr double kMaxFrequencyVQ4210 = 25e6;
constexpr double kMaxFrequencyVQ4220 = 50e6;

// Session settings; their statuses are not examined.
void ConfigureSession() {
    using namespace visa;
    viSetAttribute(instrSession, VI_ATTR_TERMCHAR, kTermChar);
    viSetAttribute(instrSession, VI_ATTR_TMO_VALUE, kTimeoutMs);
    viSetBuf(instrSession, VI_READ_BUF | VI_WRITE_BUF, kBufferSize);
    viSetAttribute(instrSession, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
    viSetAttribute(instrSession, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
    viSetAttribute(instrSession, VI_ATTR_SUPPRESS_END_EN, VI_FALSE);
    viFlush(instrSession, VI_WRITE_BUF);
    viFlush(instrSession, VI_READ_BUF);
}

bool Names(const char (&reply)[kReplySize], const char *model) {
    return text::FindPattern(reply, 0, -1, model, false) >= 0;
}

// The search or the open failed: closing the manager closes whatever was
// opened through it, the find list included.
int CloseManager() {
    visa::viClose(defaultRM);
    defaultRM = visa::VI_NULL;
    return lastStatus;
}

}  // namespace

}  // namespace vq::core

using namespace vq::core;

// Opens the first instrument the search finds, sets up the session, asks for the identification
// and accepts just the two models. The settings come before the first transfer, so the read of the
// reply already runs under their timeout.
int VQ4210_CALL vq4210_init(void) {
    using namespace vq::visa;
    // Closes what an earlier init opened, whose handles would otherwise be overwritten and lost.
    if (defaultRM != VI_NULL) vq4210_close();
    // The calls up to the model check leave this value alone, so a failed search, open or
    // identification returns -1.
    lastStatus = -1;
    viOpenDefaultRM(&defaultRM);

    char expression[64];
    vq::text::Fmt(expression, kResourceTemplate, {kManufacturerId});
    ViFindList findList = VI_NULL;
    char descriptor[VI_FIND_BUFLEN] = {};
    if (viFindRsrc(defaultRM, expression, &findList, nullptr, descriptor) != VI_SUCCESS) return CloseManager();
    // The zero timeout means that an instrument locked by another session fails the open at once,
    // without waiting for the lock.
    if (viOpen(defaultRM, descriptor, VI_EXCLUSIVE_LOCK, kOpenTimeoutMs, &instrSession) != VI_SUCCESS) {
        return CloseManager();
    }
    ConfigureSession();

    WriteCommand("\n");
    vq::timing::Delay(kWaitAfterLineFeed);
    WriteCommand("*IDN?\n");
    char reply[kReplySize];
    // After a short or failed read the search for a model then meets zeros, not leftover bytes of
    // the stack.
    std::memset(reply, 0, sizeof reply);
    ViUInt32 received = 0;
    std::size_t dropped = 0;
    // Null for `kept` discards whatever exceeds the 100 bytes; `dropped` merely fills the
    // reference parameter and stays 0.
    ReadRestOfReply(viRead(instrSession, reinterpret_cast<unsigned char *>(reply), sizeof reply, &received), nullptr,
                    dropped);

    if (!Names(reply, "VQ4210") && !Names(reply, "VQ4220")) {
        vq4210_close();
        return lastStatus;
    }
    lastStatus = 0;
    // One of the two names is in the reply by now, so a reply without "VQ4220" means the 25 MHz
    // model.
    maxFrequency = Names(reply, "VQ4220") ? kMaxFrequencyVQ4220 : kMaxFrequencyVQ4210;
    vq::timing::Delay(kWaitAfterIdentification);
    return lastStatus;
}

// The session is closed before the manager it was opened through, and both handles are cleared so
// that the next init finds nothing to close. lastStatus is not touched, which lets vq4210_init
// still return its -1 after calling this.
int VQ4210_CALL vq4210_close(void) {
    vq::visa::viClose(instrSession);
    vq::visa::viClose(defaultRM);
    instrSession = vq::visa::VI_NULL;
    defaultRM = vq::visa::VI_NULL;
    return 0;
}
