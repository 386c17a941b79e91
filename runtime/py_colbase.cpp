// `_ColBaseWrapper` and `_RoColBaseWrapper`: the list and collection protocols of the list
// and collection wrappers under the collection-base types, with the class-wrapper built-ins of their own tables.
#include "runtime/py_colbase.h"

#include "runtime/py_clr_object.h"
#include "runtime/py_collections.h"
#include "runtime/py_enumerables.h"
#include "runtime/py_module_name.h"
#include "runtime/py_types_map.h"

// ---------------------------------------------------------------------------------------
// Entry-point tables
// ---------------------------------------------------------------------------------------
SV_DEFINE_ENTRY_TABLE(PyHost_ph_ColBase, EntryPointTable, "Orlask.Bindery.Interop.SiApiCollectionBase",
                      SV_ENTRIES_PyShColBase)
SV_DEFINE_ENTRY_TABLE(PyHost_ph_RoColBase, EntryPointTable, "Orlask.Bindery.Interop.SiApiReadOnlyCollectionBase",
                      SV_ENTRIES_PyShColBase)

// Gates cover exactly the tables the instance operations call, so a failed list table
// makes `_ColBaseWrapper` unusable while `_RoColBaseWrapper` still works.
SV_DEFINE_BUILTIN_WRAPPER(colbase, wrpPye_tyds_ColBaseWrapper, PyShBuiltinClassVariant, PyHost_ph_ColBase,
                          &fn_table_is_not_valid<PyHost_ph_IList>, &fn_table_is_not_valid<PyHost_ph_ICol>,
                          &fn_table_is_not_valid<PyHost_ph_Iterable>)
SV_DEFINE_STATE_REPORT(wrpPye_bltp_colbase_is_not_valid, colbase)

SV_DEFINE_BUILTIN_WRAPPER(rocolbase, wrpPye_tyds_RoColBaseWrapper, PyShBuiltinClassVariant, PyHost_ph_RoColBase,
                          &fn_table_is_not_valid<PyHost_ph_ICol>, &fn_table_is_not_valid<PyHost_ph_Iterable>)
SV_DEFINE_STATE_REPORT(wrpPye_bltp_rocolbase_is_not_valid, rocolbase)

// ---------------------------------------------------------------------------------------
// Type objects
// ---------------------------------------------------------------------------------------
PySequenceMethods wrpPye_tysd_ColBaseWrapper = kPyShListSequence<PyShIList>;
PyMappingMethods wrpPye_tygd_ColBaseWrapper = kPyShListMapping<PyShIList>;
PySequenceMethods wrpPye_tysd_RoColBaseWrapper = kPyShCollectionSequence<PyShICol>;

PyGetSetDef wrpPye_typd_ColBaseWrapper[] = {
    {const_cast<char*>("length"), PyShICol::length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef wrpPye_typd_RoColBaseWrapper[] = {
    {const_cast<char*>("length"), PyShICol::length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef wrpPye_tymd_ColBaseWrapper[] = {
    SV_ILIST_METHODS,
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(colbase),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef wrpPye_tymd_RoColBaseWrapper[] = {
    {"count", PyShICol::count, METH_O, nullptr},
    {"copy", PyShICol::copy, METH_NOARGS, nullptr},
    {"contains", PyShICol::contains, METH_O, nullptr},
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(rocolbase),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject wrpPye_tyds_ColBaseWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._ColBaseWrapper", PyClrObject, nullptr, &wrpPye_tysd_ColBaseWrapper, &wrpPye_tygd_ColBaseWrapper,
    wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_ColBaseWrapper, wrpPye_typd_ColBaseWrapper,
    wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_colbase_tp_new);

PyTypeObject wrpPye_tyds_RoColBaseWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._RoColBaseWrapper", PyClrObject, nullptr, &wrpPye_tysd_RoColBaseWrapper, nullptr,
    wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_RoColBaseWrapper, wrpPye_typd_RoColBaseWrapper,
    wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_rocolbase_tp_new);
