// Variant classification, by-reference and nullable arguments.
#include "runtime/py_variant.h"

#include <datetime.h>

#include "runtime/py_base.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_own.h"

namespace {

// 1 when obj is an instance of module.<name>, 0 when not, -1 with the import error.
int is_instance_of(const char* module, PyObject* name, PyObject* obj) {
    PyShRef type = PyShRef::steal(PyShImport_ImportType(module, name));
    return type ? PyObject_IsInstance(obj, type.get()) : -1;
}

bool is_bytes_like(PyObject* obj) {
    if (!PyBytes_Check(obj) && !PyByteArray_Check(obj) && Py_TYPE(obj) != &PyMemoryView_Type) {
        return false;
    }
    return PyObject_CheckBuffer(obj) != 0;
}

int set(VariantArg* out, int32_t kind) {
    out->kind = kind;
    return 1;
}

}  // namespace

extern "C" int fn_conv_py_variant_to_clr_variant(PyObject* obj, VariantArg* out) {
    out->payload = obj;
    if (obj == Py_None) {
        return set(out, PyShVariant_None);
    }
    if (Py_TYPE(obj) == &PyBool_Type) {
        return set(out, PyShVariant_Bool);
    }
    int r = PyShLong_Check(obj);
    if (r < 0) {
        return 0;
    }
    if (r == 1) {
        return set(out, PyShVariant_Int);
    }
    if (PyFloat_Check(obj)) {
        return set(out, PyShVariant_Float);
    }
    // DecimalTuple is a namedtuple: it must be told apart before Decimal and tuple.
    static const struct {
        const char* module;
        PyObject** name;
        int32_t kind;
    } imported[] = {
        {"decimal", &PyWrpIdTypeName_DecimalTuple, PyShVariant_DecimalTuple},
        {"decimal", &PyWrpIdTypeName_Decimal, PyShVariant_Decimal},
        {"uuid", &PyWrpIdTypeName_Uuid, PyShVariant_Uuid},
    };
    for (const auto& entry : imported) {
        r = is_instance_of(entry.module, *entry.name, obj);
        if (r < 0) {
            return 0;
        }
        if (r == 1) {
            return set(out, entry.kind);
        }
    }
    if (!PyShDateTime_IMPORT_UNIT()) {
        return 0;
    }
    if (PyDelta_Check(obj)) {
        return set(out, PyShVariant_TimeDelta);
    }
    if (PyDateTime_Check(obj)) {  // before date: datetime is a date subclass
        return set(out, PyShVariant_DateTime);
    }
    if (PyDate_Check(obj)) {
        return set(out, PyShVariant_Date);
    }
    if (PyTime_Check(obj)) {
        return set(out, PyShVariant_Time);
    }
    if (PyUnicode_Check(obj)) {
        return set(out, PyShVariant_Str);
    }
    if (is_bytes_like(obj)) {
        return set(out, PyShVariant_Bytes);
    }
    if (PyList_CheckExact(obj)) {
        return set(out, PyShVariant_List);
    }
    if (PyTuple_CheckExact(obj)) {
        return set(out, PyShVariant_Tuple);
    }
    int kind = 0;
    if (fn_is_this_module_clr_instance(obj, &kind) || fn_is_clr_wrapper_instance(obj, &kind)) {
        void* handle = reinterpret_cast<PyClrObject*>(obj)->handle;
        if (handle != nullptr) {
            out->payload = handle;
            return set(out, kind == 0 ? PyShVariant_ClassHandle : PyShVariant_StructHandle);
        }
    }
    out->payload = nullptr;
    PyErr_SetString(PyExc_TypeError, "unknown variant type");
    return 0;
}

namespace {

// An element converter must answer exactly 1; anything else is a failure with an error.
int converted(int rc) {
    if (rc == 1) {
        return 1;
    }
    if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_SystemError, "argument converter failed without an error");
    }
    return 0;
}

}  // namespace

extern "C" int fn_conv_py_parbyref_to_clr_parbyref(PyObject* obj, PyParamByRef* record) {
    if (!PyList_CheckExact(obj)) {
        PyErr_Format(PyExc_TypeError, "argument should be empty list or list contains default value, not '%.200s'",
                     Py_TYPE(obj)->tp_name);
        return 0;
    }
    record->list = obj;
    if (PyList_GET_SIZE(obj) == 0) {
        return 1;
    }
    PyObject* item = PyList_GET_ITEM(obj, 0);
    if (item == Py_None) {
        return 1;
    }
    // The element's record may point into the item for the whole managed call, which can
    // run Python code that replaces item 0: the record holds it until it goes away.
    Py_INCREF(item);
    Py_XSETREF(record->held, item);
    return converted(record->converter(item, record->out));
}

extern "C" int fn_push_parbyref_outvalue(PyObject* list, PyObject* value) {
    if (!PyList_Check(list)) {
        PyErr_Format(PyExc_TypeError, "argument should be empty list or list contains default value, not '%.200s'",
                     Py_TYPE(list)->tp_name);
        return -1;
    }
    if (PyList_GET_SIZE(list) > 0) {
        // Index 0 exists, so this cannot fail; the list takes the reference.
        PyList_SetItem(list, 0, value);
        return 0;
    }
    if (PyList_Append(list, value) != 0) {
        return -1;
    }
    Py_DECREF(value);
    return 0;
}

extern "C" int fn_conv_py_nullable_to_clr_nullable(PyObject* obj, PyNullableArg* record) {
    if (obj == Py_None) {
        return 1;
    }
    if (!converted(record->converter(obj, record->out))) {
        return 0;
    }
    record->has_value = 1;
    return 1;
}
