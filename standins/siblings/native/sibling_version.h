/* Version objects of a sibling package, shared by the fallow and specularium stand-ins.
 *
 * Include once per extension after defining SV_PKG (the package name, e.g. "orlask.fallow").
 * The instance layout is the one sheetvellum reads from a dependency's VERSION and
 * _BACKWARD_COMPATIBILITY_THRESHOLD: object header, four signed 32-bit numbers, display str.
 * Two look-alike types serve the tests of sheetvellum's type check: one with the right name
 * but without the display field, one with the right layout but another name. */
#ifndef SV_SIBLING_VERSION_H
#define SV_SIBLING_VERSION_H

#include <Python.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef SV_PKG
#error "define SV_PKG before including sibling_version.h"
#endif

/* The extensions are built with hidden visibility; older headers do not mark the init. */
#define SV_MODULE_EXPORT __attribute__((visibility("default")))

typedef struct {
  PyObject_HEAD int32_t major;
  int32_t minor;
  int32_t patch;
  int32_t sub;
  PyObject* view;
} SvVersionObject;

/* Same name, shorter layout: no display field. */
typedef struct {
  PyObject_HEAD int32_t major;
  int32_t minor;
  int32_t patch;
  int32_t sub;
} SvShortVersionObject;

static void sv_version_dealloc(PyObject* self) {
  Py_XDECREF(((SvVersionObject*)self)->view);
  Py_TYPE(self)->tp_free(self);
}

static void sv_short_version_dealloc(PyObject* self) { Py_TYPE(self)->tp_free(self); }

static int sv_version_cmp(const SvVersionObject* a, const SvVersionObject* b) {
  const int32_t x[4] = {a->major, a->minor, a->patch, a->sub};
  const int32_t y[4] = {b->major, b->minor, b->patch, b->sub};
  for (int i = 0; i < 4; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

static PyObject* sv_version_richcompare(PyObject* a, PyObject* b, int op) {
  if (Py_TYPE(a) != Py_TYPE(b) || op < Py_LT || op > Py_GE) Py_RETURN_NOTIMPLEMENTED;
  int c = sv_version_cmp((SvVersionObject*)a, (SvVersionObject*)b);
  int r = 0;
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
  return PyBool_FromLong(r);
}

/* FNV-1a over the four numbers as little-endian bytes, read as a signed 32-bit value. */
static Py_hash_t sv_version_hash(PyObject* self) {
  const SvVersionObject* v = (const SvVersionObject*)self;
  const int32_t n[4] = {v->major, v->minor, v->patch, v->sub};
  uint32_t h = 0x811c9dc5u;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) {
      h ^= ((uint32_t)n[i] >> (8 * k)) & 0xFFu;
      h *= 16777619u;
    }
  Py_hash_t r = (Py_hash_t)(int32_t)h;
  return r == -1 ? -2 : r;
}

static PyObject* sv_version_str(PyObject* self) {
  PyObject* view = ((SvVersionObject*)self)->view;
  Py_INCREF(view);
  return view;
}

static PyObject* sv_version_repr(PyObject* self) {
  return PyUnicode_FromFormat("<%s: %U>", Py_TYPE(self)->tp_name, ((SvVersionObject*)self)->view);
}

static PyObject* sv_short_version_repr(PyObject* self) {
  const SvShortVersionObject* v = (const SvShortVersionObject*)self;
  return PyUnicode_FromFormat("<%s (no view): %d.%d.%d.%d>", Py_TYPE(self)->tp_name, (int)v->major,
                              (int)v->minor, (int)v->patch, (int)v->sub);
}

static PyObject* sv_version_get_view(PyObject* self, void* closure) { return sv_version_str(self); }

// clang-format off
#define SV_NUMBER_GETTER(field)                                              \
  static PyObject* sv_version_get_##field(PyObject* self, void* closure) {   \
    return PyLong_FromLong(((SvShortVersionObject*)self)->field);            \
  }
// clang-format on
SV_NUMBER_GETTER(major)
SV_NUMBER_GETTER(minor)
SV_NUMBER_GETTER(patch)
SV_NUMBER_GETTER(sub)
#undef SV_NUMBER_GETTER

/* The four numbers sit at the same offsets in both layouts. */
static PyGetSetDef sv_version_getset[] = {
    {"major", sv_version_get_major, NULL, NULL, NULL},
    {"minor", sv_version_get_minor, NULL, NULL, NULL},
    {"patch", sv_version_get_patch, NULL, NULL, NULL},
    {"sub", sv_version_get_sub, NULL, NULL, NULL},
    {"view", sv_version_get_view, NULL, NULL, NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyGetSetDef sv_short_version_getset[] = {
    {"major", sv_version_get_major, NULL, NULL, NULL},
    {"minor", sv_version_get_minor, NULL, NULL, NULL},
    {"patch", sv_version_get_patch, NULL, NULL, NULL},
    {"sub", sv_version_get_sub, NULL, NULL, NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

/* No tp_new: instances come only from make_version(), as with the real type. */
/* The real layout under a given name. */
// clang-format off
#define SV_VERSION_TYPE(var, name)                   \
    static PyTypeObject var = {                      \
        PyVarObject_HEAD_INIT(NULL, 0)               \
        .tp_name = SV_PKG name,                      \
        .tp_basicsize = sizeof(SvVersionObject),     \
        .tp_dealloc = sv_version_dealloc,            \
        .tp_repr = sv_version_repr,                  \
        .tp_hash = sv_version_hash,                  \
        .tp_str = sv_version_str,                    \
        .tp_flags = Py_TPFLAGS_DEFAULT,              \
        .tp_richcompare = sv_version_richcompare,    \
        .tp_getset = sv_version_getset,              \
    }
// clang-format on

SV_VERSION_TYPE(sv_version_type, "._ModuleVersionType");
SV_VERSION_TYPE(sv_renamed_version_type, "._OtherVersionType");

// clang-format off
static PyTypeObject sv_short_version_type = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = SV_PKG "._ModuleVersionType",
    .tp_basicsize = sizeof(SvShortVersionObject),
    .tp_dealloc = sv_short_version_dealloc,
    .tp_repr = sv_short_version_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_getset = sv_short_version_getset,
};
// clang-format on

/* make_version(major, minor, patch, sub, text, kind="native"):
 * kind "native" (the real layout), "short" (right name, no display field) or "renamed"
 * (right layout, type named _OtherVersionType). */
static PyObject* sv_make_version(PyObject* module, PyObject* args, PyObject* kwargs) {
  static char* kwlist[] = {"major", "minor", "patch", "sub", "text", "kind", NULL};
  int n[4];
  PyObject* text;
  const char* kind = "native";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "iiiiU|s:make_version", kwlist, &n[0], &n[1],
                                   &n[2], &n[3], &text, &kind))
    return NULL;
  PyTypeObject* type;
  if (strcmp(kind, "native") == 0)
    type = &sv_version_type;
  else if (strcmp(kind, "renamed") == 0)
    type = &sv_renamed_version_type;
  else if (strcmp(kind, "short") == 0)
    type = &sv_short_version_type;
  else
    return PyErr_Format(PyExc_ValueError, "unknown version kind '%s'", kind);
  PyObject* obj = PyType_GenericAlloc(type, 0);
  if (!obj) return NULL;
  SvShortVersionObject* v = (SvShortVersionObject*)obj;
  v->major = n[0];
  v->minor = n[1];
  v->patch = n[2];
  v->sub = n[3];
  if (type != &sv_short_version_type) {
    Py_INCREF(text);
    ((SvVersionObject*)obj)->view = text;
  }
  return obj;
}

static int sv_add_version_types(PyObject* module) {
  PyTypeObject* types[3] = {&sv_version_type, &sv_renamed_version_type, &sv_short_version_type};
  const char* names[3] = {"_ModuleVersionType", "_OtherVersionType", "_ShortVersionType"};
  for (int i = 0; i < 3; ++i) {
    if (PyType_Ready(types[i]) < 0) return -1;
    Py_INCREF(types[i]);
    if (PyModule_AddObject(module, names[i], (PyObject*)types[i]) < 0) {
      Py_DECREF(types[i]);
      return -1;
    }
  }
  return 0;
}

/* Loud stand-in for a capsule slot that must never be called: an index slip in the caller
 * ends the process with a message naming the slot instead of calling a wrong signature. */
// clang-format off
#define SV_NEVER_CALLED(fname, capsule, entry)                                               \
  static void* fname(void) {                                                                 \
    fprintf(stderr,                                                                          \
            "FATAL: stand-in capsule '%s' entry %d (array index %d) must never be called; "  \
            "is a capsule index off by one?\n",                                              \
            capsule, entry, entry - 1);                                                      \
    fflush(stderr);                                                                          \
    abort();                                                                                 \
  }
// clang-format on

#endif
