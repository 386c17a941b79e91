// Iterator, untyped-collection, list and sequence rows of the callback tables.
#include "runtime/py_collection_callbacks.h"

#include <cstring>

#include "runtime/py_arrays.h"
#include "runtime/py_base.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_collections.h"
#include "runtime/py_compat.h"
#include "runtime/py_own.h"
#include "runtime/py_variant.h"

namespace {

// A length for the managed side: the value, or -1 with the interpreter's error or with
// OverflowError when it does not fit 32 bits.
int32_t int32_length(Py_ssize_t n) {
    if (n < 0) {
        return -1;
    }
    if (n > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the value of 'length' (%zi) is out of the INT32 range", n);
        return -1;
    }
    return static_cast<int32_t>(n);
}

// An index found by a search: the value, or -2 with OverflowError when it does not fit.
int32_t int32_index(Py_ssize_t i) {
    if (i < INT32_MIN || i > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the index (%zi) is out of the INT32 range", i);
        return -2;
    }
    return static_cast<int32_t>(i);
}

// The code of a failed indexed operation: -2 for IndexError (left pending), else -1.
int32_t index_failure() { return PyErr_ExceptionMatches(PyExc_IndexError) ? -2 : -1; }

// `collection.method(arg)` (arg may be null for no argument); new reference or null.
PyObject* call_method(PyObject* collection, PyObject* name, PyObject* arg) {
    return PyObject_CallMethodObjArgs(collection, name, arg, nullptr);
}

// An element that could not be fetched: IndexError "item is null" unless the interpreter
// already said why.
void element_missing() {
    if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_IndexError, "item is null");
    }
}

bool is_handle_kind(const VariantArg* out) {
    return out->kind == PyShVariant_ClassHandle || out->kind == PyShVariant_StructHandle;
}

// The last sequence item whose managed handle went out in a record while this row held the
// only reference to it: releasing it at once would free the handle before the managed side
// has read it. It is released at the next call of the sequence item row.
PyObject* g_kept_sequence_item = nullptr;

void release_kept_sequence_item() {
    PyShRef kept = PyShRef::steal(g_kept_sequence_item);
    g_kept_sequence_item = nullptr;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------------------
// Iterator
// ---------------------------------------------------------------------------------------

int32_t fn_clbk_iter_next(PyObject* iterator, PyObject** item, VariantArg* out) noexcept {
    *item = nullptr;
    if (!PyIter_Check(iterator)) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object is not an iterator", Py_TYPE(iterator)->tp_name);
        return 2;
    }
    PyShRef next = PyShRef::steal(PyIter_Next(iterator));
    if (!next) {
        return PyErr_Occurred() ? 2 : 1;
    }
    if (!fn_conv_py_variant_to_clr_variant(next.get(), out)) {
        return 2;
    }
    *item = next.release();
    return 0;
}

// ---------------------------------------------------------------------------------------
// Untyped collections
// ---------------------------------------------------------------------------------------

int32_t fn_clbk_ucol_list_length(PyObject* list) noexcept { return int32_length(PyList_Size(list)); }

int64_t fn_clbk_ucol_list_longlength(PyObject* list) noexcept { return PyList_Size(list); }

int32_t fn_clbk_ucol_remove_at(PyObject* list, int32_t index) noexcept {
    PyShRef position = PyShRef::steal(PyLong_FromLong(index));
    if (!position) {
        return -1;
    }
    PyShRef popped = PyShRef::steal(call_method(list, PyWrpIdList_Pop, position.get()));
    return popped ? 0 : index_failure();
}

int32_t fn_clbk_ucol_clear(PyObject* collection) noexcept {
    PyShRef result = PyShRef::steal(call_method(collection, PyWrpIdList_Clear, nullptr));
    return result ? 0 : -1;
}

int32_t fn_clbk_ucol_sequence_length(PyObject* sequence) noexcept { return int32_length(PySequence_Size(sequence)); }

int64_t fn_clbk_ucol_sequence_longlength(PyObject* sequence) noexcept { return PySequence_Size(sequence); }

PyObject* fn_clbk_ucol_get_enumerator(PyObject* obj) noexcept {
    PyShRef iterator = PyShRef::steal(PyObject_GetIter(obj));
    if (!iterator && PyErr_Occurred()) {
        return nullptr;
    }
    // Also refuses an iterator type whose next slot is missing or the placeholder that
    // only raises.
    if (!iterator || !PyIter_Check(iterator.get())) {
        PyErr_Format(PyExc_TypeError, "No iterator in '%s'", Py_TYPE(obj)->tp_name);
        return nullptr;
    }
    return iterator.release();
}

int32_t fn_clbk_ucol_object_length(PyObject* obj) noexcept { return int32_length(PyObject_Size(obj)); }

PyObject** fn_clbk_ucol_create_fast_longlist(int64_t count, PyObject** list_out) noexcept {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(count));
    *list_out = list;
    if (list == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<PyListObject*>(list)->ob_item;
}

PyObject** fn_clbk_ucol_create_fast_list(int32_t count, PyObject** list_out) noexcept {
    return fn_clbk_ucol_create_fast_longlist(count, list_out);
}

int32_t fn_clbk_ucol_get_unicode_bytes(PyObject* str, PyObject** keeper, int32_t* count,
                                       const char16_t** data) noexcept {
    *keeper = nullptr;
    if (!PyUnicode_Check(str)) {
        PyErr_Format(PyExc_TypeError, "can't build Char from '%s'", Py_TYPE(str)->tp_name);
        return 0;
    }
    if (!PyShUnicode_EnsureReady(str)) {
        return 0;
    }
    PyShRef encoded = PyShRef::steal(fn_encode_py_string_utf16(str));
    if (!encoded) {
        return 0;
    }
    // A byte-order mark, then the code units in native order.
    Py_ssize_t units = (PyBytes_GET_SIZE(encoded.get()) - 2) / 2;
    if (int32_length(units) < 0) {
        return 0;
    }
    *count = static_cast<int32_t>(units);
    *data = reinterpret_cast<const char16_t*>(PyBytes_AS_STRING(encoded.get()) + 2);
    *keeper = encoded.release();
    return 1;
}

// ---------------------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------------------

int32_t fn_clbk_olist_get_item(PyObject* list, int32_t index, VariantArg* out) noexcept {
    PyObject* item = PyList_GetItem(list, index);
    if (item == nullptr) {
        return index_failure();
    }
    // Classifying may run Python code (an instance check reads __class__), which could
    // drop the item from the list: hold it meanwhile, and refuse a record whose payload
    // the list no longer keeps alive.
    PyShRef held = PyShRef::borrow(item);
    int ok = fn_conv_py_variant_to_clr_variant(item, out);
    bool kept = index < PyList_GET_SIZE(list) && PyList_GET_ITEM(list, index) == item;
    if (!ok) {
        return -1;
    }
    if (!kept) {
        PyErr_SetString(PyExc_RuntimeError, "list changed while its item was read");
        return -1;
    }
    return 0;
}

int32_t fn_clbk_olist_set_item(PyObject* list, int32_t index, PyObject* item) noexcept {
    // Takes the item reference also when it fails.
    if (PyList_SetItem(list, index, item) != 0) {
        return index_failure();
    }
    return 0;
}

int32_t fn_clbk_olist_add(PyObject* list, PyObject* item) noexcept {
    PyShRef owned = PyShRef::steal(item);
    if (PyList_Append(list, item) != 0) {
        return -1;
    }
    return int32_length(PyList_GET_SIZE(list));
}

int32_t fn_clbk_olist_insert(PyObject* list, int32_t index, PyObject* item) noexcept {
    PyShRef owned = PyShRef::steal(item);
    if (PyList_Insert(list, index, item) != 0) {
        return index_failure();
    }
    return 0;
}

int32_t fn_clbk_olist_remove(PyObject* list, PyObject* item) noexcept {
    PyShRef owned = PyShRef::steal(item);
    PyShRef result = PyShRef::steal(call_method(list, PyWrpIdList_Remove, item));
    return result ? 0 : -1;
}

int32_t fn_clbk_olist_contains(PyObject* list, PyObject* item) noexcept {
    PyShRef owned = PyShRef::steal(item);
    PyShRef result = PyShRef::steal(call_method(list, PyWrpIdList_Index, item));
    if (result) {
        return 1;
    }
    if (PyErr_ExceptionMatches(PyExc_ValueError)) {
        PyErr_Clear();
        return 0;
    }
    return -1;
}

int32_t fn_clbk_olist_index_of(PyObject* list, PyObject* item) noexcept {
    PyShRef owned = PyShRef::steal(item);
    PyShRef result = PyShRef::steal(call_method(list, PyWrpIdList_Index, item));
    if (!result) {
        if (PyErr_ExceptionMatches(PyExc_ValueError)) {
            PyErr_Clear();
            return -1;
        }
        return -2;
    }
    Py_ssize_t index = 0;
    if (!fn_conv_py_obj_to_ssize_t(result.get(), &index)) {
        return -2;
    }
    return int32_index(index);
}

void fn_clbk_olist_set_fast_item(PyObject** items, int32_t index, PyObject* item) noexcept { items[index] = item; }

PyObject* fn_clbk_olist_write_clr_ilist(void* handle) noexcept {
    return fn_conv_clr_clsobj_to_py_clsobj(handle, &wrpPye_tyds_IListWrapper);
}

PyObject* fn_clbk_olist_write_clr_arrlist(void* handle) noexcept {
    return fn_conv_clr_clsobj_to_py_clsobj(handle, &wrpPye_tyds_ArrListWrapper);
}

PyObject* fn_clbk_olist_write_clr_array(void* handle) noexcept {
    return fn_conv_clr_clsobj_to_py_clsobj(handle, &wrpPye_tyds_ArrayWrapper);
}

// ---------------------------------------------------------------------------------------
// Sequences
// ---------------------------------------------------------------------------------------

int32_t fn_clbk_oseq_get_item(PyObject* sequence, int32_t index, VariantArg* out) noexcept {
    release_kept_sequence_item();
    PyShRef item = PyShRef::steal(PySequence_GetItem(sequence, index));
    if (!item) {
        return index_failure();
    }
    if (!fn_conv_py_variant_to_clr_variant(item.get(), out)) {
        return -1;
    }
    if (!is_handle_kind(out)) {
        // Python-object kinds: the payload is the item, whose reference goes to the
        // managed side.
        item.release();
    } else if (Py_REFCNT(item.get()) == 1) {
        // The record carries the wrapper's handle, not the item, so the managed side
        // cannot release the item. Something else keeping the wrapper (and its handle)
        // alive, it is released now; otherwise kept until the next call.
        g_kept_sequence_item = item.release();
    }
    return 0;
}

int32_t fn_clbk_oseq_contains(PyObject* sequence, PyObject* item) noexcept {
    PyShRef owned = PyShRef::steal(item);
    for (Py_ssize_t i = 0;; ++i) {
        Py_ssize_t n = PySequence_Size(sequence);
        if (n < 0) {
            return -1;
        }
        if (i >= n) {
            return 0;
        }
        PyShRef element = PyShRef::steal(PySequence_GetItem(sequence, i));
        if (!element) {
            element_missing();
            return -1;
        }
        int equal = PyObject_RichCompareBool(element.get(), item, Py_EQ);
        if (equal != 0) {
            return equal > 0 ? 1 : -1;
        }
    }
}

int32_t fn_clbk_oseq_index_of(PyObject* sequence, PyObject* item) noexcept {
    PyShRef owned = PyShRef::steal(item);
    Py_ssize_t n = PySequence_Size(sequence);
    if (n < 0) {
        return -2;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyShRef element = PyShRef::steal(PySequence_GetItem(sequence, i));
        if (!element) {
            element_missing();
            return -2;
        }
        int equal = PyObject_RichCompareBool(element.get(), item, Py_EQ);
        if (equal < 0) {
            return -2;
        }
        if (equal > 0) {
            return int32_index(i);
        }
    }
    return -1;
}

}  // extern "C"
