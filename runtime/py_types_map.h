// The registry of wrapper types by managed type (PyWrpTypesMap) and the typing of
// managed objects that come back to Python with only their managed type id: the write and
// type-object callback rows and results declared as an abstract class or as an interface.
#pragma once

#include <Python.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/py_essential.h"

// Process-wide registry: managed full type name -> Python type (filled during import, no
// lock), and two caches by managed type id, each under its own mutex. The id cache keeps
// hits only; the weak id cache also remembers misses (as null). Holds plain pointers to
// static type objects and takes no references.
class PyWrpTypesMap {
public:
    static PyWrpTypesMap* get_instance();

    // Name map (no lock): add inserts or replaces.
    void add(const std::u16string& name, PyTypeObject* type);
    void add(const char16_t* name, PyTypeObject* type);
    bool find(const std::u16string& name, PyTypeObject*& out) const;

    // Id cache (first mutex): add inserts or replaces.
    void add(int64_t id, PyTypeObject* type);
    bool find(int64_t id, PyTypeObject*& out);

    // Weak id cache (second mutex); the type may be null; find_weak is true when the id
    // has an entry.
    void add_weak(int64_t id, PyTypeObject* type);
    bool find_weak(int64_t id, PyTypeObject*& out);

    // Reserves room in the name map and the id cache.
    void reserve(int n);

private:
    PyWrpTypesMap();
    PyWrpTypesMap(const PyWrpTypesMap&) = delete;
    PyWrpTypesMap& operator=(const PyWrpTypesMap&) = delete;

    std::unordered_map<std::u16string, PyTypeObject*> m_names;
    std::unordered_map<int64_t, PyTypeObject*> m_ids;
    std::unordered_map<int64_t, PyTypeObject*> m_weak_ids;
    std::mutex m_ids_mutex;
    std::mutex m_weak_ids_mutex;
};

// The registered type of the object's own managed type (id cache, else the managed name),
// or null; raises nothing. Misses are not remembered.
PyTypeObject* get_py_type_object_by_obj(void* handle, int64_t id);

extern "C" {

// Write row 1: a new wrapper of the registered type; null with TypeError "unknown wrapper
// type" (the handle freed) when the type is not registered. A null handle gives None.
PyObject* fn_write_py_tpo(void* handle, int64_t id) noexcept;
// Type-object row: 1 with *out a new wrapper (None for a null handle); 0 when the type is
// not registered (handle freed, nothing raised, *out untouched); -1 when creating the
// wrapper failed (exception set, handle freed).
int32_t fn_try_write_py_tpo(void* handle, int64_t id, PyObject** out) noexcept;

}  // extern "C"

// Result declared as an abstract class: null payload None; kind 2 the Python object itself
// (new reference); else a wrapper of the registered type, or of `declared`.
PyObject* fn_conv_clr_absobj_to_py_absobj(const PyCollectionArg& value, PyTypeObject* declared);
// Result declared as an interface: null handle None; the registered type when its
// "_implicit_interfaces" marker holds `declared`, else `declared`.
PyObject* fn_conv_clr_ifcimpl_to_py_ifcimpl(const PyObjectOutArg& value, PyTypeObject* declared);
// As above for a PyCollectionArg: kind 2 the object itself; a struct payload that falls
// back to `declared` is boxed first.
PyObject* fn_conv_clr_ifcimpl_to_py_ifcimpl_wps(const PyCollectionArg& value, PyTypeObject* declared);
// Kind 1: the registered type, else `declared`; every other kind `declared`.
PyObject* fn_conv_clr_btpobj_to_py_btpobj(const PyCollectionArg& value, PyTypeObject* declared);
