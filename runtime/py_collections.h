// Collection and list wrappers of `_bindery._interop`: the entry-point tables of
// "Orlask.Bindery.Interop.SiApiCntCollection" and "SiApiCntList", and the two types that
// stand for a managed ICollection (`_IColWrapper`: sized, searchable, iterable) and a
// managed IList (`_IListWrapper`: the mutable list protocol). The protocol itself lives
// in runtime/py_list_protocol.h; the functions below are its instances for these types.
#pragma once

#include <Python.h>

#include <cstdint>
#include <string>

#include "runtime/exchange_host.h"
#include "runtime/py_essential.h"
#include "runtime/py_gate.h"

// ---------------------------------------------------------------------------------------
// Entry-point tables. Results are signed 32-bit; a managed failure leaves a Python
// exception pending. "Not read" results are int32 0 by convention and never looked at.
// ---------------------------------------------------------------------------------------

// "Orlask.Bindery.Interop.SiApiCntCollection", 9 entry points with the built-ins.
class PyHost_ph_ICol : public PyShInterfaceTable {
public:
    static const PyHost_ph_ICol* get_instance();

    // Number of items; negative with an exception pending on failure.
    int32_t sq_length(void* handle) const { return m_sq_length(handle); }
    // Non-zero when contained.
    int32_t sq_contains(void* handle, VariantArg* value) const { return m_sq_contains(handle, value); }
    int32_t count_of(void* handle, VariantArg* value) const { return m_count_of(handle, value); }
    // Bound; nothing calls them.
    int32_t create_instance_from_py_list(void* arg) const { return m_create_instance_from_py_list(arg); }
    int32_t create_instance_from_py_iterable(void* arg) const { return m_create_instance_from_py_iterable(arg); }

private:
    PyHost_ph_ICol();

    int32_t (*m_sq_length)(void*) = nullptr;
    int32_t (*m_sq_contains)(void*, VariantArg*) = nullptr;
    int32_t (*m_count_of)(void*, VariantArg*) = nullptr;
    int32_t (*m_create_instance_from_py_list)(void*) = nullptr;
    int32_t (*m_create_instance_from_py_iterable)(void*) = nullptr;
};

// "Orlask.Bindery.Interop.SiApiCntList", 25 entry points with the built-ins. The list's
// length is read with PyHost_ph_ICol::sq_length on the list's own handle.
class PyHost_ph_IList : public PyShInterfaceTable {
public:
    static const PyHost_ph_IList* get_instance();

    // Status: 0 *item holds a new reference; 2 index out of range; other: failure.
    int32_t sq_getitem(void* h, int32_t i, PyObject** item) const { return m_sq_getitem(h, i, item); }
    // A new reference, or null on failure.
    PyObject* sq_getitem_nocheck(void* h, int32_t i) const { return m_sq_getitem_nocheck(h, i); }
    int32_t sq_setitem(void* h, int32_t i, VariantArg* v) const { return m_sq_setitem(h, i, v); }
    int32_t sq_setitem_nocheck(void* h, int32_t i, VariantArg* v) const { return m_sq_setitem_nocheck(h, i, v); }
    int32_t add(void* h, VariantArg* v) const { return m_add(h, v); }
    int32_t insert(void* h, int32_t i, VariantArg* v) const { return m_insert(h, i, v); }
    // 0 when no equal item was found.
    int32_t remove(void* h, VariantArg* v) const { return m_remove(h, v); }
    int32_t remove_at(void* h, int32_t i) const { return m_remove_at(h, i); }
    // 0 *item holds the removed item; 1 empty; 2 index out of range; other: failure.
    int32_t pop(void* h, int32_t has_index, int32_t i, PyObject** item) const { return m_pop(h, has_index, i, item); }
    int32_t clear(void* h) const { return m_clear(h); }
    // 1 when the managed side appended the source (kind 0 class, 1 struct, and its handle).
    int32_t sq_inplaceconcat(void* h, VariantArg* src) const { return m_sq_inplaceconcat(h, src); }
    int32_t sq_inplacerepeat(void* h, int32_t count) const { return m_sq_inplacerepeat(h, count); }
    // 1 when the managed side did the assignment.
    int32_t mp_set_items(void* h, VariantArg* src, int32_t start, int32_t count, int32_t step) const {
        return m_mp_set_items(h, src, start, count, step);
    }
    // `start` is the highest index of the slice; `step` is negative.
    int32_t mp_remove_items(void* h, int32_t start, int32_t count, int32_t step) const {
        return m_mp_remove_items(h, start, count, step);
    }
    int32_t reverse(void* h) const { return m_reverse(h); }
    int32_t sort(void* h, int32_t reverse) const { return m_sort(h, reverse); }
    // Index of the first equal item, negative when none.
    int32_t index_by(void* h, int32_t has_start, int32_t start, int32_t has_stop, int32_t stop,
                     VariantArg* v) const {
        return m_index_by(h, has_start, start, has_stop, stop, v);
    }
    int32_t sq_contains(void* h, VariantArg* v) const { return m_sq_contains(h, v); }
    int32_t count_of(void* h, VariantArg* v) const { return m_count_of(h, v); }
    // Bound; nothing calls them.
    int32_t create_instance_from_py_list(void* arg) const { return m_create_instance_from_py_list(arg); }
    int32_t create_instance_from_py_sequence(void* arg) const { return m_create_instance_from_py_sequence(arg); }

private:
    PyHost_ph_IList();

    int32_t (*m_sq_getitem)(void*, int32_t, PyObject**) = nullptr;
    PyObject* (*m_sq_getitem_nocheck)(void*, int32_t) = nullptr;
    int32_t (*m_sq_setitem)(void*, int32_t, VariantArg*) = nullptr;
    int32_t (*m_sq_setitem_nocheck)(void*, int32_t, VariantArg*) = nullptr;
    int32_t (*m_add)(void*, VariantArg*) = nullptr;
    int32_t (*m_insert)(void*, int32_t, VariantArg*) = nullptr;
    int32_t (*m_remove)(void*, VariantArg*) = nullptr;
    int32_t (*m_remove_at)(void*, int32_t) = nullptr;
    int32_t (*m_pop)(void*, int32_t, int32_t, PyObject**) = nullptr;
    int32_t (*m_clear)(void*) = nullptr;
    int32_t (*m_sq_inplaceconcat)(void*, VariantArg*) = nullptr;
    int32_t (*m_sq_inplacerepeat)(void*, int32_t) = nullptr;
    int32_t (*m_mp_set_items)(void*, VariantArg*, int32_t, int32_t, int32_t) = nullptr;
    int32_t (*m_mp_remove_items)(void*, int32_t, int32_t, int32_t) = nullptr;
    int32_t (*m_reverse)(void*) = nullptr;
    int32_t (*m_sort)(void*, int32_t) = nullptr;
    int32_t (*m_index_by)(void*, int32_t, int32_t, int32_t, int32_t, VariantArg*) = nullptr;
    int32_t (*m_sq_contains)(void*, VariantArg*) = nullptr;
    int32_t (*m_count_of)(void*, VariantArg*) = nullptr;
    int32_t (*m_create_instance_from_py_list)(void*) = nullptr;
    int32_t (*m_create_instance_from_py_sequence)(void*) = nullptr;
};

// ---------------------------------------------------------------------------------------
// Type objects (static; readied and registered with `_bindery._interop` by its module).
// ---------------------------------------------------------------------------------------
extern PyTypeObject wrpPye_tyds_IColWrapper;   // "orlask.sheetvellum._bindery._interop._IColWrapper"
extern PyTypeObject wrpPye_tyds_IListWrapper;  // "orlask.sheetvellum._bindery._interop._IListWrapper"

extern PySequenceMethods wrpPye_tysd_IColWrapper;
extern PySequenceMethods wrpPye_tysd_IListWrapper;
extern PyMappingMethods wrpPye_tygd_IListWrapper;
extern PyGetSetDef wrpPye_typd_IColWrapper[];
extern PyGetSetDef wrpPye_typd_IListWrapper[];
extern PyMethodDef wrpPye_tymd_IColWrapper[];
extern PyMethodDef wrpPye_tymd_IListWrapper[];

// Validity reports (own table only): true with the binding message in `out`.
bool wrpPye_bltp_icollection_is_not_valid(std::string& out);
bool wrpPye_bltp_ilist_is_not_valid(std::string& out);

// State, gate and creation slot of each type: wrpPye_uafn_<short>_get_aggregate_host_state,
// wrpPye_uafn_<short>_invalidate, wrpPye_tpsb_<short>_tp_new. `_IColWrapper` relies on the
// enumerable table; `_IListWrapper` on the collection table, then the enumerable one.
SV_DECLARE_WRAPPER_GATE(icol)
SV_DECLARE_WRAPPER_GATE(ilist)

// ---------------------------------------------------------------------------------------
// Collection protocol (also used by `_RoColBaseWrapper`, whose instances are collections)
// ---------------------------------------------------------------------------------------
Py_ssize_t wrpPye_bltp_icol_sq_length(PyObject* self);
PyObject* wrpPye_bltp_icol_sq_concat(PyObject* self, PyObject* other);
PyObject* wrpPye_bltp_icol_sq_repeat(PyObject* self, Py_ssize_t count);
int wrpPye_bltp_icol_sq_contains(PyObject* self, PyObject* value);
PyObject* wrpPye_bltp_icol_count(PyObject* self, PyObject* value);
PyObject* wrpPye_bltp_icol_copy(PyObject* self, PyObject* ignored);
PyObject* wrpPye_bltp_icol_contains(PyObject* self, PyObject* value);
// The read-only `length` property of every collection and list wrapper of these tables.
PyObject* wrpPye_bltp_icol_length(PyObject* self, void* closure);

// ---------------------------------------------------------------------------------------
// List protocol (also used by `_ColBaseWrapper`, whose instances are lists)
// ---------------------------------------------------------------------------------------
PyObject* wrpPye_bltp_ilist_append(PyObject* self, PyObject* value);
PyObject* wrpPye_bltp_ilist_insert(PyObject* self, PyObject* args);
PyObject* wrpPye_bltp_ilist_extend(PyObject* self, PyObject* source);
PyObject* wrpPye_bltp_ilist_remove(PyObject* self, PyObject* value);
PyObject* wrpPye_bltp_ilist_pop(PyObject* self, PyObject* args);
PyObject* wrpPye_bltp_ilist_clear(PyObject* self, PyObject* ignored);
PyObject* wrpPye_bltp_ilist_index_by(PyObject* self, PyObject* args);
PyObject* wrpPye_bltp_ilist_count(PyObject* self, PyObject* value);
PyObject* wrpPye_bltp_ilist_contains(PyObject* self, PyObject* value);
PyObject* wrpPye_bltp_ilist_sort(PyObject* self, PyObject* args, PyObject* kwds);
PyObject* wrpPye_bltp_ilist_reverse(PyObject* self, PyObject* ignored);
PyObject* wrpPye_bltp_ilist_copy(PyObject* self, PyObject* ignored);

PyObject* wrpPye_bltp_ilist_sq_concat(PyObject* self, PyObject* other);
PyObject* wrpPye_bltp_ilist_sq_repeat(PyObject* self, Py_ssize_t count);
PyObject* wrpPye_bltp_ilist_sq_item(PyObject* self, Py_ssize_t index);
int wrpPye_bltp_ilist_sq_ssitem(PyObject* self, Py_ssize_t index, PyObject* value);
int wrpPye_bltp_ilist_sq_contains(PyObject* self, PyObject* value);
PyObject* wrpPye_bltp_ilist_sq_inplace_concat(PyObject* self, PyObject* other);
PyObject* wrpPye_bltp_ilist_sq_inplace_repeat(PyObject* self, Py_ssize_t count);
PyObject* wrpPye_bltp_ilist_mp_subscript(PyObject* self, PyObject* key);
int wrpPye_bltp_ilist_mp_ssubscript(PyObject* self, PyObject* key, PyObject* value);

// ---------------------------------------------------------------------------------------
// Type built-ins (interface variant)
// ---------------------------------------------------------------------------------------
PyObject* wrpPye_bltp_icol_type_of(PyObject* ignored, PyObject* noargs);
PyObject* wrpPye_bltp_icol_cast_to(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_icol_cast_from(PyObject* self, PyObject* x);
PyObject* wrpPygn_bltp_icol_is_assignable(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_icol_reinterpret_obj(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_icol_cast_as(PyObject* ignored, PyObject* x);

PyObject* wrpPye_bltp_ilist_type_of(PyObject* ignored, PyObject* noargs);
PyObject* wrpPye_bltp_ilist_cast_to(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_ilist_cast_from(PyObject* self, PyObject* x);
PyObject* wrpPygn_bltp_ilist_is_assignable(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_ilist_reinterpret_obj(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_ilist_cast_as(PyObject* ignored, PyObject* x);
