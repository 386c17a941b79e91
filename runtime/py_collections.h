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
// SqLength: the number of items, negative with an exception pending on failure;
// SqContains: non-zero when contained. The CreateInstance rows are bound, never called.
#define SV_ENTRIES_PyHost_ph_ICol(X)                                                \
    X(SqLength, int32_t, (void*))                                                   \
    X(SqContains, int32_t, (void*, VariantArg*))                                    \
    X(CountOf, int32_t, (void*, VariantArg*))                                       \
    X(CreateInstanceFromPyList, int32_t, (void*))                                   \
    X(CreateInstanceFromPyIterable, int32_t, (void*))                               \
    SV_EP_INTERFACE_BUILTINS(X)
SV_DECLARE_ENTRY_TABLE(PyHost_ph_ICol, EntryPointTable, SV_ENTRIES_PyHost_ph_ICol)

// "Orlask.Bindery.Interop.SiApiCntList", 25 entry points with the built-ins. The list's
// length is read with PyHost_ph_ICol::SqLength on the list's own handle.
//   SqGetItem: 0 *item holds a new reference; 2 index out of range; other: failure.
//   SqGetItemNoCheck: a new reference, or null on failure.
//   Remove: 0 when no equal item was found.
//   Pop: 0 *item holds the removed item; 1 empty; 2 index out of range; other: failure.
//   SqInplaceConcat: 1 when the managed side appended the source (kind 0 class, 1 struct,
//   and its handle). MpSetItems: 1 when the managed side did the assignment.
//   MpRemoveItems: `start` is the highest index of the slice; `step` is negative.
//   IndexBy: index of the first equal item, negative when none.
#define SV_ENTRIES_PyHost_ph_IList(X)                                               \
    X(SqGetItem, int32_t, (void*, int32_t, PyObject**))                             \
    X(SqGetItemNoCheck, PyObject*, (void*, int32_t))                                \
    X(SqSetItem, int32_t, (void*, int32_t, VariantArg*))                            \
    X(SqSetItemNoCheck, int32_t, (void*, int32_t, VariantArg*))                     \
    X(Add, int32_t, (void*, VariantArg*))                                           \
    X(Insert, int32_t, (void*, int32_t, VariantArg*))                               \
    X(Remove, int32_t, (void*, VariantArg*))                                        \
    X(RemoveAt, int32_t, (void*, int32_t))                                          \
    X(Pop, int32_t, (void*, int32_t, int32_t, PyObject**))                          \
    X(Clear, int32_t, (void*))                                                      \
    X(SqInplaceConcat, int32_t, (void*, VariantArg*))                               \
    X(SqInplaceRepeat, int32_t, (void*, int32_t))                                   \
    X(MpSetItems, int32_t, (void*, VariantArg*, int32_t, int32_t, int32_t))         \
    X(MpRemoveItems, int32_t, (void*, int32_t, int32_t, int32_t))                   \
    X(Reverse, int32_t, (void*))                                                    \
    X(Sort, int32_t, (void*, int32_t))                                              \
    X(IndexBy, int32_t, (void*, int32_t, int32_t, int32_t, int32_t, VariantArg*))   \
    X(SqContains, int32_t, (void*, VariantArg*))                                    \
    X(CountOf, int32_t, (void*, VariantArg*))                                       \
    X(CreateInstanceFromPyList, int32_t, (void*))                                   \
    X(CreateInstanceFromPySequence, int32_t, (void*))                               \
    SV_EP_INTERFACE_BUILTINS(X)
SV_DECLARE_ENTRY_TABLE(PyHost_ph_IList, EntryPointTable, SV_ENTRIES_PyHost_ph_IList)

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
