// Collection-base wrappers of `_bindery._interop`: `_ColBaseWrapper` (a managed object
// derived from CollectionBase, hence an IList) and `_RoColBaseWrapper` (derived from
// ReadOnlyCollectionBase, hence an ICollection). Every instance operation is the list or
// collection wrapper's own function (runtime/py_collections.h) on the wrapper's handle;
// their own tables hold only the type built-ins and two creation entry points.
#pragma once

#include <Python.h>

#include <cstdint>
#include <string>

#include "runtime/exchange_host.h"
#include "runtime/py_essential.h"
#include "runtime/py_gate.h"

// The rows shared by "Orlask.Bindery.Interop.SiApiCollectionBase" and
// "Orlask.Bindery.Interop.SiApiReadOnlyCollectionBase": the two creation entry points
// (bound, never called), then the five built-ins.
// clang-format off
#define SV_ENTRIES_PyShColBase(X)                                                   \
    X(CreateInstanceFromPyList, int32_t, (void*))                                   \
    X(CreateInstanceFromPySequence, int32_t, (void*))                               \
    SV_EP_CLASS_BUILTINS(X)
// clang-format on
SV_DECLARE_ENTRY_TABLE(PyHost_ph_ColBase, EntryPointTable, SV_ENTRIES_PyShColBase)
SV_DECLARE_ENTRY_TABLE(PyHost_ph_RoColBase, EntryPointTable, SV_ENTRIES_PyShColBase)

extern PyTypeObject wrpPye_tyds_ColBaseWrapper;    // "orlask.sheetvellum._bindery._interop._ColBaseWrapper"
extern PyTypeObject wrpPye_tyds_RoColBaseWrapper;  // "orlask.sheetvellum._bindery._interop._RoColBaseWrapper"

extern PySequenceMethods wrpPye_tysd_ColBaseWrapper;
extern PyMappingMethods wrpPye_tygd_ColBaseWrapper;
extern PyGetSetDef wrpPye_typd_ColBaseWrapper[];
extern PyMethodDef wrpPye_tymd_ColBaseWrapper[];
extern PySequenceMethods wrpPye_tysd_RoColBaseWrapper;
extern PyGetSetDef wrpPye_typd_RoColBaseWrapper[];
extern PyMethodDef wrpPye_tymd_RoColBaseWrapper[];

// Gates and creation slots. `_ColBaseWrapper` relies on the list, collection and
// enumerable tables; `_RoColBaseWrapper` on the collection and enumerable tables.
SV_DECLARE_WRAPPER_GATE(colbase)
SV_DECLARE_WRAPPER_GATE(rocolbase)

// Whole-state reports: true with the binding message in `out` when not valid.
bool wrpPye_bltp_colbase_is_not_valid(std::string& out);
bool wrpPye_bltp_rocolbase_is_not_valid(std::string& out);

// Type built-ins (class-wrapper variant).
PyObject* wrpPye_bltp_colbase_type_of(PyObject* ignored, PyObject* noargs);
PyObject* wrpPye_bltp_colbase_cast_to(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_colbase_cast_from(PyObject* self, PyObject* x);
PyObject* wrpPygn_bltp_colbase_is_assignable(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_colbase_reinterpret_obj(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_colbase_cast_as(PyObject* ignored, PyObject* x);

PyObject* wrpPye_bltp_rocolbase_type_of(PyObject* ignored, PyObject* noargs);
PyObject* wrpPye_bltp_rocolbase_cast_to(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_rocolbase_cast_from(PyObject* self, PyObject* x);
PyObject* wrpPygn_bltp_rocolbase_is_assignable(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_rocolbase_reinterpret_obj(PyObject* ignored, PyObject* x);
PyObject* wrpPye_bltp_rocolbase_cast_as(PyObject* ignored, PyObject* x);
