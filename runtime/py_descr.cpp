// Descriptors and method objects: _FieldDescrType, _InstanceMethodDescrType,
// _StaticMethodDescrType, _MixMethodDescrType and _MethodObjectType.
#include "runtime/py_descr.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/py_base.h"
#include "runtime/py_module_name.h"
#include "runtime/py_own.h"

namespace {

template <class T>
T* as(PyObject* obj) {
    return reinterpret_cast<T*>(obj);
}

PyObject* as_obj(PyTypeObject* type) { return reinterpret_cast<PyObject*>(type); }

bool ensure_ready(PyTypeObject* type) { return (type->tp_flags & Py_TPFLAGS_READY) != 0 || PyType_Ready(type) == 0; }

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
        PyErr_Format(PyExc_TypeError, "descriptor '%s' needs a type, not '%s', as arg 2", name, Py_TYPE(type)->tp_name);
        return nullptr;
    }
    return reinterpret_cast<PyTypeObject*>(type);
}

bool check_applies(PyObject* obj, PyTypeObject* owner, const char* name) {
    if (PyObject_TypeCheck(obj, owner)) {
        return true;
    }
    PyErr_Format(PyExc_TypeError, "descriptor '%s' for '%.100s' objects doesn't apply to a '%.100s' object", name,
                 owner->tp_name, Py_TYPE(obj)->tp_name);
    return false;
}

const char* doc_of(const PyGetSetDef* def) { return def->doc; }
const char* doc_of(const PyMethodDef* def) { return def->ml_doc; }

// ---------------------------------------------------------------------------------------
// The four descriptor types
// ---------------------------------------------------------------------------------------

// The descriptor layouts that keep a prebuilt method object besides owner and definition.
template <class D>
constexpr bool holds_method =
    std::is_same_v<D, PyShStaticMethodDescrObject> || std::is_same_v<D, PyShMixMethodDescrObject>;

template <class D>
void descr_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    auto* d = as<D>(self);
    Py_XDECREF(as_obj(d->owner));
    if constexpr (holds_method<D>) {
        Py_XDECREF(d->method);
    }
    PyObject_GC_Del(self);
}

template <class D>
int descr_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* d = as<D>(self);
    Py_VISIT(as_obj(d->owner));
    if constexpr (holds_method<D>) {
        Py_VISIT(d->method);
    }
    return 0;
}

// The __doc__ of a descriptor or method object is that of its definition.
template <class D>
PyObject* descr_doc(PyObject* self, void*) {
    return doc_or_none(doc_of(as<D>(self)->def));
}

template <class D>
PyGetSetDef doc_getset[2] = {{const_cast<char*>("__doc__"), descr_doc<D>, nullptr, nullptr, nullptr},
                             {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyObject* field_repr(PyObject* self) {
    auto* d = as<PyShFieldDescrObject>(self);
    return PyUnicode_FromFormat("<attribute '%s' of '%s' objects>", d->def->name, d->owner->tp_name);
}

template <class D>
PyObject* method_descr_repr(PyObject* self) {
    auto* d = as<D>(self);
    return PyUnicode_FromFormat("<method '%s' of '%s' objects>", d->def->ml_name, d->owner->tp_name);
}

PyObject* field_get(PyObject* self, PyObject* obj, PyObject* type) {
    auto* d = as<PyShFieldDescrObject>(self);
    if (owner_argument(obj, type, d->def->name) == nullptr) {
        return nullptr;
    }
    return d->def->get(nullptr, d->def->closure);
}

// What access through the class hands out: the prebuilt method object where the layout
// keeps one, else a new unbound method object.
template <class D>
PyObject* class_method(D* d) {
    if constexpr (holds_method<D>) {
        Py_INCREF(d->method);
        return d->method;
    } else {
        return PyShCMethod_New(d->owner, d->def, nullptr);
    }
}

PyObject* static_get(PyObject* self, PyObject* obj, PyObject* type) {
    auto* d = as<PyShStaticMethodDescrObject>(self);
    if (owner_argument(obj, type, d->def->ml_name) == nullptr) {
        return nullptr;
    }
    return class_method(d);
}

// Instance and mixed methods: through the class, the class method; through an instance
// of the owner, a method object linked to that instance.
template <class D>
PyObject* bindable_get(PyObject* self, PyObject* obj, PyObject* type) {
    auto* d = as<D>(self);
    if (obj == nullptr) {
        if (owner_argument(obj, type, d->def->ml_name) == nullptr) {
            return nullptr;
        }
        return class_method(d);
    }
    if (!check_applies(obj, d->owner, d->def->ml_name)) {
        return nullptr;
    }
    return PyShCMethod_New(d->owner, d->def, obj);
}

// A new tracked descriptor of layout D on owner. Layouts that keep a prebuilt method
// object get one made from class_def (static or unbound on owner).
template <class D, class Def>
PyObject* new_descr(PyTypeObject* type, PyTypeObject* owner, Def* def, PyMethodDef* class_def = nullptr) {
    if (!ensure_ready(type)) {
        return nullptr;
    }
    PyShRef method;
    if constexpr (holds_method<D>) {
        method = PyShRef::steal(PyShCMethod_New(owner, class_def, nullptr));
        if (!method) {
            return nullptr;
        }
    }
    auto* d = PyObject_GC_New(D, type);
    if (d == nullptr) {
        return nullptr;
    }
    Py_INCREF(as_obj(owner));
    d->owner = owner;
    d->def = def;
    if constexpr (holds_method<D>) {
        d->method = method.release();
    }
    PyObject_GC_Track(reinterpret_cast<PyObject*>(d));
    return reinterpret_cast<PyObject*>(d);
}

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
    if ((op != Py_EQ && op != Py_NE) || Py_TYPE(a) != &wrpPye_tyds_CMethod || Py_TYPE(b) != &wrpPye_tyds_CMethod) {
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
    return PyUnicode_FromFormat("<unbound extension method %s of '%s' objects>", m->def->ml_name, m->owner->tp_name);
}

// ---------------------------------------------------------------------------------------
// Call routines
// ---------------------------------------------------------------------------------------

PyShCMethodObject* method(PyObject* m) { return as<PyShCMethodObject>(m); }

// TypeError "<name>() takes no keyword arguments" when keywords were given; true then.
bool refuses_keywords(PyShCMethodObject* m, PyObject* kwds) {
    if (!has_keywords(kwds)) {
        return false;
    }
    PyErr_Format(PyExc_TypeError, "%.200s() takes no keyword arguments", m->def->ml_name);
    return true;
}

// The function with self and no argument, after the count and keyword checks.
PyObject* call_no_args(PyShCMethodObject* m, PyObject* self, Py_ssize_t n, PyObject* kwds) {
    if (n != 0) {
        PyErr_Format(PyExc_TypeError, "%.200s() takes no arguments (%zd given)", m->def->ml_name, n);
        return nullptr;
    }
    if (refuses_keywords(m, kwds)) {
        return nullptr;
    }
    return m->def->ml_meth(self, nullptr);
}

PyObject* call_o_arg(PyShCMethodObject* m, PyObject* self, Py_ssize_t n, PyObject* arg, PyObject* kwds) {
    if (n != 1) {
        PyErr_Format(PyExc_TypeError, "%.200s() takes exactly one argument (%zd given)", m->def->ml_name, n);
        return nullptr;
    }
    if (refuses_keywords(m, kwds)) {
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
    if (refuses_keywords(m, kwds)) {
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
        m->call = linked ? wrpPye_tpsb_cmethod_tp_call_with_args_linked : wrpPye_tpsb_cmethod_tp_call_with_args_unbound;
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

// clang-format off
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
// clang-format on

SV_DESCR_TYPE(wrpPye_tyds_FieldDescr, SV_MODULE_NAME "._FieldDescrType", PyShFieldDescrObject,
              descr_dealloc<PyShFieldDescrObject>, field_repr, nullptr, nullptr, descr_traverse<PyShFieldDescrObject>,
              nullptr, 0, doc_getset<PyShFieldDescrObject>, field_get);
SV_DESCR_TYPE(wrpPye_tyds_InstanceMethodDescr, SV_MODULE_NAME "._InstanceMethodDescrType",
              PyShInstanceMethodDescrObject, descr_dealloc<PyShInstanceMethodDescrObject>,
              method_descr_repr<PyShInstanceMethodDescrObject>, nullptr, nullptr,
              descr_traverse<PyShInstanceMethodDescrObject>, nullptr, 0, doc_getset<PyShInstanceMethodDescrObject>,
              bindable_get<PyShInstanceMethodDescrObject>);
SV_DESCR_TYPE(wrpPye_tyds_StaticMethodDescr, SV_MODULE_NAME "._StaticMethodDescrType", PyShStaticMethodDescrObject,
              descr_dealloc<PyShStaticMethodDescrObject>, method_descr_repr<PyShStaticMethodDescrObject>, nullptr,
              nullptr, descr_traverse<PyShStaticMethodDescrObject>, nullptr, 0, doc_getset<PyShStaticMethodDescrObject>,
              static_get);
SV_DESCR_TYPE(wrpPye_tyds_MixMethodDescr, SV_MODULE_NAME "._MixMethodDescrType", PyShMixMethodDescrObject,
              descr_dealloc<PyShMixMethodDescrObject>, method_descr_repr<PyShMixMethodDescrObject>, nullptr, nullptr,
              descr_traverse<PyShMixMethodDescrObject>, nullptr, 0, doc_getset<PyShMixMethodDescrObject>,
              bindable_get<PyShMixMethodDescrObject>);
SV_DESCR_TYPE(wrpPye_tyds_CMethod, SV_MODULE_NAME "._MethodObjectType", PyShCMethodObject, cmethod_dealloc,
              cmethod_repr, cmethod_hash, cmethod_call, cmethod_traverse, cmethod_richcompare,
              offsetof(PyShCMethodObject, weakreflist), doc_getset<PyShCMethodObject>, nullptr);

#undef SV_DESCR_TYPE

extern "C" {

int PyShDescr_ReadyTypes(void) {
    PyTypeObject* types[] = {&wrpPye_tyds_FieldDescr, &wrpPye_tyds_InstanceMethodDescr, &wrpPye_tyds_StaticMethodDescr,
                             &wrpPye_tyds_MixMethodDescr, &wrpPye_tyds_CMethod};
    for (PyTypeObject* type : types) {
        if (!ensure_ready(type)) {
            PyShlErr_TypeInitializationInternalError(PyShImportCode::TypeReadyFailure, type->tp_name);
            return -1;
        }
    }
    return 0;
}

PyObject* PyShDescr_NewStaticField(PyTypeObject* owner, PyGetSetDef* def) {
    return new_descr<PyShFieldDescrObject>(&wrpPye_tyds_FieldDescr, owner, def);
}

PyObject* PyShDescr_NewInstanceMethod(PyTypeObject* owner, PyMethodDef* def) {
    return new_descr<PyShInstanceMethodDescrObject>(&wrpPye_tyds_InstanceMethodDescr, owner, def);
}

PyObject* PyShDescr_NewStaticMethod(PyTypeObject* owner, PyMethodDef* def) {
    return new_descr<PyShStaticMethodDescrObject>(&wrpPye_tyds_StaticMethodDescr, owner, def, def);
}

PyObject* PyShDescr_NewMixedMethod(PyTypeObject* owner, PyMethodDef* class_def, PyMethodDef* instance_def) {
    return new_descr<PyShMixMethodDescrObject>(&wrpPye_tyds_MixMethodDescr, owner, instance_def, class_def);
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
    PyShRef rest = PyShRef::steal(PyTuple_GetSlice(args, 1, PyTuple_GET_SIZE(args)));
    if (!rest) {
        return nullptr;
    }
    return call_with_args(method(m), self, rest.get(), kwds);
}

}  // extern "C"
