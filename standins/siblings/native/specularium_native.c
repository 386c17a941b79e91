/* orlask.specularium._native: the C half of the specularium stand-in.
 *
 * Provides the version-object type and the three capsules
 *   "orlask.specularium._C_APIT_Object"  [never called, never called, translator, never called]
 *   "orlask.specularium._C_APIT_Type"    [never called, type converter, never called, never called]
 *   "orlask.specularium._C_APIT_Enum"    [never called, enum converter, never called]
 * The converters take ownership of the managed handle they get: they read its managed
 * string form (ObjectHost "ToStringOfObj"), free it through ExchangeHost "FreeInstance",
 * and hand (handle value, text) to a Python factory installed by the package. */
#define _GNU_SOURCE 1
#define SV_PKG "orlask.specularium"
#include "sibling_version.h"

#include <dlfcn.h>

#define SV_ASSEMBLY "WrpInterop.Orlask.SheetVellum"
#define SV_WRAPPER_LIBRARY "liborlask.embed.coreclrwrap.so"

typedef int (*sv_create_delegate_fn)(const char*, const char*, const char*, void**);
typedef void (*sv_free_instance_fn)(void*);
typedef int32_t (*sv_to_string_fn)(void*, PyObject**);

/* Instance layouts of this runtime's wrappers: the plain wrapper and the stream wrapper
 * (the same prefix plus a 32-bit closed flag). */
typedef struct {
  PyObject_HEAD void* handle;
} SvClrObjectLayout;

typedef struct {
  PyObject_HEAD void* handle;
  int32_t closed;
} SvClrStreamLayout;

static PyObject* g_type_factory = NULL;
static PyObject* g_enum_factory = NULL;
static PyObject* g_translate_filter = NULL;
static PyObject* g_host_marker = NULL; /* "_orlask_clr_host" */

static sv_free_instance_fn g_free_instance = NULL;
static sv_to_string_fn g_to_string = NULL;

/* The wrapper library is already resident (sheetvellum loads it); never load it here. */
static sv_create_delegate_fn sv_find_create_delegate(void) {
  void* sym = NULL;
  void* lib = dlopen(SV_WRAPPER_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (lib) sym = dlsym(lib, "coreclr_wrap_create_delegate"); /* lib stays referenced */
  if (!sym) sym = dlsym(RTLD_DEFAULT, "coreclr_wrap_create_delegate");
  return (sv_create_delegate_fn)sym;
}

/* Binds a bridge entry point; on failure sets RuntimeError and returns null. Not cached
 * on failure, so a call made before the runtime is up does not poison later calls. */
static void* sv_bind(const char* type, const char* method) {
  sv_create_delegate_fn create = sv_find_create_delegate();
  if (!create) {
    PyErr_Format(PyExc_RuntimeError,
                 "orlask.specularium stand-in: %s is not loaded, cannot bind %s.%s",
                 SV_WRAPPER_LIBRARY, type, method);
    return NULL;
  }
  void* fn = NULL;
  int rc = create(SV_ASSEMBLY, type, method, &fn);
  if (rc != 0 || !fn) {
    PyErr_Format(PyExc_RuntimeError, "orlask.specularium stand-in: cannot bind %s.%s (rc %d)", type,
                 method, rc);
    return NULL;
  }
  return fn;
}

static sv_free_instance_fn sv_free_instance(void) {
  if (!g_free_instance)
    g_free_instance =
        (sv_free_instance_fn)sv_bind("Orlask.Bindery.Interop.ExchangeHost", "FreeInstance");
  return g_free_instance;
}

/* The managed string form of h as a new str, None when there is none, or null with the
 * managed side's exception pending. */
static PyObject* sv_describe(void* h) {
  if (!g_to_string) {
    g_to_string = (sv_to_string_fn)sv_bind("Orlask.Bindery.Interop.ObjectHost", "ToStringOfObj");
    if (!g_to_string) return NULL;
  }
  PyObject* out = NULL;
  int32_t rc = g_to_string(h, &out);
  if (PyErr_Occurred()) {
    Py_XDECREF(out);
    return NULL;
  }
  if (rc == 1 && out) return out;
  Py_XDECREF(out);
  Py_RETURN_NONE;
}

/* Shared body of the Type and Enum converters: owns h on every path. */
static PyObject* sv_convert_owned(void* h, PyObject* factory, const char* what) {
  PyObject* text;
  if (h) {
    sv_free_instance_fn free_instance = sv_free_instance();
    if (!free_instance) return NULL; /* cannot free: the handle leaks, the error says why */
    text = sv_describe(h);
    free_instance(h);
    if (!text) return NULL;
  } else {
    Py_INCREF(Py_None);
    text = Py_None;
  }
  if (!factory) {
    Py_DECREF(text);
    return PyErr_Format(PyExc_RuntimeError, "orlask.specularium: no %s factory is installed", what);
  }
  Py_INCREF(factory); /* the call may replace the installed factory */
  PyObject* result = PyObject_CallFunction(factory, "KO", (unsigned long long)(uintptr_t)h, text);
  Py_DECREF(factory);
  Py_DECREF(text);
  return result;
}

/* _C_APIT_Type entry 2: managed System.Type handle (owned, may be null) -> new reference. */
static PyObject* specularium_type_to_py(void* h) {
  return sv_convert_owned(h, g_type_factory, "type");
}

/* _C_APIT_Enum entry 2: managed enum-value handle (owned) -> new reference. */
static PyObject* specularium_enum_to_py(void* h) {
  return sv_convert_owned(h, g_enum_factory, "enum");
}

/* _C_APIT_Object entry 3: non-zero with *out = the borrowed handle when obj is a wrapper of
 * this runtime: a static (non-heap) type with the wrapper layout whose own dictionary holds
 * the host marker (None for classes, Ellipsis for structs) and a non-null handle. Zero
 * otherwise; never raises by itself (an installed filter may leave its exception pending). */
static int specularium_object_to_clr(PyObject* obj, void** out) {
  if (!obj || !out) return 0;
  if (g_translate_filter) {
    PyObject* filter = g_translate_filter;
    Py_INCREF(filter);
    PyObject* r = PyObject_CallFunctionObjArgs(filter, obj, NULL);
    Py_DECREF(filter);
    if (!r) return 0;
    int ok = PyObject_IsTrue(r);
    Py_DECREF(r);
    if (ok <= 0) return 0;
  }
  PyTypeObject* tp = Py_TYPE(obj);
  if (PyType_HasFeature(tp, Py_TPFLAGS_HEAPTYPE) || tp->tp_itemsize != 0) return 0;
  if (tp->tp_basicsize != (Py_ssize_t)sizeof(SvClrObjectLayout) &&
      tp->tp_basicsize != (Py_ssize_t)sizeof(SvClrStreamLayout))
    return 0;
  if (!tp->tp_dict || !PyDict_Check(tp->tp_dict) || !g_host_marker) return 0;
  PyObject* marker = PyDict_GetItem(tp->tp_dict, g_host_marker); /* borrowed, never raises */
  if (marker != Py_None && marker != Py_Ellipsis) return 0;
  void* h = ((SvClrObjectLayout*)obj)->handle;
  if (!h) return 0;
  *out = h;
  return 1;
}

SV_NEVER_CALLED(object_entry_1, "orlask.specularium._C_APIT_Object", 1)
SV_NEVER_CALLED(object_entry_2, "orlask.specularium._C_APIT_Object", 2)
SV_NEVER_CALLED(object_entry_4, "orlask.specularium._C_APIT_Object", 4)
SV_NEVER_CALLED(type_entry_1, "orlask.specularium._C_APIT_Type", 1)
SV_NEVER_CALLED(type_entry_3, "orlask.specularium._C_APIT_Type", 3)
SV_NEVER_CALLED(type_entry_4, "orlask.specularium._C_APIT_Type", 4)
SV_NEVER_CALLED(enum_entry_1, "orlask.specularium._C_APIT_Enum", 1)
SV_NEVER_CALLED(enum_entry_3, "orlask.specularium._C_APIT_Enum", 3)

/* Entry N is array index N-1; one extra never-called slot past the last real entry. */
static void* g_api_object[4] = {(void*)object_entry_1, (void*)object_entry_2,
                                (void*)specularium_object_to_clr, (void*)object_entry_4};
static void* g_api_type[4] = {(void*)type_entry_1, (void*)specularium_type_to_py,
                              (void*)type_entry_3, (void*)type_entry_4};
static void* g_api_enum[3] = {(void*)enum_entry_1, (void*)specularium_enum_to_py,
                              (void*)enum_entry_3};

/* make_capsule(which): which is "Object", "Type" or "Enum". */
static PyObject* specularium_make_capsule(PyObject* module, PyObject* args) {
  const char* which;
  if (!PyArg_ParseTuple(args, "s:make_capsule", &which)) return NULL;
  if (strcmp(which, "Object") == 0)
    return PyCapsule_New(g_api_object, "orlask.specularium._C_APIT_Object", NULL);
  if (strcmp(which, "Type") == 0)
    return PyCapsule_New(g_api_type, "orlask.specularium._C_APIT_Type", NULL);
  if (strcmp(which, "Enum") == 0)
    return PyCapsule_New(g_api_enum, "orlask.specularium._C_APIT_Enum", NULL);
  return PyErr_Format(PyExc_ValueError, "unknown capsule '%s'", which);
}

static int sv_set_callable(PyObject** slot, PyObject* value, const char* name) {
  if (value != Py_None && !PyCallable_Check(value)) {
    PyErr_Format(PyExc_TypeError, "%s must be callable or None, not '%.200s'", name,
                 Py_TYPE(value)->tp_name);
    return -1;
  }
  PyObject* old = *slot;
  *slot = NULL;
  if (value != Py_None) {
    Py_INCREF(value);
    *slot = value;
  }
  Py_XDECREF(old);
  return 0;
}

/* _install(type_factory, enum_factory, translate_filter): the factories are called as
 * factory(handle, text); the filter as filter(obj) before the layout test (falsy refuses).
 * None uninstalls. */
static PyObject* specularium_install(PyObject* module, PyObject* args) {
  PyObject *tf, *ef, *flt;
  if (!PyArg_ParseTuple(args, "OOO:_install", &tf, &ef, &flt)) return NULL;
  if (sv_set_callable(&g_type_factory, tf, "type_factory") < 0 ||
      sv_set_callable(&g_enum_factory, ef, "enum_factory") < 0 ||
      sv_set_callable(&g_translate_filter, flt, "translate_filter") < 0)
    return NULL;
  Py_RETURN_NONE;
}

/* _translate(obj): runs the translator; the handle as an int, or None when it refuses. */
static PyObject* specularium_translate(PyObject* module, PyObject* obj) {
  void* h = NULL;
  if (!specularium_object_to_clr(obj, &h)) {
    if (PyErr_Occurred()) return NULL;
    Py_RETURN_NONE;
  }
  return PyLong_FromUnsignedLongLong((unsigned long long)(uintptr_t)h);
}

static PyMethodDef specularium_methods[] = {
    {"make_version", (PyCFunction)(void (*)(void))sv_make_version, METH_VARARGS | METH_KEYWORDS,
     NULL},
    {"make_capsule", specularium_make_capsule, METH_VARARGS, NULL},
    {"_install", specularium_install, METH_VARARGS, NULL},
    {"_translate", specularium_translate, METH_O, NULL},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef specularium_module = {
    PyModuleDef_HEAD_INIT,
    "orlask.specularium._native",
    NULL,
    -1,
    specularium_methods,
    NULL,
    NULL,
    NULL,
    NULL,
};

SV_MODULE_EXPORT PyMODINIT_FUNC PyInit__native(void) {
  if (!g_host_marker) {
    g_host_marker = PyUnicode_InternFromString("_orlask_clr_host");
    if (!g_host_marker) return NULL;
  }
  PyObject* m = PyModule_Create(&specularium_module);
  if (!m) return NULL;
  if (sv_add_version_types(m) < 0) {
    Py_DECREF(m);
    return NULL;
  }
  return m;
}
