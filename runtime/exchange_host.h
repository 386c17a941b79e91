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
std::string missing_method_error_message(const char* assembly, const char* type, const char* method, int32_t error);

// State and binding shared by every table: the assembly name (borrowed from
// ExchangeHost), the not-valid flag and the binding message.
class EntryPointTable {
public:
    bool is_not_valid() const { return m_not_valid; }
    const std::string& error_msg() const { return m_error_msg; }

    // Binds one entry point of `m_class_name` into `slot`; on failure records the
    // binding message, sets the not-valid flag and returns false.
    bool set_method_ptr(const HostEnvironment& host, const char* method, void** slot) noexcept;

protected:
    explicit EntryPointTable(const char* class_name) : m_class_name(class_name) {}
    EntryPointTable(const EntryPointTable&) = delete;
    EntryPointTable& operator=(const EntryPointTable&) = delete;

    // Binds `count` entry points in order, stopping at the first failure. The
    // assembly name comes from ExchangeHost, which must be initialised first; any
    // failure to reach the host leaves the table not valid with the failure's text.
    // Never throws, so building a table on its first use cannot fail a call.
    void bind_all(const char* const* methods, void** const* slots, size_t count) noexcept;

    const char* m_assembly_name = nullptr;
    bool m_not_valid = false;
    std::string m_error_msg;
    const char* m_class_name;
};

// One bound entry point: a native function pointer, called with its arguments unchanged.
template <class Sig>
struct PyShEntry;
template <class R, class... A>
struct PyShEntry<R(A...)> {
    R (*fn)(A...) = nullptr;
    R operator()(A... a) const { return fn(a...); }
};

// Every table is written as one X-macro list of rows X(entry point name, native result,
// (native parameters)) in binding order; the C++ member is named as the managed entry
// point. SV_EP_MEMBERS declares the members, SV_EP_BIND binds them in row order.
#define SV_EP_MEMBER(name, result, params) PyShEntry<result params> name;
#define SV_EP_NAME(name, result, params) #name,
#define SV_EP_SLOT(name, result, params) reinterpret_cast<void**>(&name.fn),
#define SV_EP_MEMBERS(ENTRIES) ENTRIES(SV_EP_MEMBER)
// clang-format off
#define SV_EP_BIND(ENTRIES)                                                         \
    do {                                                                            \
        static const char* const names_[] = {ENTRIES(SV_EP_NAME)};                  \
        SV_BIND_TABLE(names_, ENTRIES(SV_EP_SLOT));                                 \
    } while (0)
// clang-format on

// A process-wide table class over `Base` (EntryPointTable or a class of it), bound on the
// first get_instance(): SV_DECLARE_ENTRY_TABLE in a header, SV_DEFINE_ENTRY_TABLE once.
// clang-format off
#define SV_DECLARE_ENTRY_TABLE(Table, Base, ENTRIES)                                \
    class Table : public Base {                                                     \
    public:                                                                         \
        static const Table* get_instance();                                         \
        SV_EP_MEMBERS(ENTRIES)                                                      \
                                                                                    \
    private:                                                                        \
        Table();                                                                    \
    };
#define SV_DEFINE_ENTRY_TABLE(Table, Base, managed_class, ENTRIES)                  \
    const Table* Table::get_instance() {                                            \
        static const Table instance;                                                \
        return &instance;                                                           \
    }                                                                               \
    Table::Table() : Base(managed_class) { SV_EP_BIND(ENTRIES); }
// clang-format on

// Declares a table's binding list from parallel arrays of names and slots.
// clang-format off
#define SV_BIND_TABLE(names, ...)                                                   \
    do {                                                                            \
        void** const slots_[] = {__VA_ARGS__};                                      \
        static_assert(sizeof(names) / sizeof(names[0]) == sizeof(slots_) / sizeof(slots_[0]), \
                      "every entry point needs a slot");                            \
        bind_all(names, slots_, sizeof(slots_) / sizeof(slots_[0]));           \
    } while (0)
// clang-format on

// The managed bridge "Orlask.Bindery.Interop.ExchangeHost": callback registration, handle
// release and type names, in binding order. GetTypeName returns a new heap
// std::u16string* with the managed type's full name, which the caller owns. "FreeInstance"
// is bound twice: FreeInstance releases class handles, FreeStruct (the second binding of
// "FreeInstance") struct handles.
// clang-format off
#define SV_ENTRIES_ExchangeHost_Head(X)                                             \
    X(GetTypeName, void*, (void*))                                                  \
    X(SetExceptionCallback, void, (void*))                                          \
    X(SetCatchAndClearErrorCallback, void, (void*))                                 \
    X(SetU16StrBuilderCallback, void, (void*))                                      \
    X(SetPyUnraisableStrBuilderCallback, void, (void*))                             \
    X(SetPyStrBuilderCallback, void, (void*))                                       \
    X(SetPyBytesBuilderCallback, void, (void*))                                     \
    X(SetPyObjApiCallbacks, void, (void**))                                         \
    X(SetPyStaticCallbacks, void, (void***))                                        \
    X(SetPyGenericCallbacks, void, (void***))                                       \
    X(FreePendingArgs, void, (VariantArg*, int32_t))                                \
    X(FreeInstance, void, (void*))
#define SV_ENTRIES_ExchangeHost_Tail(X)                                             \
    X(InitServices, void, ())                                                       \
    X(BoxStcTarget, void*, (void*))
// clang-format on

// Built empty; bound by initialize().
class ExchangeHost {
public:
    static ExchangeHost* get_instance();

    // Keeps `assembly` (not copied; it must live for the whole process) and binds
    // all 15 entry points again from the start. False with error_msg() on failure.
    bool initialize(const char* assembly);
    const char* get_assembly_name() const { return m_assembly_name; }
    const std::string& error_msg() const { return m_error_msg; }

    SV_EP_MEMBERS(SV_ENTRIES_ExchangeHost_Head)
    PyShEntry<void(void*)> FreeStruct;
    SV_EP_MEMBERS(SV_ENTRIES_ExchangeHost_Tail)

private:
    ExchangeHost() = default;
    ExchangeHost(const ExchangeHost&) = delete;
    ExchangeHost& operator=(const ExchangeHost&) = delete;

    const char* m_assembly_name = nullptr;
    std::string m_error_msg;
};
