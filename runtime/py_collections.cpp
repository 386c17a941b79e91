// Collection and list wrappers: `_IColWrapper` (a managed ICollection) and
// `_IListWrapper` (a managed IList). Their operations are the shared protocol of
// runtime/py_list_protocol.h over the SiApiCntCollection and SiApiCntList tables.
#include "runtime/py_collections.h"

#include "runtime/py_clr_object.h"
#include "runtime/py_enumerables.h"
#include "runtime/py_list_protocol.h"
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
// Protocol traits
// ---------------------------------------------------------------------------------------
namespace {

const PyHost_ph_ICol* icol() { return PyHost_ph_ICol::get_instance(); }
const PyHost_ph_IList* ilist() { return PyHost_ph_IList::get_instance(); }

struct IColTraits : PyShVariantValue {
    static int32_t length(void* h) { return icol()->SqLength(h); }
    static int32_t contains(void* h, Value* v) { return icol()->SqContains(h, v); }
    static int32_t count_of(void* h, Value* v) { return icol()->CountOf(h, v); }
};

// A list's length comes from the collection table, on the list's own handle.
struct IListTraits : PyShVariantValue {
    static constexpr PyShListDeletion deletion = PyShListDeletion::HighestFirst;
    static constexpr bool reserves_on_extend = false;

    static int32_t length(void* h) { return icol()->SqLength(h); }
    static int32_t contains(void* h, Value* v) { return ilist()->SqContains(h, v); }
    static int32_t count_of(void* h, Value* v) { return ilist()->CountOf(h, v); }
    static int32_t get_item(void* h, int32_t i, PyObject** out) { return ilist()->SqGetItem(h, i, out); }
    static PyObject* get_item_nocheck(void* h, int32_t i) { return ilist()->SqGetItemNoCheck(h, i); }
    static int32_t set_item(void* h, int32_t i, Value* v) { return ilist()->SqSetItem(h, i, v); }
    static int32_t set_item_nocheck(void* h, int32_t i, Value* v) { return ilist()->SqSetItemNoCheck(h, i, v); }
    static int32_t mp_set_items(void* h, VariantArg* src, int32_t start, int32_t count, int32_t step) {
        return ilist()->MpSetItems(h, src, start, count, step);
    }
    static int32_t index_by(void* h, int32_t has_start, int32_t start, int32_t has_stop, int32_t stop, Value* v) {
        return ilist()->IndexBy(h, has_start, start, has_stop, stop, v);
    }
    static int32_t reverse(void* h) { return ilist()->Reverse(h); }
    static int32_t sort(void* h, int32_t rev) { return ilist()->Sort(h, rev); }
    static int32_t add(void* h, Value* v) { return ilist()->Add(h, v); }
    static int32_t insert(void* h, int32_t i, Value* v) { return ilist()->Insert(h, i, v); }
    static int32_t remove(void* h, Value* v) { return ilist()->Remove(h, v); }
    static int32_t remove_at(void* h, int32_t i) { return ilist()->RemoveAt(h, i); }
    static int32_t pop(void* h, int32_t has_index, int32_t i, PyObject** out) {
        return ilist()->Pop(h, has_index, i, out);
    }
    static int32_t clear(void* h) { return ilist()->Clear(h); }
    static int32_t inplace_concat(void* h, VariantArg* src) { return ilist()->SqInplaceConcat(h, src); }
    static int32_t inplace_repeat(void* h, int32_t count) { return ilist()->SqInplaceRepeat(h, count); }
    static int32_t mp_remove_items(void* h, int32_t start, int32_t count, int32_t step) {
        return ilist()->MpRemoveItems(h, start, count, step);
    }
};

using ICol = PyShCollectionProtocol<IColTraits>;
using IList = PyShListProtocol<IListTraits>;

}  // namespace

// ---------------------------------------------------------------------------------------
// Collection wrapper
// ---------------------------------------------------------------------------------------
Py_ssize_t wrpPye_bltp_icol_sq_length(PyObject* self) { return ICol::sq_length(self); }
PyObject* wrpPye_bltp_icol_sq_concat(PyObject* self, PyObject* other) { return ICol::sq_concat(self, other); }
PyObject* wrpPye_bltp_icol_sq_repeat(PyObject* self, Py_ssize_t count) { return ICol::sq_repeat(self, count); }
int wrpPye_bltp_icol_sq_contains(PyObject* self, PyObject* value) { return ICol::sq_contains(self, value); }
PyObject* wrpPye_bltp_icol_count(PyObject* self, PyObject* value) { return ICol::count(self, value); }
PyObject* wrpPye_bltp_icol_copy(PyObject* self, PyObject* ignored) { return ICol::copy(self, ignored); }
PyObject* wrpPye_bltp_icol_contains(PyObject* self, PyObject* value) { return ICol::contains(self, value); }
PyObject* wrpPye_bltp_icol_length(PyObject* self, void* closure) { return ICol::length(self, closure); }

// ---------------------------------------------------------------------------------------
// List wrapper
// ---------------------------------------------------------------------------------------
PyObject* wrpPye_bltp_ilist_append(PyObject* self, PyObject* value) { return IList::append(self, value); }
PyObject* wrpPye_bltp_ilist_insert(PyObject* self, PyObject* args) { return IList::insert(self, args); }
PyObject* wrpPye_bltp_ilist_extend(PyObject* self, PyObject* source) { return IList::extend(self, source); }
PyObject* wrpPye_bltp_ilist_remove(PyObject* self, PyObject* value) { return IList::remove(self, value); }
PyObject* wrpPye_bltp_ilist_pop(PyObject* self, PyObject* args) { return IList::pop(self, args); }
PyObject* wrpPye_bltp_ilist_clear(PyObject* self, PyObject* ignored) { return IList::clear(self, ignored); }
PyObject* wrpPye_bltp_ilist_index_by(PyObject* self, PyObject* args) { return IList::index_by(self, args); }
PyObject* wrpPye_bltp_ilist_count(PyObject* self, PyObject* value) { return IList::count(self, value); }
PyObject* wrpPye_bltp_ilist_contains(PyObject* self, PyObject* value) { return IList::contains(self, value); }
PyObject* wrpPye_bltp_ilist_sort(PyObject* self, PyObject* args, PyObject* kwds) {
    return IList::sort(self, args, kwds);
}
PyObject* wrpPye_bltp_ilist_reverse(PyObject* self, PyObject* ignored) { return IList::reverse(self, ignored); }
PyObject* wrpPye_bltp_ilist_copy(PyObject* self, PyObject* ignored) { return IList::copy(self, ignored); }

PyObject* wrpPye_bltp_ilist_sq_concat(PyObject* self, PyObject* other) { return IList::sq_concat(self, other); }
PyObject* wrpPye_bltp_ilist_sq_repeat(PyObject* self, Py_ssize_t count) { return IList::sq_repeat(self, count); }
PyObject* wrpPye_bltp_ilist_sq_item(PyObject* self, Py_ssize_t index) { return IList::sq_item(self, index); }
int wrpPye_bltp_ilist_sq_ssitem(PyObject* self, Py_ssize_t index, PyObject* value) {
    return IList::sq_ssitem(self, index, value);
}
int wrpPye_bltp_ilist_sq_contains(PyObject* self, PyObject* value) { return IList::sq_contains(self, value); }
PyObject* wrpPye_bltp_ilist_sq_inplace_concat(PyObject* self, PyObject* other) {
    return IList::sq_inplace_concat(self, other);
}
PyObject* wrpPye_bltp_ilist_sq_inplace_repeat(PyObject* self, Py_ssize_t count) {
    return IList::sq_inplace_repeat(self, count);
}
PyObject* wrpPye_bltp_ilist_mp_subscript(PyObject* self, PyObject* key) { return IList::mp_subscript(self, key); }
int wrpPye_bltp_ilist_mp_ssubscript(PyObject* self, PyObject* key, PyObject* value) {
    return IList::mp_ssubscript(self, key, value);
}

// ---------------------------------------------------------------------------------------
// Type objects
// ---------------------------------------------------------------------------------------
PySequenceMethods wrpPye_tysd_IColWrapper = {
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

PySequenceMethods wrpPye_tysd_IListWrapper = {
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

PyMappingMethods wrpPye_tygd_IListWrapper = {
    wrpPye_bltp_icol_sq_length,        /* mp_length */
    wrpPye_bltp_ilist_mp_subscript,    /* mp_subscript */
    wrpPye_bltp_ilist_mp_ssubscript,   /* mp_ass_subscript */
};

PyGetSetDef wrpPye_typd_IColWrapper[] = {
    {const_cast<char*>("length"), wrpPye_bltp_icol_length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef wrpPye_typd_IListWrapper[] = {
    {const_cast<char*>("length"), wrpPye_bltp_icol_length, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef wrpPye_tymd_IColWrapper[] = {
    {"count", wrpPye_bltp_icol_count, METH_O, nullptr},
    {"copy", wrpPye_bltp_icol_copy, METH_NOARGS, nullptr},
    {"contains", wrpPye_bltp_icol_contains, METH_O, nullptr},
    SV_WRAPPER_GET_TYPE_METHOD,
    SV_WRAPPER_BUILTIN_METHODS(icol),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef wrpPye_tymd_IListWrapper[] = {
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
    SV_WRAPPER_BUILTIN_METHODS(ilist),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject wrpPye_tyds_IColWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._IColWrapper", PyClrObject, nullptr, &wrpPye_tysd_IColWrapper, nullptr,
    wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_IColWrapper, wrpPye_typd_IColWrapper,
    wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_icol_tp_new);

PyTypeObject wrpPye_tyds_IListWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._IListWrapper", PyClrObject, nullptr, &wrpPye_tysd_IListWrapper,
    &wrpPye_tygd_IListWrapper, wrpPye_bltp_iterable_iter, nullptr, wrpPye_tymd_IListWrapper,
    wrpPye_typd_IListWrapper, wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_ilist_tp_new);
