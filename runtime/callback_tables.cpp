// The callback tables handed to the managed side at start-up. They are constant for
// the life of the process, so the managed side keeps the pointers. Rows that the
// runtime does not serve yet are null.
#include "runtime/clr_host_init.h"

void* m_py_read_callbacks[11] = {};
void* m_py_write_callbacks[14] = {};
void* m_py_buffer_callbacks[4] = {};
void* m_py_tpo_api_callbacks[1] = {};
void* m_py_iter_callbacks[1] = {};
void* m_py_ucol_callbacks[11] = {};
void* m_py_olist_callbacks[11] = {};
void* m_py_oseq_callbacks[3] = {};
void* m_py_rawio_callbacks[13] = {};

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
