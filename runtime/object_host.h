// "Orlask.Bindery.Interop.ObjectHost": string form, hash, equality, type and disposal
// of managed objects. Each operation reports a managed failure by leaving a Python
// exception pending; callers test for one after the call.
#pragma once
#include "runtime/exchange_host.h"

class ObjectHost : public EntryPointTable {
public:
    static const ObjectHost* get_instance();

    int32_t to_string_of_obj(void* handle, void** out) const { return m_to_string_of_obj(handle, out); }
    int32_t to_string_of_stc(void* handle, void** out) const { return m_to_string_of_stc(handle, out); }
    int32_t get_hash_code_of_obj(void* handle) const { return m_get_hash_of_obj(handle); }
    int32_t get_hash_code_of_stc(void* handle) const { return m_get_hash_of_stc(handle); }
    // The managed side answers with one byte; any non-zero value is true.
    bool equals_of_obj(void* handle, VariantArg* other) const { return m_is_equals_of_obj(handle, other) != 0; }
    bool equals_of_stc(void* handle, VariantArg* other) const { return m_is_equals_of_stc(handle, other) != 0; }
    int32_t is_type_of(void* handle, VariantArg* arg) const { return m_is_type_of(handle, arg); }
    int32_t get_type_name(VariantArg* arg, void** out) const { return m_get_type_name(arg, out); }
    int32_t get_obj_type(void* handle, void** out) const { return m_get_obj_type(handle, out); }
    int32_t get_stc_type(void* handle, void** out) const { return m_get_stc_type(handle, out); }
    int32_t dispose(void* handle) const { return m_dispose(handle); }

private:
    ObjectHost();

    using fn_to_string = int32_t (*)(void*, void**);
    using fn_hash = int32_t (*)(void*);
    using fn_equals = uint8_t (*)(void*, VariantArg*);

    fn_to_string m_to_string_of_obj = nullptr;
    fn_to_string m_to_string_of_stc = nullptr;
    fn_hash m_get_hash_of_obj = nullptr;
    fn_hash m_get_hash_of_stc = nullptr;
    fn_equals m_is_equals_of_obj = nullptr;
    fn_equals m_is_equals_of_stc = nullptr;
    int32_t (*m_is_type_of)(void*, VariantArg*) = nullptr;
    int32_t (*m_get_type_name)(VariantArg*, void**) = nullptr;
    fn_to_string m_get_obj_type = nullptr;
    fn_to_string m_get_stc_type = nullptr;
    int32_t (*m_dispose)(void*) = nullptr;
};
