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
SV_DEFINE_ENTRY_TABLE(PyHost_ph_Array, EntryPointTable, "Orlask.Bindery.Interop.SiApiArray", SV_ENTRIES_PyHost_ph_Array)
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

const PyHostState& wrpPye_aufn_array_get_aggregate_host_state() { return wrpPye_uafn_array_get_aggregate_host_state(); }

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
    return fn_conv_py_to_clr_handle_arg<PyHost_ph_ArrList>(
        obj, out, &wrpPye_tyds_ArrListWrapper, wrpPye_uafn_arrlist_invalidate, "can't build ArrayList value from '%s'",
        PyShListPyFallback{});
}

// ---------------------------------------------------------------------------------------
// Protocol traits
// ---------------------------------------------------------------------------------------
namespace {

// An ArrayList: reserves capacity before bulk extension and hands a contiguous slice
// over by its lowest index.
struct ArrListTraits : PyShResizableTableTraits<PyHost_ph_ArrList> {
    static constexpr PyShListDeletion deletion = PyShListDeletion::LowestIfContiguous;
    static constexpr bool reserves_on_extend = true;

    static int32_t ensure_capacity(void* h, int32_t count) { return t()->EnsureCapacity(h, count); }
};

using Arr = PyShListProtocol<PyShFixedArrayTraits<PyHost_ph_Array>>;
using ArrL = PyShListProtocol<ArrListTraits>;

PyCFunction with_keywords(PyObject* (*fn)(PyObject*, PyObject*, PyObject*)) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Type objects
// ---------------------------------------------------------------------------------------
// The slot tables are generated from the protocol instances. Array: len() (also the
// mapping length) wrpPye_bltp_array_sq_length, + wrpPye_bltp_array_sq_concat, *
// wrpPye_bltp_array_sq_repeat, item wrpPye_bltp_array_sq_item, item assignment
// wrpPye_bltp_array_sq_ssitem, in wrpPye_bltp_array_sq_contains, [] wrpPye_bltp_array_mp_subscript,
// []= wrpPye_bltp_array_mp_ssubscript; no in-place slots.
PySequenceMethods wrpPye_tysd_ArrayWrapper = kPyShListSequence<Arr>;
PyMappingMethods wrpPye_tygd_ArrayWrapper = kPyShListMapping<Arr>;

PyGetSetDef wrpPye_typd_ArrayWrapper[] = {
    {const_cast<char*>("length"), Arr::length, nullptr, nullptr, nullptr},  // wrpPye_bltp_array_length
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef wrpPye_tymd_ArrayWrapper[] = {
    {"index", Arr::index_by, METH_VARARGS, nullptr},                            // wrpPye_bltp_array_index
    {"count", Arr::count, METH_O, nullptr},                                     // wrpPye_bltp_array_count
    {"sort", with_keywords(Arr::sort), METH_VARARGS | METH_KEYWORDS, nullptr},  // wrpPye_bltp_array_sort
    {"reverse", Arr::reverse, METH_NOARGS, nullptr},                            // wrpPye_bltp_array_reverse
    {"copy", Arr::copy, METH_NOARGS, nullptr},                                  // wrpPye_bltp_array_copy
    {"contains", Arr::contains, METH_O, nullptr},                               // wrpPye_bltp_array_contains
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(array),
    {nullptr, nullptr, 0, nullptr},
};

// Array list: as the array's, with its own table, and += wrpPye_bltp_arrlist_sq_inplace_concat,
// *= wrpPye_bltp_arrlist_sq_inplace_repeat.
PySequenceMethods wrpPye_tysd_ArrListWrapper = kPyShListSequence<ArrL>;
PyMappingMethods wrpPye_tygd_ArrListWrapper = kPyShListMapping<ArrL>;

PyGetSetDef wrpPye_typd_ArrListWrapper[] = {
    {const_cast<char*>("length"), ArrL::length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef wrpPye_tymd_ArrListWrapper[] = {
    {"extend", ArrL::extend, METH_O, nullptr},
    {"append", ArrL::append, METH_O, nullptr},
    {"insert", ArrL::insert, METH_VARARGS, nullptr},
    {"remove", ArrL::remove, METH_O, nullptr},
    {"pop", ArrL::pop, METH_VARARGS, nullptr},
    {"clear", ArrL::clear, METH_NOARGS, nullptr},
    {"index", ArrL::index_by, METH_VARARGS, nullptr},
    {"count", ArrL::count, METH_O, nullptr},
    {"sort", with_keywords(ArrL::sort), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"reverse", ArrL::reverse, METH_NOARGS, nullptr},
    {"copy", ArrL::copy, METH_NOARGS, nullptr},
    {"contains", ArrL::contains, METH_O, nullptr},
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(arrlist),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject wrpPye_tyds_ArrayWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._ArrayWrapper", PyClrObject, nullptr, &wrpPye_tysd_ArrayWrapper, &wrpPye_tygd_ArrayWrapper,
    wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_ArrayWrapper, wrpPye_typd_ArrayWrapper, wrapClrObject_tp_init_fault,
    nullptr, wrpPye_tpsb_array_tp_new);

PyTypeObject wrpPye_tyds_ArrListWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._ArrListWrapper", PyClrObject, nullptr, &wrpPye_tysd_ArrListWrapper, &wrpPye_tygd_ArrListWrapper,
    wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_ArrListWrapper, wrpPye_typd_ArrListWrapper,
    wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_arrlist_tp_new);
