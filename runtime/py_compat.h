// Every difference between the supported interpreters, CPython 3.6 to 3.13, lives here
// (slice unpacking below 3.7 lives in py_slice.h): the error indicator, string readiness,
// the size of a dict and the datetime C API. The rest of the code calls these helpers and
// tests no interpreter version itself.
#pragma once

#include <Python.h>

// ---------------------------------------------------------------------------------------
// The error indicator
// ---------------------------------------------------------------------------------------

// Takes the pending exception as one normalised value with its traceback attached (a new
// reference), leaving none pending; null when nothing is pending.
inline PyObject* PyShErr_FetchRaised() {
#if PY_VERSION_HEX >= 0x030C0000
    return PyErr_GetRaisedException();
#else
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    if (type == nullptr)
        return nullptr;
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb != nullptr && value != nullptr)
        PyException_SetTraceback(value, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    return value;
#endif
}

// Makes `value` (a reference that is consumed; null clears) the pending exception.
inline void PyShErr_RestoreRaised(PyObject* value) {
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(value);
#else
    if (value == nullptr) {
        PyErr_Clear();
        return;
    }
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
    Py_INCREF(type);
    PyErr_Restore(type, value, PyException_GetTraceback(value));
#endif
}

// The pending error moved out as cheaply as the interpreter allows, for errors that are
// mostly dropped unseen: below 3.12 the unnormalised (type, value) pair, from 3.12 the
// exception itself in `value` with `type` null. The traceback is dropped.
inline void PyShErr_FetchLazy(PyObject*& type, PyObject*& value) {
#if PY_VERSION_HEX >= 0x030C0000
    type = nullptr;
    value = PyErr_GetRaisedException();
#else
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    Py_XDECREF(traceback);
#endif
}

// Normalises a pair taken by PyShErr_FetchLazy, so that `value` is the exception object
// (or null when the error had no value and cannot be normalised).
inline void PyShErr_NormalizeLazy(PyObject*& type, PyObject*& value) {
    if (type == nullptr)
        return;
    PyObject* traceback = nullptr;
    PyErr_NormalizeException(&type, &value, &traceback);
    Py_XDECREF(traceback);
}

// Makes a pair taken by PyShErr_FetchLazy pending again (both references are consumed).
inline void PyShErr_RestoreLazy(PyObject* type, PyObject* value) {
#if PY_VERSION_HEX >= 0x030C0000
    Py_XDECREF(type);
    PyErr_SetRaisedException(value);
#else
    PyErr_Restore(type, value, nullptr);
#endif
}

// Keeps the pending error (if any) aside for the scope's lifetime and makes it pending
// again at the end, in place of whatever the scope's own code left pending. Code inside the
// scope starts with no error pending, so it may call the C API freely; an error it raises
// and does not clear is dropped when the scope ends (report it first if it matters).
class PyShErrorScope {
public:
    PyShErrorScope() : m_value(take()) {}
    ~PyShErrorScope() { restore(); }
    PyShErrorScope(const PyShErrorScope&) = delete;
    PyShErrorScope& operator=(const PyShErrorScope&) = delete;

    // Whether an error was pending when the scope began.
    bool holds() const { return m_value.type != nullptr || m_value.value != nullptr; }

private:
    struct Kept {
        PyObject* type;
        PyObject* value;
        PyObject* traceback;
    };
    static Kept take() {
        Kept k{nullptr, nullptr, nullptr};
#if PY_VERSION_HEX >= 0x030C0000
        k.value = PyErr_GetRaisedException();
#else
        PyErr_Fetch(&k.type, &k.value, &k.traceback);
#endif
        return k;
    }
    void restore() {
#if PY_VERSION_HEX >= 0x030C0000
        PyErr_SetRaisedException(m_value.value);
#else
        PyErr_Restore(m_value.type, m_value.value, m_value.traceback);
#endif
    }
    Kept m_value;
};

// ---------------------------------------------------------------------------------------
// Strings and dicts
// ---------------------------------------------------------------------------------------

// Makes a str's canonical storage available: 1, or 0 with TypeError "unicode object is not
// ready". Only interpreters below 3.12 have legacy (not yet ready) strs.
inline int PyShUnicode_EnsureReady(PyObject* str) {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(str) != 0) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "unicode object is not ready");
        return 0;
    }
#else
    (void)str;
#endif
    return 1;
}

// Whether a str's canonical storage is ready, so that reading it runs nothing and cannot
// fail (always so from 3.12).
inline bool PyShUnicode_IsReady(PyObject* str) {
#if PY_VERSION_HEX < 0x030C0000
    return PyUnicode_IS_READY(str) != 0;
#else
    (void)str;
    return true;
#endif
}

// The keyword argument parser (PyArg_ParseTupleAndKeywords) of CPython 3.6 stops with its
// error at a parameter given both by position and by name, before converting it; from 3.7
// it takes the positional argument and stops later, at the first parameter left without one.
constexpr bool kPyShArgs_DuplicateStopsParse = PY_VERSION_HEX < 0x03070000;

// The number of keys of a dict, read inline (PyDict_GET_SIZE from 3.8; 3.6 and 3.7 lack
// the macro but have the same public field).
inline Py_ssize_t PyShDict_Size(PyObject* dict) {
#if PY_VERSION_HEX >= 0x03080000
    return PyDict_GET_SIZE(dict);
#else
    return reinterpret_cast<PyDictObject*>(dict)->ma_used;
#endif
}

// Whether the weak reference `ref` refers to `obj` (false once its referent is gone). 3.13
// deprecates PyWeakref_GET_OBJECT for PyWeakref_GetRef, which returns a new reference.
inline bool PyShWeakref_Is(PyObject* ref, PyObject* obj) {
#if PY_VERSION_HEX >= 0x030D0000
    PyObject* referent = nullptr;
    PyWeakref_GetRef(ref, &referent);  // fails only for what is not a weak reference
    Py_XDECREF(referent);              // compared only
    return referent == obj;
#else
    return PyWeakref_GET_OBJECT(ref) == obj;
#endif
}

// ---------------------------------------------------------------------------------------
// The datetime C API
// ---------------------------------------------------------------------------------------
extern "C" {
// The process-wide pointer to the interpreter's datetime C API (a PyDateTime_CAPI*), set
// from the capsule "datetime.datetime_CAPI" by PyShDateTime_ImportAPI.
extern void* PyShDateTimeAPI;
// Imports the capsule (every call; the interpreter caches the module): true, or false with
// the import error pending.
bool PyShDateTime_ImportAPI(void);
}

// For a unit that includes <datetime.h>, whose macros read a PyDateTimeAPI private to each
// unit: imports the capsule and points this unit's PyDateTimeAPI at it. true, or false with
// the import error pending.
// clang-format off
#define PyShDateTime_IMPORT_UNIT()                                                             \
    (PyShDateTime_ImportAPI()                                                                  \
         ? (PyDateTimeAPI = static_cast<PyDateTime_CAPI*>(PyShDateTimeAPI), true)              \
         : false)
// clang-format on
