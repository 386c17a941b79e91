/* orlask.fallow._native: the C half of the fallow stand-in.
 *
 * Provides the version-object type and the capsule "orlask.fallow._C_APIF", whose first
 * entry builds the result of a cast built-in. The entry forwards to a Python factory that
 * the package installs, so tests can replace it (and make it fail) from Python. */
#define SV_PKG "orlask.fallow"
#include "sibling_version.h"

static PyObject* g_cast_factory = NULL;

/* Entry 1: cast result for (status, value). The value is borrowed and may be null (not
 * castable, or no value), which the factory sees as value None with is_null True; a None
 * object (a cast of a null handle) arrives as value None with is_null False. Returns a new
 * reference, or null with an exception set. */
static PyObject* fallow_cast_result_new(int code, PyObject* value) {
  PyObject* factory = g_cast_factory;
  if (!factory) {
    PyErr_SetString(PyExc_RuntimeError, "orlask.fallow: no cast-result factory is installed");
    return NULL;
  }
  Py_INCREF(factory); /* the call may replace the installed factory */
  PyObject* result = PyObject_CallFunction(factory, "iOO", code, value ? value : Py_None,
                                           value ? Py_False : Py_True);
  Py_DECREF(factory);
  return result;
}

SV_NEVER_CALLED(fallow_capsule_entry_2, "orlask.fallow._C_APIF", 2)

/* One slot past the only entry, so that reading index 1 fails loudly. */
static void* g_api_fallow[2] = {(void*)fallow_cast_result_new, (void*)fallow_capsule_entry_2};

static PyObject* fallow_make_capsule(PyObject* module, PyObject* unused) {
  return PyCapsule_New(g_api_fallow, "orlask.fallow._C_APIF", NULL);
}

/* _install(factory): factory(code, value, is_null) builds cast results; None uninstalls. */
static PyObject* fallow_install(PyObject* module, PyObject* factory) {
  if (factory != Py_None && !PyCallable_Check(factory))
    return PyErr_Format(PyExc_TypeError, "factory must be callable or None, not '%.200s'",
                        Py_TYPE(factory)->tp_name);
  PyObject* old = g_cast_factory;
  g_cast_factory = NULL;
  if (factory != Py_None) {
    Py_INCREF(factory);
    g_cast_factory = factory;
  }
  Py_XDECREF(old);
  Py_RETURN_NONE;
}

/* _cast_result_new(code, value=<null>): calls entry 1 directly, for testing the stand-in. */
static PyObject* fallow_call_entry(PyObject* module, PyObject* args) {
  int code;
  PyObject* value = NULL;
  if (!PyArg_ParseTuple(args, "i|O:_cast_result_new", &code, &value)) return NULL;
  return fallow_cast_result_new(code, value);
}

static PyMethodDef fallow_methods[] = {
    {"make_version", (PyCFunction)(void (*)(void))sv_make_version, METH_VARARGS | METH_KEYWORDS,
     NULL},
    {"make_capsule", fallow_make_capsule, METH_NOARGS, NULL},
    {"_install", fallow_install, METH_O, NULL},
    {"_cast_result_new", fallow_call_entry, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef fallow_module = {
    PyModuleDef_HEAD_INIT,
    "orlask.fallow._native",
    NULL,
    -1,
    fallow_methods,
    NULL,
    NULL,
    NULL,
    NULL,
};

SV_MODULE_EXPORT PyMODINIT_FUNC PyInit__native(void) {
  PyObject* m = PyModule_Create(&fallow_module);
  if (!m) return NULL;
  if (sv_add_version_types(m) < 0) {
    Py_DECREF(m);
    return NULL;
  }
  return m;
}
