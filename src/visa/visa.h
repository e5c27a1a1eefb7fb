// The VISA operations the driver uses, with their standard types, values and
// meanings, declared in our own namespace so that a host which also loads a
// VISA library never sees its symbols interposed by ours.
#pragma once

#include <cstdint>
#include <string>

namespace vq::visa {

using ViStatus = std::int32_t;
using ViUInt32 = std::uint32_t;
using ViUInt16 = std::uint16_t;
using ViSession = ViUInt32;
using ViObject = ViUInt32;
using ViFindList = ViUInt32;
using ViAttr = ViUInt32;
using ViAttrState = std::uintptr_t;
using ViBoolean = ViUInt16;

constexpr ViStatus VI_SUCCESS = 0;
constexpr ViUInt32 VI_NULL = 0;
constexpr ViBoolean VI_FALSE = 0;
constexpr ViBoolean VI_TRUE = 1;
constexpr ViUInt32 VI_FIND_BUFLEN = 256;

constexpr ViUInt32 VI_NO_LOCK = 0;
constexpr ViUInt32 VI_EXCLUSIVE_LOCK = 1;
constexpr ViUInt32 VI_SHARED_LOCK = 2;

constexpr ViUInt16 VI_READ_BUF = 1;
constexpr ViUInt16 VI_WRITE_BUF = 2;
constexpr ViUInt16 VI_READ_BUF_DISCARD = 4;
constexpr ViUInt16 VI_WRITE_BUF_DISCARD = 8;

constexpr ViUInt16 VI_FLUSH_ON_ACCESS = 1;
constexpr ViUInt16 VI_FLUSH_WHEN_FULL = 2;
constexpr ViUInt16 VI_FLUSH_DISABLE = 3;

constexpr ViUInt32 VI_TMO_IMMEDIATE = 0;
constexpr ViUInt32 VI_TMO_INFINITE = 0xFFFFFFFFu;

constexpr ViAttr VI_ATTR_TERMCHAR = 0x3FFF0018u;
constexpr ViAttr VI_ATTR_TERMCHAR_EN = 0x3FFF0038u;
constexpr ViAttr VI_ATTR_TMO_VALUE = 0x3FFF001Au;
constexpr ViAttr VI_ATTR_RD_BUF_OPER_MODE = 0x3FFF002Au;
constexpr ViAttr VI_ATTR_WR_BUF_OPER_MODE = 0x3FFF002Du;
constexpr ViAttr VI_ATTR_SUPPRESS_END_EN = 0x3FFF0036u;
constexpr ViAttr VI_ATTR_SEND_END_EN = 0x3FFF0016u;
constexpr ViAttr VI_ATTR_MANF_ID = 0x3FFF00D9u;
constexpr ViAttr VI_ATTR_MODEL_CODE = 0x3FFF00DFu;
constexpr ViAttr VI_ATTR_USB_SERIAL_NUM = 0xBFFF01A0u;
constexpr ViAttr VI_ATTR_RSRC_NAME = 0xBFFF0002u;

constexpr ViStatus VI_SUCCESS_TERM_CHAR = 0x3FFF0005;
constexpr ViStatus VI_SUCCESS_MAX_CNT = 0x3FFF0006;

constexpr ViStatus VisaError(ViUInt32 code) { return static_cast<ViStatus>(code); }
constexpr ViStatus VI_ERROR_SYSTEM_ERROR = VisaError(0xBFFF0000u);
constexpr ViStatus VI_ERROR_INV_OBJECT = VisaError(0xBFFF000Eu);
constexpr ViStatus VI_ERROR_RSRC_LOCKED = VisaError(0xBFFF000Fu);
constexpr ViStatus VI_ERROR_INV_EXPR = VisaError(0xBFFF0010u);
constexpr ViStatus VI_ERROR_RSRC_NFOUND = VisaError(0xBFFF0011u);
constexpr ViStatus VI_ERROR_INV_RSRC_NAME = VisaError(0xBFFF0012u);
constexpr ViStatus VI_ERROR_INV_ACC_MODE = VisaError(0xBFFF0013u);
constexpr ViStatus VI_ERROR_TMO = VisaError(0xBFFF0015u);
constexpr ViStatus VI_ERROR_NSUP_ATTR = VisaError(0xBFFF001Du);
constexpr ViStatus VI_ERROR_NSUP_ATTR_STATE = VisaError(0xBFFF001Eu);
constexpr ViStatus VI_ERROR_ABORT = VisaError(0xBFFF0030u);
constexpr ViStatus VI_ERROR_ALLOC = VisaError(0xBFFF003Cu);
constexpr ViStatus VI_ERROR_INV_MASK = VisaError(0xBFFF003Du);
constexpr ViStatus VI_ERROR_IO = VisaError(0xBFFF003Eu);
constexpr ViStatus VI_ERROR_NSUP_OPER = VisaError(0xBFFF0067u);
constexpr ViStatus VI_ERROR_RSRC_BUSY = VisaError(0xBFFF0072u);
constexpr ViStatus VI_ERROR_INV_PARAMETER = VisaError(0xBFFF0078u);
constexpr ViStatus VI_ERROR_LIBRARY_NFOUND = VisaError(0xBFFF009Eu);
constexpr ViStatus VI_ERROR_CONN_LOST = VisaError(0xBFFF00A6u);

// The backend is chosen at each viOpenDefaultRM from the setting VQ4210_VISA:
// unset or empty, an installed VISA library from the standard names, else the
// built-in USB backend where it was built in; "@name" or "@name:option", a
// built-in backend; anything else, the path of a VISA library to load.
// Sessions and find lists are handles of this layer, never reused; closing a
// resource manager closes everything opened through it. Every operation may be
// called from any thread; those on the objects of one resource manager run
// one at a time, and one that meets an object closed meanwhile gives
// VI_ERROR_INV_OBJECT.
ViStatus viOpenDefaultRM(ViSession *rm);

// viOpenDefaultRM with the backend that `setting` names, as VQ4210_VISA would
// (null: as VQ4210_VISA does).
ViStatus OpenDefaultRM(const char *setting, ViSession *rm);
ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char desc[VI_FIND_BUFLEN]);
ViStatus viFindNext(ViFindList list, char desc[VI_FIND_BUFLEN]);
ViStatus viOpen(ViSession rm, const char *rsrc, ViUInt32 accessMode, ViUInt32 openTimeoutMs, ViSession *session);
ViStatus viSetAttribute(ViObject obj, ViAttr attr, ViAttrState value);
ViStatus viSetBuf(ViSession session, ViUInt16 mask, ViUInt32 size);
ViStatus viFlush(ViSession session, ViUInt16 mask);
ViStatus viWrite(ViSession session, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount);
ViStatus viRead(ViSession session, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount);
ViStatus viClose(ViObject obj);

// What the backend of `session` reports of it for people (the replay: its
// first divergence) in `text`, with the status the backend gives with it;
// VI_ERROR_NSUP_OPER when the backend has nothing to report.
ViStatus DescribeSession(ViSession session, std::string &text);

// Why the VISA library that `option` names (a path; empty: the standard
// names) does not serve as a backend: for each library tried, the loader's
// reason ("libvisa.so.0: cannot open shared object file: ...") or the
// operation it lacks. Empty when one loads with every operation. For
// messages, after a resource manager could not be opened.
std::string DescribeLibraryFailure(const char *option);

}  // namespace vq::visa
