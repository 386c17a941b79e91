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

// "Orlask.Bindery.Interop.SiApiArray", 18 entry points. Statuses as the list tables:
// 0 done, 2 index out of range, other a failure with a Python error pending. MpSetItems
// gives 1 when the managed side stored every item of the source (kind 0 or 1 and its
// handle). The CreateInstance rows are bound, never called; "SqSetItemNoChek" is the
// managed spelling.
// clang-format off
#define SV_ENTRIES_PyHost_ph_Array(X)                                               \
    X(SqLength, int32_t, (void*))                                                   \
    X(SqContains, int32_t, (void*, VariantArg*))                                    \
    X(SqGetItem, int32_t, (void*, int32_t, PyObject**))                             \
    X(SqGetItemNoCheck, PyObject*, (void*, int32_t))                                \
    X(SqSetItem, int32_t, (void*, int32_t, VariantArg*))                            \
    X(SqSetItemNoChek, int32_t, (void*, int32_t, VariantArg*))                      \
    X(MpSetItems, int32_t, (void*, VariantArg*, int32_t, int32_t, int32_t))         \
    X(Reverse, int32_t, (void*))                                                    \
    X(Sort, int32_t, (void*, int32_t))                                              \
    X(IndexBy, int32_t, (void*, int32_t, int32_t, int32_t, int32_t, VariantArg*))   \
    X(CountOf, int32_t, (void*, VariantArg*))                                       \
    X(CreateInstanceFromPyList, int32_t, (void*))                                   \
    X(CreateInstanceFromPySequence, int32_t, (void*))                               \
    SV_EP_CLASS_BUILTINS(X)
// clang-format on
SV_DECLARE_ENTRY_TABLE(PyHost_ph_Array, EntryPointTable, SV_ENTRIES_PyHost_ph_Array)

// "Orlask.Bindery.Interop.SiApiArrayList", 28 entry points. Pop: 0 *out holds the removed
// item; 1 empty; 2 index out of range; other: failure. MpRemoveItems: for step -1 `start`
// is the lowest index of the slice, otherwise the highest. EnsureCapacity is called with
// the number of items about to be appended by a bulk extension.
// clang-format off
#define SV_ENTRIES_PyHost_ph_ArrList(X)                                             \
    X(SqLength, int32_t, (void*))                                                   \
    X(Add, int32_t, (void*, VariantArg*))                                           \
    X(Remove, int32_t, (void*, VariantArg*))                                        \
    X(Clear, int32_t, (void*))                                                      \
    X(SqContains, int32_t, (void*, VariantArg*))                                    \
    X(SqGetItem, int32_t, (void*, int32_t, PyObject**))                             \
    X(SqGetItemNoCheck, PyObject*, (void*, int32_t))                                \
    X(SqSetItem, int32_t, (void*, int32_t, VariantArg*))                            \
    X(SqSetItemNoChek, int32_t, (void*, int32_t, VariantArg*))                      \
    X(Insert, int32_t, (void*, int32_t, VariantArg*))                               \
    X(RemoveAt, int32_t, (void*, int32_t))                                          \
    X(Pop, int32_t, (void*, int32_t, int32_t, PyObject**))                          \
    X(SqInplaceConcat, int32_t, (void*, VariantArg*))                               \
    X(SqInplaceRepeat, int32_t, (void*, int32_t))                                   \
    X(MpSetItems, int32_t, (void*, VariantArg*, int32_t, int32_t, int32_t))         \
    X(MpRemoveItems, int32_t, (void*, int32_t, int32_t, int32_t))                   \
    X(Reverse, int32_t, (void*))                                                    \
    X(Sort, int32_t, (void*, int32_t))                                              \
    X(IndexBy, int32_t, (void*, int32_t, int32_t, int32_t, int32_t, VariantArg*))   \
    X(CountOf, int32_t, (void*, VariantArg*))                                       \
    X(EnsureCapacity, int32_t, (void*, int32_t))                                    \
    X(CreateInstanceFromPyList, int32_t, (void*))                                   \
    X(CreateInstanceFromPySequence, int32_t, (void*))                               \
    SV_EP_CLASS_BUILTINS(X)
// clang-format on
SV_DECLARE_ENTRY_TABLE(PyHost_ph_ArrList, EntryPointTable, SV_ENTRIES_PyHost_ph_ArrList)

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
const PyHostState& wrpPye_uafn_arrlist_get_aggregate_host_state();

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

// Type built-ins of `_ArrayWrapper` (class variant).
PyObject* wrpPye_bltp_array_type_of(PyObject* ignored, PyObject* noargs);
PyObject* wrpPye_bltp_array_cast_to(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_array_cast_from(PyObject* self, PyObject* x);
PyObject* wrpPygn_bltp_array_is_assignable(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_array_reinterpret_obj(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_array_cast_as(PyObject* ignored, PyObject* x);

// List callback rows 10 and 11 (runtime/py_collection_callbacks.cpp): wrap a managed
// handle (taken over; null gives None) as `_ArrListWrapper` / `_ArrayWrapper`.
extern "C" {
PyObject* fn_clbk_olist_write_clr_arrlist(void* handle) noexcept;
PyObject* fn_clbk_olist_write_clr_array(void* handle) noexcept;
}
