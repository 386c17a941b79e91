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
// clang-format off
#define SV_ENTRIES_PyShEnumeration(X)                                               \
    X(btp_TypeOf, int32_t, (void**))                                                \
    X(btp_CastTo, int32_t, (const VariantArg*, int32_t*))                           \
    X(btp_ReInterpretObj, int32_t, (void*, int32_t*))                               \
    X(btp_AsUniEnum, int32_t, (int32_t, void**))                                    \
    X(btp_CastAs, int32_t, (void*, int32_t*))                                       \
    X(btp_IsAssignable, int32_t, (void*))                                           \
    X(btp_GetType, int32_t, (int32_t, void**))
// clang-format on

// "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftExce_A575FC36"
SV_DECLARE_ENTRY_TABLE(PyHost_cs_E5FBC96E_WeftExceptionType, EntryPointTable, SV_ENTRIES_PyShEnumeration)
// "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftLoad_7FA9A67C"
SV_DECLARE_ENTRY_TABLE(PyHost_cs_3F28EABD_WeftLoadFormat, EntryPointTable, SV_ENTRIES_PyShEnumeration)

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
