// Descriptors and method objects: _FieldDescrType, _InstanceMethodDescrType,
// _StaticMethodDescrType, _MixMethodDescrType and _MethodObjectType.
#include "runtime/py_descr.h"

#include <cstddef>
#include <cstdint>

#include "runtime/py_base.h"

namespace {

template <class T>
T* as(PyObject* obj) {
    return reinterpret_cast<T*>(obj);
}

PyObject* as_obj(PyTypeObject* type) { return reinterpret_cast<PyObject*>(type); }

bool ensure_ready(PyTypeObject* type) {
    return (type->tp_flags & Py_TPFLAGS_READY) != 0 || PyType_Ready(type) == 0;
}

// The documentation text of a definition as a str, or None when missing or empty.
PyObject* doc_or_none(const char* doc) {
    if (doc == nullptr || doc[0] == '\0') {
        Py_RETURN_NONE;
    }
    return PyUnicode_FromString(doc);
}

bool has_keywords(PyObject* kwds) { return kwds != nullptr && PyDict_Check(kwds) && PyDict_Size(kwds) != 0; }

// The owner argument of a descriptor get must be a type; an absent one is obj's type.
PyTypeObject* owner_argument(PyObject* obj, PyObject* type, const char* name) {
    if (type == nullptr) {
        if (obj == nullptr) {
            PyErr_Format(PyExc_TypeError, "descriptor '%s' needs either an object or a type", name);
            return nullptr;
        }
        return Py_TYPE(obj);
    }
    if (!PyType_Check(type)) {
        PyErr_Format(PyExc_TypeError, "descriptor '%s' needs a type, not '%s', as arg 2", name,
                     Py_TYPE(type)->tp_name);
        return nullptr;
    }
    return reinterpret_cast<PyTypeObject*>(type);
}

bool check_applies(PyObject* obj, PyTypeObject* owner, const char* name) {
    if (PyObject_TypeCheck(obj, owner)) {
        return true;
    }
    PyErr_Format(PyExc_TypeError, "descriptor '%s' for '%.100s' objects doesn't apply to a '%.100s' object",
                 name, owner->tp_name, Py_TYPE(obj)->tp_name);
    return false;
}

// ---------------------------------------------------------------------------------------
// _FieldDescrType
// ---------------------------------------------------------------------------------------

void field_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    Py_XDECREF(as_obj(as<PyShFieldDescrObject>(self)->owner));
    PyObject_GC_Del(self);
}

int field_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(as_obj(as<PyShFieldDescrObject>(self)->owner));
    return 0;
}

PyObject* field_repr(PyObject* self) {
    auto* d = as<PyShFieldDescrObject>(self);
    return PyUnicode_FromFormat("<attribute '%s' of '%s' objects>", d->def->name, d->owner->tp_name);
}

PyObject* field_get(PyObject* self, PyObject* obj, PyObject* type) {
    auto* d = as<PyShFieldDescrObject>(self);
    if (owner_argument(obj, type, d->def->name) == nullptr) {
        return nullptr;
    }
    return d->def->get(nullptr, d->def->closure);
}

PyObject* field_doc(PyObject* self, void*) { return doc_or_none(as<PyShFieldDescrObject>(self)->def->doc); }

PyGetSetDef field_getset[] = {{const_cast<char*>("__doc__"), field_doc, nullptr, nullptr, nullptr},
                              {nullptr, nullptr, nullptr, nullptr, nullptr}};

// ---------------------------------------------------------------------------------------
// _InstanceMethodDescrType
// ---------------------------------------------------------------------------------------

void instance_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    Py_XDECREF(as_obj(as<PyShInstanceMethodDescrObject>(self)->owner));
    PyObject_GC_Del(self);
}

int instance_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(as_obj(as<PyShInstanceMethodDescrObject>(self)->owner));
    return 0;
}

PyObject* instance_repr(PyObject* self) {
    auto* d = as<PyShInstanceMethodDescrObject>(self);
    return PyUnicode_FromFormat("<method '%s' of '%s' objects>", d->def->ml_name, d->owner->tp_name);
}

PyObject* instance_get(PyObject* self, PyObject* obj, PyObject* type) {
    auto* d = as<PyShInstanceMethodDescrObject>(self);
    if (obj == nullptr) {
        if (owner_argument(obj, type, d->def->ml_name) == nullptr) {
            return nullptr;
        }
        return PyShCMethod_New(d->owner, d->def, nullptr);
    }
    if (!check_applies(obj, d->owner, d->def->ml_name)) {
        return nullptr;
    }
    return PyShCMethod_New(d->owner, d->def, obj);
}

PyObject* instance_doc(PyObject* self, void*) {
    return doc_or_none(as<PyShInstanceMethodDescrObject>(self)->def->ml_doc);
}

PyGetSetDef instance_getset[] = {{const_cast<char*>("__doc__"), instance_doc, nullptr, nullptr, nullptr},
                                 {nullptr, nullptr, nullptr, nullptr, nullptr}};

// ---------------------------------------------------------------------------------------
// _StaticMethodDescrType
// ---------------------------------------------------------------------------------------

void static_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    auto* d = as<PyShStaticMethodDescrObject>(self);
    Py_XDECREF(as_obj(d->owner));
    Py_XDECREF(d->method);
    PyObject_GC_Del(self);
}

int static_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* d = as<PyShStaticMethodDescrObject>(self);
    Py_VISIT(as_obj(d->owner));
    Py_VISIT(d->method);
    return 0;
}

PyObject* static_repr(PyObject* self) {
    auto* d = as<PyShStaticMethodDescrObject>(self);
    return PyUnicode_FromFormat("<method '%s' of '%s' objects>", d->def->ml_name, d->owner->tp_name);
}

PyObject* static_get(PyObject* self, PyObject* obj, PyObject* type) {
    auto* d = as<PyShStaticMethodDescrObject>(self);
    if (owner_argument(obj, type, d->def->ml_name) == nullptr) {
        return nullptr;
    }
    Py_INCREF(d->method);
    return d->method;
}

PyObject* static_doc(PyObject* self, void*) {
    return doc_or_none(as<PyShStaticMethodDescrObject>(self)->def->ml_doc);
}

PyGetSetDef static_getset[] = {{const_cast<char*>("__doc__"), static_doc, nullptr, nullptr, nullptr},
                               {nullptr, nullptr, nullptr, nullptr, nullptr}};

// ---------------------------------------------------------------------------------------
// _MixMethodDescrType
// ---------------------------------------------------------------------------------------

void mix_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    auto* d = as<PyShMixMethodDescrObject>(self);
    Py_XDECREF(as_obj(d->owner));
    Py_XDECREF(d->method);
    PyObject_GC_Del(self);
}

int mix_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* d = as<PyShMixMethodDescrObject>(self);
    Py_VISIT(as_obj(d->owner));
    Py_VISIT(d->method);
    return 0;
}

PyObject* mix_repr(PyObject* self) {
    auto* d = as<PyShMixMethodDescrObject>(self);
    return PyUnicode_FromFormat("<method '%s' of '%s' objects>", d->def->ml_name, d->owner->tp_name);
}

PyObject* mix_get(PyObject* self, PyObject* obj, PyObject* type) {
    auto* d = as<PyShMixMethodDescrObject>(self);
    if (obj == nullptr) {
        if (owner_argument(obj, type, d->def->ml_name) == nullptr) {
            return nullptr;
        }
        Py_INCREF(d->method);
        return d->method;
    }
    if (!check_applies(obj, d->owner, d->def->ml_name)) {
        return nullptr;
    }
    return PyShCMethod_New(d->owner, d->def, obj);
}

PyObject* mix_doc(PyObject* self, void*) { return doc_or_none(as<PyShMixMethodDescrObject>(self)->def->ml_doc); }

PyGetSetDef mix_getset[] = {{const_cast<char*>("__doc__"), mix_doc, nullptr, nullptr, nullptr},
                            {nullptr, nullptr, nullptr, nullptr, nullptr}};

// ---------------------------------------------------------------------------------------
// _MethodObjectType
// ---------------------------------------------------------------------------------------

void cmethod_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    auto* m = as<PyShCMethodObject>(self);
    if (m->weakreflist != nullptr) {
        PyObject_ClearWeakRefs(self);
    }
    Py_XDECREF(m->self);
    Py_XDECREF(as_obj(m->owner));
    PyObject_GC_Del(self);
}

int cmethod_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* m = as<PyShCMethodObject>(self);
    Py_VISIT(as_obj(m->owner));
    Py_VISIT(m->self);
    return 0;
}

PyObject* cmethod_call(PyObject* self, PyObject* args, PyObject* kwds) {
    return as<PyShCMethodObject>(self)->call(self, args, kwds);
}

// The pointer rotated right by 4 bits; -1 taken as -2; null gives 0.
Py_hash_t pointer_hash(const void* p) {
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    v = (v >> 4) | (v << (8 * sizeof(uintptr_t) - 4));
    Py_hash_t h = static_cast<Py_hash_t>(v);
    return h == -1 ? -2 : h;
}

Py_hash_t cmethod_hash(PyObject* self) {
    auto* m = as<PyShCMethodObject>(self);
    Py_hash_t h = pointer_hash(m->self) ^ pointer_hash(reinterpret_cast<const void*>(m->def->ml_meth));
    return h == -1 ? -2 : h;
}

PyObject* cmethod_richcompare(PyObject* a, PyObject* b, int op) {
    if ((op != Py_EQ && op != Py_NE) || Py_TYPE(a) != &wrpPye_tyds_CMethod ||
        Py_TYPE(b) != &wrpPye_tyds_CMethod) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    auto* ma = as<PyShCMethodObject>(a);
    auto* mb = as<PyShCMethodObject>(b);
    bool equal = ma->self == mb->self && ma->def->ml_meth == mb->def->ml_meth;
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

PyObject* cmethod_repr(PyObject* self) {
    auto* m = as<PyShCMethodObject>(self);
    if (m->self != nullptr) {
        return PyUnicode_FromFormat("<extension method %s of %s object at %p>", m->def->ml_name,
                                    Py_TYPE(m->self)->tp_name, m->self);
    }
    if (m->def->ml_flags & METH_STATIC) {
        return PyUnicode_FromFormat("<static extension method %s of '%s'>", m->def->ml_name, m->owner->tp_name);
    }
    return PyUnicode_FromFormat("<unbound extension method %s of '%s' objects>", m->def->ml_name,
                                m->owner->tp_name);
}

PyObject* cmethod_doc(PyObject* self, void*) { return doc_or_none(as<PyShCMethodObject>(self)->def->ml_doc); }

PyGetSetDef cmethod_getset[] = {{const_cast<char*>("__doc__"), cmethod_doc, nullptr, nullptr, nullptr},
                                {nullptr, nullptr, nullptr, nullptr, nullptr}};

// ---------------------------------------------------------------------------------------
// Call routines
// ---------------------------------------------------------------------------------------

PyShCMethodObject* method(PyObject* m) { return as<PyShCMethodObject>(m); }

// The function with self and no argument, after the count and keyword checks.
PyObject* call_no_args(PyShCMethodObject* m, PyObject* self, Py_ssize_t n, PyObject* kwds) {
    if (n != 0) {
        PyErr_Format(PyExc_TypeError, "%.200s() takes no arguments (%zd given)", m->def->ml_name, n);
        return nullptr;
    }
    if (has_keywords(kwds)) {
        PyErr_Format(PyExc_TypeError, "%.200s() takes no keyword arguments", m->def->ml_name);
        return nullptr;
    }
    return m->def->ml_meth(self, nullptr);
}

PyObject* call_o_arg(PyShCMethodObject* m, PyObject* self, Py_ssize_t n, PyObject* arg, PyObject* kwds) {
    if (n != 1) {
        PyErr_Format(PyExc_TypeError, "%.200s() takes exactly one argument (%zd given)", m->def->ml_name, n);
        return nullptr;
    }
    if (has_keywords(kwds)) {
        PyErr_Format(PyExc_TypeError, "%.200s() takes no keyword arguments", m->def->ml_name);
        return nullptr;
    }
    return m->def->ml_meth(self, arg);
}

// The general routine: (self, args, kwds) for keyword-taking definitions; a definition
// without METH_KEYWORDS gets (self, args) and refuses keywords.
PyObject* call_with_args(PyShCMethodObject* m, PyObject* self, PyObject* args, PyObject* kwds) {
    if (m->def->ml_flags & METH_KEYWORDS) {
        auto fn = reinterpret_cast<PyCFunctionWithKeywords>(reinterpret_cast<void (*)(void)>(m->def->ml_meth));
        return fn(self, args, kwds);
    }
    if (has_keywords(kwds)) {
        PyErr_Format(PyExc_TypeError, "%.200s() takes no keyword arguments", m->def->ml_name);
        return nullptr;
    }
    return m->def->ml_meth(self, args);
}

// The self of an unbound call: its first argument, of the owner type.
PyObject* unbound_self(PyShCMethodObject* m, PyObject* args) {
    if (PyTuple_GET_SIZE(args) < 1) {
        PyErr_Format(PyExc_TypeError, "unbound method %.200s() needs a 'self' argument", m->def->ml_name);
        return nullptr;
    }
    PyObject* self = PyTuple_GET_ITEM(args, 0);
    if (!check_applies(self, m->owner, m->def->ml_name)) {
        return nullptr;
    }
    return self;
}

PyObject* make_method(PyTypeObject* owner, PyMethodDef* def, PyObject* self) {
    if (!ensure_ready(&wrpPye_tyds_CMethod)) {
        return nullptr;
    }
    PyShCMethodObject* m = PyObject_GC_New(PyShCMethodObject, &wrpPye_tyds_CMethod);
    if (m == nullptr) {
        return nullptr;
    }
    const bool linked = self != nullptr || (def->ml_flags & METH_STATIC) != 0;
    if (def->ml_flags & METH_NOARGS) {
        m->call = linked ? wrpPye_tpsb_cmethod_tp_call_no_args_linked : wrpPye_tpsb_cmethod_tp_call_no_args_unbound;
    } else if (def->ml_flags & METH_O) {
        m->call = linked ? wrpPye_tpsb_cmethod_tp_call_o_arg_linked : wrpPye_tpsb_cmethod_tp_call_o_arg_unbound;
    } else {
        m->call = linked ? wrpPye_tpsb_cmethod_tp_call_with_args_linked
                         : wrpPye_tpsb_cmethod_tp_call_with_args_unbound;
    }
    m->def = def;
    Py_INCREF(as_obj(owner));
    m->owner = owner;
    Py_XINCREF(self);
    m->self = self;
    m->weakreflist = nullptr;
    PyObject_GC_Track(reinterpret_cast<PyObject*>(m));
    return reinterpret_cast<PyObject*>(m);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Type objects
// ---------------------------------------------------------------------------------------

#define SV_DESCR_TYPE(c_name, py_name, layout, dealloc_fn, repr_fn, hash_fn, call_fn, traverse_fn,   \
                      richcompare_fn, weaklist_offset, getset, descr_get_fn)                         \
    PyTypeObject c_name = {                                                                          \
        PyVarObject_HEAD_INIT(nullptr, 0) py_name, /* tp_name */                                     \
        sizeof(layout),                            /* tp_basicsize */                                \
        0,                                         /* tp_itemsize */                                 \
        dealloc_fn,                                /* tp_dealloc */                                  \
        0,                                         /* tp_print / tp_vectorcall_offset */             \
        nullptr,                                   /* tp_getattr */                                  \
        nullptr,                                   /* tp_setattr */                                  \
        nullptr,                                   /* tp_as_async */                                 \
        repr_fn,                                   /* tp_repr */                                     \
        nullptr,                                   /* tp_as_number */                                \
        nullptr,                                   /* tp_as_sequence */                              \
        nullptr,                                   /* tp_as_mapping */                               \
        hash_fn,                                   /* tp_hash */                                     \
        call_fn,                                   /* tp_call */                                     \
        nullptr,                                   /* tp_str */                                      \
        nullptr,                                   /* tp_getattro */                                 \
        nullptr,                                   /* tp_setattro */                                 \
        nullptr,                                   /* tp_as_buffer */                                \
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,   /* tp_flags */                                    \
        nullptr,                                   /* tp_doc */                                      \
        traverse_fn,                               /* tp_traverse */                                 \
        nullptr,                                   /* tp_clear */                                    \
        richcompare_fn,                            /* tp_richcompare */                              \
        weaklist_offset,                           /* tp_weaklistoffset */                           \
        nullptr,                                   /* tp_iter */                                     \
        nullptr,                                   /* tp_iternext */                                 \
        nullptr,                                   /* tp_methods */                                  \
        nullptr,                                   /* tp_members */                                  \
        getset,                                    /* tp_getset */                                   \
        nullptr,                                   /* tp_base */                                     \
        nullptr,                                   /* tp_dict */                                     \
        descr_get_fn,                              /* tp_descr_get */                                \
    }

SV_DESCR_TYPE(wrpPye_tyds_FieldDescr, "orlask.sheetvellum._FieldDescrType", PyShFieldDescrObject,
              field_dealloc, field_repr, nullptr, nullptr, field_traverse, nullptr, 0, field_getset,
              field_get);
SV_DESCR_TYPE(wrpPye_tyds_InstanceMethodDescr, "orlask.sheetvellum._InstanceMethodDescrType",
              PyShInstanceMethodDescrObject, instance_dealloc, instance_repr, nullptr, nullptr,
              instance_traverse, nullptr, 0, instance_getset, instance_get);
SV_DESCR_TYPE(wrpPye_tyds_StaticMethodDescr, "orlask.sheetvellum._StaticMethodDescrType",
              PyShStaticMethodDescrObject, static_dealloc, static_repr, nullptr, nullptr, static_traverse,
              nullptr, 0, static_getset, static_get);
SV_DESCR_TYPE(wrpPye_tyds_MixMethodDescr, "orlask.sheetvellum._MixMethodDescrType", PyShMixMethodDescrObject,
              mix_dealloc, mix_repr, nullptr, nullptr, mix_traverse, nullptr, 0, mix_getset, mix_get);
SV_DESCR_TYPE(wrpPye_tyds_CMethod, "orlask.sheetvellum._MethodObjectType", PyShCMethodObject, cmethod_dealloc,
              cmethod_repr, cmethod_hash, cmethod_call, cmethod_traverse, cmethod_richcompare,
              offsetof(PyShCMethodObject, weakreflist), cmethod_getset, nullptr);

#undef SV_DESCR_TYPE

extern "C" {

int PyShDescr_ReadyTypes(void) {
    PyTypeObject* types[] = {&wrpPye_tyds_FieldDescr, &wrpPye_tyds_InstanceMethodDescr,
                             &wrpPye_tyds_StaticMethodDescr, &wrpPye_tyds_MixMethodDescr, &wrpPye_tyds_CMethod};
    for (PyTypeObject* type : types) {
        if (!ensure_ready(type)) {
            PyShlErr_TypeInitializationInternalError(-1015, type->tp_name);
            return -1;
        }
    }
    return 0;
}

PyObject* PyShDescr_NewStaticField(PyTypeObject* owner, PyGetSetDef* def) {
    if (!ensure_ready(&wrpPye_tyds_FieldDescr)) {
        return nullptr;
    }
    auto* d = PyObject_GC_New(PyShFieldDescrObject, &wrpPye_tyds_FieldDescr);
    if (d == nullptr) {
        return nullptr;
    }
    Py_INCREF(as_obj(owner));
    d->owner = owner;
    d->def = def;
    PyObject_GC_Track(reinterpret_cast<PyObject*>(d));
    return reinterpret_cast<PyObject*>(d);
}

PyObject* PyShDescr_NewInstanceMethod(PyTypeObject* owner, PyMethodDef* def) {
    if (!ensure_ready(&wrpPye_tyds_InstanceMethodDescr)) {
        return nullptr;
    }
    auto* d = PyObject_GC_New(PyShInstanceMethodDescrObject, &wrpPye_tyds_InstanceMethodDescr);
    if (d == nullptr) {
        return nullptr;
    }
    Py_INCREF(as_obj(owner));
    d->owner = owner;
    d->def = def;
    PyObject_GC_Track(reinterpret_cast<PyObject*>(d));
    return reinterpret_cast<PyObject*>(d);
}

PyObject* PyShDescr_NewStaticMethod(PyTypeObject* owner, PyMethodDef* def) {
    if (!ensure_ready(&wrpPye_tyds_StaticMethodDescr)) {
        return nullptr;
    }
    PyObject* method = PyShCMethod_New(owner, def, nullptr);
    if (method == nullptr) {
        return nullptr;
    }
    auto* d = PyObject_GC_New(PyShStaticMethodDescrObject, &wrpPye_tyds_StaticMethodDescr);
    if (d == nullptr) {
        Py_DECREF(method);
        return nullptr;
    }
    Py_INCREF(as_obj(owner));
    d->owner = owner;
    d->def = def;
    d->method = method;
    PyObject_GC_Track(reinterpret_cast<PyObject*>(d));
    return reinterpret_cast<PyObject*>(d);
}

PyObject* PyShDescr_NewMixedMethod(PyTypeObject* owner, PyMethodDef* class_def, PyMethodDef* instance_def) {
    if (!ensure_ready(&wrpPye_tyds_MixMethodDescr)) {
        return nullptr;
    }
    PyObject* method = PyShCMethod_New(owner, class_def, nullptr);
    if (method == nullptr) {
        return nullptr;
    }
    auto* d = PyObject_GC_New(PyShMixMethodDescrObject, &wrpPye_tyds_MixMethodDescr);
    if (d == nullptr) {
        Py_DECREF(method);
        return nullptr;
    }
    Py_INCREF(as_obj(owner));
    d->owner = owner;
    d->method = method;
    d->def = instance_def;
    PyObject_GC_Track(reinterpret_cast<PyObject*>(d));
    return reinterpret_cast<PyObject*>(d);
}

PyObject* PyShCMethod_New(PyTypeObject* owner, PyMethodDef* def, PyObject* self) {
    return make_method(owner, def, self);
}

PyObject* wrpPye_tpsb_cmethod_tp_call_no_args_linked(PyObject* m, PyObject* args, PyObject* kwds) {
    return call_no_args(method(m), method(m)->self, PyTuple_GET_SIZE(args), kwds);
}

PyObject* wrpPye_tpsb_cmethod_tp_call_no_args_unbound(PyObject* m, PyObject* args, PyObject* kwds) {
    PyObject* self = unbound_self(method(m), args);
    if (self == nullptr) {
        return nullptr;
    }
    return call_no_args(method(m), self, PyTuple_GET_SIZE(args) - 1, kwds);
}

PyObject* wrpPye_tpsb_cmethod_tp_call_o_arg_linked(PyObject* m, PyObject* args, PyObject* kwds) {
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    return call_o_arg(method(m), method(m)->self, n, n == 1 ? PyTuple_GET_ITEM(args, 0) : nullptr, kwds);
}

PyObject* wrpPye_tpsb_cmethod_tp_call_o_arg_unbound(PyObject* m, PyObject* args, PyObject* kwds) {
    PyObject* self = unbound_self(method(m), args);
    if (self == nullptr) {
        return nullptr;
    }
    Py_ssize_t n = PyTuple_GET_SIZE(args) - 1;
    return call_o_arg(method(m), self, n, n == 1 ? PyTuple_GET_ITEM(args, 1) : nullptr, kwds);
}

PyObject* wrpPye_tpsb_cmethod_tp_call_with_args_linked(PyObject* m, PyObject* args, PyObject* kwds) {
    return call_with_args(method(m), method(m)->self, args, kwds);
}

PyObject* wrpPye_tpsb_cmethod_tp_call_with_args_unbound(PyObject* m, PyObject* args, PyObject* kwds) {
    PyObject* self = unbound_self(method(m), args);
    if (self == nullptr) {
        return nullptr;
    }
    PyObject* rest = PyTuple_GetSlice(args, 1, PyTuple_GET_SIZE(args));
    if (rest == nullptr) {
        return nullptr;
    }
    PyObject* result = call_with_args(method(m), self, rest, kwds);
    Py_DECREF(rest);
    return result;
}

}  // extern "C"
