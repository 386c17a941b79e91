// Wrapper object, shared type slots, wrapper creation and the handle readers.
#include "runtime/py_clr_object.h"

#include "runtime/clr_fork_guard.h"
#include "runtime/exchange_host.h"
#include "runtime/object_host.h"
#include "runtime/py_base.h"
#include "runtime/py_compat.h"
#include "runtime/py_own.h"

namespace {

PyClrObject* as_clr(PyObject* obj) { return reinterpret_cast<PyClrObject*>(obj); }

void dealloc(PyObject* self, bool is_struct) {
    PyClrObject* o = as_clr(self);
    void* handle = o->handle;
    // A forked child must not touch the runtime: the handle stays with the parent.
    if (handle != nullptr && !g_clr_in_forked_child) {
        o->handle = nullptr;
        // The dying object itself must not reach the unraisable hook (it would be
        // referenced again at count zero); its type names the context instead.
        fn_free_handle_keeping_error(handle, is_struct, reinterpret_cast<PyObject*>(Py_TYPE(self)));
    }
    Py_TYPE(self)->tp_free(self);
}

Py_hash_t hash(PyObject* self, bool is_struct) {
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return -1;
    }
    const ObjectHost* host = ObjectHost::get_instance();
    int32_t value = is_struct ? host->GetHashOfStc(handle) : host->GetHashOfObj(handle);
    if (PyErr_Occurred()) {
        return -1;
    }
    return value == -1 ? -2 : static_cast<Py_hash_t>(value);
}

PyObject* richcompare(PyObject* self, PyObject* other, int op, bool is_struct) {
    if (op != Py_EQ && op != Py_NE) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    if (self == other) {
        return PyBool_FromLong(op == Py_EQ);
    }
    VariantArg record{0, nullptr};
    if (!fn_conv_py_obj_to_clr_gen_handle(other, &record)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    const ObjectHost* host = ObjectHost::get_instance();
    bool equal = is_struct ? host->IsEqualsOfStc(handle, &record) != 0 : host->IsEqualsOfObj(handle, &record) != 0;
    if (PyErr_Occurred()) {
        return nullptr;
    }
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

PyObject* default_repr(PyObject* self) {
    return PyUnicode_FromFormat("<%s object at %p>", Py_TYPE(self)->tp_name, self);
}

PyObject* repr_of(PyObject* self, bool is_struct) {
    PyObject* result = nullptr;
    void* handle = as_clr(self)->handle;
    if (handle != nullptr && fn_clr_refuse_in_forked_child()) {
        result = nullptr;
    } else if (handle == nullptr) {
        // No managed object to ask (made by T.__new__, or being torn down).
        result = default_repr(self);
    } else {
        void* text = nullptr;
        const ObjectHost* host = ObjectHost::get_instance();
        int32_t r = is_struct ? host->ToStringOfStc(handle, &text) : host->ToStringOfObj(handle, &text);
        // Only status 1 hands over a str.
        PyShRef str = PyShRef::steal(r == 1 ? static_cast<PyObject*>(text) : nullptr);
        if (str && !PyErr_Occurred()) {
            result = str.release();
        } else {
            str.reset();
            if (!PyErr_Occurred()) {
                result = default_repr(self);
            }
        }
    }
    return result;
}

// The repr; computed while another error is pending, it keeps that error and reports one
// of its own as unraisable.
PyObject* repr(PyObject* self, bool is_struct) {
    if (!PyErr_Occurred()) {
        return repr_of(self, is_struct);
    }
    PyShErrorScope keep;
    PyObject* result = repr_of(self, is_struct);
    if (PyErr_Occurred()) {
        PyErr_WriteUnraisable(PyWrpIdTraceBack_FormatExceptionWarning);
    }
    return result;
}

// The wrapper layout test shared by the readers: a static type whose instances are at
// least a PyClrObject (other modules' wrapper types included) with a host marker.
bool has_wrapper_layout(PyTypeObject* type) {
    return (type->tp_flags & Py_TPFLAGS_HEAPTYPE) == 0 &&
           type->tp_basicsize >= static_cast<Py_ssize_t>(sizeof(PyClrObject)) && type->tp_itemsize == 0;
}

}  // namespace

extern "C" {

void wrapClrObject_tp_dealloc(PyObject* self) { dealloc(self, false); }
void wrapClrStruct_tp_dealloc(PyObject* self) { dealloc(self, true); }

Py_hash_t wrapClrObject_hash(PyObject* self) { return hash(self, false); }
Py_hash_t wrapClrStruct_hash(PyObject* self) { return hash(self, true); }

PyObject* wrapClrObject_tp_richcompare(PyObject* self, PyObject* other, int op) {
    return richcompare(self, other, op, false);
}
PyObject* wrapClrStruct_tp_richcompare(PyObject* self, PyObject* other, int op) {
    return richcompare(self, other, op, true);
}

PyObject* wrapClrObject_str(PyObject* self) { return repr(self, false); }
PyObject* wrapClrStruct_str(PyObject* self) { return repr(self, true); }

int wrapClrObject_tp_init_fault(PyObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError, "type has no available constructor");
    return -1;
}

PyObject* wrapClrObject_get_type(PyObject* self, PyObject*) {
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    void* written = nullptr;
    int32_t r = ObjectHost::get_instance()->GetObjType(handle, &written);
    PyShHandle type_handle(written);
    if (PyErr_Occurred() || r == 0) {
        return PyShClrCall_Failed("GetObjType");
    }
    return fn_conv_clr_type_to_py_type(type_handle.release());
}

PyObject* fn_py_clr_type_generic_new(void* handle, PyTypeObject* type) {
    PyObject* obj = nullptr;
    if (handle == nullptr) {
        PyErr_SetString(PyExc_ValueError, "cannot wrap a null managed handle");
        return nullptr;
    }
    if (type == nullptr || !has_wrapper_layout(type) || type->tp_new == nullptr) {
        PyErr_Format(PyExc_TypeError, "'%.100s' is not a wrapper type", type != nullptr ? type->tp_name : "NULL");
    } else {
        obj = type->tp_new(type, nullptr, nullptr);
        if (obj == nullptr && !PyErr_Occurred()) {
            PyErr_Format(PyExc_SystemError, "creating '%.100s' failed without an error", type->tp_name);
        }
    }
    if (obj == nullptr) {
        fn_free_handle_keeping_error(handle, false, type != nullptr ? reinterpret_cast<PyObject*>(type) : Py_None);
        return nullptr;
    }
    as_clr(obj)->handle = handle;
    return obj;
}

PyObject* fn_conv_clr_clsobj_to_py_clsobj(void* handle, PyTypeObject* type) {
    if (handle == nullptr) {
        Py_RETURN_NONE;
    }
    return fn_py_clr_type_generic_new(handle, type);
}

PyObject* fn_conv_clr_vlarr_to_py_vlarr(const VariantArg& value, PyTypeObject* class_type, PyTypeObject* struct_type) {
    if (value.payload == nullptr) {
        Py_RETURN_NONE;
    }
    return fn_py_clr_type_generic_new(value.payload, value.kind == 0 ? class_type : struct_type);
}

bool fn_is_clr_wrapper_instance(PyObject* obj, int* kind) {
    if (obj == nullptr || !has_wrapper_layout(Py_TYPE(obj))) {
        return false;
    }
    return fn_is_instance_has_host_markattr(obj, kind);
}

int fn_conv_py_obj_to_clr_refobj_not_null_handle(PyObject* obj, void** out) {
    int kind = -1;
    if (!fn_is_clr_wrapper_instance(obj, &kind) || kind != 0 || as_clr(obj)->handle == nullptr) {
        return 0;
    }
    *out = as_clr(obj)->handle;
    return 1;
}

int fn_conv_py_obj_to_clr_gen_not_null_handle(PyObject* obj, VariantArg* out) {
    int kind = -1;
    if (!fn_is_clr_wrapper_instance(obj, &kind) || as_clr(obj)->handle == nullptr) {
        return 0;
    }
    out->kind = kind;
    out->payload = as_clr(obj)->handle;
    return 1;
}

int fn_conv_py_obj_to_clr_gen_handle(PyObject* obj, VariantArg* out) {
    if (obj == Py_None) {
        out->payload = nullptr;
        return 1;
    }
    return fn_conv_py_obj_to_clr_gen_not_null_handle(obj, out);
}

int fn_is_this_module_clr_instance(PyObject* obj, int* kind) {
    if (obj == nullptr) {
        return 0;
    }
    destructor d = Py_TYPE(obj)->tp_dealloc;
    if (d == wrapClrObject_tp_dealloc) {
        *kind = 0;
        return 1;
    }
    if (d == wrapClrStruct_tp_dealloc) {
        *kind = 1;
        return 1;
    }
    return 0;
}

bool fn_is_this_module_clr_object(PyObject* obj) {
    return obj != nullptr && Py_TYPE(obj)->tp_dealloc == wrapClrObject_tp_dealloc;
}

int fn_py_unknown_to_clr_unknown(PyObject* obj, void** out) {
    *out = as_clr(obj)->handle;
    return 1;
}

PyObject* fn_py_return_none(void) { Py_RETURN_NONE; }

void* PyShClrObject_Handle(PyObject* self) {
    if (fn_clr_refuse_in_forked_child()) {
        return nullptr;
    }
    void* handle = as_clr(self)->handle;
    if (handle == nullptr) {
        PyErr_Format(PyExc_ValueError, "%.200s object holds no managed object", Py_TYPE(self)->tp_name);
    }
    return handle;
}

PyObject* PyShClrCall_Failed(const char* entry) {
    if (!PyErr_Occurred()) {
        PyErr_Format(PyExc_RuntimeError, "managed call '%s' failed without reporting an error", entry);
    }
    return nullptr;
}

}  // extern "C"

PyObject* fn_conv_clr_through_specularium(PyShConvCapsClrToPyFunc converter, void* handle, const char* what) {
    if (converter == nullptr) {
        PyShHandle owned(handle);
        PyErr_Format(PyExc_RuntimeError, "the %s converter of orlask.specularium is not loaded", what);
        return nullptr;
    }
    PyObject* result = converter(handle);
    if (result == nullptr && !PyErr_Occurred()) {
        PyErr_Format(PyExc_RuntimeError, "the %s converter of orlask.specularium failed without an error", what);
    }
    return result;
}

PyObject* fn_conv_clr_type_to_py_type(void* type_handle) {
    return fn_conv_clr_through_specularium(wrpPyl_convcaps_clr_to_py_C08ECFAB_Type, type_handle, "type");
}
