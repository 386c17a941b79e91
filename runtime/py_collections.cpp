// Collection and list wrappers: `_IColWrapper` (a managed ICollection) and
// `_IListWrapper` (a managed IList). Their operations are the shared protocol of
// runtime/py_list_protocol.h over the SiApiCntCollection and SiApiCntList tables.
#include "runtime/py_collections.h"

#include "runtime/py_clr_object.h"
#include "runtime/py_enumerables.h"
#include "runtime/py_module_name.h"
#include "runtime/py_types_map.h"

// ---------------------------------------------------------------------------------------
// Entry-point tables
// ---------------------------------------------------------------------------------------
SV_DEFINE_ENTRY_TABLE(PyHost_ph_ICol, EntryPointTable, "Orlask.Bindery.Interop.SiApiCntCollection",
                      SV_ENTRIES_PyHost_ph_ICol)
SV_DEFINE_ENTRY_TABLE(PyHost_ph_IList, EntryPointTable, "Orlask.Bindery.Interop.SiApiCntList",
                      SV_ENTRIES_PyHost_ph_IList)

// ---------------------------------------------------------------------------------------
// Validity, creation and the type built-ins (interface variant)
// ---------------------------------------------------------------------------------------
SV_DEFINE_BUILTIN_WRAPPER(icol, wrpPye_tyds_IColWrapper, PyShBuiltinInterfaceVariant, PyHost_ph_ICol,
                          &fn_table_is_not_valid<PyHost_ph_Iterable>)
SV_DEFINE_BUILTIN_WRAPPER(ilist, wrpPye_tyds_IListWrapper, PyShBuiltinInterfaceVariant, PyHost_ph_IList,
                          &fn_table_is_not_valid<PyHost_ph_ICol>, &fn_table_is_not_valid<PyHost_ph_Iterable>)

SV_DEFINE_TABLE_REPORT(wrpPye_bltp_icollection_is_not_valid, PyHost_ph_ICol)
SV_DEFINE_TABLE_REPORT(wrpPye_bltp_ilist_is_not_valid, PyHost_ph_IList)

// ---------------------------------------------------------------------------------------
// Type objects
// ---------------------------------------------------------------------------------------
// The slot tables are generated from the protocol instances. Collection: len()
// wrpPye_bltp_icol_sq_length, + wrpPye_bltp_icol_sq_concat, * wrpPye_bltp_icol_sq_repeat,
// in wrpPye_bltp_icol_sq_contains.
PySequenceMethods wrpPye_tysd_IColWrapper = kPyShCollectionSequence<PyShICol>;
// List: len() (also the mapping length) as wrpPye_bltp_icol_sq_length, on the collection
// table; + wrpPye_bltp_ilist_sq_concat, * wrpPye_bltp_ilist_sq_repeat, item
// wrpPye_bltp_ilist_sq_item, item assignment wrpPye_bltp_ilist_sq_ssitem, in
// wrpPye_bltp_ilist_sq_contains, += wrpPye_bltp_ilist_sq_inplace_concat, *=
// wrpPye_bltp_ilist_sq_inplace_repeat, [] wrpPye_bltp_ilist_mp_subscript, []= and del []
// wrpPye_bltp_ilist_mp_ssubscript.
PySequenceMethods wrpPye_tysd_IListWrapper = kPyShListSequence<PyShIList>;
PyMappingMethods wrpPye_tygd_IListWrapper = kPyShListMapping<PyShIList>;

PyGetSetDef wrpPye_typd_IColWrapper[] = {
    {const_cast<char*>("length"), PyShICol::length, nullptr, nullptr, nullptr},  // wrpPye_bltp_icol_length
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef wrpPye_typd_IListWrapper[] = {
    {const_cast<char*>("length"), PyShICol::length, nullptr, nullptr, nullptr},  // wrpPye_bltp_icol_length
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef wrpPye_tymd_IColWrapper[] = {
    {"count", PyShICol::count, METH_O, nullptr},        // wrpPye_bltp_icol_count
    {"copy", PyShICol::copy, METH_NOARGS, nullptr},     // wrpPye_bltp_icol_copy
    {"contains", PyShICol::contains, METH_O, nullptr},  // wrpPye_bltp_icol_contains
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(icol),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef wrpPye_tymd_IListWrapper[] = {
    SV_ILIST_METHODS,
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(ilist),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject wrpPye_tyds_IColWrapper =
    SV_CLR_WRAPPER_TYPE_OBJECT(SV_INTEROP_NAME "._IColWrapper", PyClrObject, nullptr, &wrpPye_tysd_IColWrapper, nullptr,
                               wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_IColWrapper, wrpPye_typd_IColWrapper,
                               wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_icol_tp_new);

PyTypeObject wrpPye_tyds_IListWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._IListWrapper", PyClrObject, nullptr, &wrpPye_tysd_IListWrapper, &wrpPye_tygd_IListWrapper,
    wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_IListWrapper, wrpPye_typd_IListWrapper, wrapClrObject_tp_init_fault,
    nullptr, wrpPye_tpsb_ilist_tp_new);
