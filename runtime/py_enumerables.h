// Disposable, enumerator and enumerable wrappers of `_bindery._interop`: the entry-point
// tables of "Orlask.Bindery.Interop.SiApiDisposable", "SiApiEnumerator" and
// "SiApiEnumerable", and the three type objects that stand for a managed IDisposable
// (a context manager), IEnumerator (an iterator) and IEnumerable (an iterable).
#pragma once

#include <Python.h>

#include <cstdint>
#include <string>

#include "runtime/exchange_host.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_essential.h"
#include "runtime/py_gate.h"
#include "runtime/py_own.h"
#include "runtime/py_types_map.h"

// ---------------------------------------------------------------------------------------
// Entry-point tables. Every entry point returns a signed 32-bit status and reports a
// managed failure by leaving a Python exception pending.
// ---------------------------------------------------------------------------------------

// "Orlask.Bindery.Interop.SiApiDisposable": the four built-ins only.
#define SV_ENTRIES_PyHost_ph_Disposable(X) SV_EP_INTERFACE_BUILTINS(X)
SV_DECLARE_ENTRY_TABLE(PyHost_ph_Disposable, EntryPointTable, SV_ENTRIES_PyHost_ph_Disposable)

// "Orlask.Bindery.Interop.SiApiEnumerator". MoveNext: 0 *item holds a new reference to the
// next item's Python value; 1 at the end; any other status: failure with a Python
// exception pending.
// clang-format off
#define SV_ENTRIES_PyHost_ph_Iter(X)                                                \
    X(MoveNext, int32_t, (void*, PyObject**))                                       \
    SV_EP_INTERFACE_BUILTINS(X)
// clang-format on
SV_DECLARE_ENTRY_TABLE(PyHost_ph_Iter, EntryPointTable, SV_ENTRIES_PyHost_ph_Iter)

// "Orlask.Bindery.Interop.SiApiEnumerable". GetEnumerator: negative on failure (Python
// exception pending); otherwise `out` holds a new managed enumerator handle (null for
// none) and its managed type id. CreateInstanceFromPyIterable is bound, never called.
// clang-format off
#define SV_ENTRIES_PyHost_ph_Iterable(X)                                            \
    X(GetEnumerator, int32_t, (void*, PyObjectOutArg*))                             \
    X(CreateInstanceFromPyIterable, int32_t, (void*))                               \
    SV_EP_INTERFACE_BUILTINS(X)
// clang-format on
SV_DECLARE_ENTRY_TABLE(PyHost_ph_Iterable, EntryPointTable, SV_ENTRIES_PyHost_ph_Iterable)

// ---------------------------------------------------------------------------------------
// Type objects (static; readied and registered with `_bindery._interop` by its module).
// ---------------------------------------------------------------------------------------
extern PyTypeObject wrpPye_tyds_IDisposableWrapper;  // "orlask.sheetvellum._bindery._interop._IDisposableWrapper"
extern PyTypeObject wrpPye_tyds_IterWrapper;         // "orlask.sheetvellum._bindery._interop._IterWrapper"
extern PyTypeObject wrpPye_tyds_IterableWrapper;     // "orlask.sheetvellum._bindery._interop._IterableWrapper"

extern PyMethodDef wrpPygn_tymd_IDisposableWrapper[];
extern PyMethodDef wrpPye_tymd_IterWrapper[];
extern PyMethodDef wrpPye_tymd_IterableWrapper[];

// Validity reports of the three types (own table only): true with the binding message
// in `out` when the type cannot be used.
bool wrpPye_bltp_idisposable_is_not_valid(std::string& out);
bool wrpPye_bltp_iter_is_not_valid(std::string& out);
bool wrpPye_bltp_iterable_is_not_valid(std::string& out);

// Per type: the validity state (own table only), the gate (false when valid; true with
// the validity TypeError set) and the creation slot (gate, then an instance with a null
// handle): wrpPye_uafn_<short>_get_aggregate_host_state, wrpPye_uafn_<short>_invalidate,
// wrpPye_tpsb_<short>_tp_new.
SV_DECLARE_WRAPPER_GATE(idisposable)
SV_DECLARE_WRAPPER_GATE(iter)
SV_DECLARE_WRAPPER_GATE(iterable)

// Context-manager methods, shared with the stream wrapper and the generic enumerator.
// __enter__: a new reference to self, no managed call.
PyObject* wrpPye_bltp_idisposable_enter(PyClrObject* self, PyObject* ignored);
// __exit__(*args): disposes the managed object; None, or null when the managed side failed.
PyObject* wrpPye_bltp_idisposable_exit(PyObject* self, PyObject* args);

// Iterator slots of `_IterWrapper`.
PyObject* wrpPye_bltp_iter_iter(PyObject* self);
// The iteration slot of every collection wrapper: the managed GetEnumerator, typed as
// _IterWrapper. A null enumerator gives None (iter() then refuses the non-iterator).
extern "C" PyObject* wrpPye_bltp_iterable_iter(PyObject* self);
PyObject* wrpPye_bltp_iter_iternext(PyObject* self);

// The iteration over an enumerable table and an enumerator table, for the interop wrappers
// and the generated typed ones alike.
// GetEnumerator on self's handle, typed as `iter_type`; a null enumerator gives None.
template <class IterableTable>
PyObject* fn_iterable_get_enumerator(PyObject* self, PyTypeObject* iter_type) {
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    PyObjectOutArg record{nullptr, 0};
    int32_t status = IterableTable::get_instance()->GetEnumerator(handle, &record);
    if (status < 0 || PyErr_Occurred()) {
        PyShHandle discarded(record.handle);
        return PyShClrCall_Failed("GetEnumerator");
    }
    return fn_conv_clr_ifcimpl_to_py_ifcimpl(record, iter_type);
}

// No position is kept here: every call asks the managed enumerator, also after its end.
template <class IterTable>
PyObject* fn_iter_move_next(PyObject* self) {
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    PyObject* written = nullptr;
    int32_t status = IterTable::get_instance()->MoveNext(handle, &written);
    PyShRef item = PyShRef::steal(written);
    if (status == 0 && item && !PyErr_Occurred()) {
        return item.release();
    }
    // Only status 0 hands over an item; whatever else was written is released so that a
    // failing call cannot leak it.
    item.reset();
    if (PyErr_Occurred()) {
        return nullptr;
    }
    if (status == 1) {
        PyErr_SetNone(PyExc_StopIteration);
        return nullptr;
    }
    // A failure status, or an item missing on success, with nothing raised: returning null
    // without an exception would end the iteration silently, so it is reported.
    return PyShClrCall_Failed("MoveNext");
}
