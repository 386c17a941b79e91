// Slice unpacking for the list wrappers. From CPython 3.7 the interpreter's PySlice_Unpack
// and PySlice_AdjustIndices do it; the 3.6 build carries its own pair with the same
// results and messages (3.6.0 lacks PySlice_Unpack, which the 3.6.1+ headers use).
#pragma once

#include <Python.h>

#if PY_VERSION_HEX < 0x03070000
extern "C" {
// 0 with start, stop and step stored (None filled in, values saturated to Py_ssize_t),
// or -1 with TypeError / ValueError "slice step cannot be zero".
int PyShlSlice_Unpack35(PyObject* slice, Py_ssize_t* start, Py_ssize_t* stop, Py_ssize_t* step);
// Clamps start and stop to a sequence of `length` items; returns the slice length.
Py_ssize_t PyShlSlice_AdjustIndices35(Py_ssize_t length, Py_ssize_t* start, Py_ssize_t* stop, Py_ssize_t step);
}
#endif

// The pair every wrapper calls: the runtime's own below 3.7, the interpreter's above.
inline int PyShSlice_Unpack(PyObject* slice, Py_ssize_t* start, Py_ssize_t* stop, Py_ssize_t* step) {
#if PY_VERSION_HEX < 0x03070000
    return PyShlSlice_Unpack35(slice, start, stop, step);
#else
    return PySlice_Unpack(slice, start, stop, step);
#endif
}

inline Py_ssize_t PyShSlice_AdjustIndices(Py_ssize_t length, Py_ssize_t* start, Py_ssize_t* stop, Py_ssize_t step) {
#if PY_VERSION_HEX < 0x03070000
    return PyShlSlice_AdjustIndices35(length, start, stop, step);
#else
    return PySlice_AdjustIndices(length, start, stop, step);
#endif
}
