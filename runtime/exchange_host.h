// Entry-point tables: one process-wide object per managed class, holding the native
// entry points of that class's static methods, bound once by name through the host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class HostEnvironment;
struct VariantArg;

// "While initializing the host for the '<type> (Assembly=<assembly>)' type, an error
// occurred - Method '<method>' not found (error=<error>)"
std::string missing_method_error_message(const char* assembly, const char* type,
                                         const char* method, int32_t error);

// State and binding shared by every table: the assembly name (borrowed from
// ExchangeHost), the not-valid flag and the binding message.
class EntryPointTable {
public:
    bool is_not_valid() const { return m_not_valid; }
    const std::string& error_msg() const { return m_error_msg; }

    // Binds one entry point of `m_class_name` into `slot`; on failure records the
    // binding message, sets the not-valid flag and returns false.
    bool set_method_ptr(const HostEnvironment& host, const char* method, void** slot);

protected:
    explicit EntryPointTable(const char* class_name) : m_class_name(class_name) {}
    EntryPointTable(const EntryPointTable&) = delete;
    EntryPointTable& operator=(const EntryPointTable&) = delete;

    // Binds `count` entry points in order, stopping at the first failure. The
    // assembly name comes from ExchangeHost, which must be initialised first; any
    // failure to reach the host leaves the table not valid with the failure's text.
    void bind_all(const char* const* methods, void** const* slots, size_t count);

    const char* m_assembly_name = nullptr;
    bool m_not_valid = false;
    std::string m_error_msg;
    const char* m_class_name;
};

// Declares a table's binding list from parallel arrays of names and slots.
#define SV_BIND_TABLE(names, ...)                                                   \
    do {                                                                            \
        void** const slots_[] = {__VA_ARGS__};                                      \
        static_assert(sizeof(names) / sizeof(names[0]) == sizeof(slots_) / sizeof(slots_[0]), \
                      "every entry point needs a slot");                            \
        bind_all(names, slots_, sizeof(slots_) / sizeof(slots_[0]));           \
    } while (0)

// The managed bridge "Orlask.Bindery.Interop.ExchangeHost": callback registration,
// handle release and type names. Built empty; bound by initialize().
class ExchangeHost {
public:
    static ExchangeHost* get_instance();

    // Keeps `assembly` (not copied; it must live for the whole process) and binds
    // all 15 entry points again from the start. False with error_msg() on failure.
    bool initialize(const char* assembly);
    const char* get_assembly_name() const { return m_assembly_name; }
    const std::string& error_msg() const { return m_error_msg; }

    // Returns a new heap std::u16string* with the managed type's full name; the
    // caller owns it.
    void* get_type_name(void* handle) const { return m_get_type_name(handle); }
    void set_exception_callback(void* fn) const { m_set_exception_callback(fn); }
    void set_catch_and_clear_error_callback(void* fn) const { m_set_catch_and_clear_error_callback(fn); }
    void set_u16_bytes_builder_callback(void* fn) const { m_set_u16_str_builder_callback(fn); }
    void set_py_str_builder_callback(void* fn) const { m_set_py_str_builder_callback(fn); }
    void set_py_unraisable_str_builder(void* fn) const { m_set_py_unraisable_str_builder_callback(fn); }
    void set_py_bytes_builder_callback(void* fn) const { m_set_py_bytes_builder_callback(fn); }
    void set_py_obj_api_callbacks(void** table) const { m_set_py_obj_api_callbacks(table); }
    void set_py_static_callbacks(void*** tables) const { m_set_py_static_callbacks(tables); }
    void set_py_generic_callbacks(void*** tables) const { m_set_py_generic_callbacks(tables); }
    void free_pending_args(VariantArg* args, int32_t count) const { m_free_pending_args(args, count); }
    void free_instance(void* handle) const { m_free_instance(handle); }
    void free_struct(void* handle) const { m_free_struct(handle); }
    void init_services() const { m_init_services(); }
    void* box_stc_target(void* handle) const { return m_box_stc_target(handle); }

private:
    ExchangeHost() = default;
    ExchangeHost(const ExchangeHost&) = delete;
    ExchangeHost& operator=(const ExchangeHost&) = delete;

    using fn_handle_to_ptr = void* (*)(void*);
    using fn_set_ptr = void (*)(void*);
    using fn_set_table = void (*)(void**);
    using fn_set_tables = void (*)(void***);
    using fn_handle = void (*)(void*);

    fn_handle_to_ptr m_get_type_name = nullptr;
    fn_set_ptr m_set_exception_callback = nullptr;
    fn_set_ptr m_set_catch_and_clear_error_callback = nullptr;
    fn_set_ptr m_set_u16_str_builder_callback = nullptr;
    fn_set_ptr m_set_py_str_builder_callback = nullptr;
    fn_set_ptr m_set_py_unraisable_str_builder_callback = nullptr;
    fn_set_ptr m_set_py_bytes_builder_callback = nullptr;
    fn_set_table m_set_py_obj_api_callbacks = nullptr;
    fn_set_tables m_set_py_static_callbacks = nullptr;
    fn_set_tables m_set_py_generic_callbacks = nullptr;
    void (*m_free_pending_args)(VariantArg*, int32_t) = nullptr;
    fn_handle m_free_instance = nullptr;
    fn_handle m_free_struct = nullptr;
    void (*m_init_services)() = nullptr;
    fn_handle_to_ptr m_box_stc_target = nullptr;

    const char* m_assembly_name = nullptr;
    std::string m_error_msg;
};
