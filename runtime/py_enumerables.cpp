// Disposable, enumerator and enumerable wrappers and their entry-point tables.
#include "runtime/py_enumerables.h"

#include "runtime/object_host.h"
#include "runtime/py_module_name.h"

// ---------------------------------------------------------------------------------------
// Entry-point tables
// ---------------------------------------------------------------------------------------

SV_DEFINE_ENTRY_TABLE(PyHost_ph_Disposable, EntryPointTable, "Orlask.Bindery.Interop.SiApiDisposable",
                      SV_ENTRIES_PyHost_ph_Disposable)
SV_DEFINE_ENTRY_TABLE(PyHost_ph_Iter, EntryPointTable, "Orlask.Bindery.Interop.SiApiEnumerator",
                      SV_ENTRIES_PyHost_ph_Iter)
SV_DEFINE_ENTRY_TABLE(PyHost_ph_Iterable, EntryPointTable, "Orlask.Bindery.Interop.SiApiEnumerable",
                      SV_ENTRIES_PyHost_ph_Iterable)

// ---------------------------------------------------------------------------------------
// Validity, creation and type built-ins: interface variant, own table only.
// ---------------------------------------------------------------------------------------

SV_DEFINE_BUILTIN_WRAPPER(idisposable, wrpPye_tyds_IDisposableWrapper, PyShBuiltinInterfaceVariant,
                          PyHost_ph_Disposable)
SV_DEFINE_BUILTIN_WRAPPER(iter, wrpPye_tyds_IterWrapper, PyShBuiltinInterfaceVariant, PyHost_ph_Iter)
SV_DEFINE_BUILTIN_WRAPPER(iterable, wrpPye_tyds_IterableWrapper, PyShBuiltinInterfaceVariant, PyHost_ph_Iterable)

SV_DEFINE_TABLE_REPORT(wrpPye_bltp_idisposable_is_not_valid, PyHost_ph_Disposable)
SV_DEFINE_TABLE_REPORT(wrpPye_bltp_iter_is_not_valid, PyHost_ph_Iter)
SV_DEFINE_TABLE_REPORT(wrpPye_bltp_iterable_is_not_valid, PyHost_ph_Iterable)

// ---------------------------------------------------------------------------------------
// Context manager
// ---------------------------------------------------------------------------------------

PyObject* wrpPye_bltp_idisposable_enter(PyClrObject* self, PyObject*) {
    // The with-statement binds this result to the as-target and owns it, so self is returned with
    // a new reference; no managed call is made, so entering cannot fail on the managed side.
    Py_INCREF(self);
    return reinterpret_cast<PyObject*>(self);
}

// The arguments (exception type, value, traceback, or anything else) are ignored and the
// result is never true, so an exception raised in the with-block propagates. The handle
// stays with the wrapper: the deallocator frees it.
PyObject* wrpPye_bltp_idisposable_exit(PyObject* self, PyObject*) {
    // A null handle ends the call with null at once, as the iteration helpers in the header also
    // do, so Dispose is never reached without a handle.
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    // Entry points report a managed failure only by leaving a Python exception pending, so the
    // check below is the only way to see that Dispose failed.
    ObjectHost::get_instance()->Dispose(handle);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------------------
// Enumerator iteration
// ---------------------------------------------------------------------------------------

PyObject* wrpPye_bltp_iter_iter(PyObject* self) {
    // An enumerator is its own iterator: iter() hands back the same wrapper, so a for-loop over it
    // continues from wherever the managed enumerator already stands.
    Py_INCREF(self);
    return self;
}

// Status 0 yields the item and status 1 raises StopIteration; any other outcome raises an
// exception.
PyObject* wrpPye_bltp_iter_iternext(PyObject* self) { return fn_iter_move_next<PyHost_ph_Iter>(self); }

PyObject* wrpPye_bltp_iterable_iter(PyObject* self) {
    // Each iter() call runs GetEnumerator again and wraps the result in a new _IterWrapper, so two
    // loops over one enumerable each get an enumerator of their own.
    return fn_iterable_get_enumerator<PyHost_ph_Iterable>(self, &wrpPye_tyds_IterWrapper);
}

// ---------------------------------------------------------------------------------------
// Type objects
// ---------------------------------------------------------------------------------------

PyMethodDef wrpPygn_tymd_IDisposableWrapper[] = {
    {"__enter__", reinterpret_cast<PyCFunction>(wrpPye_bltp_idisposable_enter), METH_NOARGS, nullptr},
    {"__exit__", wrpPye_bltp_idisposable_exit, METH_VARARGS, nullptr},
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(idisposable),
    {nullptr, nullptr, 0, nullptr},
};

// Iteration goes through the tp_iter and tp_iternext slots of the type object, not through entries
// in this table, so only the type method and the built-ins appear here.
PyMethodDef wrpPye_tymd_IterWrapper[] = {
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(iter),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef wrpPye_tymd_IterableWrapper[] = {
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(iterable),
    {nullptr, nullptr, 0, nullptr},
};

// None of the three has a repr of its own.
PyTypeObject wrpPye_tyds_IDisposableWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._IDisposableWrapper", PyClrObject, nullptr, nullptr, nullptr, nullptr, nullptr,
    wrpPygn_tymd_IDisposableWrapper, nullptr, wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_idisposable_tp_new);

// Setting both tp_iter and tp_iternext makes instances Python iterators; tp_init is the fault
// routine and tp_new is the gate, which refuses creation while the type is invalid.
PyTypeObject wrpPye_tyds_IterWrapper =
    SV_CLR_WRAPPER_TYPE_OBJECT(SV_INTEROP_NAME "._IterWrapper", PyClrObject, nullptr, nullptr, nullptr,
                               wrpPye_bltp_iter_iter, wrpPye_bltp_iter_iternext, wrpPye_tymd_IterWrapper, nullptr,
                               wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_iter_tp_new);

// Only tp_iter is set, so an instance is iterable but is not itself an iterator, and next() on it
// raises TypeError.
PyTypeObject wrpPye_tyds_IterableWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._IterableWrapper", PyClrObject, nullptr, nullptr, nullptr, wrpPye_bltp_iterable_iter, nullptr,
    wrpPye_tymd_IterableWrapper, nullptr, wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_iterable_tp_new);
