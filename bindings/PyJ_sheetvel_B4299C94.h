// The two enumerations of orlask.sheetvellum (`WeftExceptionType`, `WeftLoadFormat`):
// their entry-point tables, validity gates, building functions, process-wide type pointers
// and the conversions between members and managed 32-bit values. Defined in
// PyJ_sheetvel_B4299C94.cpp.
#pragma once

#include <Python.h>

#include <cstdint>
#include <string>

#include "runtime/exchange_host.h"
#include "runtime/py_essential.h"
#include "runtime/py_gate.h"

// The seven built-in entry points shared by both enumeration tables, in binding order. The
// out values of the casts and of the reinterpretation are enumeration values, not handles.
class PyShEnumerationTable : public EntryPointTable {
public:
    int32_t btp_TypeOf(void** type_out) const { return m_type_of(type_out); }
    int32_t btp_CastTo(const VariantArg* value, int32_t* out) const { return m_cast_to(value, out); }
    int32_t btp_ReInterpretObj(void* handle, int32_t* out) const { return m_reinterpret_obj(handle, out); }
    int32_t btp_AsUniEnum(int32_t value, void** out) const { return m_as_uni_enum(value, out); }
    int32_t btp_CastAs(void* handle, int32_t* out) const { return m_cast_as(handle, out); }
    int32_t btp_IsAssignable(void* handle) const { return m_is_assignable(handle); }
    int32_t btp_GetType(int32_t value, void** out) const { return m_get_type(value, out); }

protected:
    explicit PyShEnumerationTable(const char* class_name);

private:
    int32_t (*m_type_of)(void**) = nullptr;
    int32_t (*m_cast_to)(const VariantArg*, int32_t*) = nullptr;
    int32_t (*m_reinterpret_obj)(void*, int32_t*) = nullptr;
    int32_t (*m_as_uni_enum)(int32_t, void**) = nullptr;
    int32_t (*m_cast_as)(void*, int32_t*) = nullptr;
    int32_t (*m_is_assignable)(void*) = nullptr;
    int32_t (*m_get_type)(int32_t, void**) = nullptr;
};

// "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftExce_A575FC36"
class PyHost_cs_E5FBC96E_WeftExceptionType : public PyShEnumerationTable {
public:
    static const PyHost_cs_E5FBC96E_WeftExceptionType* get_instance();

private:
    PyHost_cs_E5FBC96E_WeftExceptionType();
};

// "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftLoad_7FA9A67C"
class PyHost_cs_3F28EABD_WeftLoadFormat : public PyShEnumerationTable {
public:
    static const PyHost_cs_3F28EABD_WeftLoadFormat* get_instance();

private:
    PyHost_cs_3F28EABD_WeftLoadFormat();
};

// Validity states and gates (own table only).
const PyHostState& wrpPy_uafn_E5FBC96E_WeftExceptionType_get_aggregate_host_state_E5FBC96E();
bool wrpPy_uafn_E5FBC96E_WeftExceptionType_invalidate_E5FBC96E();
const PyHostState& wrpPy_uafn_3F28EABD_WeftLoadFormat_get_aggregate_host_state_3F28EABD();
bool wrpPy_uafn_3F28EABD_WeftLoadFormat_invalidate_3F28EABD();

// The enumeration types once built (null before and after a failed build).
extern PyTypeObject* wrpPy_tyds_E5FBC96E_WeftExceptionType_E5FBC96E;
extern PyTypeObject* wrpPy_tyds_3F28EABD_WeftLoadFormat_3F28EABD;

extern "C" {

// Build the `enum.IntFlag` type: a new reference, or null with an exception set.
PyObject* wrpPy_eypi_E5FBC96E_WeftExceptionType(void);
PyObject* wrpPy_eypi_3F28EABD_WeftLoadFormat(void);

// Managed value -> member (new reference), or null with an exception set.
PyObject* wrpPy_conv_clr_to_py_E5FBC96E_WeftExceptionType(int value);
PyObject* wrpPy_conv_clr_to_py_3F28EABD_WeftLoadFormat(int value);

// "O&" converter of `WeftLoadFormat` arguments: a member (or an instance of a subtype) gives
// its value; anything else TypeError "can't build WeftLoadFormat value from '%s'".
int wrpPy_conv_py_to_clr_3F28EABD_WeftLoadFormat(PyObject* obj, int* out);

}  // extern "C"
