// The generic string-array wrappers of `_bindery._generic`: the managed string[] as
// `_ArrayWrapper_CBE911FC` (a fixed-length sequence of str and None, derived from the
// runtime's `_ArrayWrapper`), its enumerator as `_IterWrapper_CBE911FC`, the three entry-point
// tables of "Orlask.Bindery.Generic", the string-array argument converter and the two
// callback rows through which managed code reads the strings of a Python list or sequence
// passed in place of an array.
#pragma once

#include <Python.h>

#include <cstdint>
#include <string>

#include "bindings/PyHT.h"
#include "runtime/py_essential.h"
#include "runtime/py_gate.h"

// ---------------------------------------------------------------------------------------
// Entry-point tables, in binding order
// ---------------------------------------------------------------------------------------

// "Orlask.Bindery.Generic.SiApiArray_CBE911FC": 16 entry points. Elements and search values
// cross as PyStringArg; statuses as the list tables (0 done, 2 index out of range).
// clang-format off
#define SV_ENTRIES_gn_Array_CBE911FC(X)                                                        \
    X(SqLength, int32_t, (void*))                                                              \
    X(SqContains, int32_t, (void*, PyStringArg*))                                              \
    X(SqGetItem, int32_t, (void*, int32_t, PyObject**))                                        \
    X(SqGetItemNoCheck, PyObject*, (void*, int32_t))                                           \
    X(SqSetItem, int32_t, (void*, int32_t, PyStringArg*))                                      \
    X(SqSetItemNoChek, int32_t, (void*, int32_t, PyStringArg*))                                \
    X(MpSetItems, int32_t, (void*, VariantArg*, int32_t, int32_t, int32_t))                    \
    X(Reverse, int32_t, (void*))                                                               \
    X(Sort, int32_t, (void*, int32_t))                                                         \
    X(IndexBy, int32_t, (void*, int32_t, int32_t, int32_t, int32_t, PyStringArg*))             \
    X(CountOf, int32_t, (void*, PyStringArg*))                                                 \
    SV_GT_CLASS_BUILTINS(X)
// clang-format on

// "Orlask.Bindery.Generic.SiApiEnumerable_CBE911FC": GetEnumerator (negative: failure).
#define SV_ENTRIES_gn_Iterable_CBE911FC(X) X(GetEnumerator, int32_t, (void*, PyObjectOutArg*))

// "Orlask.Bindery.Generic.SiApiEnumerator_CBE911FC": MoveNext (0 item, 1 end), then the
// interface built-ins, which take a VariantArg.
// clang-format off
#define SV_ENTRIES_gn_Iter_CBE911FC(X)                                                         \
    X(MoveNext, int32_t, (void*, PyObject**))                                                  \
    X(btp_TypeOf, int32_t, (void**))                                                           \
    X(btp_CastTo, int32_t, (const VariantArg*, void**))                                        \
    X(btp_CastAs, int32_t, (const VariantArg*, void**))                                        \
    X(btp_IsAssignable, int32_t, (const VariantArg*))
// clang-format on

SV_DECLARE_GENERATED_TABLE(PyHost_gn_Array_CBE911FC, SV_ENTRIES_gn_Array_CBE911FC)
SV_DECLARE_GENERATED_TABLE(PyHost_gn_Iterable_CBE911FC, SV_ENTRIES_gn_Iterable_CBE911FC)
SV_DECLARE_GENERATED_TABLE(PyHost_gn_Iter_CBE911FC, SV_ENTRIES_gn_Iter_CBE911FC)

// ---------------------------------------------------------------------------------------
// Types, validity and gates
// ---------------------------------------------------------------------------------------

// "orlask.sheetvellum._bindery._generic._ArrayWrapper_CBE911FC" (base `_ArrayWrapper`, set
// when the sub-module readies it) and "..._IterWrapper_CBE911FC".
extern PyTypeObject wrpPygn_tyds_CBE911FC_ArrayWrapper;
extern PyTypeObject wrpPygn_tyds_CBE911FC_IterWrapper;

// Array: own table, then the runtime array wrapper's state, then the generic enumerable
// table. Enumerator: own table, then the disposable table.
const PyHostState& wrpPygn_uafn_CBE911FC_array_get_aggregate_host_state_CBE911FC();
const PyHostState& wrpPygn_uafn_CBE911FC_iter_get_aggregate_host_state_CBE911FC();
bool wrpPygn_uafn_CBE911FC_array_invalidate_CBE911FC();
bool wrpPygn_uafn_CBE911FC_iter_invalidate_CBE911FC();

// Validity queries: true with the binding message copied when not valid.
bool wrpPygn_bltp_CBE911FC_array_is_not_valid(std::string& out);
bool wrpPygn_bltp_CBE911FC_iterable_is_not_valid(std::string& out);
bool wrpPygn_bltp_CBE911FC_iter_is_not_valid(std::string& out);

// Creates `_generic` with both types: a new reference, or null with ImportError set.
PyObject* wrpPygn_mlit_FFFFFFFF_generic_wrappers();
// The table of the generic callback tables (the list and the sequence table).
void*** get_all_pygn_generic_callbacks();

// ---------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------
extern "C" {

// "O&" converter of a string-array argument: None (kind 0, null); a string-array wrapper
// (kind 0, its handle); another class wrapper the managed string[] accepts (kind 0); a
// Python list (kind 2) or a sized sequence (kind 3), read by the managed side through the
// generic callback rows. 1, or 0 with TypeError "can't build Array value from '%s'".
int wrpPygn_conv_py_to_clr_array_CBE911FC(PyObject* obj, VariantArg* out);

// A managed string[] handle (taken over) as `_ArrayWrapper_CBE911FC`; null gives None.
PyObject* wrpPygn_conv_clr_to_py_array_CBE911FC(void* handle);

// Generic callback rows (the managed side calls them with the interpreter lock held).
// List row: the item at `index` of a list, without negative adjustment, as a string view
// into the item, which the list keeps alive; the managed side copies the string before it
// makes any further callback. 0; -2 IndexError; -1 TypeError for a non-str item.
int32_t fn_clbk_pylist_CBE911FC_get_item(PyObject* list, int32_t index, PyStringArg* out) noexcept;
// Sequence row: the item through the sequence protocol (negative indexes adjusted), handed
// out in *item as a new reference that keeps the view alive until the managed side releases
// it. 0; -2 IndexError; -1 other errors (nothing handed out).
int32_t fn_clbk_pyseq_CBE911FC_get_item(PyObject* seq, int32_t index, PyObject** item, PyStringArg* out) noexcept;

}  // extern "C"

namespace pyht {
namespace arg {

// A string array: None, a string-array wrapper, an assignable managed object, a list or a
// sized sequence (the VariantArg of wrpPygn_conv_py_to_clr_array_CBE911FC).
using StrArray = VariantOf<wrpPygn_conv_py_to_clr_array_CBE911FC>;

}  // namespace arg

namespace res {
// A string array: a new `_ArrayWrapper_CBE911FC` (None for a null handle).
using StrArray = Class<wrpPygn_conv_clr_to_py_array_CBE911FC>;
}  // namespace res
}  // namespace pyht
