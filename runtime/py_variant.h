// Arguments that go beyond one fixed managed type per parameter: a value passed where the
// managed side takes any object (classified into a VariantArg whose kind says how to read
// it), a by-reference parameter (a Python list whose item 0 carries the value in and out),
// a nullable parameter, and the holder of the new references one by-reference call makes.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>

#include "runtime/py_compat.h"
#include "runtime/py_essential.h"

// Object-parameter kinds written by fn_conv_py_variant_to_clr_variant. The payload is the
// borrowed Python object, except for the two handle kinds, where it is the managed handle.
enum PyShVariantKind : int32_t {
    PyShVariant_None = 0,
    PyShVariant_ClassHandle = 1,
    PyShVariant_StructHandle = 2,
    PyShVariant_Str = 3,
    PyShVariant_Bytes = 4,
    PyShVariant_Bool = 5,
    PyShVariant_Int = 6,
    PyShVariant_Float = 7,
    PyShVariant_Decimal = 8,
    PyShVariant_DecimalTuple = 9,
    PyShVariant_DateTime = 10,
    PyShVariant_Date = 11,
    PyShVariant_Time = 12,
    PyShVariant_TimeDelta = 13,
    PyShVariant_Uuid = 14,
    PyShVariant_List = 15,
    PyShVariant_Tuple = 16,
};

// A by-reference parameter: the caller fills `converter` (the element's "O&" converter)
// and presets `out` to the element's default before parsing. The record keeps item 0
// alive while `out` may point into it (released when the record goes out of scope).
struct PyParamByRef {
    PyObject* list = nullptr;  // borrowed; exactly a list
    int (*converter)(PyObject*, void*) = nullptr;
    void* out = nullptr;
    PyObject* held = nullptr;  // owned: the converted item 0

    ~PyParamByRef() { Py_XDECREF(held); }
    PyParamByRef() = default;
    PyParamByRef(const PyParamByRef&) = delete;
    PyParamByRef& operator=(const PyParamByRef&) = delete;
};

// A nullable parameter: `has_value` stays as the caller set it (0) for None.
struct PyNullableArg {
    int32_t has_value;
    int (*converter)(PyObject*, void*);
    void* out;
};

extern "C" {

// "O&": classifies obj into kinds 0-16 (see PyShVariantKind). TypeError "unknown variant
// type" for anything else, including a wrapper whose handle was never set.
int fn_conv_py_variant_to_clr_variant(PyObject* obj, VariantArg* out);

// "O&": record->list = obj (exactly a list, else TypeError "argument should be empty list
// or list contains default value, not '%.200s'"); [] and [None] leave record->out at its
// preset default; otherwise item 0 goes through record->converter, which must return 1.
int fn_conv_py_parbyref_to_clr_parbyref(PyObject* obj, PyParamByRef* record);

// Writes a by-reference output back: replaces item 0, or appends to an empty list. 0 on
// success (the new reference `value` is taken over); -1 with an exception, `value` still
// the caller's.
int fn_push_parbyref_outvalue(PyObject* list, PyObject* value);

// "O&": None leaves has_value alone; anything else goes through record->converter (which
// must return 1) and sets has_value to 1.
int fn_conv_py_nullable_to_clr_nullable(PyObject* obj, PyNullableArg* record);

}  // extern "C"

// Holds up to N new references made during one call. Slots from `transferred` on are
// released when the holder goes out of scope, so a failing call releases them all.
template <size_t N>
class PyTrPyObjStack {
public:
    PyTrPyObjStack() noexcept : m_transferred(0) {
        for (size_t i = 0; i < N; ++i) {
            m_items[i] = nullptr;
        }
    }
    ~PyTrPyObjStack() {
        for (size_t i = m_transferred; i < N; ++i) {
            Py_XDECREF(m_items[i]);
        }
    }
    PyTrPyObjStack(const PyTrPyObjStack&) = delete;
    PyTrPyObjStack& operator=(const PyTrPyObjStack&) = delete;

    PyObject*& operator[](size_t i) noexcept { return m_items[i]; }
    // Marks one more slot as handed on.
    PyTrPyObjStack& operator++() noexcept {
        if (m_transferred < N) {
            ++m_transferred;
        }
        return *this;
    }
    size_t transferred() const noexcept { return m_transferred; }
    // The first slot: where a managed entry point stores its output references.
    PyObject** get_buffer() noexcept { return m_items; }

private:
    PyObject* m_items[N];
    size_t m_transferred;
};
