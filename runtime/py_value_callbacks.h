// Value rows of the callback tables: how managed code reads the Python value of a variant
// record (read table), builds Python values to hand back (write table) and reads
// bytes-like values through a buffer whose memory it provides (buffer table). The object
// rows (write row 1 and the type-object row) live with the type registry.
//
// The value a read row works on is borrowed; the managed side calls the row that matches
// the value's variant kind, so only the decimal row tests the value's type. Write rows
// return a new reference that the managed side owns, or null with the exception pending.
// No row lets a C++ exception escape, and every failure code comes with an exception.
#pragma once

#include <Python.h>

#include <cstdint>

#include "runtime/py_essential.h"

extern "C" {

// ---- Read table (m_py_read_callbacks) --------------------------------------------------

// Row 1, str (kind 3): the zero-copy view of fn_conv_py_string_to_clr_string_value; 1/0.
int32_t fn_read_py_string(PyObject* value, PyStringArg* out) noexcept;
// Row 2, bool (kind 5): the truth value as 0 or 1. A truth test that raises reads as 1
// and leaves its exception pending (the managed call's caller raises it).
bool fn_read_py_bool(PyObject* value) noexcept;
// Row 3, int (kind 6): 1 within int32, 2 within int64, 3 within uint64 (the bits stored
// in the int64); 0 with TypeError "can't build integer value from '%s'" otherwise.
int32_t fn_read_py_vers_long(PyObject* value, int64_t* out) noexcept;
// Row 4, float (kind 7) or anything float() accepts: 1/0.
int32_t fn_read_py_double(PyObject* value, double* out) noexcept;
// Row 5, Decimal or DecimalTuple (kind 8): four words lo, mid, hi, flags; 1/0.
int32_t fn_read_py_decimal(PyObject* value, uint32_t* words) noexcept;
// Row 6, DecimalTuple (kind 9), or anything with exponent, sign and digits; 1/0.
int32_t fn_read_py_decimal_tuple(PyObject* value, uint32_t* words) noexcept;
// Row 7, datetime (kind 10): two words; 1 DateTime, 2 DateTimeOffset, 0.
int32_t fn_read_py_vers_datetime(PyObject* value, int64_t* words) noexcept;
// Row 8, date (kind 11): one DateTime word; 1/0.
int32_t fn_read_py_vers_date(PyObject* value, int64_t* out) noexcept;
// Row 9, time (kind 12): two words; 1 naive, 2 aware, 0.
int32_t fn_read_py_vers_time(PyObject* value, int64_t* words) noexcept;
// Row 10, timedelta (kind 13): TimeSpan ticks; 1/0.
int32_t fn_read_py_datetimedelta(PyObject* value, int64_t* out) noexcept;
// Row 11, UUID (kind 14): the 16 bytes of bytes_le; no result (a value without a 16-byte
// bytes_le leaves zeros and its exception pending).
void fn_read_py_guid(PyObject* value, uint8_t* out) noexcept;

// ---- Write table (m_py_write_callbacks; row 1 is fn_write_py_tpo) ----------------------

// Row 2: True for any non-zero byte, else False.
PyObject* fn_write_py_bool(uint8_t value) noexcept;
PyObject* fn_write_py_long(int32_t value) noexcept;        // row 3
PyObject* fn_write_py_ulong(uint32_t value) noexcept;      // row 4
PyObject* fn_write_py_longlong(int64_t value) noexcept;    // row 5
PyObject* fn_write_py_ulonglong(uint64_t value) noexcept;  // row 6
PyObject* fn_write_py_double(double value) noexcept;       // row 7
// Row 8: four words lo, mid, hi, flags -> decimal.Decimal.
PyObject* fn_write_py_decimal(const uint32_t* words) noexcept;
// Row 9: DateTime word and offset ticks -> datetime (naive, UTC or fixed offset by kind).
PyObject* fn_write_py_date_time(const int64_t* words) noexcept;
// Row 10: wall-clock ticks and offset ticks -> aware datetime.
PyObject* fn_write_py_date_time_offset(const int64_t* words) noexcept;
// Row 11: TimeSpan ticks -> timedelta.
PyObject* fn_write_py_datetimedelta(int64_t ticks) noexcept;
// Row 12: datetime.timezone(offset) for length -1, else timezone(offset, name).
PyObject* fn_write_py_timezone(const char16_t* name, int32_t length, int64_t offset) noexcept;
// Row 13: 16 bytes in managed GUID order -> uuid.UUID.
PyObject* fn_write_py_guid(const uint8_t* bytes16) noexcept;
// Row 14: one UTF-16 code unit -> one-character str.
PyObject* fn_write_py_char(uint16_t unit) noexcept;

// ---- Buffer table (m_py_buffer_callbacks) ----------------------------------------------

// Row 1: sizeof(Py_buffer), 80 in every supported interpreter.
int32_t fn_get_sizeof_py_byffer(void) noexcept;
// Row 2: zeroes the Py_buffer-sized memory the managed side provides.
void fn_create_py_byffer(void* memory) noexcept;
// Row 3: acquires a C-contiguous buffer of the value into `view` and fills `out`: 1, or 0
// with BufferError. The record is reset first; once `acquired` is 1 the buffer must be
// released through row 4, also when the row failed.
int32_t fn_read_py_buffer_view(PyObject* value, Py_buffer* view, PyBytesArg* out) noexcept;
// Row 4: releases a buffer acquired by row 3 (a zeroed, never acquired view is ignored).
void fn_release_py_buffer(Py_buffer* view) noexcept;

}  // extern "C"
