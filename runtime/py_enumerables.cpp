// Disposable, enumerator and enumerable wrappers and their entry-point tables.
#include "runtime/py_enumerables.h"

#include "runtime/object_host.h"
#include "runtime/py_types_map.h"

// ---------------------------------------------------------------------------------------
// Entry-point tables
// ---------------------------------------------------------------------------------------

const PyHost_ph_Disposable* PyHost_ph_Disposable::get_instance() {
    static const PyHost_ph_Disposable instance;
    return &instance;
}

PyHost_ph_Disposable::PyHost_ph_Disposable()
    : EntryPointTable("Orlask.Bindery.Interop.SiApiDisposable") {
    static const char* const names[] = {"btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs"};
    SV_BIND_TABLE(names,
                  reinterpret_cast<void**>(&m_btp_is_assignable),
                  reinterpret_cast<void**>(&m_btp_type_of),
                  reinterpret_cast<void**>(&m_btp_cast_to),
                  reinterpret_cast<void**>(&m_btp_cast_as));
}

const PyHost_ph_Iter* PyHost_ph_Iter::get_instance() {
    static const PyHost_ph_Iter instance;
    return &instance;
}

PyHost_ph_Iter::PyHost_ph_Iter() : EntryPointTable("Orlask.Bindery.Interop.SiApiEnumerator") {
    static const char* const names[] = {"MoveNext", "btp_IsAssignable", "btp_TypeOf", "btp_CastTo",
                                        "btp_CastAs"};
    SV_BIND_TABLE(names,
                  reinterpret_cast<void**>(&m_move_next),
                  reinterpret_cast<void**>(&m_btp_is_assignable),
                  reinterpret_cast<void**>(&m_btp_type_of),
                  reinterpret_cast<void**>(&m_btp_cast_to),
                  reinterpret_cast<void**>(&m_btp_cast_as));
}

const PyHost_ph_Iterable* PyHost_ph_Iterable::get_instance() {
    static const PyHost_ph_Iterable instance;
    return &instance;
}

PyHost_ph_Iterable::PyHost_ph_Iterable()
    : EntryPointTable("Orlask.Bindery.Interop.SiApiEnumerable") {
    static const char* const names[] = {"GetEnumerator", "CreateInstanceFromPyIterable",
                                        "btp_IsAssignable", "btp_TypeOf", "btp_CastTo",
                                        "btp_CastAs"};
    SV_BIND_TABLE(names,
                  reinterpret_cast<void**>(&m_get_enumerator),
                  reinterpret_cast<void**>(&m_create_instance_from_py_iterable),
                  reinterpret_cast<void**>(&m_btp_is_assignable),
                  reinterpret_cast<void**>(&m_btp_type_of),
                  reinterpret_cast<void**>(&m_btp_cast_to),
                  reinterpret_cast<void**>(&m_btp_cast_as));
}

// ---------------------------------------------------------------------------------------
// Validity, creation and type built-ins: interface variant, own table only.
// ---------------------------------------------------------------------------------------

SV_DEFINE_BUILTIN_WRAPPER(idisposable, wrpPye_tyds_IDisposableWrapper, PyShBuiltinInterfaceVariant,
                          PyHost_ph_Disposable)
SV_DEFINE_BUILTIN_WRAPPER(iter, wrpPye_tyds_IterWrapper, PyShBuiltinInterfaceVariant, PyHost_ph_Iter)
SV_DEFINE_BUILTIN_WRAPPER(iterable, wrpPye_tyds_IterableWrapper, PyShBuiltinInterfaceVariant,
                          PyHost_ph_Iterable)

SV_DEFINE_TABLE_REPORT(wrpPye_bltp_idisposable_is_not_valid, PyHost_ph_Disposable)
SV_DEFINE_TABLE_REPORT(wrpPye_bltp_iter_is_not_valid, PyHost_ph_Iter)
SV_DEFINE_TABLE_REPORT(wrpPye_bltp_iterable_is_not_valid, PyHost_ph_Iterable)

// ---------------------------------------------------------------------------------------
// Context manager
// ---------------------------------------------------------------------------------------

PyObject* wrpPye_bltp_idisposable_enter(PyClrObject* self, PyObject*) {
    Py_INCREF(self);
    return reinterpret_cast<PyObject*>(self);
}

// The arguments (exception type, value, traceback, or anything else) are ignored and the
// result is never true, so an exception raised in the with-block propagates. The handle
// stays with the wrapper: the deallocator frees it.
PyObject* wrpPye_bltp_idisposable_exit(PyObject* self, PyObject*) {
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    ObjectHost::get_instance()->dispose(handle);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------------------
// Enumerator iteration
// ---------------------------------------------------------------------------------------

PyObject* wrpPye_bltp_iter_iter(PyObject* self) {
    Py_INCREF(self);
    return self;
}

// No position is kept here: every call asks the managed enumerator, also after its end.
PyObject* wrpPye_bltp_iter_iternext(PyObject* self) {
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    PyObject* item = nullptr;
    int32_t status = PyHost_ph_Iter::get_instance()->move_next(handle, &item);
    if (status == 0 && item != nullptr && !PyErr_Occurred()) {
        return item;
    }
    // Only status 0 hands over an item; whatever else was written is released so that a
    // failing call cannot leak it.
    Py_XDECREF(item);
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

// The three types share every slot of the wrapper object except creation, iteration and
// their method tables; none has a repr of its own.
#define SV_ENUMERABLES_TYPE(name, tp_new_slot, tp_iter_slot, tp_iternext_slot, methods)        \
    {                                                                                          \
        PyVarObject_HEAD_INIT(nullptr, 0)                                                      \
        name,                         /* tp_name */                                            \
        sizeof(PyClrObject),          /* tp_basicsize */                                       \
        0,                            /* tp_itemsize */                                        \
        wrapClrObject_tp_dealloc,     /* tp_dealloc */                                         \
        0,                            /* tp_print / tp_vectorcall_offset */                    \
        nullptr,                      /* tp_getattr */                                         \
        nullptr,                      /* tp_setattr */                                         \
        nullptr,                      /* tp_as_async */                                        \
        nullptr,                      /* tp_repr */                                            \
        nullptr,                      /* tp_as_number */                                       \
        nullptr,                      /* tp_as_sequence */                                     \
        nullptr,                      /* tp_as_mapping */                                      \
        wrapClrObject_hash,           /* tp_hash */                                            \
        nullptr,                      /* tp_call */                                            \
        nullptr,                      /* tp_str */                                             \
        nullptr,                      /* tp_getattro */                                        \
        nullptr,                      /* tp_setattro */                                        \
        nullptr,                      /* tp_as_buffer */                                       \
        Py_TPFLAGS_DEFAULT,           /* tp_flags */                                           \
        nullptr,                      /* tp_doc */                                             \
        nullptr,                      /* tp_traverse */                                        \
        nullptr,                      /* tp_clear */                                           \
        wrapClrObject_tp_richcompare, /* tp_richcompare */                                     \
        0,                            /* tp_weaklistoffset */                                  \
        tp_iter_slot,                 /* tp_iter */                                            \
        tp_iternext_slot,             /* tp_iternext */                                        \
        methods,                      /* tp_methods */                                         \
        nullptr,                      /* tp_members */                                         \
        nullptr,                      /* tp_getset */                                          \
        nullptr,                      /* tp_base */                                            \
        nullptr,                      /* tp_dict */                                            \
        nullptr,                      /* tp_descr_get */                                       \
        nullptr,                      /* tp_descr_set */                                       \
        0,                            /* tp_dictoffset */                                      \
        wrapClrObject_tp_init_fault,  /* tp_init */                                            \
        nullptr,                      /* tp_alloc */                                           \
        tp_new_slot,                  /* tp_new */                                             \
    }

PyTypeObject wrpPye_tyds_IDisposableWrapper = SV_ENUMERABLES_TYPE(
    "orlask.sheetvellum._bindery._interop._IDisposableWrapper", wrpPye_tpsb_idisposable_tp_new,
    nullptr, nullptr, wrpPygn_tymd_IDisposableWrapper);

PyTypeObject wrpPye_tyds_IterWrapper = SV_ENUMERABLES_TYPE(
    "orlask.sheetvellum._bindery._interop._IterWrapper", wrpPye_tpsb_iter_tp_new,
    wrpPye_bltp_iter_iter, wrpPye_bltp_iter_iternext, wrpPye_tymd_IterWrapper);

PyTypeObject wrpPye_tyds_IterableWrapper = SV_ENUMERABLES_TYPE(
    "orlask.sheetvellum._bindery._interop._IterableWrapper", wrpPye_tpsb_iterable_tp_new,
    wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_IterableWrapper);
