// Adding and importing types, the argument checks of the hand-parsed methods, the version
// tuple converters and the PyInstaller hook folders.
#include "runtime/py_base.h"

#include <climits>
#include <utility>

#include "runtime/py_own.h"

// ---------------------------------------------------------------------------------------
// Modules and types
// ---------------------------------------------------------------------------------------
int PyShModule_AddType(PyObject* module, PyTypeObject* type, const char* name) {
    if (PyType_Ready(type) != 0) {
        PyShlErr_TypeInitializationInternalError(PyShImportCode::TypeReadyFailure, type->tp_name);
        return -1;
    }
    // The module takes the reference only when adding succeeds.
    PyShRef added = PyShRef::borrow(reinterpret_cast<PyObject*>(type));
    if (PyModule_AddObject(module, name, added.get()) != 0) {
        PyModuleDef* def = PyModule_Check(module) ? PyModule_GetDef(module) : nullptr;
        const char* module_name = def != nullptr && def->m_name != nullptr ? def->m_name : "?";
        PyShlErr_TypeInitializationInternalError(PyShImportCode::TypeAddFailure, module_name, type->tp_name);
        return -1;
    }
    added.release();
    return 0;
}

PyObject* PyShImport_ImportType(const char* module_name, PyObject* attr_name) {
    PyObject* attr;
    {
        PyShRef module = PyShRef::steal(PyImport_ImportModule(module_name));
        if (!module) {
            PyShlErr_UnableToImportModule(module_name);
            return nullptr;
        }
        attr = PyObject_GetAttr(module.get(), attr_name);
    }
    if (attr == nullptr) {
        PyShlErr_UnableToImportType(attr_name, module_name);
        return nullptr;
    }
    return attr;
}

namespace {

// Consumes attr; returns it when it is a type, else null with TypeError set.
PyObject* require_type(PyShRef attr) {
    if (PyType_Check(attr.get()))
        return attr.release();
    PyErr_Format(PyExc_TypeError, "Attribute must be %.200s object, not '%.200s'", "type",
                 Py_TYPE(attr.get())->tp_name);
    return nullptr;
}

}  // namespace

PyObject* PyShImport_ImportTypeEx(const char* module_name, PyObject* attr_name) {
    PyShRef attr = PyShRef::steal(PyShImport_ImportType(module_name, attr_name));
    if (!attr)
        return nullptr;
    return require_type(std::move(attr));
}

PyObject* PyShImport_ImportTypeExV(const char* module_name, int count, PyObject* first_name, ...) {
    PyShRef current = PyShRef::steal(PyShImport_ImportTypeEx(module_name, first_name));
    if (!current)
        return nullptr;
    va_list names;
    va_start(names, first_name);
    for (int i = 1; i < count && current; ++i) {
        PyObject* name = va_arg(names, PyObject*);
        PyShRef nested = PyShRef::steal(PyObject_GetAttr(current.get(), name));
        if (!nested) {
            PyShlErr_UnableToImportNestedType(reinterpret_cast<PyTypeObject*>(current.get())->tp_name, name);
            current.reset();
            break;
        }
        current = PyShRef::steal(require_type(std::move(nested)));
    }
    va_end(names);
    return current.release();
}

// ---------------------------------------------------------------------------------------
// Argument checks
// ---------------------------------------------------------------------------------------
bool fn_check_args_count_out_of_range(Py_ssize_t given, const char* name, Py_ssize_t min, Py_ssize_t max) {
    if (given >= min && given <= max)
        return false;
    Py_ssize_t bound = given < min ? min : max;
    const char* how = min == max ? "exactly" : (given < min ? "at least" : "at most");
    PyErr_Format(PyExc_TypeError, "%.150s%s takes %s %zd argument%s (%zd given)", name != nullptr ? name : "function",
                 name != nullptr ? "()" : "", how, bound, bound == 1 ? "" : "s", given);
    return true;
}

int fn_conv_py_obj_to_ssize_t(PyObject* obj, Py_ssize_t* out) {
    if (!PyIndex_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "argument should be integer or None, not '%.200s'", Py_TYPE(obj)->tp_name);
        return 0;
    }
    Py_ssize_t value = PyNumber_AsSsize_t(obj, PyExc_OverflowError);
    if (value == -1 && PyErr_Occurred())
        return 0;
    *out = value;
    return 1;
}

int fn_conv_py_optional_to_ssize_t(PyObject* args, Py_ssize_t* out) {
    PyObject* item = PyTuple_GET_ITEM(args, 0);
    if (item == Py_None)
        return 1;
    return fn_conv_py_obj_to_ssize_t(item, out);
}

// ---------------------------------------------------------------------------------------
// Version tuples
// ---------------------------------------------------------------------------------------
int fn_conv_py_tuple_to_clr_version(PyObject* obj, PySysVersionArg* out) {
    const Py_ssize_t capacity = 4;
    if (obj == Py_None) {
        out->count = -1;
        return 1;
    }
    if (!PyTuple_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "a tuple or None is required, not '%.200s'", Py_TYPE(obj)->tp_name);
        return 0;
    }
    Py_ssize_t size = PyTuple_GET_SIZE(obj);
    if (size < 2 || size > capacity) {
        PyErr_Format(PyExc_ValueError,
                     "a version number tuple must contains at least 2 and at most %zd elements "
                     "(%zd given)",
                     capacity, size);
        return 0;
    }
    int32_t parts[4] = {0, 0, 0, 0};
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* item = PyTuple_GET_ITEM(obj, i);
        if (!PyLong_Check(item)) {
            PyErr_Format(PyExc_ValueError, "an element of a version number tuple must be integer, not %.200s",
                         Py_TYPE(item)->tp_name);
            return 0;
        }
        long value = PyLong_AsLong(item);
        if (value == -1 && PyErr_Occurred())
            return 0;
        if (value < 0) {
            PyErr_Format(PyExc_ValueError,
                         "an element of a version number tuple must be greater or equal zero, "
                         "not %zd",
                         static_cast<Py_ssize_t>(value));
            return 0;
        }
        // Components are 32-bit in the managed record; larger values keep their low bits.
        parts[i] = static_cast<int32_t>(value);
    }
    out->count = static_cast<int32_t>(size);
    for (int i = 0; i < 4; ++i)
        out->parts[i] = parts[i];
    return 1;
}

PyObject* fn_conv_clr_version_to_py_tuple(const PySysVersionArg& value) {
    if (value.count < 0)
        Py_RETURN_NONE;
    Py_ssize_t count = value.count > 4 ? 4 : value.count;
    PyShRef tuple = PyShRef::steal(PyTuple_New(count));
    if (!tuple)
        return nullptr;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PyLong_FromLong(value.parts[i]);
        if (item == nullptr)
            return nullptr;
        PyTuple_SET_ITEM(tuple.get(), i, item);
    }
    return tuple.release();
}

// ---------------------------------------------------------------------------------------
// PyInstaller hook folders
// ---------------------------------------------------------------------------------------
PyObject* fn_get_pyinstaller_hook_dirs(PyObject* module, const char** package_names, Py_ssize_t count,
                                       const char* folder_name) {
    PyShRef file_name = PyShRef::steal(PyModule_GetFilenameObject(module));
    if (!file_name)
        return nullptr;

    PyShRef dirname, join;
    {
        PyShRef os_path = PyShRef::steal(PyImport_ImportModule("os.path"));
        if (!os_path) {
            PyShlErr_UnableToImportModule("os.path");
            return nullptr;
        }
        dirname = PyShRef::steal(PyObject_GetAttr(os_path.get(), PyWrpIdOsPath_DirName));
        if (!dirname)
            return nullptr;
        join = PyShRef::steal(PyObject_GetAttr(os_path.get(), PyWrpIdOsPath_Join));
        if (!join)
            return nullptr;
    }
    PyShRef folder = PyShRef::steal(PyObject_CallFunctionObjArgs(dirname.get(), file_name.get(), nullptr));
    if (!folder)
        return nullptr;
    PyShRef list = PyShRef::steal(PyList_New(count + 1));
    if (!list)
        return nullptr;
    for (Py_ssize_t i = 0; i <= count; ++i) {
        PyObject* path =
            i == 0 ? PyObject_CallFunction(join.get(), "Os", folder.get(), folder_name)
                   : PyObject_CallFunction(join.get(), "Oss", folder.get(), package_names[i - 1], folder_name);
        if (path == nullptr)
            return nullptr;
        PyList_SET_ITEM(list.get(), i, path);
    }
    return list.release();
}

PyObject* fn_get_pyinstaller_hook_dirs(PyModuleDef* def, const char** package_names, Py_ssize_t count,
                                       const char* folder_name) {
    PyObject* module = PyState_FindModule(def);  // borrowed
    if (module == nullptr) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_SystemError, "module '%s' is not loaded",
                         def != nullptr && def->m_name != nullptr ? def->m_name : "?");
        return nullptr;
    }
    PyShRef held = PyShRef::borrow(module);
    return fn_get_pyinstaller_hook_dirs(module, package_names, count, folder_name);
}
