// What every array wrapper shares, the interop arrays and the generated typed ones alike:
// the argument converter over an array table, the element operations of the list
// protocol over such a table, and the slot tables of a fixed-length array.
#pragma once

#include <Python.h>

#include <cstdint>

#include "runtime/py_clr_object.h"
#include "runtime/py_list_protocol.h"

// "O&" conversion of a Python value into a managed array argument: None (kind 0, null);
// an instance of `type` (kind 0, its handle; a handle-less one is refused with ValueError);
// another class wrapper the table deems assignable (kind 0); a Python list (kind 2) or a
// sized sequence (kind 3). 1, or 0 with an error ("can't build <what> value from '%s'").
template <class Table>
int fn_conv_py_to_clr_array_arg(PyObject* obj, VariantArg* out, PyTypeObject* type, bool (*gate)(),
                                const char* what) {
    if (obj == Py_None) {
        *out = VariantArg{0, nullptr};
        return 1;
    }
    if (PyObject_TypeCheck(obj, type)) {
        void* handle = PyShClrObject_Handle(obj);
        if (handle == nullptr) {
            return 0;
        }
        *out = VariantArg{0, handle};
        return 1;
    }
    void* handle = nullptr;
    if (fn_conv_py_obj_to_clr_refobj_not_null_handle(obj, &handle) == 1) {
        if (gate()) {
            return 0;
        }
        int32_t ok = Table::get_instance()->btp_IsAssignable(handle);
        if (PyErr_Occurred()) {
            return 0;
        }
        if (ok != 0) {
            *out = VariantArg{0, handle};
            return 1;
        }
    } else if (PyList_Check(obj)) {
        *out = VariantArg{2, obj};
        return 1;
    } else if (sv_list::is_sized_sequence(obj)) {
        *out = VariantArg{3, obj};
        return 1;
    }
    PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", what, Py_TYPE(obj)->tp_name);
    return 0;
}

// The element operations an indexed table offers under the same names, items and search
// values crossing as ValueKind's records.
template <class Table, class ValueKind = PyShVariantValue>
struct PyShIndexedTableTraits : ValueKind {
    using Value = typename ValueKind::Value;
    static const Table* t() { return Table::get_instance(); }

    static int32_t length(void* h) { return t()->SqLength(h); }
    static int32_t contains(void* h, Value* v) { return t()->SqContains(h, v); }
    static int32_t count_of(void* h, Value* v) { return t()->CountOf(h, v); }
    static int32_t get_item(void* h, int32_t i, PyObject** out) { return t()->SqGetItem(h, i, out); }
    static PyObject* get_item_nocheck(void* h, int32_t i) { return t()->SqGetItemNoCheck(h, i); }
    static int32_t set_item(void* h, int32_t i, Value* v) { return t()->SqSetItem(h, i, v); }
    static int32_t set_item_nocheck(void* h, int32_t i, Value* v) { return t()->SqSetItemNoChek(h, i, v); }
    static int32_t mp_set_items(void* h, VariantArg* src, int32_t start, int32_t count, int32_t step) {
        return t()->MpSetItems(h, src, start, count, step);
    }
    static int32_t index_by(void* h, int32_t has_start, int32_t start, int32_t has_stop, int32_t stop, Value* v) {
        return t()->IndexBy(h, has_start, start, has_stop, stop, v);
    }
    static int32_t reverse(void* h) { return t()->Reverse(h); }
    static int32_t sort(void* h, int32_t rev) { return t()->Sort(h, rev); }
};

// A fixed-length array: no element is ever added or removed.
template <class Table, class ValueKind = PyShVariantValue>
struct PyShFixedArrayTraits : PyShIndexedTableTraits<Table, ValueKind> {
    static constexpr PyShListDeletion deletion = PyShListDeletion::Refused;
    static constexpr bool reserves_on_extend = false;
};

// The sequence and mapping slots of a fixed-length array over the list protocol P. There
// is no in-place concatenation or repetition: a += x and a *= n bind a new list.
template <class P>
constexpr PySequenceMethods kPyShFixedArraySequence = {
    P::sq_length,    /* sq_length */
    P::sq_concat,    /* sq_concat */
    P::sq_repeat,    /* sq_repeat */
    P::sq_item,      /* sq_item */
    nullptr,         /* was_sq_slice */
    P::sq_ssitem,    /* sq_ass_item */
    nullptr,         /* was_sq_ass_slice */
    P::sq_contains,  /* sq_contains */
    nullptr,         /* sq_inplace_concat */
    nullptr,         /* sq_inplace_repeat */
};

template <class P>
constexpr PyMappingMethods kPyShFixedArrayMapping = {
    P::sq_length,      /* mp_length */
    P::mp_subscript,   /* mp_subscript */
    P::mp_ssubscript,  /* mp_ass_subscript */
};
