// The wrapper-type registry and the typing of returned managed objects.
#include "runtime/py_types_map.h"

#include <memory>

#include "runtime/exchange_host.h"
#include "runtime/py_base.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_compat.h"
#include "runtime/py_cpp_guard.h"
#include "runtime/py_gate.h"
#include "runtime/py_own.h"

// ---------------------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------------------

namespace {

using IdMap = std::unordered_map<int64_t, PyTypeObject*>;

template <class Map>
bool find_entry(const Map& map, const typename Map::key_type& key, PyTypeObject*& out) {
    auto it = map.find(key);
    if (it == map.end()) {
        return false;
    }
    out = it->second;
    return true;
}

bool find_locked(const IdMap& map, std::mutex& mutex, int64_t id, PyTypeObject*& out) {
    std::lock_guard<std::mutex> lock(mutex);
    return find_entry(map, id, out);
}

// A cache entry that cannot be stored only costs a later look-up by name.
void store_locked(IdMap& map, std::mutex& mutex, int64_t id, PyTypeObject* type) {
    try {
        std::lock_guard<std::mutex> lock(mutex);
        map[id] = type;
    } catch (...) {
    }
}

}  // namespace

PyWrpTypesMap::PyWrpTypesMap() {
    m_names.max_load_factor(1.0f);
    m_ids.max_load_factor(1.0f);
    m_weak_ids.max_load_factor(1.0f);
}

PyWrpTypesMap* PyWrpTypesMap::get_instance() {
    static PyWrpTypesMap instance;
    return &instance;
}

// The adds have no result: a name that cannot be stored (out of memory) stays unregistered.
void PyWrpTypesMap::add(const std::u16string& name, PyTypeObject* type) {
    try {
        m_names[name] = type;
    } catch (...) {
    }
}

void PyWrpTypesMap::add(const char16_t* name, PyTypeObject* type) {
    try {
        add(std::u16string(name), type);
    } catch (...) {
    }
}

bool PyWrpTypesMap::find(const std::u16string& name, PyTypeObject*& out) const {
    return find_entry(m_names, name, out);
}

void PyWrpTypesMap::add(int64_t id, PyTypeObject* type) { store_locked(m_ids, m_ids_mutex, id, type); }

bool PyWrpTypesMap::find(int64_t id, PyTypeObject*& out) { return find_locked(m_ids, m_ids_mutex, id, out); }

void PyWrpTypesMap::add_weak(int64_t id, PyTypeObject* type) { store_locked(m_weak_ids, m_weak_ids_mutex, id, type); }

bool PyWrpTypesMap::find_weak(int64_t id, PyTypeObject*& out) {
    return find_locked(m_weak_ids, m_weak_ids_mutex, id, out);
}

void PyWrpTypesMap::reserve(int n) {
    if (n <= 0) {
        return;
    }
    m_names.reserve(static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(m_ids_mutex);
    m_ids.reserve(static_cast<size_t>(n));
}

// ---------------------------------------------------------------------------------------
// Look-ups. No lock is held while the managed side is asked for the name: the managed
// call may come back into Python and from there into another look-up.
// ---------------------------------------------------------------------------------------

namespace {

// The registered type of the object's managed name, or null. Nothing stays pending: a
// failure of the managed GetTypeName counts as "not registered".
PyTypeObject* find_by_name(void* handle) {
    std::unique_ptr<std::u16string> name;
    {
        PyShErrorScope keep;
        name.reset(static_cast<std::u16string*>(ExchangeHost::get_instance()->GetTypeName(handle)));
    }
    PyTypeObject* found = nullptr;
    if (name && PyWrpTypesMap::get_instance()->find(*name, found)) {
        return found;
    }
    return nullptr;
}

// The registered type through the weak id cache (misses remembered), or null; a C++
// failure counts as a miss.
PyTypeObject* weak_lookup(void* handle, int64_t id) {
    try {
        PyWrpTypesMap* map = PyWrpTypesMap::get_instance();
        PyTypeObject* type = nullptr;
        if (map->find_weak(id, type)) {
            return type;
        }
        type = find_by_name(handle);
        map->add_weak(id, type);
        return type;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

PyTypeObject* get_py_type_object_by_obj(void* handle, int64_t id) {
    try {
        PyWrpTypesMap* map = PyWrpTypesMap::get_instance();
        PyTypeObject* type = nullptr;
        if (map->find(id, type)) {
            return type;
        }
        type = find_by_name(handle);
        if (type != nullptr) {
            map->add(id, type);
        }
        return type;
    } catch (...) {
        return nullptr;
    }
}

extern "C" {

PyObject* fn_write_py_tpo(void* handle, int64_t id) noexcept {
    if (handle == nullptr) {
        Py_RETURN_NONE;
    }
    PyShHandle owned(handle);
    try {
        PyTypeObject* type = get_py_type_object_by_obj(handle, id);
        if (type == nullptr) {
            PyErr_SetString(PyExc_TypeError, "unknown wrapper type");
            return nullptr;
        }
        return fn_py_clr_type_generic_new(owned.release(), type);
    } catch (...) {
        fn_raise_cpp_exception();
        return nullptr;
    }
}

int32_t fn_try_write_py_tpo(void* handle, int64_t id, PyObject** out) noexcept {
    if (handle == nullptr) {
        Py_INCREF(Py_None);
        *out = Py_None;
        return 1;
    }
    PyShHandle owned(handle);
    try {
        PyTypeObject* type = get_py_type_object_by_obj(handle, id);
        if (type == nullptr) {
            return 0;
        }
        PyObject* obj = fn_py_clr_type_generic_new(owned.release(), type);
        if (obj == nullptr) {
            return -1;
        }
        *out = obj;
        return 1;
    } catch (...) {
        fn_raise_cpp_exception();
        return -1;
    }
}

}  // extern "C"

// ---------------------------------------------------------------------------------------
// Record conversions
// ---------------------------------------------------------------------------------------

namespace {

PyObject* wrap_weak_typed(void* handle, int64_t id, PyTypeObject* declared) {
    PyTypeObject* type = weak_lookup(handle, id);
    return fn_py_clr_type_generic_new(handle, type != nullptr ? type : declared);
}

// A kind 2 payload is a Python object, handed back as itself (new reference).
PyObject* python_payload(const PyCollectionArg& value) {
    PyObject* obj = static_cast<PyObject*>(value.payload);
    Py_INCREF(obj);
    return obj;
}

}  // namespace

PyObject* fn_conv_clr_absobj_to_py_absobj(const PyCollectionArg& value, PyTypeObject* declared) {
    if (value.payload == nullptr) {
        Py_RETURN_NONE;
    }
    if (value.kind == 2) {
        return python_payload(value);
    }
    return wrap_weak_typed(value.payload, value.type_id, declared);
}

PyObject* fn_conv_clr_ifcimpl_to_py_ifcimpl(const PyObjectOutArg& value, PyTypeObject* declared) {
    if (value.handle == nullptr) {
        Py_RETURN_NONE;
    }
    PyTypeObject* type = weak_lookup(value.handle, value.type_id);
    if (type == nullptr || !fn_contains_implicit_ifc_markattr(type, declared)) {
        type = declared;
    }
    return fn_py_clr_type_generic_new(value.handle, type);
}

PyObject* fn_conv_clr_ifcimpl_to_py_ifcimpl_wps(const PyCollectionArg& value, PyTypeObject* declared) {
    if (value.payload == nullptr) {
        Py_RETURN_NONE;
    }
    if (value.kind == 2) {
        return python_payload(value);
    }
    PyTypeObject* type = weak_lookup(value.payload, value.type_id);
    if (type != nullptr && fn_contains_implicit_ifc_markattr(type, declared)) {
        return fn_py_clr_type_generic_new(value.payload, type);
    }
    if (value.kind != 1) {
        return fn_py_clr_type_generic_new(value.payload, declared);
    }
    // A struct falls back to the declared interface as a boxed managed object; the struct
    // handle itself is released here.
    PyShHandle boxed(ExchangeHost::get_instance()->BoxStcTarget(value.payload));
    fn_free_instance_keeping_error(value.payload);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    if (!boxed) {
        return PyShClrCall_Failed("BoxStcTarget");
    }
    return fn_py_clr_type_generic_new(boxed.release(), declared);
}

PyObject* fn_conv_clr_btpobj_to_py_btpobj(const PyCollectionArg& value, PyTypeObject* declared) {
    if (value.payload == nullptr) {
        Py_RETURN_NONE;
    }
    if (value.kind == 2) {
        // Never wrapped as a managed handle.
        return python_payload(value);
    }
    if (value.kind == 1) {
        return wrap_weak_typed(value.payload, value.type_id, declared);
    }
    return fn_py_clr_type_generic_new(value.payload, declared);
}
