// Registration of the built-in wrapper sub-modules: `_bindery`, with the runtime's own
// `_interop` and the generated bindings' `_generic`.
#pragma once

#include <Python.h>

// Creates `_bindery` with `_interop` and `_generic` and attaches it to the extension module: the
// `_bindery` module (borrowed), or null with ImportError set.
PyObject* wrpPye_mlit_FFFFFFFF_common_wrappers(PyObject* module);
// New reference to `_interop`, or null with ImportError set.
PyObject* wrpPye_mlit_FFFFFFFF_interop_wrappers();

// Supplied by the generated bindings: new reference to `_generic`, or null with the error set.
PyObject* wrpPygn_mlit_FFFFFFFF_generic_wrappers();
