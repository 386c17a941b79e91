// The stream wrapper of `_bindery._interop`: `_StreamWrapper`, a byte-stream file object
// over a managed System.IO.Stream whose every operation calls an entry point of
// "Orlask.Bindery.Interop.SiApiStream"; the converter that turns a Python object into a
// stream argument; and the conversion of stream results.
#pragma once

#include <Python.h>

#include <cstdint>
#include <string>

#include "runtime/exchange_host.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_essential.h"
#include "runtime/py_gate.h"

// Instance layout of `_StreamWrapper`: the wrapper object followed by the closed flag.
struct PyShStreamObject {
    PyClrObject base;
    int32_t closed;  // 0 open; 1 once close() or __exit__ ran
};

// "Orlask.Bindery.Interop.SiApiStream". Every entry point reports a managed failure by
// leaving a Python exception pending; callers test for one after each call.
class PyHost_ph_Stream : public EntryPointTable {
public:
    static const PyHost_ph_Stream* get_instance();

    // The managed side answers bools with one byte; any non-zero value is true.
    bool can_read(void* handle) const { return m_can_read(handle) != 0; }
    bool can_seek(void* handle) const { return m_can_seek(handle) != 0; }
    bool can_write(void* handle) const { return m_can_write(handle) != 0; }
    int64_t length(void* handle) const { return m_length(handle); }
    int64_t position(void* handle) const { return m_position(handle); }
    void close(void* handle) const { m_close(handle); }
    void flush(void* handle) const { m_flush(handle); }
    // Bytes read into buffer, 0 at the end of the stream.
    int32_t read(void* handle, void* buffer, int32_t count) const { return m_read(handle, buffer, count); }
    int64_t seek(void* handle, int64_t offset, int32_t whence) const { return m_seek(handle, offset, whence); }
    // at_position 1 truncates at the current position and ignores length.
    int64_t set_length(void* handle, int32_t at_position, int64_t length) const {
        return m_set_length(handle, at_position, length);
    }
    void write(void* handle, const void* buffer, int32_t count) const {
        m_write(handle, const_cast<void*>(buffer), count);
    }
    int32_t btp_IsAssignable(void* handle) const { return m_btp_is_assignable(handle); }
    int32_t btp_TypeOf(void** type_out) const { return m_btp_type_of(type_out); }
    int32_t btp_CastTo(const VariantArg* value, void** out) const { return m_btp_cast_to(value, out); }
    int32_t btp_ReInterpretObj(void* handle, void** out) const { return m_btp_reinterpret_obj(handle, out); }
    int32_t btp_CastAs(const VariantArg* value, void** out) const { return m_btp_cast_as(value, out); }

private:
    PyHost_ph_Stream();

    uint8_t (*m_can_read)(void*) = nullptr;
    uint8_t (*m_can_seek)(void*) = nullptr;
    uint8_t (*m_can_write)(void*) = nullptr;
    int64_t (*m_length)(void*) = nullptr;
    int64_t (*m_position)(void*) = nullptr;
    void (*m_close)(void*) = nullptr;
    void (*m_flush)(void*) = nullptr;
    int32_t (*m_read)(void*, void*, int32_t) = nullptr;
    int64_t (*m_seek)(void*, int64_t, int32_t) = nullptr;
    int64_t (*m_set_length)(void*, int32_t, int64_t) = nullptr;
    void (*m_write)(void*, void*, int32_t) = nullptr;
    int32_t (*m_btp_is_assignable)(void*) = nullptr;
    int32_t (*m_btp_type_of)(void**) = nullptr;
    int32_t (*m_btp_cast_to)(const VariantArg*, void**) = nullptr;
    int32_t (*m_btp_reinterpret_obj)(void*, void**) = nullptr;
    int32_t (*m_btp_cast_as)(const VariantArg*, void**) = nullptr;
};

// "orlask.sheetvellum._bindery._interop._StreamWrapper"; readied and added to the
// sub-module by its registration (interface set {_IDisposableWrapper}).
extern PyTypeObject wrpPye_tyds_StreamWrapper;
extern PyMethodDef wrpPye_tymd_StreamWrapper[];

// Gate of the type (own table only): false when valid; true with TypeError set. Also the
// state getter wrpPye_uafn_stream_get_aggregate_host_state and the creation slot
// wrpPye_tpsb_stream_tp_new.
SV_DECLARE_WRAPPER_GATE(stream)
// True with the binding message in `out` when the type cannot be used.
bool wrpPye_bltp_stream_is_not_valid(std::string& out);

// 1 when the stream converter certainly accepts `obj` without running any Python code
// (None, a _StreamWrapper, an exact io.BytesIO, io.BufferedReader or io.FileIO once the io
// classes are known); 0 when only converting it tells. Raises nothing.
int wrpPye_stream_arg_precheck(PyObject* obj);

extern "C" {

// "O&" converter of stream parameters: kind 0 with a managed handle (null for None) or
// kind 2 with the Python file object (io.RawIOBase, io.BufferedIOBase,
// orlask.basalt.BytesAsStream), which the managed side drives through the raw I/O rows.
int wrpPye_conv_py_to_clr_stream(PyObject* obj, VariantArg* out);

// A stream result: None for a null payload, the very Python object for kind 2, else a
// wrapper of the object's registered type or `_StreamWrapper`. New reference or null.
PyObject* wrpPye_conv_clr_stream_to_py_stream(const PyCollectionArg* value);

}  // extern "C"
