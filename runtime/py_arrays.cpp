// Array and array-list wrappers: `_ArrayWrapper` (a managed one-dimensional array, fixed
// length) and `_ArrListWrapper` (a managed ArrayList). Their operations are the shared
// protocol of runtime/py_list_protocol.h over the SiApiArray and SiApiArrayList tables.
#include "runtime/py_arrays.h"

#include "runtime/py_array_protocol.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_enumerables.h"
#include "runtime/py_module_name.h"
#include "runtime/py_types_map.h"

// ---------------------------------------------------------------------------------------
// Entry-point tables
// ---------------------------------------------------------------------------------------
SV_DEFINE_ENTRY_TABLE(PyHost_ph_Array, EntryPointTable, "Orlask.Bindery.Interop.SiApiArray",
                      SV_ENTRIES_PyHost_ph_Array)
SV_DEFINE_ENTRY_TABLE(PyHost_ph_ArrList, EntryPointTable, "Orlask.Bindery.Interop.SiApiArrayList",
                      SV_ENTRIES_PyHost_ph_ArrList)

// ---------------------------------------------------------------------------------------
// Validity, creation and the type built-ins (class variant). Iteration comes from the
// enumerable table, the only table either type relies on.
// ---------------------------------------------------------------------------------------
SV_DEFINE_BUILTIN_WRAPPER(array, wrpPye_tyds_ArrayWrapper, PyShBuiltinClassVariant, PyHost_ph_Array,
                          &fn_table_is_not_valid<PyHost_ph_Iterable>)
SV_DEFINE_BUILTIN_WRAPPER(arrlist, wrpPye_tyds_ArrListWrapper, PyShBuiltinClassVariant, PyHost_ph_ArrList,
                          &fn_table_is_not_valid<PyHost_ph_Iterable>)

const PyHostState& wrpPye_aufn_array_get_aggregate_host_state() {
    return wrpPye_uafn_array_get_aggregate_host_state();
}

SV_DEFINE_STATE_REPORT(wrpPye_bltp_array_is_not_valid, array)
SV_DEFINE_STATE_REPORT(wrpPye_bltp_arrlist_is_not_valid, arrlist)

// ---------------------------------------------------------------------------------------
// Argument converters
// ---------------------------------------------------------------------------------------
int wrpPye_conv_py_to_clr_array(PyObject* obj, VariantArg* out) {
    return fn_conv_py_to_clr_handle_arg<PyHost_ph_Array>(obj, out, &wrpPye_tyds_ArrayWrapper,
                                                         wrpPye_uafn_array_invalidate,
                                                         "can't build Array value from '%s'", PyShListPyFallback{});
}

int wrpPye_conv_py_to_clr_arrlist(PyObject* obj, VariantArg* out) {
    return fn_conv_py_to_clr_handle_arg<PyHost_ph_ArrList>(obj, out, &wrpPye_tyds_ArrListWrapper,
                                                           wrpPye_uafn_arrlist_invalidate,
                                                           "can't build ArrayList value from '%s'", PyShListPyFallback{});
}

// ---------------------------------------------------------------------------------------
// Protocol traits
// ---------------------------------------------------------------------------------------
namespace {

// An ArrayList: reserves capacity before bulk extension and hands a contiguous slice
// over by its lowest index.
struct ArrListTraits : PyShIndexedTableTraits<PyHost_ph_ArrList> {
    static constexpr PyShListDeletion deletion = PyShListDeletion::LowestIfContiguous;
    static constexpr bool reserves_on_extend = true;

    static int32_t add(void* h, Value* v) { return t()->Add(h, v); }
    static int32_t insert(void* h, int32_t i, Value* v) { return t()->Insert(h, i, v); }
    static int32_t remove(void* h, Value* v) { return t()->Remove(h, v); }
    static int32_t remove_at(void* h, int32_t i) { return t()->RemoveAt(h, i); }
    static int32_t pop(void* h, int32_t has_index, int32_t i, PyObject** out) {
        return t()->Pop(h, has_index, i, out);
    }
    static int32_t clear(void* h) { return t()->Clear(h); }
    static int32_t inplace_concat(void* h, VariantArg* src) { return t()->SqInplaceConcat(h, src); }
    static int32_t inplace_repeat(void* h, int32_t count) { return t()->SqInplaceRepeat(h, count); }
    static int32_t mp_remove_items(void* h, int32_t start, int32_t count, int32_t step) {
        return t()->MpRemoveItems(h, start, count, step);
    }
    static int32_t ensure_capacity(void* h, int32_t count) { return t()->EnsureCapacity(h, count); }
};

using Arr = PyShListProtocol<PyShFixedArrayTraits<PyHost_ph_Array>>;
using ArrL = PyShListProtocol<ArrListTraits>;

// Array slots and methods.
PyObject* array_length(PyObject* s, void* c) { return Arr::length(s, c); }
PyObject* array_index(PyObject* s, PyObject* a) { return Arr::index_by(s, a); }
PyObject* array_count(PyObject* s, PyObject* v) { return Arr::count(s, v); }
PyObject* array_sort(PyObject* s, PyObject* a, PyObject* k) { return Arr::sort(s, a, k); }
PyObject* array_reverse(PyObject* s, PyObject* x) { return Arr::reverse(s, x); }
PyObject* array_copy(PyObject* s, PyObject* x) { return Arr::copy(s, x); }
PyObject* array_contains(PyObject* s, PyObject* v) { return Arr::contains(s, v); }

// Array-list slots and methods.
Py_ssize_t arrlist_sq_length(PyObject* s) { return ArrL::sq_length(s); }
PyObject* arrlist_length(PyObject* s, void* c) { return ArrL::length(s, c); }
PyObject* arrlist_sq_concat(PyObject* s, PyObject* o) { return ArrL::sq_concat(s, o); }
PyObject* arrlist_sq_repeat(PyObject* s, Py_ssize_t n) { return ArrL::sq_repeat(s, n); }
PyObject* arrlist_sq_item(PyObject* s, Py_ssize_t i) { return ArrL::sq_item(s, i); }
int arrlist_sq_ssitem(PyObject* s, Py_ssize_t i, PyObject* v) { return ArrL::sq_ssitem(s, i, v); }
int arrlist_sq_contains(PyObject* s, PyObject* v) { return ArrL::sq_contains(s, v); }
PyObject* arrlist_sq_inplace_concat(PyObject* s, PyObject* o) { return ArrL::sq_inplace_concat(s, o); }
PyObject* arrlist_sq_inplace_repeat(PyObject* s, Py_ssize_t n) { return ArrL::sq_inplace_repeat(s, n); }
PyObject* arrlist_mp_subscript(PyObject* s, PyObject* k) { return ArrL::mp_subscript(s, k); }
int arrlist_mp_ssubscript(PyObject* s, PyObject* k, PyObject* v) { return ArrL::mp_ssubscript(s, k, v); }
PyObject* arrlist_extend(PyObject* s, PyObject* x) { return ArrL::extend(s, x); }
PyObject* arrlist_append(PyObject* s, PyObject* v) { return ArrL::append(s, v); }
PyObject* arrlist_insert(PyObject* s, PyObject* a) { return ArrL::insert(s, a); }
PyObject* arrlist_remove(PyObject* s, PyObject* v) { return ArrL::remove(s, v); }
PyObject* arrlist_pop(PyObject* s, PyObject* a) { return ArrL::pop(s, a); }
PyObject* arrlist_clear(PyObject* s, PyObject* x) { return ArrL::clear(s, x); }
PyObject* arrlist_index(PyObject* s, PyObject* a) { return ArrL::index_by(s, a); }
PyObject* arrlist_count(PyObject* s, PyObject* v) { return ArrL::count(s, v); }
PyObject* arrlist_sort(PyObject* s, PyObject* a, PyObject* k) { return ArrL::sort(s, a, k); }
PyObject* arrlist_reverse(PyObject* s, PyObject* x) { return ArrL::reverse(s, x); }
PyObject* arrlist_copy(PyObject* s, PyObject* x) { return ArrL::copy(s, x); }
PyObject* arrlist_contains(PyObject* s, PyObject* v) { return ArrL::contains(s, v); }

PyCFunction with_keywords(PyObject* (*fn)(PyObject*, PyObject*, PyObject*)) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Type objects
// ---------------------------------------------------------------------------------------
PySequenceMethods wrpPye_tysd_ArrayWrapper = kPyShFixedArraySequence<Arr>;
PyMappingMethods wrpPye_tygd_ArrayWrapper = kPyShFixedArrayMapping<Arr>;

PyGetSetDef wrpPye_typd_ArrayWrapper[] = {
    {const_cast<char*>("length"), array_length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef wrpPye_tymd_ArrayWrapper[] = {
    {"index", array_index, METH_VARARGS, nullptr},
    {"count", array_count, METH_O, nullptr},
    {"sort", with_keywords(array_sort), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"reverse", array_reverse, METH_NOARGS, nullptr},
    {"copy", array_copy, METH_NOARGS, nullptr},
    {"contains", array_contains, METH_O, nullptr},
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(array),
    {nullptr, nullptr, 0, nullptr},
};

PySequenceMethods wrpPye_tysd_ArrListWrapper = {
    arrlist_sq_length,          /* sq_length */
    arrlist_sq_concat,          /* sq_concat */
    arrlist_sq_repeat,          /* sq_repeat */
    arrlist_sq_item,            /* sq_item */
    nullptr,                    /* was_sq_slice */
    arrlist_sq_ssitem,          /* sq_ass_item */
    nullptr,                    /* was_sq_ass_slice */
    arrlist_sq_contains,        /* sq_contains */
    arrlist_sq_inplace_concat,  /* sq_inplace_concat */
    arrlist_sq_inplace_repeat,  /* sq_inplace_repeat */
};

PyMappingMethods wrpPye_tygd_ArrListWrapper = {
    arrlist_sq_length,      /* mp_length */
    arrlist_mp_subscript,   /* mp_subscript */
    arrlist_mp_ssubscript,  /* mp_ass_subscript */
};

PyGetSetDef wrpPye_typd_ArrListWrapper[] = {
    {const_cast<char*>("length"), arrlist_length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef wrpPye_tymd_ArrListWrapper[] = {
    {"extend", arrlist_extend, METH_O, nullptr},
    {"append", arrlist_append, METH_O, nullptr},
    {"insert", arrlist_insert, METH_VARARGS, nullptr},
    {"remove", arrlist_remove, METH_O, nullptr},
    {"pop", arrlist_pop, METH_VARARGS, nullptr},
    {"clear", arrlist_clear, METH_NOARGS, nullptr},
    {"index", arrlist_index, METH_VARARGS, nullptr},
    {"count", arrlist_count, METH_O, nullptr},
    {"sort", with_keywords(arrlist_sort), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"reverse", arrlist_reverse, METH_NOARGS, nullptr},
    {"copy", arrlist_copy, METH_NOARGS, nullptr},
    {"contains", arrlist_contains, METH_O, nullptr},
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(arrlist),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject wrpPye_tyds_ArrayWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._ArrayWrapper", PyClrObject, nullptr, &wrpPye_tysd_ArrayWrapper,
    &wrpPye_tygd_ArrayWrapper, wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_ArrayWrapper,
    wrpPye_typd_ArrayWrapper, wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_array_tp_new);

PyTypeObject wrpPye_tyds_ArrListWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._ArrListWrapper", PyClrObject, nullptr, &wrpPye_tysd_ArrListWrapper,
    &wrpPye_tygd_ArrListWrapper, wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_ArrListWrapper,
    wrpPye_typd_ArrListWrapper, wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_arrlist_tp_new);
