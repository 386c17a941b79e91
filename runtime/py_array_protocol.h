// What every array wrapper shares, the interop arrays and the generated typed ones alike:
// the element operations of the list protocol over an array table and the traits of a
// fixed-length array; and the resizable operations that the array list and the list
// wrappers share. Their argument converters are fn_conv_py_to_clr_handle_arg
// (runtime/py_handle_arg.h) with the list fallback.
#pragma once

#include <Python.h>

#include <cstdint>

#include "runtime/py_clr_object.h"
#include "runtime/py_handle_arg.h"
#include "runtime/py_list_protocol.h"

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

// An indexed table that also adds and removes elements, under the same names. A family
// whose table spells a row differently overrides that member; the hidden base member is
// then never instantiated, so the table need not have the row.
template <class Table, class ValueKind = PyShVariantValue>
struct PyShResizableTableTraits : PyShIndexedTableTraits<Table, ValueKind> {
    using Base = PyShIndexedTableTraits<Table, ValueKind>;
    using Base::t;
    using typename Base::Value;

    static int32_t add(void* h, Value* v) { return t()->Add(h, v); }
    static int32_t insert(void* h, int32_t i, Value* v) { return t()->Insert(h, i, v); }
    static int32_t remove(void* h, Value* v) { return t()->Remove(h, v); }
    static int32_t remove_at(void* h, int32_t i) { return t()->RemoveAt(h, i); }
    static int32_t pop(void* h, int32_t has_index, int32_t i, PyObject** out) { return t()->Pop(h, has_index, i, out); }
    static int32_t clear(void* h) { return t()->Clear(h); }
    static int32_t inplace_concat(void* h, VariantArg* src) { return t()->SqInplaceConcat(h, src); }
    static int32_t inplace_repeat(void* h, int32_t count) { return t()->SqInplaceRepeat(h, count); }
    static int32_t mp_remove_items(void* h, int32_t start, int32_t count, int32_t step) {
        return t()->MpRemoveItems(h, start, count, step);
    }
};

// A fixed-length array: no element is ever added or removed.
template <class Table, class ValueKind = PyShVariantValue>
struct PyShFixedArrayTraits : PyShIndexedTableTraits<Table, ValueKind> {
    static constexpr PyShListDeletion deletion = PyShListDeletion::Refused;
    static constexpr bool reserves_on_extend = false;
};
