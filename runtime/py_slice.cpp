// The runtime's own slice unpacking for CPython 3.6, mirroring PySlice_Unpack and
// PySlice_AdjustIndices of later interpreters (same results, same messages).
#include "runtime/py_slice.h"

#if PY_VERSION_HEX < 0x03070000

namespace {

// A slice member other than None: its __index__ value, saturated to Py_ssize_t.
bool slice_index(PyObject* member, Py_ssize_t* out) {
    if (!PyIndex_Check(member)) {
        PyErr_SetString(PyExc_TypeError, "slice indices must be integers or None or have an __index__ method");
        return false;
    }
    Py_ssize_t value = PyNumber_AsSsize_t(member, nullptr);
    // -1 is also a valid index, so only a pending error marks failure.
    if (value == -1 && PyErr_Occurred()) {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

// The caller must pass a slice object, because its start, stop and step are read straight from the
// slice layout without a type check.
extern "C" int PyShlSlice_Unpack35(PyObject* slice, Py_ssize_t* start, Py_ssize_t* stop, Py_ssize_t* step) {
    PySliceObject* s = reinterpret_cast<PySliceObject*>(slice);
    if (s->step == Py_None) {
        *step = 1;
    } else {
        if (!slice_index(s->step, step)) {
            return -1;
        }
        if (*step == 0) {
            PyErr_SetString(PyExc_ValueError, "slice step cannot be zero");
            return -1;
        }
        // So that -step cannot overflow.
        if (*step < -PY_SSIZE_T_MAX) {
            *step = -PY_SSIZE_T_MAX;
        }
    }
    // With a negative step, a None start means "from the end": PY_SSIZE_T_MAX later clamps to
    // length - 1.
    if (s->start == Py_None) {
        *start = *step < 0 ? PY_SSIZE_T_MAX : 0;
    } else if (!slice_index(s->start, start)) {
        return -1;
    }
    // PY_SSIZE_T_MIN clamps to -1 for a negative step, so the walk still reaches index 0.
    if (s->stop == Py_None) {
        *stop = *step < 0 ? PY_SSIZE_T_MIN : PY_SSIZE_T_MAX;
    } else if (!slice_index(s->stop, stop)) {
        return -1;
    }
    return 0;
}

namespace {

// For length 5, index -7 becomes -2, then 0 (positive step) or -1 (negative step); index 9 becomes
// 5 or 4.
void clamp(Py_ssize_t length, Py_ssize_t* index, Py_ssize_t step) {
    if (*index < 0) {
        *index += length;
        if (*index < 0) {
            *index = step < 0 ? -1 : 0;
        }
    } else if (*index >= length) {
        *index = step < 0 ? length - 1 : length;
    }
}

}  // namespace

extern "C" Py_ssize_t PyShlSlice_AdjustIndices35(Py_ssize_t length, Py_ssize_t* start, Py_ssize_t* stop,
                                                 Py_ssize_t step) {
    clamp(length, start, step);
    clamp(length, stop, step);
    if (step < 0) {
        if (*stop < *start) {
            // For start 4, clamped stop -1 and step -2: (4+1-1)/2+1 = 3, which gives indices 4, 2
            // and 0.
            return (*start - *stop - 1) / (-step) + 1;
        }
    } else if (*start < *stop) {
        // For start 1, stop 5 and step 2: (5-1-1)/2+1 = 2, which gives indices 1 and 3.
        return (*stop - *start - 1) / step + 1;
    }
    return 0;
}

#endif
