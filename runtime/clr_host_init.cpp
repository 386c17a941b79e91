/*
 * Starts the .NET side once the bindings have registered their generic callback tables.
 * initialize_clr_host checks that registration and runs start_bridge through fn_guard_cpp.
 * start_bridge brings up the host environment, binds ExchangeHost, hands it every native callback,
 * runs InitServices and then requires a valid ObjectHost. The fork guard's signal snapshot is
 * taken before the host starts, and the fork handlers are registered only after it has started.
 * Every failure returns -1 with a Python exception set.
 */
#include <Python.h>

#include "runtime/clr_host_init.h"

#include <exception>
#include <string>

#include "host/host_environment.h"
#include "host/host_load_error.h"
#include "runtime/clr_fork_guard.h"
#include "runtime/exchange_host.h"
#include "runtime/object_host.h"
#include "runtime/py_cpp_guard.h"
#include "runtime/py_essential.h"

namespace {
// Reports a host start-up failure as RuntimeError with the host's text.
void raise_host_failure(const char* what) { PyErr_SetString(PyExc_RuntimeError, what ? what : "unknown error"); }

// A setter or "InitServices" that left a Python exception pending fails the start.
bool managed_call_failed() { return PyErr_Occurred() != nullptr; }
}  // namespace

namespace {
// Stays null until the bindings register it; initialize_clr_host refuses to start while it is
// null, so SetPyGenericCallbacks never receives null on this path.
void*** g_generic_callbacks = nullptr;  // set by fn_register_generic_callbacks

int start_bridge(const std::string& text, const char* assembly, bool debug, const std::string& host,
                 const std::string& module) {
    // A forked child must not touch the runtime, so start-up fails here with RuntimeError before
    // the host is touched.
    if (fn_clr_refuse_in_forked_child()) {
        return -1;
    }
    // The snapshot must come before the host installs its own handlers, so the fork handler can
    // later tell them apart from the earlier dispositions; later calls keep the first snapshot.
    fn_clr_fork_guard_save_signals();
    try {
        HostEnvironment::instance(text.c_str(), debug, host.c_str(), module.c_str(), nullptr, nullptr);
    } catch (const HostLoadError& e) {
        // A wrapper library that cannot be opened also names the loader's reason.
        std::string text = e.what();
        // e.g. a what() of "cannot open" with the reason "not found" reports "cannot open: not
        // found".
        if (!e.reason().empty())
            text += ": " + e.reason();
        raise_host_failure(text.c_str());
        return -1;
    } catch (const std::exception& e) {
        raise_host_failure(e.what());
        return -1;
    } catch (...) {
        raise_host_failure(nullptr);
        return -1;
    }
    // Reached only after the host started; a host that threw leaves no fork handlers registered.
    fn_clr_fork_guard_install();

    ExchangeHost* exchange = ExchangeHost::get_instance();
    if (!exchange->initialize(assembly)) {
        PyErr_SetString(PyExc_TypeError, exchange->error_msg().c_str());
        return -1;
    }

    exchange->SetExceptionCallback(SV_CALLBACK_ROW(on_clr_exception));
    // Each setter is a managed call that can leave a Python exception pending; stopping at the
    // first one leaves the later callbacks unregistered.
    if (managed_call_failed())
        return -1;
    exchange->SetCatchAndClearErrorCallback(SV_CALLBACK_ROW(fn_catch_and_clear_py_error));
    if (managed_call_failed())
        return -1;
    exchange->SetU16StrBuilderCallback(SV_CALLBACK_ROW(fn_create_u16_buffer));
    if (managed_call_failed())
        return -1;
    exchange->SetPyStrBuilderCallback(SV_CALLBACK_ROW(fn_conv_clr_string_to_py_string));
    if (managed_call_failed())
        return -1;
    exchange->SetPyUnraisableStrBuilderCallback(SV_CALLBACK_ROW(fn_conv_clr_string_to_py_unraisable));
    if (managed_call_failed())
        return -1;
    exchange->SetPyObjApiCallbacks(m_py_obj_api_callbacks);
    if (managed_call_failed())
        return -1;
    exchange->SetPyStaticCallbacks(get_all_py_wrapper_callbacks());
    if (managed_call_failed())
        return -1;
    exchange->SetPyGenericCallbacks(g_generic_callbacks);
    if (managed_call_failed())
        return -1;
    exchange->SetPyBytesBuilderCallback(SV_CALLBACK_ROW(fn_conv_clr_bytes_to_py_bytes));
    if (managed_call_failed())
        return -1;

    // Runs only after every setter above has succeeded, so it sees every callback table in place.
    exchange->InitServices();
    if (managed_call_failed())
        return -1;

    const ObjectHost* objects = ObjectHost::get_instance();
    // Even a start that got this far fails when ObjectHost is invalid, reported as TypeError with
    // its own message.
    if (objects->is_not_valid()) {
        PyErr_SetString(PyExc_TypeError, objects->error_msg().c_str());
        return -1;
    }
    return 0;
}
}  // namespace

void fn_register_generic_callbacks(void*** tables) { g_generic_callbacks = tables; }

int initialize_clr_host(std::string text, const char* assembly, bool debug, std::string host, std::string module) {
    // Checked before fn_guard_cpp and start_bridge, so with no registration nothing starts and no
    // signal snapshot is taken.
    if (g_generic_callbacks == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "the generic callback tables are not registered");
        return -1;
    }
    return fn_guard_cpp(-1, [&] { return start_bridge(text, assembly, debug, host, module); });
}
