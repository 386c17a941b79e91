#include "runtime/exchange_host.h"

#include <exception>

#include "host/host_environment.h"

namespace {
const char* text_or_empty(const char* s) { return s ? s : ""; }

// The process-wide host; the bridge start-up has started it before any table is built.
const HostEnvironment& started_host() {
    return HostEnvironment::instance(nullptr, false, nullptr, nullptr, nullptr, nullptr);
}

bool bind_one(const HostEnvironment& host, const char* assembly, const char* type, const char* method, void** slot,
              std::string& message) {
    int rc = assembly ? host.try_create_delegate(assembly, type, method, slot) : -1;
    if (rc == 0)
        return true;
    message = missing_method_error_message(assembly, type, method, rc);
    return false;
}

// The text of the exception in flight; empty when even that cannot be stored. Call it
// only from inside a catch block.
void store_failure_text(const char* type, std::string& message) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = std::string("unknown error while binding '") + text_or_empty(type) + "'";
        }
    } catch (...) {
        message.clear();
    }
}

// Binds the entry points in order and stops at the first failure. A host that cannot
// be reached (not started, or its start failed) fails the binding with its text. Never
// throws: every table is built from it on the first use, from any call.
bool bind_entry_points(const char* assembly, const char* type, const char* const* methods, void** const* slots,
                       size_t count, std::string& message) noexcept {
    try {
        const HostEnvironment& host = started_host();
        for (size_t i = 0; i < count; ++i)
            if (!bind_one(host, assembly, type, methods[i], slots[i], message))
                return false;
        return true;
    } catch (...) {
        store_failure_text(type, message);
    }
    return false;
}
}  // namespace

std::string missing_method_error_message(const char* assembly, const char* type, const char* method, int32_t error) {
    std::string msg = "While initializing the host for the '";
    msg += text_or_empty(type);
    msg += " (Assembly=";
    msg += text_or_empty(assembly);
    msg += ")' type, an error occurred - Method '";
    msg += text_or_empty(method);
    msg += "' not found (error=";
    msg += std::to_string(error);
    msg += ")";
    return msg;
}

bool EntryPointTable::set_method_ptr(const HostEnvironment& host, const char* method, void** slot) noexcept {
    try {
        if (bind_one(host, m_assembly_name, m_class_name, method, slot, m_error_msg))
            return true;
    } catch (...) {
        store_failure_text(m_class_name, m_error_msg);
    }
    m_not_valid = true;
    return false;
}

void EntryPointTable::bind_all(const char* const* methods, void** const* slots, size_t count) noexcept {
    m_assembly_name = ExchangeHost::get_instance()->get_assembly_name();
    if (!bind_entry_points(m_assembly_name, m_class_name, methods, slots, count, m_error_msg))
        m_not_valid = true;
}

ExchangeHost* ExchangeHost::get_instance() {
    static ExchangeHost instance;
    return &instance;
}

bool ExchangeHost::initialize(const char* assembly) {
    m_assembly_name = assembly;
    static const char* const names[] = {SV_ENTRIES_ExchangeHost_Head(SV_EP_NAME) "FreeInstance",
                                        SV_ENTRIES_ExchangeHost_Tail(SV_EP_NAME)};
    void** const slots[] = {SV_ENTRIES_ExchangeHost_Head(SV_EP_SLOT) reinterpret_cast<void**>(&FreeStruct.fn),
                            SV_ENTRIES_ExchangeHost_Tail(SV_EP_SLOT)};
    static_assert(sizeof(names) / sizeof(names[0]) == sizeof(slots) / sizeof(slots[0]), "");
    return bind_entry_points(m_assembly_name, "Orlask.Bindery.Interop.ExchangeHost", names, slots,
                             sizeof(slots) / sizeof(slots[0]), m_error_msg);
}
