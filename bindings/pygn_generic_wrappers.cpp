// The sub-module `_bindery._generic`: readies the generic string-array and enumerator types,
// marks them and adds them. Neither is entered in the type registry; no managed code runs.
#include "bindings/pygn_generic_wrappers.h"

#include "runtime/py_arrays.h"
#include "runtime/py_base.h"
#include "runtime/py_collections.h"
#include "runtime/py_enumerables.h"
#include "runtime/py_interop_module.h"
#include "runtime/py_module_name.h"
#include "runtime/py_own.h"

namespace {
const char kGenericName[] = SV_GENERIC_NAME;
}  // namespace

static PyMethodDef wrpPygn_mlmd_FFFFFF_generic_wrappers[] = {{nullptr, nullptr, 0, nullptr}};

static PyModuleDef wrpPygn_mlds_FFFFFF_generic_wrappers = {PyModuleDef_HEAD_INIT,
                                                           kGenericName,
                                                           nullptr,
                                                           -1,
                                                           wrpPygn_mlmd_FFFFFF_generic_wrappers,
                                                           nullptr,
                                                           nullptr,
                                                           nullptr,
                                                           nullptr};

PyObject* wrpPygn_mlit_FFFFFFFF_generic_wrappers() {
    PyShRef owned = PyShRef::steal(PyModule_Create2(&wrpPygn_mlds_FFFFFF_generic_wrappers, 1013));
    PyObject* module = owned.get();
    if (module == nullptr) {
        PyShlErr_ModuleInitializationInternalError(PyShImportCode::ModuleCreateFailure, kGenericName);
        return nullptr;
    }
    PyTypeObject* array = &wrpPygn_tyds_CBE911FC_ArrayWrapper;
    PyTypeObject* iter = &wrpPygn_tyds_CBE911FC_IterWrapper;
    // The base contributes the type relation only. A static type may derive from one
    // without Py_TPFLAGS_BASETYPE: only a class statement checks the flag.
    array->tp_base = &wrpPye_tyds_ArrayWrapper;
    for (PyTypeObject* type : {array, iter}) {
        if (PyType_Ready(type) != 0) {
            PyShlErr_TypeInitializationInternalError(PyShImportCode::TypeReadyFailure, type->tp_name);
            return nullptr;
        }
    }
    PyTypeObject* const list_ifcs[3] = {&wrpPye_tyds_IListWrapper, &wrpPye_tyds_IColWrapper,
                                        &wrpPye_tyds_IterableWrapper};
    PyTypeObject* const iter_additional[3] = {&wrpPye_tyds_IDisposableWrapper, &wrpPye_tyds_IterWrapper, nullptr};
    PyTypeObject* const iter_implicit[3] = {&wrpPye_tyds_IterWrapper, &wrpPye_tyds_IDisposableWrapper, nullptr};
    // The array stands for the list interfaces; the enumerator for the enumerator and the
    // disposable, in a different order for each set.
    if (!fn_add_marked_type(module, kGenericName, array, 3, list_ifcs, list_ifcs, true) ||
        !fn_add_marked_type(module, kGenericName, iter, 2, iter_additional, iter_implicit, true)) {
        return nullptr;
    }
    return owned.release();
}
