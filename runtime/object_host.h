// "Orlask.Bindery.Interop.ObjectHost": string form, hash, equality, type and disposal
// of managed objects. Each operation reports a managed failure by leaving a Python
// exception pending; callers test for one after the call. IsEqualsOfObj and IsEqualsOfStc
// answer with one byte; any non-zero value is true.
#pragma once
#include "runtime/exchange_host.h"

// clang-format off
#define SV_ENTRIES_ObjectHost(X)                                                    \
    X(ToStringOfObj, int32_t, (void*, void**))                                      \
    X(ToStringOfStc, int32_t, (void*, void**))                                      \
    X(GetHashOfObj, int32_t, (void*))                                               \
    X(GetHashOfStc, int32_t, (void*))                                               \
    X(IsEqualsOfObj, uint8_t, (void*, VariantArg*))                                 \
    X(IsEqualsOfStc, uint8_t, (void*, VariantArg*))                                 \
    X(IsTypeOf, int32_t, (void*, VariantArg*))                                      \
    X(GetTypeName, int32_t, (VariantArg*, void**))                                  \
    X(GetObjType, int32_t, (void*, void**))                                         \
    X(GetStcType, int32_t, (void*, void**))                                         \
    X(Dispose, int32_t, (void*))
// clang-format on
SV_DECLARE_ENTRY_TABLE(ObjectHost, EntryPointTable, SV_ENTRIES_ObjectHost)
