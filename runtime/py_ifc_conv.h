// "O&" argument converters for managed parameters typed as IDisposable, IEnumerator,
// IEnumerable, ICollection, IList, CollectionBase or ReadOnlyCollectionBase. A managed
// object goes by handle (kind 0 class, 1 struct); a suitable plain Python object goes as
// itself (kind 2, or kind 3 for a sequence) and the managed side reads it through the
// callback tables. Each returns 1 with the record filled, or 0 with TypeError (or the
// validity gate's error) set.
#pragma once

#include <Python.h>

#include "runtime/py_essential.h"

extern "C" {

int wrpPye_conv_py_to_clr_idisposable(PyObject* value, VariantArg* out);
int wrpPye_conv_py_to_clr_iter(PyObject* value, VariantArg* out);
int wrpPye_conv_py_to_clr_iterable(PyObject* value, VariantArg* out);
int wrpPye_conv_py_to_clr_icollection(PyObject* value, VariantArg* out);
int wrpPye_conv_py_to_clr_ilist(PyObject* value, VariantArg* out);
int wrpPye_conv_py_to_clr_colbase(PyObject* value, VariantArg* out);
int wrpPye_conv_py_to_clr_rocolbase(PyObject* value, VariantArg* out);

}  // extern "C"
