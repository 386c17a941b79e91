// Registration of the built-in wrapper sub-modules: `_bindery`, with the runtime's own
// `_interop` and the generated bindings' `_generic`.
#pragma once

#include <Python.h>

// Creates `_bindery` with `_interop` and `_generic` and attaches it to the extension module: the
// `_bindery` module (borrowed), or null with ImportError set.
PyObject* wrpPye_mlit_FFFFFFFF_common_wrappers(PyObject* module);
// New reference to `_interop`, or null with ImportError set.
PyObject* wrpPye_mlit_FFFFFFFF_interop_wrappers();

// Marks a readied type and adds it to `module` (named `module_name` in errors) under its
// short name, the tp_name after the last dot: with `interface_count` > 0 the interface sets
// "_additional_interfaces" and "_implicit_interfaces"; for a wrapper type the host and the
// castable-None markers. False with ImportError set.
bool fn_add_marked_type(PyObject* module, const char* module_name, PyTypeObject* type, int interface_count,
                        PyTypeObject* const* additional, PyTypeObject* const* implicit, bool wrapper);

// Registers the maker of `_generic` (a new reference, or null with the error set). The
// sub-module belongs to the bindings above this layer, which register it before creating
// `_bindery`; unregistered, creating `_bindery` fails with ImportError.
void fn_register_generic_module(PyObject* (*create)());
