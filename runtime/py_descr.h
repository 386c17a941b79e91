// Descriptors and method objects of the runtime's own making: static properties read on
// the class (_FieldDescrType), static and instance methods put into a type's dictionary
// after its creation (_StaticMethodDescrType, _InstanceMethodDescrType, _MixMethodDescrType)
// and the callable method object they hand out (_MethodObjectType). All five are
// garbage-collected static types that Python code can neither instantiate nor subclass.
//
// The method and property definitions passed in are static data of the caller; they are
// borrowed for the life of the process, never copied or freed.
#pragma once

#include <Python.h>

struct PyShFieldDescrObject {
    PyObject_HEAD PyTypeObject* owner;  // owned
    PyGetSetDef* def;
};

struct PyShInstanceMethodDescrObject {
    PyObject_HEAD PyTypeObject* owner;  // owned
    PyMethodDef* def;
};

struct PyShStaticMethodDescrObject {
    PyObject_HEAD PyTypeObject* owner;  // owned
    PyMethodDef* def;
    PyObject* method;  // owned prebuilt method object
};

struct PyShMixMethodDescrObject {
    PyObject_HEAD PyTypeObject* owner;  // owned
    PyObject* method;                   // owned prebuilt method object for access through the class
    PyMethodDef* def;                   // definition used for access through an instance
};

struct PyShCMethodObject {
    PyObject_HEAD PyMethodDef* def;
    PyObject* self;  // owned, or null for static and unbound method objects
    PyObject* weakreflist;
    PyTypeObject* owner;  // owned
    ternaryfunc call;     // one of the six wrpPye_tpsb_cmethod_tp_call_* routines
};

extern PyTypeObject wrpPye_tyds_FieldDescr;           // "orlask.sheetvellum._FieldDescrType"
extern PyTypeObject wrpPye_tyds_InstanceMethodDescr;  // "orlask.sheetvellum._InstanceMethodDescrType"
extern PyTypeObject wrpPye_tyds_StaticMethodDescr;    // "orlask.sheetvellum._StaticMethodDescrType"
extern PyTypeObject wrpPye_tyds_MixMethodDescr;       // "orlask.sheetvellum._MixMethodDescrType"
extern PyTypeObject wrpPye_tyds_CMethod;              // "orlask.sheetvellum._MethodObjectType"

extern "C" {

// Readies the five types; 0, or -1 with the ImportError of PyShImportCode::TypeReadyFailure
// naming the type, chained to the cause. The constructors below also ready them on first use.
int PyShDescr_ReadyTypes(void);

// Constructors: new reference, or null with an exception set.
PyObject* PyShDescr_NewStaticField(PyTypeObject* owner, PyGetSetDef* def);
PyObject* PyShDescr_NewInstanceMethod(PyTypeObject* owner, PyMethodDef* def);
PyObject* PyShDescr_NewStaticMethod(PyTypeObject* owner, PyMethodDef* def);
PyObject* PyShDescr_NewMixedMethod(PyTypeObject* owner, PyMethodDef* class_def, PyMethodDef* instance_def);
// A method object; linked when self is given or def has METH_STATIC, else unbound.
PyObject* PyShCMethod_New(PyTypeObject* owner, PyMethodDef* def, PyObject* self);

// The six call routines (tp_call forms with the method object as first argument).
PyObject* wrpPye_tpsb_cmethod_tp_call_no_args_linked(PyObject* m, PyObject* args, PyObject* kwds);
PyObject* wrpPye_tpsb_cmethod_tp_call_no_args_unbound(PyObject* m, PyObject* args, PyObject* kwds);
PyObject* wrpPye_tpsb_cmethod_tp_call_o_arg_linked(PyObject* m, PyObject* args, PyObject* kwds);
PyObject* wrpPye_tpsb_cmethod_tp_call_o_arg_unbound(PyObject* m, PyObject* args, PyObject* kwds);
PyObject* wrpPye_tpsb_cmethod_tp_call_with_args_linked(PyObject* m, PyObject* args, PyObject* kwds);
PyObject* wrpPye_tpsb_cmethod_tp_call_with_args_unbound(PyObject* m, PyObject* args, PyObject* kwds);

}  // extern "C"
