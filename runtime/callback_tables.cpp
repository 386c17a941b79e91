// The callback tables handed to the managed side at start-up. They are constant for
// the life of the process, so the managed side keeps the pointers.
#include "runtime/clr_host_init.h"
#include "runtime/py_arrays.h"
#include "runtime/py_collection_callbacks.h"
#include "runtime/py_cpp_guard.h"
#include "runtime/py_rawio.h"
#include "runtime/py_types_map.h"
#include "runtime/py_value_callbacks.h"

// clang-format off
void* m_py_read_callbacks[11] = {
    SV_CALLBACK_ROW(fn_read_py_string),        SV_CALLBACK_ROW(fn_read_py_bool),
    SV_CALLBACK_ROW(fn_read_py_vers_long),     SV_CALLBACK_ROW(fn_read_py_double),
    SV_CALLBACK_ROW(fn_read_py_decimal),       SV_CALLBACK_ROW(fn_read_py_decimal_tuple),
    SV_CALLBACK_ROW(fn_read_py_vers_datetime), SV_CALLBACK_ROW(fn_read_py_vers_date),
    SV_CALLBACK_ROW(fn_read_py_vers_time),     SV_CALLBACK_ROW(fn_read_py_datetimedelta),
    SV_CALLBACK_ROW(fn_read_py_guid)};
// Each row is an SV_CALLBACK_ROW thunk, so every call from the managed side passes through
// PyShCallbackScope, and a forked child ends before returning. A row's position is its index in
// the table. The bound equals the entry count: a smaller bound fails to compile, and a larger one
// leaves trailing null entries.
void* m_py_write_callbacks[14] = {
    SV_CALLBACK_ROW(fn_write_py_tpo),           SV_CALLBACK_ROW(fn_write_py_bool),
    SV_CALLBACK_ROW(fn_write_py_long),          SV_CALLBACK_ROW(fn_write_py_ulong),
    SV_CALLBACK_ROW(fn_write_py_longlong),      SV_CALLBACK_ROW(fn_write_py_ulonglong),
    SV_CALLBACK_ROW(fn_write_py_double),        SV_CALLBACK_ROW(fn_write_py_decimal),
    SV_CALLBACK_ROW(fn_write_py_date_time),     SV_CALLBACK_ROW(fn_write_py_date_time_offset),
    SV_CALLBACK_ROW(fn_write_py_datetimedelta), SV_CALLBACK_ROW(fn_write_py_timezone),
    SV_CALLBACK_ROW(fn_write_py_guid),          SV_CALLBACK_ROW(fn_write_py_char)};
// Four buffer rows, in the order size query, creation, view read and release; the odd spelling in
// the names is used as it stands.
void* m_py_buffer_callbacks[4] = {
    SV_CALLBACK_ROW(fn_get_sizeof_py_byffer), SV_CALLBACK_ROW(fn_create_py_byffer),
    SV_CALLBACK_ROW(fn_read_py_buffer_view),  SV_CALLBACK_ROW(fn_release_py_buffer)};
// Single-row tables are still arrays, so every entry of the outer table has the same void** shape.
void* m_py_tpo_api_callbacks[1] = {SV_CALLBACK_ROW(fn_try_write_py_tpo)};
// One row, the step of an iteration.
void* m_py_iter_callbacks[1] = {SV_CALLBACK_ROW(fn_clbk_iter_next)};
// Eleven rows over collections: length queries in two widths, removal, clearing, enumerator and
// fast-list creation, and unicode bytes.
void* m_py_ucol_callbacks[11] = {
    SV_CALLBACK_ROW(fn_clbk_ucol_list_length),      SV_CALLBACK_ROW(fn_clbk_ucol_list_longlength),
    SV_CALLBACK_ROW(fn_clbk_ucol_remove_at),        SV_CALLBACK_ROW(fn_clbk_ucol_clear),
    SV_CALLBACK_ROW(fn_clbk_ucol_sequence_length),  SV_CALLBACK_ROW(fn_clbk_ucol_sequence_longlength),
    SV_CALLBACK_ROW(fn_clbk_ucol_get_enumerator),   SV_CALLBACK_ROW(fn_clbk_ucol_object_length),
    SV_CALLBACK_ROW(fn_clbk_ucol_create_fast_list), SV_CALLBACK_ROW(fn_clbk_ucol_create_fast_longlist),
    SV_CALLBACK_ROW(fn_clbk_ucol_get_unicode_bytes)};
// Eleven list rows: item access, membership, search, and writes into three managed collection
// kinds.
void* m_py_olist_callbacks[11] = {
    SV_CALLBACK_ROW(fn_clbk_olist_get_item),        SV_CALLBACK_ROW(fn_clbk_olist_set_item),
    SV_CALLBACK_ROW(fn_clbk_olist_add),             SV_CALLBACK_ROW(fn_clbk_olist_insert),
    SV_CALLBACK_ROW(fn_clbk_olist_remove),          SV_CALLBACK_ROW(fn_clbk_olist_contains),
    SV_CALLBACK_ROW(fn_clbk_olist_index_of),        SV_CALLBACK_ROW(fn_clbk_olist_set_fast_item),
    SV_CALLBACK_ROW(fn_clbk_olist_write_clr_ilist), SV_CALLBACK_ROW(fn_clbk_olist_write_clr_arrlist),
    SV_CALLBACK_ROW(fn_clbk_olist_write_clr_array)};
// Three read-only sequence rows, a subset of the list operations above.
void* m_py_oseq_callbacks[3] = {
    SV_CALLBACK_ROW(fn_clbk_oseq_get_item), SV_CALLBACK_ROW(fn_clbk_oseq_contains),
    SV_CALLBACK_ROW(fn_clbk_oseq_index_of)};
// Thirteen raw I/O rows: reads and writes, positioning, capability queries, flush, close and
// length.
void* m_py_rawio_callbacks[13] = {
    SV_CALLBACK_ROW(fn_clbk_rawio_write),    SV_CALLBACK_ROW(fn_clbk_rawio_write_byte),
    SV_CALLBACK_ROW(fn_clbk_rawio_read),     SV_CALLBACK_ROW(fn_clbk_rawio_readbyte),
    SV_CALLBACK_ROW(fn_clbk_rawio_seek),     SV_CALLBACK_ROW(fn_clbk_rawio_truncate),
    SV_CALLBACK_ROW(fn_clbk_rawio_flush),    SV_CALLBACK_ROW(fn_clbk_rawio_close),
    SV_CALLBACK_ROW(fn_clbk_rawio_readable), SV_CALLBACK_ROW(fn_clbk_rawio_writable),
    SV_CALLBACK_ROW(fn_clbk_rawio_seekable), SV_CALLBACK_ROW(fn_clbk_rawio_tell),
    SV_CALLBACK_ROW(fn_clbk_rawio_length)};

// The nine tables in a fixed order; the start-up sequence hands this array to SetPyStaticCallbacks
// through get_all_py_wrapper_callbacks. No count or terminator is stored, either here or in any
// inner table, so the sizes are known only from these declared bounds.
static void** m_all_py_wrapper_callbacks[9] = {
    m_py_read_callbacks,  m_py_write_callbacks, m_py_buffer_callbacks,
    m_py_tpo_api_callbacks, m_py_iter_callbacks, m_py_ucol_callbacks,
    m_py_olist_callbacks, m_py_oseq_callbacks, m_py_rawio_callbacks};
// clang-format on

void*** get_all_py_wrapper_callbacks() { return m_all_py_wrapper_callbacks; }

// The generic tables belong to the generated bindings, which register them
// (fn_register_generic_callbacks).
