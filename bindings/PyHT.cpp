// The non-template pieces of the generated class machinery.
#include "bindings/PyHT.h"

#include "runtime/py_descr.h"

int fn_conv_py_to_clr_generated_class(PyObject* obj, void** out, PyTypeObject* type,
                                      bool (*gate)(), int32_t (*is_assignable)(void*),
                                      const char* name) {
    if (obj == Py_None) {
        *out = nullptr;
        return 1;
    }
    if (PyObject_TypeCheck(obj, type)) {
        *out = reinterpret_cast<PyClrObject*>(obj)->handle;
        return 1;
    }
    if (fn_conv_py_obj_to_clr_refobj_not_null_handle(obj, out)) {
        if (gate()) {
            *out = nullptr;
            return 0;
        }
        int32_t assignable = is_assignable(*out);
        if (PyErr_Occurred()) {
            // The managed question itself failed: that error is the answer.
            *out = nullptr;
            return 0;
        }
        if (assignable != 0) {
            return 1;
        }
        *out = nullptr;
    }
    PyErr_Format(PyExc_TypeError, "can't build %s value from '%s'", name, Py_TYPE(obj)->tp_name);
    return 0;
}

namespace pyht {

PyObject* fn_generated_object_result(PyObject* result, const char* what) {
    if (PyErr_Occurred()) {
        // A managed failure: whatever came back is not the result.
        Py_XDECREF(result);
        return nullptr;
    }
    if (result == nullptr) {
        return PyShClrCall_Failed(what);
    }
    return result;
}

namespace res {

PyObject* ObjByRef::push(PyTrPyObjStack<2>& stack, PyObject* list) {
    if (PyErr_Occurred()) {
        return nullptr;  // the list stays as it was; the stack releases both
    }
    if (stack[1] == nullptr) {
        return PyShClrCall_Failed("the managed call");
    }
    if (stack[0] == nullptr) {
        // No output object: the list receives None, never a null item.
        Py_INCREF(Py_None);
        stack[0] = Py_None;
    }
    if (fn_push_parbyref_outvalue(list, stack[0]) < 0) {
        return nullptr;
    }
    ++stack;  // the output now belongs to the list
    ++stack;  // the result goes to the caller
    return stack[1];
}

}  // namespace res

const char* fn_overload_format(size_t n) {
    static const char* const formats[] = {"",           "O&",           "O&O&",
                                          "O&O&O&",     "O&O&O&O&",     "O&O&O&O&O&",
                                          "O&O&O&O&O&O&", "O&O&O&O&O&O&O&", "O&O&O&O&O&O&O&O&"};
    return n < sizeof(formats) / sizeof(formats[0]) ? formats[n] : nullptr;
}

OverloadErrors::~OverloadErrors() {
    for (int i = 0; i < m_count; ++i) {
        Py_XDECREF(m_values[i]);
    }
}

void OverloadErrors::keep() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (type != nullptr) {
        PyErr_NormalizeException(&type, &value, &traceback);
    }
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    if (m_count < kMax) {
        // A converter that failed without raising leaves no value; it is shown as such.
        m_values[m_count++] = value;
    } else {
        Py_XDECREF(value);
    }
}

PyObject* OverloadErrors::raise() {
    PyObject* texts = PyList_New(m_count);
    if (texts == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < m_count; ++i) {
        PyObject* text = m_values[i] != nullptr
                             ? PyObject_Str(m_values[i])
                             : PyUnicode_FromString("the overload failed without an error");
        if (text == nullptr) {
            Py_DECREF(texts);
            return nullptr;
        }
        PyList_SET_ITEM(texts, i, text);
    }
    // A list, not a tuple, so that it is the exception's single argument.
    PyErr_SetObject(PyExc_TypeError, texts);
    Py_DECREF(texts);
    return nullptr;
}

void fn_store_constructed_handle(PyObject* self, void* handle) {
    auto* obj = reinterpret_cast<PyClrObject*>(self);
    void* previous = obj->handle;
    obj->handle = handle;
    if (previous != nullptr && previous != handle) {
        fn_discard_out_handle(previous);
    }
}

int fn_refuse_property_delete(PyObject* self) {
    PyErr_Format(PyExc_AttributeError, "can't delete attribute of '%.200s' objects",
                 Py_TYPE(self)->tp_name);
    return -1;
}

int post_initialize(PyTypeObject* type, PyGetSetDef* static_properties) {
    for (PyGetSetDef* def = static_properties; def->name != nullptr; ++def) {
        PyObject* descr = PyShDescr_NewStaticField(type, def);
        if (descr == nullptr) {
            return -1;
        }
        if (PyDict_SetItemString(type->tp_dict, def->name, descr) < 0) {
            PyShlErr_TypeInitializationInternalError(-1020, type->tp_name, def->name);
            Py_DECREF(descr);
            PyType_Modified(type);
            return -1;
        }
        Py_DECREF(descr);
    }
    PyType_Modified(type);
    return 0;
}

}  // namespace pyht
