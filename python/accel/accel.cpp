// vq42xx._accel: compiled helpers for the package's hot paths, where ctypes'
// and NumPy's per-call work costs more than the driver itself. A Sender makes
// one setting's C call with the session, channel and wave bound; widen()
// checks and copies a store's sample codes into the library's C ints in one
// pass; recall() downloads them and narrows them to 16-bit integers. The
// package works without this module (ctypes and NumPy do the same, slower);
// it reaches the library only through the addresses of the functions the
// package loaded, so both use one copy of it.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <climits>
#include <cstdint>
#include <utility>

#include "vq4210-4220-codes.h"
#include "vq42xx.h"

// The loops over a store's points are built for the processor's widest
// vectors too where the compiler and loader can pick at load time.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define VQ42XX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VQ42XX_VECTOR_CLONES
#endif

namespace {

using RealSetting = decltype(&vq42xx_MainFreq);          // (session, channel, value)
using WaveRealSetting = decltype(&vq42xx_MainAmplitude); // (session, channel, wave, value)

// No wave: the function is a RealSetting.
constexpr int no_wave = -1;

struct Sender {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    void *function;
    vq42xx_session session;
    int channel;
    int wave;
    PyObject *name; // the C function's name, for messages
};

// sender(value) -> status: converts the value as ctypes' c_double does
// (a float, an int or anything with __float__ or __index__), then calls the
// function without the interpreter's lock, as the call may wait on the link.
PyObject *send(PyObject *callable, PyObject *const *arguments, size_t flags, PyObject *keywords) {
    if (PyVectorcall_NARGS(flags) != 1 || keywords != nullptr) {
        PyErr_SetString(PyExc_TypeError, "a sender takes one value, the setting");
        return nullptr;
    }
    const double value = PyFloat_AsDouble(arguments[0]);
    if (value == -1.0 && PyErr_Occurred()) {
        return nullptr;
    }
    const auto *sender = reinterpret_cast<const Sender *>(callable);
    int status;
    Py_BEGIN_ALLOW_THREADS
    if (sender->wave == no_wave) {
        status = reinterpret_cast<RealSetting>(sender->function)(sender->session, sender->channel, value);
    } else {
        status = reinterpret_cast<WaveRealSetting>(sender->function)(sender->session, sender->channel,
                                                                     sender->wave, value);
    }
    Py_END_ALLOW_THREADS
    return PyLong_FromLong(status);
}

// Sender(address, session, channel, wave, name): wave -1 for a function
// that takes none.
PyObject *new_sender(PyTypeObject *type, PyObject *arguments, PyObject *keywords) {
    static const char *names[] = {"address", "session", "channel", "wave", "name", nullptr};
    PyObject *address = nullptr;
    unsigned int session = 0;
    int channel = 0;
    int wave = no_wave;
    PyObject *name = nullptr;
    if (!PyArg_ParseTupleAndKeywords(arguments, keywords, "OIiiU", const_cast<char **>(names), &address,
                                     &session, &channel, &wave, &name)) {
        return nullptr;
    }
    void *function = PyLong_AsVoidPtr(address);
    if (function == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_ValueError, "the function's address is null");
        }
        return nullptr;
    }
    auto *sender = reinterpret_cast<Sender *>(type->tp_alloc(type, 0));
    if (sender == nullptr) {
        return nullptr;
    }
    sender->vectorcall = send;
    sender->function = function;
    sender->session = session;
    sender->channel = channel;
    sender->wave = wave;
    Py_INCREF(name);
    sender->name = name;
    return reinterpret_cast<PyObject *>(sender);
}

void free_sender(PyObject *object) {
    auto *sender = reinterpret_cast<Sender *>(object);
    PyTypeObject *type = Py_TYPE(object);
    Py_XDECREF(sender->name);
    type->tp_free(object);
    Py_DECREF(type);
}

PyMemberDef sender_members[] = {
    {"name", T_OBJECT_EX, offsetof(Sender, name), READONLY, "the C function's name"},
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(Sender, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot sender_slots[] = {
    {Py_tp_new, reinterpret_cast<void *>(new_sender)},
    {Py_tp_dealloc, reinterpret_cast<void *>(free_sender)},
    {Py_tp_call, reinterpret_cast<void *>(PyVectorcall_Call)},
    {Py_tp_members, sender_members},
    {Py_tp_doc, const_cast<char *>("Sender(address, session, channel, wave, name): one setting's C call, "
                                   "called with the value; returns the status.")},
    {0, nullptr},
};

PyType_Spec sender_spec = {
    "vq42xx._accel.Sender",
    sizeof(Sender),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_IMMUTABLETYPE,
    sender_slots,
};

// A one-dimensional buffer of exactly VQ4210_ARB_POINTS items in native
// order, side by side; false (no error set) when `object` is not one.
bool take_points(PyObject *object, Py_buffer *view, int flags) {
    if (PyObject_GetBuffer(object, view, flags | PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) != 0) {
        PyErr_Clear();
        return false;
    }
    if (view->ndim == 1 && view->shape[0] == VQ4210_ARB_POINTS && view->format != nullptr) {
        return true;
    }
    PyBuffer_Release(view);
    return false;
}

// The item's struct-module code with a native '@' prefix dropped; 0 for a
// format of several items or another byte order.
char item_code(const Py_buffer &view) {
    const char *format = view.format[0] == '@' ? view.format + 1 : view.format;
    return format[0] != '\0' && format[1] == '\0' ? format[0] : '\0';
}

PyObject *two_arguments(const char *function) {
    PyErr_Format(PyExc_TypeError, "%s() takes two buffers", function);
    return nullptr;
}

PyObject *wrong_buffers(const char *function) {
    PyErr_Format(PyExc_TypeError, "%s(): room takes %d C ints, points as many 16-bit integers", function,
                 VQ4210_ARB_POINTS);
    return nullptr;
}

// Copies the points into C ints and tells whether all are sample codes,
// from their extremes: a loop the compiler turns into vector instructions.
template <typename Integer>
VQ42XX_VECTOR_CLONES bool widen_points(const void *from, int *to) {
    const Integer *__restrict points = static_cast<const Integer *>(from);
    int *__restrict codes = to;
    Integer lowest = points[0];
    Integer highest = points[0];
    for (int index = 0; index < VQ4210_ARB_POINTS; ++index) {
        const Integer point = points[index];
        lowest = point < lowest ? point : lowest;
        highest = point > highest ? point : highest;
        codes[index] = static_cast<int>(point);
    }
    return std::cmp_greater_equal(lowest, VQ42XX_SAMPLE_MIN) && std::cmp_less_equal(highest, VQ42XX_SAMPLE_MAX);
}

// The widening for an integer item code, or null.
using Widening = bool (*)(const void *, int *);
Widening widening_of(char code) {
    switch (code) {
    case 'b': return widen_points<signed char>;
    case 'B': return widen_points<unsigned char>;
    case 'h': return widen_points<short>;
    case 'H': return widen_points<unsigned short>;
    case 'i': return widen_points<int>;
    case 'I': return widen_points<unsigned int>;
    case 'l': return widen_points<long>;
    case 'L': return widen_points<unsigned long>;
    case 'q': return widen_points<long long>;
    case 'Q': return widen_points<unsigned long long>;
    case 'n': return widen_points<Py_ssize_t>;
    case 'N': return widen_points<size_t>;
    default: return nullptr;
    }
}

// widen(points, room) -> True, False or None: copies VQ4210_ARB_POINTS
// integers of any width into room, a writable buffer of as many C ints.
// True when every one is a sample code (VQ42XX_SAMPLE_MIN..MAX), False when
// one is not (room then holds no meaning); None, room untouched, when
// points or room is not such a buffer.
PyObject *widen(PyObject *, PyObject *const *arguments, Py_ssize_t count) {
    if (count != 2) {
        return two_arguments("widen");
    }
    Py_buffer points;
    if (!take_points(arguments[0], &points, PyBUF_SIMPLE)) {
        Py_RETURN_NONE;
    }
    Py_buffer room;
    if (!take_points(arguments[1], &room, PyBUF_WRITABLE)) {
        PyBuffer_Release(&points);
        Py_RETURN_NONE;
    }
    const Widening widening = widening_of(item_code(points));
    PyObject *result = Py_None;
    if (widening != nullptr && item_code(room) == 'i') {
        result = widening(points.buf, static_cast<int *>(room.buf)) ? Py_True : Py_False;
    }
    PyBuffer_Release(&room);
    PyBuffer_Release(&points);
    Py_INCREF(result);
    return result;
}

// The recalled codes, all within 14 bits, as 16-bit integers.
VQ42XX_VECTOR_CLONES
void narrow_points(const int *__restrict codes, std::int16_t *__restrict points) {
    for (int index = 0; index < VQ4210_ARB_POINTS; ++index) {
        points[index] = static_cast<std::int16_t>(codes[index]);
    }
}

// recall(address, session, store, room, points) -> status: calls the
// vq42xx_ArbRecall at `address` into room (as many C ints) without the
// interpreter's lock, then, unless it failed, narrows the recalled codes
// into points (as many 16-bit integers, 'h'). TypeError when room or points
// is not such a buffer (nothing sent).
PyObject *recall(PyObject *, PyObject *const *arguments, Py_ssize_t count) {
    if (count != 5) {
        PyErr_SetString(PyExc_TypeError, "recall() takes address, session, store, room and points");
        return nullptr;
    }
    const auto function = reinterpret_cast<decltype(&vq42xx_ArbRecall)>(PyLong_AsVoidPtr(arguments[0]));
    const unsigned long session = PyLong_AsUnsignedLong(arguments[1]);
    const long store = PyLong_AsLong(arguments[2]);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    if (function == nullptr) {
        PyErr_SetString(PyExc_ValueError, "recall(): the function's address is null");
        return nullptr;
    }
    if (store < INT_MIN || store > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "recall(): the store does not fit a C int");
        return nullptr;
    }
    Py_buffer room;
    if (!take_points(arguments[3], &room, PyBUF_WRITABLE)) {
        return wrong_buffers("recall");
    }
    Py_buffer points;
    if (!take_points(arguments[4], &points, PyBUF_WRITABLE)) {
        PyBuffer_Release(&room);
        return wrong_buffers("recall");
    }
    PyObject *result = nullptr;
    if (item_code(room) != 'i' || item_code(points) != 'h') {
        wrong_buffers("recall");
    } else {
        auto *codes = static_cast<int *>(room.buf);
        int status;
        Py_BEGIN_ALLOW_THREADS
        status = function(static_cast<vq42xx_session>(session), static_cast<int>(store), codes);
        Py_END_ALLOW_THREADS
        if (status >= 0) {
            narrow_points(codes, static_cast<std::int16_t *>(points.buf));
        }
        result = PyLong_FromLong(status);
    }
    PyBuffer_Release(&points);
    PyBuffer_Release(&room);
    return result;
}

PyMethodDef functions[] = {
    {"widen", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(widen)), METH_FASTCALL,
     "widen(points, room): the sample codes into C ints; whether all are codes, None when not buffers."},
    {"recall", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(recall)), METH_FASTCALL,
     "recall(address, session, store, room, points): a store's codes into room and points; the status."},
    {nullptr, nullptr, 0, nullptr},
};

int add_sender(PyObject *module) {
    PyObject *type = PyType_FromModuleAndSpec(module, &sender_spec, nullptr);
    if (type == nullptr) {
        return -1;
    }
    const int status = PyModule_AddObjectRef(module, "Sender", type);
    Py_DECREF(type);
    return status;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(add_sender)},
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "vq42xx._accel", "Compiled helpers of the vq42xx package's hot paths.", 0,
    functions, module_slots, nullptr, nullptr, nullptr,
};

} // namespace

PyMODINIT_FUNC PyInit__accel() {
    return PyModuleDef_Init(&module_definition);
}
