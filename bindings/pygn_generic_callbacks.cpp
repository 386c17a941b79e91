// The generic callback tables: the rows through which the managed side reads the strings
// of a Python list (string-array argument kind 2) or sequence (kind 3). The managed side
// learns the length through the list and sequence length rows of the collection table.
#include "bindings/pygn_generic_wrappers.h"

#include "runtime/py_cpp_guard.h"
#include "runtime/py_own.h"

namespace {

void reset(PyStringArg* out) {
    out->length = -1;
    out->width = 0;
    out->data = nullptr;
}

// -2 for IndexError (left pending), else -1.
int32_t index_failure() { return PyErr_ExceptionMatches(PyExc_IndexError) ? -2 : -1; }

}  // namespace

extern "C" {

// Converting a str runs no Python code, so the borrowed item stays in the list while the
// record is filled; the managed side copies the string before any further callback.
int32_t fn_clbk_pylist_CBE911FC_get_item(PyObject* list, int32_t index, PyStringArg* out) noexcept {
    reset(out);
    PyObject* item = PyList_GetItem(list, index);
    if (item == nullptr) {
        return index_failure();
    }
    return fn_conv_py_string_to_clr_string(item, out) ? 0 : -1;
}

int32_t fn_clbk_pyseq_CBE911FC_get_item(PyObject* seq, int32_t index, PyObject** item, PyStringArg* out) noexcept {
    *item = nullptr;
    reset(out);
    PyShRef value = PyShRef::steal(PySequence_GetItem(seq, index));
    if (!value) {
        return index_failure();
    }
    if (!fn_conv_py_string_to_clr_string(value.get(), out)) {
        value.reset();
        reset(out);
        return -1;
    }
    *item = value.release();
    return 0;
}

}  // extern "C"

void* m_pygn_pylist_CBE911FC_callbacks[1] = {SV_CALLBACK_ROW(fn_clbk_pylist_CBE911FC_get_item)};
void* m_pygn_pyseq_CBE911FC_callbacks[1] = {SV_CALLBACK_ROW(fn_clbk_pyseq_CBE911FC_get_item)};

static void** m_all_py_generic_callbacks[2] = {m_pygn_pylist_CBE911FC_callbacks, m_pygn_pyseq_CBE911FC_callbacks};

void*** get_all_pygn_generic_callbacks() { return m_all_py_generic_callbacks; }
