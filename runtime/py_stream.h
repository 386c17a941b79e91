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
// leaving a Python exception pending; callers test for one after each call. The managed
// side answers bools with one byte (any non-zero value is true); Read gives the bytes read,
// 0 at the end of the stream; SetLength with at_position 1 truncates at the current
// position and ignores the length.
// clang-format off
#define SV_ENTRIES_PyHost_ph_Stream(X)                                              \
    X(CanRead, uint8_t, (void*))                                                    \
    X(CanSeek, uint8_t, (void*))                                                    \
    X(CanWrite, uint8_t, (void*))                                                   \
    X(Length, int64_t, (void*))                                                     \
    X(Position, int64_t, (void*))                                                   \
    X(Close, void, (void*))                                                         \
    X(Flush, void, (void*))                                                         \
    X(Read, int32_t, (void*, void*, int32_t))                                       \
    X(Seek, int64_t, (void*, int64_t, int32_t))                                     \
    X(SetLength, int64_t, (void*, int32_t, int64_t))                                \
    X(Write, void, (void*, void*, int32_t))                                         \
    SV_EP_CLASS_BUILTINS(X)
// clang-format on
SV_DECLARE_ENTRY_TABLE(PyHost_ph_Stream, EntryPointTable, SV_ENTRIES_PyHost_ph_Stream)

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

extern "C" {

// The classifier the stream converter starts with: accept for None, a _StreamWrapper and an
// exact io.BytesIO, io.BufferedReader or io.FileIO (once the io classes are known), which it
// takes without running any Python code; run for anything else. Raises nothing.
PyShArgClass wrpPye_classify_stream_arg(PyObject* obj);

// "O&" converter of stream parameters: kind 0 with a managed handle (null for None) or
// kind 2 with the Python file object (io.RawIOBase, io.BufferedIOBase,
// orlask.basalt.BytesAsStream), which the managed side drives through the raw I/O rows.
int wrpPye_conv_py_to_clr_stream(PyObject* obj, VariantArg* out);

// A stream result: None for a null payload, the very Python object for kind 2, else a
// wrapper of the object's registered type or `_StreamWrapper`. New reference or null.
PyObject* wrpPye_conv_clr_stream_to_py_stream(const PyCollectionArg* value);

}  // extern "C"
