// The one "O&" converter of an argument that a managed class takes by handle: the class
// wrappers of the bindings, the arrays, the collection bases and the stream all run the
// same steps and differ only in their type, table, gate, message and Python fallback.
#pragma once

#include <Python.h>

#include <cstdint>

#include "runtime/py_clr_object.h"
#include "runtime/py_essential.h"

// Where an accepted handle goes: a bare handle, or a record of kind 0 (a class object).
inline void fn_store_class_handle(void** out, void* handle) { *out = handle; }
inline void fn_store_class_handle(VariantArg* out, void* handle) {
    out->kind = 0;
    out->payload = handle;
}

// The fallback of a converter that takes no plain Python value.
struct PyShNoPyFallback {
    template <class Out>
    int operator()(PyObject*, Out*) const {
        return -1;
    }
};

// A plain Python list (kind 2), otherwise a sequence with a length slot (kind 3).
struct PyShListPyFallback {
    int operator()(PyObject* obj, VariantArg* out) const {
        if (PyList_Check(obj)) {
            out->kind = 2;
        } else if (fn_is_sized_sequence(obj)) {
            out->kind = 3;
        } else {
            return -1;
        }
        out->payload = obj;
        return 1;
    }
};

// Tests in this order, the first that applies deciding:
//  1. None: a null handle.
//  2. An instance of `type` or a subtype: its handle; one that holds none, ValueError.
//  3. Another class wrapper with a handle: the type's gate (its error fails the conversion),
//     then Table's btp_IsAssignable(handle): non-zero passes the handle; zero, TypeError.
//  4. Anything else: fallback(obj, out), 1 accepted, 0 failed with its own error, -1 not
//     taken (TypeError).
// The TypeError is `message` formatted with the argument's type name. 1, or 0 with an error.
template <class Table, class Out, class Fallback = PyShNoPyFallback>
int fn_conv_py_to_clr_handle_arg(PyObject* obj, Out* out, PyTypeObject* type, bool (*gate)(), const char* message,
                                 Fallback fallback = Fallback{}) {
    if (obj == Py_None) {
        fn_store_class_handle(out, nullptr);
        return 1;
    }
    if (PyObject_TypeCheck(obj, type)) {
        void* handle = PyShClrObject_Handle(obj);
        if (handle == nullptr) {
            return 0;  // holds no managed object (made by T.__new__(T)): ValueError
        }
        fn_store_class_handle(out, handle);
        return 1;
    }
    void* handle = nullptr;
    if (fn_conv_py_obj_to_clr_refobj_not_null_handle(obj, &handle)) {
        if (gate()) {
            return 0;
        }
        int32_t assignable = Table::get_instance()->btp_IsAssignable(handle);
        if (PyErr_Occurred()) {
            // The managed question itself failed: that error is the answer.
            return 0;
        }
        if (assignable != 0) {
            fn_store_class_handle(out, handle);
            return 1;
        }
    } else {
        int taken = fallback(obj, out);
        if (taken >= 0) {
            return taken;
        }
    }
    PyErr_Format(PyExc_TypeError, message, Py_TYPE(obj)->tp_name);
    return 0;
}
