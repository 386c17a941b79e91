// The callback tables handed to the managed side at start-up. They are constant for
// the life of the process, so the managed side keeps the pointers. Rows that the
// runtime does not serve yet are null.
#include "runtime/clr_host_init.h"
#include "runtime/py_types_map.h"
#include "runtime/py_rawio.h"

void* m_py_read_callbacks[11] = {};
void* m_py_write_callbacks[14] = {reinterpret_cast<void*>(&fn_write_py_tpo)};
void* m_py_buffer_callbacks[4] = {};
void* m_py_tpo_api_callbacks[1] = {reinterpret_cast<void*>(&fn_try_write_py_tpo)};
void* m_py_iter_callbacks[1] = {};
void* m_py_ucol_callbacks[11] = {};
void* m_py_olist_callbacks[11] = {};
void* m_py_oseq_callbacks[3] = {};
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

void* m_pygn_pylist_CBE911FC_callbacks[1] = {};
void* m_pygn_pyseq_CBE911FC_callbacks[1] = {};

static void** m_all_py_generic_callbacks[2] = {m_pygn_pylist_CBE911FC_callbacks,
                                               m_pygn_pyseq_CBE911FC_callbacks};

void*** get_all_pygn_generic_callbacks() { return m_all_py_generic_callbacks; }
