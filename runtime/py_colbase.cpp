// `_ColBaseWrapper` and `_RoColBaseWrapper`: the list and collection wrappers' functions
// under the collection-base types, with the class-wrapper built-ins of their own tables.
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
SV_DEFINE_ENTRY_TABLE(PyHost_ph_RoColBase, EntryPointTable,
                      "Orlask.Bindery.Interop.SiApiReadOnlyCollectionBase", SV_ENTRIES_PyShColBase)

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
PySequenceMethods wrpPye_tysd_ColBaseWrapper = {
    wrpPye_bltp_icol_sq_length,           /* sq_length */
    wrpPye_bltp_ilist_sq_concat,          /* sq_concat */
    wrpPye_bltp_ilist_sq_repeat,          /* sq_repeat */
    wrpPye_bltp_ilist_sq_item,            /* sq_item */
    nullptr,                              /* was_sq_slice */
    wrpPye_bltp_ilist_sq_ssitem,          /* sq_ass_item */
    nullptr,                              /* was_sq_ass_slice */
    wrpPye_bltp_ilist_sq_contains,        /* sq_contains */
    wrpPye_bltp_ilist_sq_inplace_concat,  /* sq_inplace_concat */
    wrpPye_bltp_ilist_sq_inplace_repeat,  /* sq_inplace_repeat */
};

PyMappingMethods wrpPye_tygd_ColBaseWrapper = {
    wrpPye_bltp_icol_sq_length,        /* mp_length */
    wrpPye_bltp_ilist_mp_subscript,    /* mp_subscript */
    wrpPye_bltp_ilist_mp_ssubscript,   /* mp_ass_subscript */
};

PySequenceMethods wrpPye_tysd_RoColBaseWrapper = {
    wrpPye_bltp_icol_sq_length,    /* sq_length */
    wrpPye_bltp_icol_sq_concat,    /* sq_concat */
    wrpPye_bltp_icol_sq_repeat,    /* sq_repeat */
    nullptr,                       /* sq_item */
    nullptr,                       /* was_sq_slice */
    nullptr,                       /* sq_ass_item */
    nullptr,                       /* was_sq_ass_slice */
    wrpPye_bltp_icol_sq_contains,  /* sq_contains */
    nullptr,                       /* sq_inplace_concat */
    nullptr,                       /* sq_inplace_repeat */
};

PyGetSetDef wrpPye_typd_ColBaseWrapper[] = {
    {const_cast<char*>("length"), wrpPye_bltp_icol_length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef wrpPye_typd_RoColBaseWrapper[] = {
    {const_cast<char*>("length"), wrpPye_bltp_icol_length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef wrpPye_tymd_ColBaseWrapper[] = {
    {"append", wrpPye_bltp_ilist_append, METH_O, nullptr},
    {"insert", wrpPye_bltp_ilist_insert, METH_VARARGS, nullptr},
    {"extend", wrpPye_bltp_ilist_extend, METH_O, nullptr},
    {"remove", wrpPye_bltp_ilist_remove, METH_O, nullptr},
    {"pop", wrpPye_bltp_ilist_pop, METH_VARARGS, nullptr},
    {"clear", wrpPye_bltp_ilist_clear, METH_NOARGS, nullptr},
    {"index", wrpPye_bltp_ilist_index_by, METH_VARARGS, nullptr},
    {"count", wrpPye_bltp_ilist_count, METH_O, nullptr},
    {"contains", wrpPye_bltp_ilist_contains, METH_O, nullptr},
    {"sort", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(wrpPye_bltp_ilist_sort)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"reverse", wrpPye_bltp_ilist_reverse, METH_NOARGS, nullptr},
    {"copy", wrpPye_bltp_ilist_copy, METH_NOARGS, nullptr},
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(colbase),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef wrpPye_tymd_RoColBaseWrapper[] = {
    {"count", wrpPye_bltp_icol_count, METH_O, nullptr},
    {"copy", wrpPye_bltp_icol_copy, METH_NOARGS, nullptr},
    {"contains", wrpPye_bltp_icol_contains, METH_O, nullptr},
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(rocolbase),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject wrpPye_tyds_ColBaseWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._ColBaseWrapper", PyClrObject, nullptr, &wrpPye_tysd_ColBaseWrapper,
    &wrpPye_tygd_ColBaseWrapper, wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_ColBaseWrapper,
    wrpPye_typd_ColBaseWrapper, wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_colbase_tp_new);

PyTypeObject wrpPye_tyds_RoColBaseWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._RoColBaseWrapper", PyClrObject, nullptr,
    &wrpPye_tysd_RoColBaseWrapper, nullptr, wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_RoColBaseWrapper,
    wrpPye_typd_RoColBaseWrapper, wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_rocolbase_tp_new);
