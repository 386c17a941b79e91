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

// The table shape shared by "Orlask.Bindery.Interop.SiApiCollectionBase" and
// "Orlask.Bindery.Interop.SiApiReadOnlyCollectionBase". Binding order: the two creation
// entry points, then the five built-ins, stopping at the first failure.
class PyShColBaseTable : public EntryPointTable {
public:
    int32_t btp_IsAssignable(void* handle) const { return m_btp_is_assignable(handle); }
    // Bound; nothing calls them.
    int32_t create_instance_from_py_list(void* arg) const { return m_create_instance_from_py_list(arg); }
    int32_t create_instance_from_py_sequence(void* arg) const { return m_create_instance_from_py_sequence(arg); }
    int32_t btp_TypeOf(void** type_out) const { return m_btp_type_of(type_out); }
    int32_t btp_CastTo(const VariantArg* value, void** out) const { return m_btp_cast_to(value, out); }
    int32_t btp_ReInterpretObj(void* handle, void** out) const { return m_btp_reinterpret_obj(handle, out); }
    int32_t btp_CastAs(const VariantArg* value, void** out) const { return m_btp_cast_as(value, out); }

protected:
    explicit PyShColBaseTable(const char* class_name);

private:
    int32_t (*m_btp_is_assignable)(void*) = nullptr;
    int32_t (*m_create_instance_from_py_list)(void*) = nullptr;
    int32_t (*m_create_instance_from_py_sequence)(void*) = nullptr;
    int32_t (*m_btp_type_of)(void**) = nullptr;
    int32_t (*m_btp_cast_to)(const VariantArg*, void**) = nullptr;
    int32_t (*m_btp_reinterpret_obj)(void*, void**) = nullptr;
    int32_t (*m_btp_cast_as)(const VariantArg*, void**) = nullptr;
};

// "Orlask.Bindery.Interop.SiApiCollectionBase".
class PyHost_ph_ColBase : public PyShColBaseTable {
public:
    static const PyHost_ph_ColBase* get_instance();

private:
    PyHost_ph_ColBase();
};

// "Orlask.Bindery.Interop.SiApiReadOnlyCollectionBase".
class PyHost_ph_RoColBase : public PyShColBaseTable {
public:
    static const PyHost_ph_RoColBase* get_instance();

private:
    PyHost_ph_RoColBase();
};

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
