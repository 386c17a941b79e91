// The sub-modules `_bindery` and `_bindery._interop` and the registration of the runtime's
// built-in wrapper types. Registration touches no managed code: each type's entry-point
// table is bound at its first gated use.
#include "runtime/py_interop_module.h"

#include <cstring>

#include "runtime/py_arrays.h"
#include "runtime/py_base.h"
#include "runtime/py_colbase.h"
#include "runtime/py_collections.h"
#include "runtime/py_enumerables.h"
#include "runtime/py_gate.h"
#include "runtime/py_module_name.h"
#include "runtime/py_own.h"
#include "runtime/py_rawio.h"
#include "runtime/py_stream.h"

namespace {

// The three sub-module names come from build-time macros and serve both as the module definitions'
// names and in every import error message.
const char kBinderyName[] = SV_BINDERY_NAME;
const char kInteropName[] = SV_INTEROP_NAME;
const char kGenericName[] = SV_GENERIC_NAME;

// Neither definition has methods. After creation, each module's attributes are only the types or
// sub-modules added to it in this file.
PyModuleDef wrpPye_mlds_FFFFFF_common_wrappers = {
    PyModuleDef_HEAD_INIT, kBinderyName, nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

PyModuleDef wrpPye_mlds_FFFFFF_interop_wrappers = {
    PyModuleDef_HEAD_INIT, kInteropName, nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

// Stays null until fn_register_generic_module is called. While null, create_generic fails with
// ImportError, so building `_bindery` fails after `_interop` has already been attached.
PyObject* (*g_create_generic)() = nullptr;  // set by fn_register_generic_module

// New reference to `_generic`, or null with the error set.
PyObject* create_generic() {
    if (g_create_generic == nullptr) {
        PyErr_Format(PyExc_ImportError, "%s is not registered", kGenericName);
        return nullptr;
    }
    return g_create_generic();
}

// One registered type: the interface set it also stands for (stored as both
// "_additional_interfaces" and "_implicit_interfaces") and whether it is a wrapper type
// that carries the host and castable markers.
struct InteropType {
    // Only the first interface_count entries of interfaces are meaningful; the rest are null from
    // the brace initialiser.
    PyTypeObject* type;
    int interface_count;
    // Always three wide, because fn_add_marked_type reads indexes 0 to 2 whatever the count.
    PyTypeObject* interfaces[3];
    // False only for the buffer view, which gets neither the host nor the castable marker.
    bool wrapper;
};

// The built-in wrapper types in registration order.
const InteropType kInteropTypes[] = {
    {&wrpPye_tyds_IDisposableWrapper, 0, {}, true},
    {&wrpPye_tyds_IterWrapper, 0, {}, true},
    {&wrpPye_tyds_IterableWrapper, 0, {}, true},
    {&wrpPye_tyds_IColWrapper, 1, {&wrpPye_tyds_IterableWrapper}, true},
    {&wrpPye_tyds_IListWrapper, 2, {&wrpPye_tyds_IterableWrapper, &wrpPye_tyds_IColWrapper}, true},
    {&wrpPye_tyds_RoColBaseWrapper, 2, {&wrpPye_tyds_IterableWrapper, &wrpPye_tyds_IColWrapper}, true},
    {&wrpPye_tyds_ColBaseWrapper,
     3,
     {&wrpPye_tyds_IterableWrapper, &wrpPye_tyds_IColWrapper, &wrpPye_tyds_IListWrapper},
     true},
    {&wrpPye_tyds_ArrayWrapper,
     3,
     {&wrpPye_tyds_IterableWrapper, &wrpPye_tyds_IColWrapper, &wrpPye_tyds_IListWrapper},
     true},
    {&wrpPye_tyds_ArrListWrapper,
     3,
     {&wrpPye_tyds_IterableWrapper, &wrpPye_tyds_IColWrapper, &wrpPye_tyds_IListWrapper},
     true},
    {&wrpPye_tyds_ShlBufferView, 0, {}, false},
    {&wrpPye_tyds_StreamWrapper, 1, {&wrpPye_tyds_IDisposableWrapper}, true},
};

// The short name under which a type is added: its tp_name after the last dot.
const char* short_name(const PyTypeObject* type) {
    // For example, a tp_name of "a.b.IterWrapper" gives "IterWrapper"; a name without a dot is
    // used whole.
    const char* dot = std::strrchr(type->tp_name, '.');
    return dot != nullptr ? dot + 1 : type->tp_name;
}

}  // namespace

// Marks are set before the type is added, so a failure in a later step leaves the earlier markers
// on the type. Both arrays are indexed up to 2 even when interface_count is smaller.
bool fn_add_marked_type(PyObject* module, const char* module_name, PyTypeObject* type, int interface_count,
                        PyTypeObject* const* additional, PyTypeObject* const* implicit, bool wrapper) {
    if (interface_count > 0) {
        if (!fn_set_additional_ifcs_markattr(type, interface_count, additional[0], additional[1], additional[2])) {
            PyShlErr_TypeInitializationInternalError(PyShImportCode::AdditionalInterfacesFailure, type->tp_name);
            return false;
        }
        if (!fn_set_implicit_ifcs_markattr(type, interface_count, implicit[0], implicit[1], implicit[2])) {
            PyShlErr_TypeInitializationInternalError(PyShImportCode::ImplicitInterfacesFailure, type->tp_name);
            return false;
        }
    }
    if (wrapper) {
        if (!fn_set_obj_type_host_markattr(type)) {
            PyShlErr_TypeInitializationInternalError(PyShImportCode::HostMarkerFailure, type->tp_name);
            return false;
        }
        if (!fn_set_castable_type_markattr(type, Py_None)) {
            PyShlErr_TypeInitializationInternalError(PyShImportCode::CastableMarkerFailure, type->tp_name);
            return false;
        }
    }
    // The module takes the reference only when adding succeeds.
    PyShRef added = PyShRef::borrow(reinterpret_cast<PyObject*>(type));
    if (PyModule_AddObject(module, short_name(type), added.get()) != 0) {
        PyShlErr_TypeInitializationInternalError(PyShImportCode::TypeAddFailure, module_name, type->tp_name);
        return false;
    }
    added.release();
    return true;
}

namespace {

// PyType_Ready must succeed before any marker attribute is set. The row's single interface list is
// passed as both the additional and the implicit set.
bool register_type(PyObject* module, const InteropType& row) {
    if (PyType_Ready(row.type) != 0) {
        PyShlErr_TypeInitializationInternalError(PyShImportCode::TypeReadyFailure, row.type->tp_name);
        return false;
    }
    return fn_add_marked_type(module, kInteropName, row.type, row.interface_count, row.interfaces, row.interfaces,
                              row.wrapper);
}

}  // namespace

PyObject* wrpPye_mlit_FFFFFFFF_interop_wrappers() {
    PyShRef interop = PyShRef::steal(PyModule_Create2(&wrpPye_mlds_FFFFFF_interop_wrappers, 1013));
    if (!interop) {
        PyShlErr_ModuleInitializationInternalError(PyShImportCode::ModuleCreateFailure, kInteropName);
        return nullptr;
    }
    // Returning null here releases `interop`. Types from earlier rows stay readied and marked on
    // their type objects.
    for (const InteropType& row : kInteropTypes) {
        if (!register_type(interop.get(), row)) {
            return nullptr;
        }
    }
    return interop.release();
}

// A later call replaces the earlier maker. Only the maker stored when
// wrpPye_mlit_FFFFFFFF_common_wrappers runs is used.
void fn_register_generic_module(PyObject* (*create)()) { g_create_generic = create; }

PyObject* wrpPye_mlit_FFFFFFFF_common_wrappers(PyObject* module) {
    PyShRef owned_bindery = PyShRef::steal(PyModule_Create2(&wrpPye_mlds_FFFFFF_common_wrappers, 1013));
    if (!owned_bindery) {
        PyShlErr_ModuleInitializationInternalError(PyShImportCode::ModuleCreateFailure, kBinderyName);
        return nullptr;
    }
    // The extension module's name is only used in the attach-failure message, with "?" when it
    // cannot be read.
    const char* module_name = PyModule_GetName(module);
    if (module_name == nullptr) {
        module_name = "?";
    }
    // `_bindery` is attached before it is filled. If `_interop` or `_generic` fails later, the
    // extension module keeps a partly filled `_bindery` while this function returns null.
    if (PyModule_AddObject(module, "_bindery", owned_bindery.get()) != 0) {
        PyShlErr_ModuleInitializationInternalError(PyShImportCode::SubModuleAttachFailure, module_name, kBinderyName);
        return nullptr;
    }
    // From here on the extension module owns `_bindery`.
    PyObject* bindery = owned_bindery.release();
    // On failure wrpPye_mlit_FFFFFFFF_interop_wrappers has already set the error, so nothing is
    // added here.
    PyShRef interop = PyShRef::steal(wrpPye_mlit_FFFFFFFF_interop_wrappers());
    if (!interop) {
        return nullptr;
    }
    if (PyModule_AddObject(bindery, "_interop", interop.get()) != 0) {
        PyShlErr_ModuleInitializationInternalError(PyShImportCode::SubModuleAttachFailure, kBinderyName, kInteropName);
        return nullptr;
    }
    interop.release();
    // With no maker registered, create_generic sets ImportError naming `_generic`.
    PyShRef generic = PyShRef::steal(create_generic());
    if (!generic) {
        return nullptr;
    }
    if (PyModule_AddObject(bindery, "_generic", generic.get()) != 0) {
        PyShlErr_ModuleInitializationInternalError(PyShImportCode::SubModuleAttachFailure, kBinderyName, kGenericName);
        return nullptr;
    }
    generic.release();
    // The pointer is borrowed: the only reference belongs to the extension module's `_bindery`
    // attribute.
    return bindery;
}
