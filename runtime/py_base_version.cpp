// The version attribute type _ModuleVersionType and the import of a dependency package
// with its version rule.
#include "runtime/py_base.h"

#include "runtime/py_module_name.h"
#include "runtime/py_own.h"

#include <cstring>

// ---------------------------------------------------------------------------------------
// _ModuleVersionType
// ---------------------------------------------------------------------------------------
namespace {

PyShVersionObject* as_version(PyObject* self) { return reinterpret_cast<PyShVersionObject*>(self); }

// Lexicographic order on (major, minor, patch, sub): negative, zero or positive.
int compare_parts(const int32_t a[4], const int32_t b[4]) {
    for (int i = 0; i < 4; ++i) {
        if (a[i] < b[i])
            return -1;
        if (a[i] > b[i])
            return 1;
    }
    return 0;
}

void parts_of(PyObject* version, int32_t out[4]) {
    const PyShVersionObject* v = as_version(version);
    out[0] = v->major;
    out[1] = v->minor;
    out[2] = v->patch;
    out[3] = v->sub;
}

void version_dealloc(PyObject* self) {
    Py_CLEAR(as_version(self)->view);
    Py_TYPE(self)->tp_free(self);
}

PyObject* version_repr(PyObject* self) {
    // Instances come only from PyShVersionAttr_Create, which always stores the str.
    return PyUnicode_FromFormat("<%s: %U>", Py_TYPE(self)->tp_name, as_version(self)->view);
}

PyObject* version_str(PyObject* self) {
    PyObject* view = as_version(self)->view;
    Py_INCREF(view);
    return view;
}

// 32-bit FNV-1a over major, minor, patch and sub as little-endian bytes, read as signed.
Py_hash_t version_hash(PyObject* self) {
    int32_t parts[4];
    parts_of(self, parts);
    uint32_t h = 0x811c9dc5u;
    for (int32_t part : parts) {
        uint32_t u = static_cast<uint32_t>(part);
        for (int b = 0; b < 4; ++b) {
            h ^= (u >> (8 * b)) & 0xffu;
            h *= 16777619u;
        }
    }
    Py_hash_t result = static_cast<int32_t>(h);
    return result == -1 ? -2 : result;
}

PyObject* version_richcompare(PyObject* a, PyObject* b, int op) {
    PyTypeObject* type = &wrpPye_tyds_FFFFFFFF_ModuleVersion;
    if (Py_TYPE(a) != type || Py_TYPE(b) != type || op < Py_LT || op > Py_GE)
        Py_RETURN_NOTIMPLEMENTED;
    int32_t pa[4], pb[4];
    parts_of(a, pa);
    parts_of(b, pb);
    int c = compare_parts(pa, pb);
    bool r = false;
    switch (op) {
        case Py_LT:
            r = c < 0;
            break;
        case Py_LE:
            r = c <= 0;
            break;
        case Py_EQ:
            r = c == 0;
            break;
        case Py_NE:
            r = c != 0;
            break;
        case Py_GT:
            r = c > 0;
            break;
        case Py_GE:
            r = c >= 0;
            break;
    }
    if (r)
        Py_RETURN_TRUE;
    Py_RETURN_FALSE;
}

PyObject* version_get_major(PyObject* self, void*) { return PyLong_FromLong(as_version(self)->major); }
PyObject* version_get_minor(PyObject* self, void*) { return PyLong_FromLong(as_version(self)->minor); }
PyObject* version_get_patch(PyObject* self, void*) { return PyLong_FromLong(as_version(self)->patch); }
PyObject* version_get_sub(PyObject* self, void*) { return PyLong_FromLong(as_version(self)->sub); }
PyObject* version_get_view(PyObject* self, void*) { return version_str(self); }

}  // namespace

PyGetSetDef wrpPye_typd_Version[] = {
    {const_cast<char*>("major"), version_get_major, nullptr, nullptr, nullptr},
    {const_cast<char*>("minor"), version_get_minor, nullptr, nullptr, nullptr},
    {const_cast<char*>("patch"), version_get_patch, nullptr, nullptr, nullptr},
    {const_cast<char*>("sub"), version_get_sub, nullptr, nullptr, nullptr},
    {const_cast<char*>("view"), version_get_view, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Fields up to tp_getset have the same order in every supported interpreter; the slot
// after tp_dealloc is tp_print before 3.8 and tp_vectorcall_offset after, zero in both.
// clang-format off
PyTypeObject wrpPye_tyds_FFFFFFFF_ModuleVersion = {
    PyVarObject_HEAD_INIT(nullptr, 0)
    SV_MODULE_NAME "._ModuleVersionType",  // tp_name
    sizeof(PyShVersionObject),                // tp_basicsize
    0,                                        // tp_itemsize
    version_dealloc,                          // tp_dealloc
    0,                                        // tp_print / tp_vectorcall_offset
    nullptr,                                  // tp_getattr
    nullptr,                                  // tp_setattr
    nullptr,                                  // tp_as_async
    version_repr,                             // tp_repr
    nullptr,                                  // tp_as_number
    nullptr,                                  // tp_as_sequence
    nullptr,                                  // tp_as_mapping
    version_hash,                             // tp_hash
    nullptr,                                  // tp_call
    version_str,                              // tp_str
    nullptr,                                  // tp_getattro
    nullptr,                                  // tp_setattro
    nullptr,                                  // tp_as_buffer
    Py_TPFLAGS_DEFAULT,                       // tp_flags
    nullptr,                                  // tp_doc
    nullptr,                                  // tp_traverse
    nullptr,                                  // tp_clear
    version_richcompare,                      // tp_richcompare
    0,                                        // tp_weaklistoffset
    nullptr,                                  // tp_iter
    nullptr,                                  // tp_iternext
    nullptr,                                  // tp_methods
    nullptr,                                  // tp_members
    wrpPye_typd_Version,                      // tp_getset
};
// clang-format on

PyObject* PyShVersionAttr_Create(int major, int minor, int patch, int sub, const char* text) {
    PyTypeObject* type = &wrpPye_tyds_FFFFFFFF_ModuleVersion;
    if (!(type->tp_flags & Py_TPFLAGS_READY) && PyType_Ready(type) != 0)
        return nullptr;
    PyShRef view = PyShRef::steal(PyUnicode_FromString(text));
    if (!view)
        return nullptr;
    PyShVersionObject* self = PyObject_New(PyShVersionObject, type);
    if (self == nullptr)
        return nullptr;
    self->major = major;
    self->minor = minor;
    self->patch = patch;
    self->sub = sub;
    self->view = view.release();
    return reinterpret_cast<PyObject*>(self);
}

// Another module built on this runtime has its own copy of _ModuleVersionType with this
// very C layout. Such a type is recognised by what a Python-level class cannot imitate:
// it is a static type (not a heap type, so its instance layout is a fixed C struct and not
// a set of Python slots that could add up to the same size), derived directly from object,
// without variable-sized items, with exactly the size of PyShVersionObject, and named
// "_ModuleVersionType" (bare or qualified by its module). The display str is checked too
// before anything reads it.
bool PyShVersionAttr_Check(PyObject* obj) {
    if (obj == nullptr)
        return false;
    PyTypeObject* type = Py_TYPE(obj);
    if (type != &wrpPye_tyds_FFFFFFFF_ModuleVersion) {
        if (type->tp_flags & Py_TPFLAGS_HEAPTYPE)
            return false;
        if (type->tp_base != &PyBaseObject_Type || type->tp_itemsize != 0 ||
            type->tp_basicsize != static_cast<Py_ssize_t>(sizeof(PyShVersionObject)))
            return false;
        static const char k_name[] = "_ModuleVersionType";
        static const size_t k_name_len = sizeof(k_name) - 1;
        const char* name = type->tp_name;
        size_t len = name != nullptr ? std::strlen(name) : 0;
        if (len < k_name_len || std::strcmp(name + len - k_name_len, k_name) != 0)
            return false;
        if (len > k_name_len && name[len - k_name_len - 1] != '.')
            return false;
    }
    PyObject* view = as_version(obj)->view;
    return view != nullptr && PyUnicode_Check(view);
}

int PyShVersionAttr_Compare(const int32_t referenced[4], PyObject* version) {
    int32_t parts[4];
    parts_of(version, parts);
    int c = compare_parts(parts, referenced);
    return c < 0 ? 1 : (c > 0 ? -1 : 0);
}

PyObject* PyShVersionAttr_GetView(PyObject* version) { return as_version(version)->view; }

// ---------------------------------------------------------------------------------------
// Dependency import
// ---------------------------------------------------------------------------------------
namespace {

// The version attribute `name` (spelt `shown` in messages) of a dependency: a new
// reference, or null with ImportError when it is missing or not a version object.
PyObject* version_attribute(PyObject* module, PyObject* name, const char* shown, const char* dependency) {
    PyShRef attr = PyShRef::steal(PyObject_GetAttr(module, name));
    if (!attr) {
        if (PyShErr_PendingIsNotException())
            return nullptr;  // an interrupt while reading the attribute stays itself
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError,
                     "Unable to import module dependencies. Cannot import the %s module. The %s "
                     "module found does not have '%s' attribute to check version compatibility.",
                     dependency, dependency, shown);
        return nullptr;
    }
    if (!PyShVersionAttr_Check(attr.get())) {
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError,
                     "Unable to import module dependencies. Cannot import the %s module. The %s "
                     "module found has a '%s' attribute that is not a version object ('%.200s').",
                     dependency, dependency, shown, Py_TYPE(attr.get())->tp_name);
        return nullptr;
    }
    return attr.release();
}

}  // namespace

PyObject* PyShImport_ImportRefModule(const char* importer, const char* dependency, const int32_t referenced[4]) {
    PyShRef module = PyShRef::steal(PyImport_ImportModule(dependency));
    if (!module) {
        PyShlErr_DependencyImportError(dependency);
        return nullptr;
    }

    PyShRef version = PyShRef::steal(version_attribute(module.get(), PyWrpIdOwn_Version, "VERSION", dependency));
    if (!version) {
        return nullptr;
    }
    if (PyShVersionAttr_Compare(referenced, version.get()) > 0) {
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError,
                     "Unable to import module dependencies. Cannot import the %s module. The %s "
                     "module found has a version ('%U') that is lower than the referenced "
                     "version of that module ('%i.%i.%i.%i').",
                     dependency, dependency, PyShVersionAttr_GetView(version.get()), referenced[0], referenced[1],
                     referenced[2], referenced[3]);
        return nullptr;
    }

    PyShRef threshold = PyShRef::steal(version_attribute(module.get(), PyWrpIdOwn_BackwardCompatibilityThreshold,
                                                         "BACKWARD_COMPATIBILITY_THRESHOLD", dependency));
    if (!threshold) {
        return nullptr;
    }
    if (PyShVersionAttr_Compare(referenced, threshold.get()) >= 0) {
        return module.release();
    }

    PyErr_Clear();
    PyErr_Format(PyExc_ImportError,
                 "Unable to import module dependencies. Cannot import the %s module. The "
                 "installed version of the module ('%U') is not compatible with the referenced "
                 "vesion of the module ('%i.%i.%i.%i'). The installed version of the module is "
                 "not compatible with the module versions < '%U'. Update dendend module '%s' to "
                 "a latest version.",
                 dependency, PyShVersionAttr_GetView(version.get()), referenced[0], referenced[1], referenced[2],
                 referenced[3], PyShVersionAttr_GetView(threshold.get()), importer);
    return nullptr;
}
