// The wrapper object that holds a managed object in Python, the type slots that every
// wrapper type shares, how wrappers are made around managed handles, and the readers
// that take a handle back out of a Python object.
//
// A wrapper owns its handle: it is stored once (by fn_py_clr_type_generic_new or by a
// type's own initialiser) and freed once, by the deallocator. A handle that reaches
// fn_py_clr_type_generic_new is always either owned by the new wrapper or freed at once.
//
// An instance made by `T.__new__(T)` has no handle. Instance operations never hand that
// null handle to managed code: they take the handle through PyShClrObject_Handle, which
// raises ValueError instead.
#pragma once

#include <Python.h>

#include "runtime/py_essential.h"

// Instance layout of every wrapper type: the object header and one managed handle.
struct PyClrObject {
    PyObject_HEAD void* handle;
};

extern "C" {

// ---------------------------------------------------------------------------------------
// Shared type slots. Class wrappers (host marker None) use the wrapClrObject_ forms; the
// wrapClrStruct_ forms serve managed value types (host marker Ellipsis).
// ---------------------------------------------------------------------------------------

// Frees a non-null handle through ExchangeHost::free_instance (struct: free_struct), then
// the object through the type's tp_free. An exception already propagating is kept; an
// error raised by the release itself is reported as unraisable.
void wrapClrObject_tp_dealloc(PyObject* self);
void wrapClrStruct_tp_dealloc(PyObject* self);

// The managed GetHashCode(); -1 becomes -2; -1 with an exception on failure.
Py_hash_t wrapClrObject_hash(PyObject* self);
Py_hash_t wrapClrStruct_hash(PyObject* self);

// == and != through the managed Equals (identity answers without a managed call); other
// operators and non-wrapper operands give NotImplemented.
PyObject* wrapClrObject_tp_richcompare(PyObject* self, PyObject* other, int op);
PyObject* wrapClrStruct_tp_richcompare(PyObject* self, PyObject* other, int op);

// The managed ToString(), or "<%s object at %p>" when it gives no text and raises
// nothing. Called with an exception pending, that exception is left pending unchanged.
PyObject* wrapClrObject_str(PyObject* self);
PyObject* wrapClrStruct_str(PyObject* self);

// TypeError "type has no available constructor"; -1.
int wrapClrObject_tp_init_fault(PyObject* self, PyObject* args, PyObject* kwds);

// get_type() (METH_NOARGS): the managed System.Type of the object, through the Type
// converter of orlask.specularium.
PyObject* wrapClrObject_get_type(PyObject* self, PyObject* ignored);

// The static type object of a wrapper type: the given layout, name and slots around the
// shared deallocation, hash and comparison; Py_TPFLAGS_DEFAULT only, no documentation,
// base or instance dictionary. Fields up to tp_new have the same order in every supported
// interpreter; the slot after tp_dealloc is tp_print before 3.8 and tp_vectorcall_offset
// after, zero in both.
// clang-format off
#define SV_CLR_WRAPPER_TYPE_OBJECT(name, layout, repr, sequence, mapping, iter, iternext, methods,  \
                                   getset, init, alloc, new_slot)                                 \
    {                                                                                          \
        PyVarObject_HEAD_INIT(nullptr, 0)                                                      \
        name,                         /* tp_name */                                            \
        sizeof(layout),               /* tp_basicsize */                                       \
        0,                            /* tp_itemsize */                                        \
        wrapClrObject_tp_dealloc,     /* tp_dealloc */                                         \
        0,                            /* tp_print / tp_vectorcall_offset */                    \
        nullptr,                      /* tp_getattr */                                         \
        nullptr,                      /* tp_setattr */                                         \
        nullptr,                      /* tp_as_async */                                        \
        repr,                         /* tp_repr */                                            \
        nullptr,                      /* tp_as_number */                                       \
        sequence,                     /* tp_as_sequence */                                     \
        mapping,                      /* tp_as_mapping */                                      \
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
        iter,                         /* tp_iter */                                            \
        iternext,                     /* tp_iternext */                                        \
        methods,                      /* tp_methods */                                         \
        nullptr,                      /* tp_members */                                         \
        getset,                       /* tp_getset */                                          \
        nullptr,                      /* tp_base */                                            \
        nullptr,                      /* tp_dict */                                            \
        nullptr,                      /* tp_descr_get */                                       \
        nullptr,                      /* tp_descr_set */                                       \
        0,                            /* tp_dictoffset */                                      \
        init,                         /* tp_init */                                            \
        alloc,                        /* tp_alloc */                                           \
        new_slot,                     /* tp_new */                                             \
    }
// clang-format on

// ---------------------------------------------------------------------------------------
// Making wrappers. New reference, or null with an exception set.
// ---------------------------------------------------------------------------------------

// Creates an instance of `type` through its creation slot (null arguments, so the type's
// validity gate runs and the initialiser does not) and stores the handle in it. When the
// creation fails the handle is freed at once.
PyObject* fn_py_clr_type_generic_new(void* handle, PyTypeObject* type);
// As fn_py_clr_type_generic_new; a null handle gives None.
PyObject* fn_conv_clr_clsobj_to_py_clsobj(void* handle, PyTypeObject* type);
// A null payload gives None; kind 0 a wrapper of class_type, any other kind of struct_type.
PyObject* fn_conv_clr_vlarr_to_py_vlarr(const VariantArg& value, PyTypeObject* class_type, PyTypeObject* struct_type);

// ---------------------------------------------------------------------------------------
// Reading handles out of Python objects. Tests, not "O&" converters: 1 with the output
// written, 0 when the object is not a wrapper (nothing is raised). A wrapper is an object
// whose type is a static (non-heap) type with the wrapper layout and carries the host
// marker in its own dictionary; a wrapper without a handle is refused like a non-wrapper.
// ---------------------------------------------------------------------------------------

// Class wrapper (host marker None): writes the handle.
int fn_conv_py_obj_to_clr_refobj_not_null_handle(PyObject* obj, void** out);
// Class wrapper (kind 0) or struct wrapper (marker Ellipsis, kind 1): writes kind and handle.
int fn_conv_py_obj_to_clr_gen_not_null_handle(PyObject* obj, VariantArg* out);
// None writes a null payload and leaves the kind as prepared; otherwise as above.
int fn_conv_py_obj_to_clr_gen_handle(PyObject* obj, VariantArg* out);

// True when obj's type has the wrapper layout and a host marker in its own dictionary
// (kind 0 None, 1 Ellipsis); the handle may be null.
bool fn_is_clr_wrapper_instance(PyObject* obj, int* kind);

// ---------------------------------------------------------------------------------------
// Wrappers made by this very module, recognised by their deallocator.
// ---------------------------------------------------------------------------------------

// 1 with kind 0 (class deallocator) or 1 (struct deallocator), else 0. Never raises.
int fn_is_this_module_clr_instance(PyObject* obj, int* kind);
bool fn_is_this_module_clr_object(PyObject* obj);

// Writes the handle of obj without any test; 1.
int fn_py_unknown_to_clr_unknown(PyObject* obj, void** out);
// New reference to None.
PyObject* fn_py_return_none(void);

// ---------------------------------------------------------------------------------------
// Checks shared by every instance operation
// ---------------------------------------------------------------------------------------

// The wrapper's handle, or null with ValueError "<type> object holds no managed object"
// when it has none (an instance made by T.__new__(T)). `self` must be a wrapper instance.
void* PyShClrObject_Handle(PyObject* self);

// For a managed call whose status says it failed: returns null, leaving a pending
// exception as it is, or raising RuntimeError "managed call '<entry>' failed without
// reporting an error" when none is pending.
PyObject* PyShClrCall_Failed(const char* entry);

}  // extern "C"

// A managed handle (owned) as a Python object through a converter of orlask.specularium
// (`what`: "type", "enum"). A missing converter frees the handle and raises RuntimeError
// "the <what> converter of orlask.specularium is not loaded"; a converter that fails
// without an error raises RuntimeError "... failed without an error".
PyObject* fn_conv_clr_through_specularium(PyShConvCapsClrToPyFunc converter, void* handle, const char* what);
// The managed Type handle (owned) as its Python object, through orlask.specularium.
PyObject* fn_conv_clr_type_to_py_type(void* type_handle);
