// Collection rows of the callback tables: how managed code iterates Python iterators,
// reads, searches and changes Python lists and sequences, builds new Python lists, and
// wraps managed lists for Python.
//
// Ownership: the iterator, list, sequence or collection a row works on is borrowed; an
// `item` passed in is a new reference that the row consumes on every path. Items handed
// out are described by a VariantArg (kinds of fn_conv_py_variant_to_clr_variant).
// Counts, lengths and indices exchanged are signed 32-bit, except the 64-bit length rows
// and the 64-bit fast-list row. A negative (or iterator 2) code always comes with a Python
// exception pending, except where a row says "no exception".
#pragma once

#include <Python.h>

#include <cstdint>

#include "runtime/py_essential.h"

extern "C" {

// ---- Iterator table (m_py_iter_callbacks) ----------------------------------------------

// Advances the iterator: 0 with *item a new reference (the managed side releases it
// through the object API table) and `out` describing it; 1 exhausted (no exception);
// 2 error, also for an object that is not an iterator and a failed classification.
int32_t fn_clbk_iter_next(PyObject* iterator, PyObject** item, VariantArg* out) noexcept;

// ---- Untyped-collection table (m_py_ucol_callbacks) ------------------------------------

// Lengths: -1 on error; above 2147483647 OverflowError "the value of 'length' (%zi) is
// out of the INT32 range" and -1. The 64-bit rows return the length unchecked.
int32_t fn_clbk_ucol_list_length(PyObject* list) noexcept;
int64_t fn_clbk_ucol_list_longlength(PyObject* list) noexcept;
// list.pop(index), the popped value released: 0; -2 IndexError left pending; -1 other.
int32_t fn_clbk_ucol_remove_at(PyObject* list, int32_t index) noexcept;
// collection.clear(): 0; -1.
int32_t fn_clbk_ucol_clear(PyObject* collection) noexcept;
int32_t fn_clbk_ucol_sequence_length(PyObject* sequence) noexcept;
int64_t fn_clbk_ucol_sequence_longlength(PyObject* sequence) noexcept;
// A new iterator, or null; TypeError "No iterator in '%s'" (the object's type) when the
// object gave something without a real next operation, or nothing without an error.
PyObject* fn_clbk_ucol_get_enumerator(PyObject* obj) noexcept;
int32_t fn_clbk_ucol_object_length(PyObject* obj) noexcept;
// A new list of `count` empty slots stored through list_out (a new reference for the
// managed side) and its item array, which the managed side fills with every slot through
// fn_clbk_olist_set_fast_item. For count 0 the array is null while the list exists; on
// failure *list_out is null and the row returns null with the exception pending.
PyObject** fn_clbk_ucol_create_fast_list(int32_t count, PyObject** list_out) noexcept;
PyObject** fn_clbk_ucol_create_fast_longlist(int64_t count, PyObject** list_out) noexcept;
// The UTF-16 code units of a str (after the byte-order mark): 1 with *keeper a new
// reference to the bytes object that holds them (the managed side releases it), *count
// and *data; 0 with an exception (*keeper null), TypeError "can't build Char from '%s'"
// for a non-str.
int32_t fn_clbk_ucol_get_unicode_bytes(PyObject* str, PyObject** keeper, int32_t* count,
                                       const char16_t** data) noexcept;

// ---- List table (m_py_olist_callbacks), for objects of type list -----------------------

// 0 with `out` describing the item (a Python-object payload is borrowed from the list);
// -2 index out of range (IndexError left pending; no counting from the end); -1 other.
int32_t fn_clbk_olist_get_item(PyObject* list, int32_t index, VariantArg* out) noexcept;
// 0; -2 index out of range; -1 other.
int32_t fn_clbk_olist_set_item(PyObject* list, int32_t index, PyObject* item) noexcept;
// The new length; -1.
int32_t fn_clbk_olist_add(PyObject* list, PyObject* item) noexcept;
// list.insert (an index beyond the ends is clamped): 0; -2; -1.
int32_t fn_clbk_olist_insert(PyObject* list, int32_t index, PyObject* item) noexcept;
// list.remove: 0; -1 (ValueError pending when absent).
int32_t fn_clbk_olist_remove(PyObject* list, PyObject* item) noexcept;
// 1 found; 0 not found (no exception); -1 error.
int32_t fn_clbk_olist_contains(PyObject* list, PyObject* item) noexcept;
// The index; -1 not found (no exception); -2 error, OverflowError "the index (%zi) is out
// of the INT32 range" for an index that does not fit.
int32_t fn_clbk_olist_index_of(PyObject* list, PyObject* item) noexcept;
// Stores the item (its reference taken over) into a slot of an item array of the fast-list
// rows; no checks.
void fn_clbk_olist_set_fast_item(PyObject** items, int32_t index, PyObject* item) noexcept;
// Wraps a managed handle (taken over; null gives None) as `_IListWrapper`.
PyObject* fn_clbk_olist_write_clr_ilist(void* handle) noexcept;

// ---- Sequence table (m_py_oseq_callbacks) ----------------------------------------------

// PySequence_GetItem: 0 with `out` describing the item; -2 IndexError pending; -1 other.
// For a Python-object kind the row keeps the item's reference for the managed side, which
// releases the payload through the object API table when done. For the handle kinds
// (1, 2) the item cannot be reached from the record: it is released when something else
// still holds it, otherwise kept until the next call of this row, so the handle stays
// valid while the managed side reads it.
int32_t fn_clbk_oseq_get_item(PyObject* sequence, int32_t index, VariantArg* out) noexcept;
// Linear scan with the length read anew before each step: 1 found; 0 not found; -1 error
// (IndexError "item is null" when an element cannot be fetched without an error).
int32_t fn_clbk_oseq_contains(PyObject* sequence, PyObject* item) noexcept;
// The index of the first equal element; -1 not found (no exception); -2 error.
int32_t fn_clbk_oseq_index_of(PyObject* sequence, PyObject* item) noexcept;

}  // extern "C"
