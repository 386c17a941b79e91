/*
 * Frees a managed handle through the exchange host, struct or class, keeping any pending exception
 * and reporting an error from the free as unraisable.
 */
#include "runtime/py_own.h"

#include "runtime/exchange_host.h"
#include "runtime/py_compat.h"

void fn_free_handle_keeping_error(void* handle, bool is_struct, PyObject* where) {
    if (handle == nullptr) {
        return;
    }
    PyShErrorScope keep;
    if (is_struct) {
        ExchangeHost::get_instance()->FreeStruct(handle);
    } else {
        ExchangeHost::get_instance()->FreeInstance(handle);
    }
    if (PyErr_Occurred()) {
        PyErr_WriteUnraisable(where);
    }
}

// Always a class handle, with None as the unraisable context.
void fn_free_instance_keeping_error(void* handle) { fn_free_handle_keeping_error(handle, false, Py_None); }
