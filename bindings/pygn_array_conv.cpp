// `_ArrayWrapper_CBE911FC` and `_IterWrapper_CBE911FC`: the managed string[] as a
// fixed-length Python sequence of str and None, and its enumerator. The list behaviour is
// the shared array protocol of runtime/py_array_protocol.h with string elements, over the
// generic array table; iteration goes through the generic enumerable and enumerator tables.
#include "bindings/pygn_generic_wrappers.h"

#include "runtime/py_array_protocol.h"
#include "runtime/py_arrays.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_enumerables.h"
#include "runtime/py_module_name.h"
#include "runtime/py_types_map.h"

namespace {

using ArrayTable = PyHost_gn_Array_CBE911FC;

// ---------------------------------------------------------------------------------------
// Creation slots and the type built-ins
// ---------------------------------------------------------------------------------------

struct ArrayBuiltins : PyShGeneratedClassVariant {
    using Table = PyHost_gn_Array_CBE911FC;
    // Of the three validity states in pygn_array_host.cpp, this one is the array's: its own table
    // first, then the runtime array wrapper's state, then the generic enumerable table.
    // PyShTypeBuiltins uses it and the table above for the `_type_of` through `_is_assignable`
    // built-ins.
    static bool invalidate() { return wrpPygn_uafn_CBE911FC_array_invalidate_CBE911FC(); }
    // The type object the array built-ins work against. It is the same object that `tp_new`, the
    // converters and the module's `fn_add_marked_type` use.
    static PyTypeObject* type() { return &wrpPygn_tyds_CBE911FC_ArrayWrapper; }
};

// The enumerator uses the interface variant because `_generic` marks it as standing for the
// runtime enumerator and disposable interfaces. Its table's built-ins take a `VariantArg` rather
// than a bare handle.
struct IterBuiltins : PyShGeneratedInterfaceVariant {
    using Table = PyHost_gn_Iter_CBE911FC;
    // The enumerator's state covers its own table and then the disposable table, which `__enter__`
    // and `__exit__` below depend on.
    static bool invalidate() { return wrpPygn_uafn_CBE911FC_iter_invalidate_CBE911FC(); }
    static PyTypeObject* type() { return &wrpPygn_tyds_CBE911FC_IterWrapper; }
};

}  // namespace

// Each `tp_new` slot is bound to the invalidate function of its own type, so creating an array
// never consults the enumerator's tables and vice versa.
SV_DEFINE_TP_NEW(wrpPygn_tpsb_CBE911FC_array_tp_new_CBE911FC, wrpPygn_uafn_CBE911FC_array_invalidate_CBE911FC)
SV_DEFINE_TP_NEW(wrpPygn_tpsb_CBE911FC_iter_tp_new_CBE911FC, wrpPygn_uafn_CBE911FC_iter_invalidate_CBE911FC)

// clang-format off
#define SV_GN_BUILTIN(kind, Traits, builtin)                                                   \
    PyObject* wrpPygn_bltp_CBE911FC_##kind##_##builtin##_CBE911FC(PyObject* s, PyObject* a) {  \
        return PyShTypeBuiltins<Traits>::builtin(s, a);                                        \
    }
#define SV_GN_BUILTINS(kind, Traits)                                                           \
    SV_GN_BUILTIN(kind, Traits, type_of)                                                       \
    SV_GN_BUILTIN(kind, Traits, cast_to)                                                       \
    SV_GN_BUILTIN(kind, Traits, cast_from)                                                     \
    SV_GN_BUILTIN(kind, Traits, reinterpret_obj)                                               \
    SV_GN_BUILTIN(kind, Traits, cast_as)                                                       \
    SV_GN_BUILTIN(kind, Traits, is_assignable)
// clang-format on
SV_GN_BUILTINS(array, ArrayBuiltins)
SV_GN_BUILTINS(iter, IterBuiltins)
#undef SV_GN_BUILTINS
#undef SV_GN_BUILTIN

// clang-format off
#define SV_GN_BUILTIN_METHODS(kind)                                                            \
    {"_type_of", wrpPygn_bltp_CBE911FC_##kind##_type_of_CBE911FC, METH_NOARGS | METH_STATIC,   \
     nullptr},                                                                                 \
    {"_cast_to", wrpPygn_bltp_CBE911FC_##kind##_cast_to_CBE911FC, METH_O | METH_STATIC, nullptr}, \
    {"_cast_from", wrpPygn_bltp_CBE911FC_##kind##_cast_from_CBE911FC, METH_O, nullptr},        \
    {"_reinterpret_obj", wrpPygn_bltp_CBE911FC_##kind##_reinterpret_obj_CBE911FC,              \
     METH_O | METH_STATIC, nullptr},                                                           \
    {"_cast_as", wrpPygn_bltp_CBE911FC_##kind##_cast_as_CBE911FC, METH_O | METH_STATIC, nullptr}, \
    {"_is_assignable", wrpPygn_bltp_CBE911FC_##kind##_is_assignable_CBE911FC,                  \
     METH_O | METH_STATIC, nullptr}
// clang-format on

// ---------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------

int wrpPygn_conv_py_to_clr_array_CBE911FC(PyObject* obj, VariantArg* out) {
    // Per the header, None and wrappers give kind 0, a list gives kind 2 and a sized sequence kind
    // 3. The managed side then reads the strings of a list or sequence through the callback rows
    // in pygn_generic_callbacks.cpp. Any other object fails with this TypeError format.
    return fn_conv_py_to_clr_handle_arg<ArrayTable>(obj, out, &wrpPygn_tyds_CBE911FC_ArrayWrapper,
                                                    wrpPygn_uafn_CBE911FC_array_invalidate_CBE911FC,
                                                    "can't build Array value from '%s'", PyShListPyFallback{});
}

// Takes over the managed string[] handle; a null handle gives None, as the header states.
PyObject* wrpPygn_conv_clr_to_py_array_CBE911FC(void* handle) {
    return fn_conv_clr_clsobj_to_py_clsobj(handle, &wrpPygn_tyds_CBE911FC_ArrayWrapper);
}

// ---------------------------------------------------------------------------------------
// Iteration
// ---------------------------------------------------------------------------------------

extern "C" PyObject* wrpPygn_bltp_CBE911FC_iterable_iter(PyObject* self) {
    // This is the array's `tp_iter`. It calls `GetEnumerator` in the generic enumerable table (a
    // negative status means failure) and wraps the result as `_IterWrapper_CBE911FC`.
    return fn_iterable_get_enumerator<PyHost_gn_Iterable_CBE911FC>(self, &wrpPygn_tyds_CBE911FC_IterWrapper);
}

// This is the enumerator's `tp_iternext`. `MoveNext` reports 0 with an item and 1 at the end.
extern "C" PyObject* wrpPygn_bltp_CBE911FC_iter_iternext_CBE911FC(PyObject* self) {
    return fn_iter_move_next<PyHost_gn_Iter_CBE911FC>(self);
}

// ---------------------------------------------------------------------------------------
// The list protocol with string elements
// ---------------------------------------------------------------------------------------
namespace {

using Arr = PyShListProtocol<PyShFixedArrayTraits<ArrayTable, PyShStringValue>>;

}  // namespace

// Registered with `METH_VARARGS`. The search value crosses to `IndexBy` as a `PyStringArg`,
// together with four int32 arguments.
PyObject* wrpPygn_bltp_CBE911FC_array_index_CBE911FC(PyObject* s, PyObject* a) { return Arr::index_by(s, a); }
// `METH_O`: the single value crosses to `CountOf` as a `PyStringArg`.
PyObject* wrpPygn_bltp_CBE911FC_array_count_CBE911FC(PyObject* s, PyObject* v) { return Arr::count(s, v); }
// The only array method that takes keywords, since its registration uses `SV_GC_METHOD` with
// `METH_VARARGS | METH_KEYWORDS`. It ends in the table's `Sort` entry, which takes one int32
// argument.
PyObject* wrpPygn_bltp_CBE911FC_array_sort_CBE911FC(PyObject* s, PyObject* a, PyObject* k) {
    return Arr::sort(s, a, k);
}
// `METH_NOARGS`, so `x` carries nothing. The order changes in place through `Reverse`, and the
// length stays fixed.
PyObject* wrpPygn_bltp_CBE911FC_array_reverse_CBE911FC(PyObject* s, PyObject* x) { return Arr::reverse(s, x); }
PyObject* wrpPygn_bltp_CBE911FC_array_copy_CBE911FC(PyObject* s, PyObject* x) { return Arr::copy(s, x); }
// `METH_O`, backed by `SqContains` with the value as a `PyStringArg`.
PyObject* wrpPygn_bltp_CBE911FC_array_contains_CBE911FC(PyObject* s, PyObject* v) { return Arr::contains(s, v); }

// ---------------------------------------------------------------------------------------
// Type objects
// ---------------------------------------------------------------------------------------

static PySequenceMethods wrpPygn_tysd_CBE911FC_ArrayWrapper = kPyShListSequence<Arr>;
// The sequence and mapping slots come from the shared list protocol. Indexing and slice assignment
// reach `SqGetItem`, `SqSetItem` and `MpSetItems`; the protocol has no entry that changes the
// length.
static PyMappingMethods wrpPygn_tygd_CBE911FC_ArrayWrapper = kPyShListMapping<Arr>;

// `length` is read-only because its setter is null.
static PyGetSetDef wrpPygn_typd_CBE911FC_ArrayWrapper_CBE911FC[] = {
    {SV_GS_NAME("length"), Arr::length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Expands a member name to the wrapper function defined above, for example `index` becomes
// `wrpPygn_bltp_CBE911FC_array_index_CBE911FC`.
#define SV_GN_ARRAY(member) wrpPygn_bltp_CBE911FC_array_##member##_CBE911FC
// In `SV_GN_BUILTIN_METHODS`, `_cast_from` is the only instance method; `_type_of` takes no
// argument, and every other entry is static.
static PyMethodDef wrpPygn_tymd_CBE911FC_ArrayWrapper_CBE911FC[] = {
    SV_GN_BUILTIN_METHODS(array),
    SV_GC_GET_TYPE_METHOD,
    {"index", SV_GN_ARRAY(index), METH_VARARGS, nullptr},
    {"count", SV_GN_ARRAY(count), METH_O, nullptr},
    SV_GC_METHOD("sort", SV_GN_ARRAY(sort), METH_VARARGS | METH_KEYWORDS),
    {"reverse", SV_GN_ARRAY(reverse), METH_NOARGS, nullptr},
    {"copy", SV_GN_ARRAY(copy), METH_NOARGS, nullptr},
    {"contains", SV_GN_ARRAY(contains), METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
#undef SV_GN_ARRAY

// `__enter__` and `__exit__` come from the runtime disposable helpers, which is why the
// enumerator's state also checks the disposable table.
static PyMethodDef wrpPygn_tymd_CBE911FC_IterWrapper_CBE911FC[] = {
    SV_GN_BUILTIN_METHODS(iter),
    SV_GC_GET_TYPE_METHOD,
    {"__enter__", reinterpret_cast<PyCFunction>(wrpPye_bltp_idisposable_enter), METH_NOARGS, nullptr},
    {"__exit__", wrpPye_bltp_idisposable_exit, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The base type (`_ArrayWrapper`) is set when the sub-module readies the type; every slot
// and method here is the type's own.
PyTypeObject wrpPygn_tyds_CBE911FC_ArrayWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_GENERIC_NAME "._ArrayWrapper_CBE911FC", PyClrObject, nullptr, &wrpPygn_tysd_CBE911FC_ArrayWrapper,
    &wrpPygn_tygd_CBE911FC_ArrayWrapper, wrpPygn_bltp_CBE911FC_iterable_iter, nullptr,
    wrpPygn_tymd_CBE911FC_ArrayWrapper_CBE911FC, wrpPygn_typd_CBE911FC_ArrayWrapper_CBE911FC,
    wrapClrObject_tp_init_fault, nullptr, wrpPygn_tpsb_CBE911FC_array_tp_new_CBE911FC);

// This type has no sequence or mapping slots. Its `tp_iter` is the runtime's shared
// `wrpPye_bltp_iter_iter`, and its `tp_iternext` is the `MoveNext` wrapper above. `_generic` sets
// a base only on the array type, never on this one.
PyTypeObject wrpPygn_tyds_CBE911FC_IterWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_GENERIC_NAME "._IterWrapper_CBE911FC", PyClrObject, nullptr, nullptr, nullptr, wrpPye_bltp_iter_iter,
    wrpPygn_bltp_CBE911FC_iter_iternext_CBE911FC, wrpPygn_tymd_CBE911FC_IterWrapper_CBE911FC, nullptr,
    wrapClrObject_tp_init_fault, nullptr, wrpPygn_tpsb_CBE911FC_iter_tp_new_CBE911FC);
