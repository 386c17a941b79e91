// The callback tables handed to the managed side at start-up. They are constant for
// the life of the process, so the managed side keeps the pointers.
#include "runtime/clr_host_init.h"
#include "runtime/py_arrays.h"
#include "runtime/py_types_map.h"
#include "runtime/py_collection_callbacks.h"
#include "runtime/py_rawio.h"
#include "runtime/py_value_callbacks.h"

void* m_py_read_callbacks[11] = {
    reinterpret_cast<void*>(fn_read_py_string),        reinterpret_cast<void*>(fn_read_py_bool),
    reinterpret_cast<void*>(fn_read_py_vers_long),     reinterpret_cast<void*>(fn_read_py_double),
    reinterpret_cast<void*>(fn_read_py_decimal),       reinterpret_cast<void*>(fn_read_py_decimal_tuple),
    reinterpret_cast<void*>(fn_read_py_vers_datetime), reinterpret_cast<void*>(fn_read_py_vers_date),
    reinterpret_cast<void*>(fn_read_py_vers_time),     reinterpret_cast<void*>(fn_read_py_datetimedelta),
    reinterpret_cast<void*>(fn_read_py_guid)};
void* m_py_write_callbacks[14] = {
    reinterpret_cast<void*>(&fn_write_py_tpo),            reinterpret_cast<void*>(fn_write_py_bool),
    reinterpret_cast<void*>(fn_write_py_long),            reinterpret_cast<void*>(fn_write_py_ulong),
    reinterpret_cast<void*>(fn_write_py_longlong),        reinterpret_cast<void*>(fn_write_py_ulonglong),
    reinterpret_cast<void*>(fn_write_py_double),          reinterpret_cast<void*>(fn_write_py_decimal),
    reinterpret_cast<void*>(fn_write_py_date_time),       reinterpret_cast<void*>(fn_write_py_date_time_offset),
    reinterpret_cast<void*>(fn_write_py_datetimedelta),   reinterpret_cast<void*>(fn_write_py_timezone),
    reinterpret_cast<void*>(fn_write_py_guid),            reinterpret_cast<void*>(fn_write_py_char)};
void* m_py_buffer_callbacks[4] = {
    reinterpret_cast<void*>(fn_get_sizeof_py_byffer), reinterpret_cast<void*>(fn_create_py_byffer),
    reinterpret_cast<void*>(fn_read_py_buffer_view),  reinterpret_cast<void*>(fn_release_py_buffer)};
void* m_py_tpo_api_callbacks[1] = {reinterpret_cast<void*>(&fn_try_write_py_tpo)};
void* m_py_iter_callbacks[1] = {reinterpret_cast<void*>(fn_clbk_iter_next)};
void* m_py_ucol_callbacks[11] = {
    reinterpret_cast<void*>(fn_clbk_ucol_list_length),       reinterpret_cast<void*>(fn_clbk_ucol_list_longlength),
    reinterpret_cast<void*>(fn_clbk_ucol_remove_at),         reinterpret_cast<void*>(fn_clbk_ucol_clear),
    reinterpret_cast<void*>(fn_clbk_ucol_sequence_length),   reinterpret_cast<void*>(fn_clbk_ucol_sequence_longlength),
    reinterpret_cast<void*>(fn_clbk_ucol_get_enumerator),    reinterpret_cast<void*>(fn_clbk_ucol_object_length),
    reinterpret_cast<void*>(fn_clbk_ucol_create_fast_list),  reinterpret_cast<void*>(fn_clbk_ucol_create_fast_longlist),
    reinterpret_cast<void*>(fn_clbk_ucol_get_unicode_bytes)};
void* m_py_olist_callbacks[11] = {
    reinterpret_cast<void*>(fn_clbk_olist_get_item),     reinterpret_cast<void*>(fn_clbk_olist_set_item),
    reinterpret_cast<void*>(fn_clbk_olist_add),          reinterpret_cast<void*>(fn_clbk_olist_insert),
    reinterpret_cast<void*>(fn_clbk_olist_remove),       reinterpret_cast<void*>(fn_clbk_olist_contains),
    reinterpret_cast<void*>(fn_clbk_olist_index_of),     reinterpret_cast<void*>(fn_clbk_olist_set_fast_item),
    reinterpret_cast<void*>(fn_clbk_olist_write_clr_ilist),  reinterpret_cast<void*>(fn_clbk_olist_write_clr_arrlist),
    reinterpret_cast<void*>(fn_clbk_olist_write_clr_array)};
void* m_py_oseq_callbacks[3] = {
    reinterpret_cast<void*>(fn_clbk_oseq_get_item), reinterpret_cast<void*>(fn_clbk_oseq_contains),
    reinterpret_cast<void*>(fn_clbk_oseq_index_of)};
void* m_py_rawio_callbacks[13] = {
    reinterpret_cast<void*>(fn_clbk_rawio_write),    reinterpret_cast<void*>(fn_clbk_rawio_write_byte),
    reinterpret_cast<void*>(fn_clbk_rawio_read),     reinterpret_cast<void*>(fn_clbk_rawio_readbyte),
    reinterpret_cast<void*>(fn_clbk_rawio_seek),     reinterpret_cast<void*>(fn_clbk_rawio_truncate),
    reinterpret_cast<void*>(fn_clbk_rawio_flush),    reinterpret_cast<void*>(fn_clbk_rawio_close),
    reinterpret_cast<void*>(fn_clbk_rawio_readable), reinterpret_cast<void*>(fn_clbk_rawio_writable),
    reinterpret_cast<void*>(fn_clbk_rawio_seekable), reinterpret_cast<void*>(fn_clbk_rawio_tell),
    reinterpret_cast<void*>(fn_clbk_rawio_length)};

static void** m_all_py_wrapper_callbacks[9] = {
    m_py_read_callbacks,  m_py_write_callbacks, m_py_buffer_callbacks,
    m_py_tpo_api_callbacks, m_py_iter_callbacks, m_py_ucol_callbacks,
    m_py_olist_callbacks, m_py_oseq_callbacks, m_py_rawio_callbacks};

void*** get_all_py_wrapper_callbacks() { return m_all_py_wrapper_callbacks; }

// The generic tables belong to the generated bindings, which register them
// (fn_register_generic_callbacks).
