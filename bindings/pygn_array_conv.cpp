// `_ArrayWrapper_CBE911FC` and `_IterWrapper_CBE911FC`: the managed string[] as a
// fixed-length Python sequence of str and None, and its enumerator. The list behaviour is
// the shared protocol of runtime/py_list_protocol.h with string elements, over the generic
// array table; iteration goes through the generic enumerable and enumerator tables.
#include "bindings/pygn_generic_wrappers.h"

#include "runtime/py_arrays.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_enumerables.h"
#include "runtime/py_list_protocol.h"
#include "runtime/py_module_name.h"
#include "runtime/py_types_map.h"

namespace {

using ArrayTable = PyHost_gn_Array_CBE911FC;

// ---------------------------------------------------------------------------------------
// Creation slots and the type built-ins
// ---------------------------------------------------------------------------------------

struct ArrayBuiltins : PyShGeneratedClassVariant {
    using Table = PyHost_gn_Array_CBE911FC;
    static bool invalidate() { return wrpPygn_uafn_CBE911FC_array_invalidate_CBE911FC(); }
    static PyTypeObject* type() { return &wrpPygn_tyds_CBE911FC_ArrayWrapper; }
};

struct IterBuiltins : PyShGeneratedInterfaceVariant {
    using Table = PyHost_gn_Iter_CBE911FC;
    static bool invalidate() { return wrpPygn_uafn_CBE911FC_iter_invalidate_CBE911FC(); }
    static PyTypeObject* type() { return &wrpPygn_tyds_CBE911FC_IterWrapper; }
};

}  // namespace

SV_DEFINE_TP_NEW(wrpPygn_tpsb_CBE911FC_array_tp_new_CBE911FC, wrpPygn_uafn_CBE911FC_array_invalidate_CBE911FC)
SV_DEFINE_TP_NEW(wrpPygn_tpsb_CBE911FC_iter_tp_new_CBE911FC, wrpPygn_uafn_CBE911FC_iter_invalidate_CBE911FC)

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
SV_GN_BUILTINS(array, ArrayBuiltins)
SV_GN_BUILTINS(iter, IterBuiltins)
#undef SV_GN_BUILTINS
#undef SV_GN_BUILTIN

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

// ---------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------

int wrpPygn_conv_py_to_clr_array_CBE911FC(PyObject* obj, VariantArg* out) {
    if (obj == Py_None) {
        *out = VariantArg{0, nullptr};
        return 1;
    }
    if (PyObject_TypeCheck(obj, &wrpPygn_tyds_CBE911FC_ArrayWrapper)) {
        // An instance without a handle (made by __new__ alone) is refused, not passed as null.
        void* handle = PyShClrObject_Handle(obj);
        if (handle == nullptr) {
            return 0;
        }
        *out = VariantArg{0, handle};
        return 1;
    }
    void* handle = nullptr;
    if (fn_conv_py_obj_to_clr_refobj_not_null_handle(obj, &handle) == 1) {
        if (wrpPygn_uafn_CBE911FC_array_invalidate_CBE911FC()) {
            return 0;
        }
        int32_t ok = ArrayTable::get_instance()->btp_IsAssignable(handle);
        if (PyErr_Occurred()) {
            return 0;
        }
        if (ok != 0) {
            *out = VariantArg{0, handle};
            return 1;
        }
    } else if (PyList_Check(obj)) {
        *out = VariantArg{2, obj};
        return 1;
    } else if (sv_list::is_sized_sequence(obj)) {
        *out = VariantArg{3, obj};
        return 1;
    }
    PyErr_Format(PyExc_TypeError, "can't build Array value from '%s'", Py_TYPE(obj)->tp_name);
    return 0;
}

PyObject* wrpPygn_conv_clr_to_py_array_CBE911FC(void* handle) {
    return fn_conv_clr_clsobj_to_py_clsobj(handle, &wrpPygn_tyds_CBE911FC_ArrayWrapper);
}

// ---------------------------------------------------------------------------------------
// Iteration
// ---------------------------------------------------------------------------------------

extern "C" PyObject* wrpPygn_bltp_CBE911FC_iterable_iter(PyObject* self) {
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    PyObjectOutArg record{nullptr, 0};
    int32_t status = PyHost_gn_Iterable_CBE911FC::get_instance()->GetEnumerator(handle, &record);
    if (status < 0 || PyErr_Occurred()) {
        fn_discard_out_handle(record.handle);
        return PyShClrCall_Failed("GetEnumerator");
    }
    return fn_conv_clr_ifcimpl_to_py_ifcimpl(record, &wrpPygn_tyds_CBE911FC_IterWrapper);
}

// Every call asks the managed enumerator, also after its end.
extern "C" PyObject* wrpPygn_bltp_CBE911FC_iter_iternext_CBE911FC(PyObject* self) {
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    PyObject* item = nullptr;
    int32_t status = PyHost_gn_Iter_CBE911FC::get_instance()->MoveNext(handle, &item);
    if (status == 0 && item != nullptr && !PyErr_Occurred()) {
        return item;
    }
    Py_XDECREF(item);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    if (status == 1) {
        PyErr_SetNone(PyExc_StopIteration);
        return nullptr;
    }
    return PyShClrCall_Failed("MoveNext");
}

// ---------------------------------------------------------------------------------------
// The list protocol with string elements
// ---------------------------------------------------------------------------------------
namespace {

struct StringArrayTraits : PyShStringValue {
    static const ArrayTable* t() { return ArrayTable::get_instance(); }

    static constexpr PyShListDeletion deletion = PyShListDeletion::Refused;
    static constexpr bool reserves_on_extend = false;

    static int32_t length(void* h) { return t()->SqLength(h); }
    static int32_t contains(void* h, Value* v) { return t()->SqContains(h, v); }
    static int32_t count_of(void* h, Value* v) { return t()->CountOf(h, v); }
    static int32_t get_item(void* h, int32_t i, PyObject** out) { return t()->SqGetItem(h, i, out); }
    static PyObject* get_item_nocheck(void* h, int32_t i) { return t()->SqGetItemNoCheck(h, i); }
    static int32_t set_item(void* h, int32_t i, Value* v) { return t()->SqSetItem(h, i, v); }
    static int32_t set_item_nocheck(void* h, int32_t i, Value* v) { return t()->SqSetItemNoChek(h, i, v); }
    static int32_t mp_set_items(void* h, VariantArg* src, int32_t start, int32_t count, int32_t step) {
        return t()->MpSetItems(h, src, start, count, step);
    }
    static int32_t index_by(void* h, int32_t has_start, int32_t start, int32_t has_stop, int32_t stop, Value* v) {
        return t()->IndexBy(h, has_start, start, has_stop, stop, v);
    }
    static int32_t reverse(void* h) { return t()->Reverse(h); }
    static int32_t sort(void* h, int32_t rev) { return t()->Sort(h, rev); }
};

using Arr = PyShListProtocol<StringArrayTraits>;

Py_ssize_t array_sq_length(PyObject* s) { return Arr::sq_length(s); }
PyObject* array_length(PyObject* s, void* c) { return Arr::length(s, c); }
PyObject* array_sq_concat(PyObject* s, PyObject* o) { return Arr::sq_concat(s, o); }
PyObject* array_sq_repeat(PyObject* s, Py_ssize_t n) { return Arr::sq_repeat(s, n); }
PyObject* array_sq_item(PyObject* s, Py_ssize_t i) { return Arr::sq_item(s, i); }
int array_sq_ssitem(PyObject* s, Py_ssize_t i, PyObject* v) { return Arr::sq_ssitem(s, i, v); }
int array_sq_contains(PyObject* s, PyObject* v) { return Arr::sq_contains(s, v); }
PyObject* array_mp_subscript(PyObject* s, PyObject* k) { return Arr::mp_subscript(s, k); }
int array_mp_ssubscript(PyObject* s, PyObject* k, PyObject* v) { return Arr::mp_ssubscript(s, k, v); }

}  // namespace

PyObject* wrpPygn_bltp_CBE911FC_array_index_CBE911FC(PyObject* s, PyObject* a) { return Arr::index_by(s, a); }
PyObject* wrpPygn_bltp_CBE911FC_array_count_CBE911FC(PyObject* s, PyObject* v) { return Arr::count(s, v); }
PyObject* wrpPygn_bltp_CBE911FC_array_sort_CBE911FC(PyObject* s, PyObject* a, PyObject* k) {
    return Arr::sort(s, a, k);
}
PyObject* wrpPygn_bltp_CBE911FC_array_reverse_CBE911FC(PyObject* s, PyObject* x) { return Arr::reverse(s, x); }
PyObject* wrpPygn_bltp_CBE911FC_array_copy_CBE911FC(PyObject* s, PyObject* x) { return Arr::copy(s, x); }
PyObject* wrpPygn_bltp_CBE911FC_array_contains_CBE911FC(PyObject* s, PyObject* v) { return Arr::contains(s, v); }

// ---------------------------------------------------------------------------------------
// Type objects
// ---------------------------------------------------------------------------------------

static PySequenceMethods wrpPygn_tysd_CBE911FC_ArrayWrapper = {
    array_sq_length,    /* sq_length */
    array_sq_concat,    /* sq_concat */
    array_sq_repeat,    /* sq_repeat */
    array_sq_item,      /* sq_item */
    nullptr,            /* was_sq_slice */
    array_sq_ssitem,    /* sq_ass_item */
    nullptr,            /* was_sq_ass_slice */
    array_sq_contains,  /* sq_contains */
    nullptr,            /* sq_inplace_concat: a += x binds a new list */
    nullptr,            /* sq_inplace_repeat: a *= n binds a new list */
};

static PyMappingMethods wrpPygn_tygd_CBE911FC_ArrayWrapper = {
    array_sq_length,      /* mp_length */
    array_mp_subscript,   /* mp_subscript */
    array_mp_ssubscript,  /* mp_ass_subscript */
};

static PyGetSetDef wrpPygn_typd_CBE911FC_ArrayWrapper_CBE911FC[] = {
    {SV_GS_NAME("length"), array_length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#define SV_GN_ARRAY(member) wrpPygn_bltp_CBE911FC_array_##member##_CBE911FC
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
    SV_GENERIC_NAME "._ArrayWrapper_CBE911FC", PyClrObject, nullptr,
    &wrpPygn_tysd_CBE911FC_ArrayWrapper, &wrpPygn_tygd_CBE911FC_ArrayWrapper, wrpPygn_bltp_CBE911FC_iterable_iter,
    nullptr, wrpPygn_tymd_CBE911FC_ArrayWrapper_CBE911FC, wrpPygn_typd_CBE911FC_ArrayWrapper_CBE911FC,
    wrapClrObject_tp_init_fault, nullptr, wrpPygn_tpsb_CBE911FC_array_tp_new_CBE911FC);

PyTypeObject wrpPygn_tyds_CBE911FC_IterWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_GENERIC_NAME "._IterWrapper_CBE911FC", PyClrObject, nullptr, nullptr, nullptr,
    wrpPye_bltp_iter_iter, wrpPygn_bltp_CBE911FC_iter_iternext_CBE911FC,
    wrpPygn_tymd_CBE911FC_IterWrapper_CBE911FC, nullptr, wrapClrObject_tp_init_fault, nullptr,
    wrpPygn_tpsb_CBE911FC_iter_tp_new_CBE911FC);
