// Array and array-list wrappers of `_bindery._interop`: the entry-point tables of
// "Orlask.Bindery.Interop.SiApiArray" and "SiApiArrayList", and the two types that stand
// for a managed one-dimensional array (`_ArrayWrapper`: the list protocol at a fixed
// length) and a managed ArrayList (`_ArrListWrapper`: the full mutable list protocol).
// The protocol itself lives in runtime/py_list_protocol.h.
#pragma once

#include <Python.h>

#include <cstdint>
#include <string>

#include "runtime/exchange_host.h"
#include "runtime/py_essential.h"
#include "runtime/py_gate.h"

// The type built-ins of a class wrapper, shared by both tables; bound after the
// table's own entry points, "btp_IsAssignable" first.
class PyShArrayClassTable : public EntryPointTable {
public:
    int32_t btp_IsAssignable(void* handle) const { return m_btp_is_assignable(handle); }
    int32_t btp_TypeOf(void** type_out) const { return m_btp_type_of(type_out); }
    int32_t btp_CastTo(const VariantArg* value, void** out) const { return m_btp_cast_to(value, out); }
    int32_t btp_ReInterpretObj(void* handle, void** out) const { return m_btp_reinterpret_obj(handle, out); }
    int32_t btp_CastAs(const VariantArg* value, void** out) const { return m_btp_cast_as(value, out); }
    // Bound; nothing calls them.
    int32_t create_instance_from_py_list(void* arg) const { return m_create_instance_from_py_list(arg); }
    int32_t create_instance_from_py_sequence(void* arg) const { return m_create_instance_from_py_sequence(arg); }

protected:
    explicit PyShArrayClassTable(const char* class_name) : EntryPointTable(class_name) {}

    int32_t (*m_btp_is_assignable)(void*) = nullptr;
    int32_t (*m_create_instance_from_py_list)(void*) = nullptr;
    int32_t (*m_create_instance_from_py_sequence)(void*) = nullptr;
    int32_t (*m_btp_type_of)(void**) = nullptr;
    int32_t (*m_btp_cast_to)(const VariantArg*, void**) = nullptr;
    int32_t (*m_btp_reinterpret_obj)(void*, void**) = nullptr;
    int32_t (*m_btp_cast_as)(const VariantArg*, void**) = nullptr;
};

// "Orlask.Bindery.Interop.SiApiArray", 18 entry points. Statuses as the list tables:
// 0 done, 2 index out of range, other a failure with a Python error pending.
class PyHost_ph_Array : public PyShArrayClassTable {
public:
    static const PyHost_ph_Array* get_instance();

    int32_t sq_length(void* h) const { return m_sq_length(h); }
    int32_t sq_contains(void* h, VariantArg* v) const { return m_sq_contains(h, v); }
    int32_t sq_item(void* h, int32_t i, PyObject** out) const { return m_sq_item(h, i, out); }
    PyObject* sq_item_nocheck(void* h, int32_t i) const { return m_sq_item_nocheck(h, i); }
    int32_t sq_ssitem(void* h, int32_t i, VariantArg* v) const { return m_sq_ssitem(h, i, v); }
    int32_t sq_ssitem_nocheck(void* h, int32_t i, VariantArg* v) const { return m_sq_ssitem_nocheck(h, i, v); }
    // 1 when the managed side stored every item of the source (kind 0 or 1 and its handle).
    int32_t mp_subscript(void* h, VariantArg* src, int32_t start, int32_t count, int32_t step) const {
        return m_mp_subscript(h, src, start, count, step);
    }
    int32_t reverse(void* h) const { return m_reverse(h); }
    int32_t sort(void* h, int32_t rev) const { return m_sort(h, rev); }
    int32_t index_by(void* h, int32_t has_start, int32_t start, int32_t has_stop, int32_t stop,
                     VariantArg* v) const {
        return m_index_by(h, has_start, start, has_stop, stop, v);
    }
    int32_t count_of(void* h, VariantArg* v) const { return m_count_of(h, v); }

private:
    PyHost_ph_Array();

    int32_t (*m_sq_length)(void*) = nullptr;
    int32_t (*m_sq_contains)(void*, VariantArg*) = nullptr;
    int32_t (*m_sq_item)(void*, int32_t, PyObject**) = nullptr;
    PyObject* (*m_sq_item_nocheck)(void*, int32_t) = nullptr;
    int32_t (*m_sq_ssitem)(void*, int32_t, VariantArg*) = nullptr;
    int32_t (*m_sq_ssitem_nocheck)(void*, int32_t, VariantArg*) = nullptr;
    int32_t (*m_mp_subscript)(void*, VariantArg*, int32_t, int32_t, int32_t) = nullptr;
    int32_t (*m_reverse)(void*) = nullptr;
    int32_t (*m_sort)(void*, int32_t) = nullptr;
    int32_t (*m_index_by)(void*, int32_t, int32_t, int32_t, int32_t, VariantArg*) = nullptr;
    int32_t (*m_count_of)(void*, VariantArg*) = nullptr;
};

// "Orlask.Bindery.Interop.SiApiArrayList", 28 entry points.
class PyHost_ph_ArrList : public PyShArrayClassTable {
public:
    static const PyHost_ph_ArrList* get_instance();

    int32_t sq_length(void* h) const { return m_sq_length(h); }
    int32_t add(void* h, VariantArg* v) const { return m_add(h, v); }
    int32_t remove(void* h, VariantArg* v) const { return m_remove(h, v); }
    int32_t clear(void* h) const { return m_clear(h); }
    int32_t sq_contains(void* h, VariantArg* v) const { return m_sq_contains(h, v); }
    int32_t sq_item(void* h, int32_t i, PyObject** out) const { return m_sq_item(h, i, out); }
    PyObject* sq_item_nocheck(void* h, int32_t i) const { return m_sq_item_nocheck(h, i); }
    int32_t sq_ssitem(void* h, int32_t i, VariantArg* v) const { return m_sq_ssitem(h, i, v); }
    int32_t sq_ssitem_nocheck(void* h, int32_t i, VariantArg* v) const { return m_sq_ssitem_nocheck(h, i, v); }
    int32_t insert(void* h, int32_t i, VariantArg* v) const { return m_insert(h, i, v); }
    int32_t remove_at(void* h, int32_t i) const { return m_remove_at(h, i); }
    // 0 *out holds the removed item; 1 empty; 2 index out of range; other: failure.
    int32_t pop(void* h, int32_t has_index, int32_t i, PyObject** out) const { return m_pop(h, has_index, i, out); }
    int32_t sq_inplace_concat(void* h, VariantArg* src) const { return m_sq_inplace_concat(h, src); }
    int32_t sq_inplace_repeat(void* h, int32_t count) const { return m_sq_inplace_repeat(h, count); }
    int32_t mp_subscript(void* h, VariantArg* src, int32_t start, int32_t count, int32_t step) const {
        return m_mp_subscript(h, src, start, count, step);
    }
    // For step -1 `start` is the lowest index of the slice; otherwise the highest.
    int32_t mp_remove(void* h, int32_t start, int32_t count, int32_t step) const {
        return m_mp_remove(h, start, count, step);
    }
    int32_t reverse(void* h) const { return m_reverse(h); }
    int32_t sort(void* h, int32_t rev) const { return m_sort(h, rev); }
    int32_t index_by(void* h, int32_t has_start, int32_t start, int32_t has_stop, int32_t stop,
                     VariantArg* v) const {
        return m_index_by(h, has_start, start, has_stop, stop, v);
    }
    int32_t count_of(void* h, VariantArg* v) const { return m_count_of(h, v); }
    // Called with the number of items about to be appended by a bulk extension.
    int32_t ensure_capacity(void* h, int32_t count) const { return m_ensure_capacity(h, count); }

private:
    PyHost_ph_ArrList();

    int32_t (*m_sq_length)(void*) = nullptr;
    int32_t (*m_add)(void*, VariantArg*) = nullptr;
    int32_t (*m_remove)(void*, VariantArg*) = nullptr;
    int32_t (*m_clear)(void*) = nullptr;
    int32_t (*m_sq_contains)(void*, VariantArg*) = nullptr;
    int32_t (*m_sq_item)(void*, int32_t, PyObject**) = nullptr;
    PyObject* (*m_sq_item_nocheck)(void*, int32_t) = nullptr;
    int32_t (*m_sq_ssitem)(void*, int32_t, VariantArg*) = nullptr;
    int32_t (*m_sq_ssitem_nocheck)(void*, int32_t, VariantArg*) = nullptr;
    int32_t (*m_insert)(void*, int32_t, VariantArg*) = nullptr;
    int32_t (*m_remove_at)(void*, int32_t) = nullptr;
    int32_t (*m_pop)(void*, int32_t, int32_t, PyObject**) = nullptr;
    int32_t (*m_sq_inplace_concat)(void*, VariantArg*) = nullptr;
    int32_t (*m_sq_inplace_repeat)(void*, int32_t) = nullptr;
    int32_t (*m_mp_subscript)(void*, VariantArg*, int32_t, int32_t, int32_t) = nullptr;
    int32_t (*m_mp_remove)(void*, int32_t, int32_t, int32_t) = nullptr;
    int32_t (*m_reverse)(void*) = nullptr;
    int32_t (*m_sort)(void*, int32_t) = nullptr;
    int32_t (*m_index_by)(void*, int32_t, int32_t, int32_t, int32_t, VariantArg*) = nullptr;
    int32_t (*m_count_of)(void*, VariantArg*) = nullptr;
    int32_t (*m_ensure_capacity)(void*, int32_t) = nullptr;
};

// Type objects (static; readied and registered with `_bindery._interop` by its module).
extern PyTypeObject wrpPye_tyds_ArrayWrapper;    // "orlask.sheetvellum._bindery._interop._ArrayWrapper"
extern PyTypeObject wrpPye_tyds_ArrListWrapper;  // "orlask.sheetvellum._bindery._interop._ArrListWrapper"

extern PySequenceMethods wrpPye_tysd_ArrayWrapper;
extern PyMappingMethods wrpPye_tygd_ArrayWrapper;
extern PyGetSetDef wrpPye_typd_ArrayWrapper[];
extern PyMethodDef wrpPye_tymd_ArrayWrapper[];
extern PySequenceMethods wrpPye_tysd_ArrListWrapper;
extern PyMappingMethods wrpPye_tygd_ArrListWrapper;
extern PyGetSetDef wrpPye_typd_ArrListWrapper[];
extern PyMethodDef wrpPye_tymd_ArrListWrapper[];

// Gates, state getters and creation slots (own table, then the enumerable table).
// The array's state getter keeps its historical name wrpPye_aufn_array_get_aggregate_host_state.
SV_DECLARE_WRAPPER_GATE(array)
SV_DECLARE_WRAPPER_GATE(arrlist)
const PyHostState& wrpPye_aufn_array_get_aggregate_host_state();

// Validity reports of the whole state: true with the message in `out` when not valid.
bool wrpPye_bltp_array_is_not_valid(std::string& out);
bool wrpPye_bltp_arrlist_is_not_valid(std::string& out);

// "O&" converters of a Python value into a managed array / ArrayList argument: None,
// a wrapper of the type (or a subtype), a managed class wrapper the table deems
// assignable, a Python list (kind 2) or a sized sequence (kind 3). 1, or 0 with an error.
extern "C" {
int wrpPye_conv_py_to_clr_array(PyObject* obj, VariantArg* out);
int wrpPye_conv_py_to_clr_arrlist(PyObject* obj, VariantArg* out);
}  // extern "C"

// List callback rows 10 and 11 (runtime/py_collection_callbacks.cpp): wrap a managed
// handle (taken over; null gives None) as `_ArrListWrapper` / `_ArrayWrapper`.
extern "C" {
PyObject* fn_clbk_olist_write_clr_arrlist(void* handle);
PyObject* fn_clbk_olist_write_clr_array(void* handle);
}
