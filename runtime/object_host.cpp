#include "runtime/object_host.h"

const ObjectHost* ObjectHost::get_instance() {
    static const ObjectHost instance;
    return &instance;
}

ObjectHost::ObjectHost() : EntryPointTable("Orlask.Bindery.Interop.ObjectHost") {
    static const char* const names[] = {
        "ToStringOfObj", "ToStringOfStc", "GetHashOfObj", "GetHashOfStc", "IsEqualsOfObj",
        "IsEqualsOfStc", "IsTypeOf", "GetTypeName", "GetObjType", "GetStcType", "Dispose"};
    SV_BIND_TABLE(names,
                  reinterpret_cast<void**>(&m_to_string_of_obj),
                  reinterpret_cast<void**>(&m_to_string_of_stc),
                  reinterpret_cast<void**>(&m_get_hash_of_obj),
                  reinterpret_cast<void**>(&m_get_hash_of_stc),
                  reinterpret_cast<void**>(&m_is_equals_of_obj),
                  reinterpret_cast<void**>(&m_is_equals_of_stc),
                  reinterpret_cast<void**>(&m_is_type_of),
                  reinterpret_cast<void**>(&m_get_type_name),
                  reinterpret_cast<void**>(&m_get_obj_type),
                  reinterpret_cast<void**>(&m_get_stc_type),
                  reinterpret_cast<void**>(&m_dispose));
}
