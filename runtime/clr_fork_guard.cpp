#include "runtime/clr_fork_guard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "runtime/py_module_name.h"

bool g_clr_in_forked_child = false;

namespace {

// Signals 1 .. kSignals-1, real-time signals included.
constexpr int kSignals = 65;

struct SignalSnapshot {
    bool saved = false;
    struct sigaction before[kSignals];  // dispositions before the runtime started
    bool restore[kSignals];             // the runtime's own handler was in place at fork
};
SignalSnapshot g_signals;
bool g_installed = false;

void* handler_of(const struct sigaction& sa) {
    return (sa.sa_flags & SA_SIGINFO) ? reinterpret_cast<void*>(sa.sa_sigaction)
                                      : reinterpret_cast<void*>(sa.sa_handler);
}

// A handler that lies in one of the .NET runtime's native libraries (the runtime itself or
// its System.* native shims, which install their own forwarding handlers).
bool is_runtime_handler(const struct sigaction& sa) {
    void* fn = handler_of(sa);
    if (fn == reinterpret_cast<void*>(SIG_DFL) || fn == reinterpret_cast<void*>(SIG_IGN)) {
        return false;
    }
    Dl_info info;
    if (dladdr(fn, &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    const char* base = std::strrchr(info.dli_fname, '/');
    base = base ? base + 1 : info.dli_fname;
    return std::strncmp(base, "libcoreclr", 10) == 0 || std::strncmp(base, "libSystem.", 10) == 0;
}

// In the parent, just before fork: which signals the runtime handles now, where it did not
// before it started.
void before_fork() {
    if (!g_signals.saved) {
        return;
    }
    for (int sig = 1; sig < kSignals; ++sig) {
        struct sigaction current;
        g_signals.restore[sig] = sigaction(sig, nullptr, &current) == 0 && is_runtime_handler(current) &&
                                 !is_runtime_handler(g_signals.before[sig]);
    }
}

// In the child (async-signal-safe calls only): no managed code from here on, and the
// runtime's signal handlers give way to the dispositions from before it started.
void in_child() {
    g_clr_in_forked_child = true;
    if (!g_signals.saved) {
        return;
    }
    for (int sig = 1; sig < kSignals; ++sig) {
        if (g_signals.restore[sig]) {
            sigaction(sig, &g_signals.before[sig], nullptr);
        }
    }
}

}  // namespace

bool fn_clr_raise_forked_child() {
    static const char text[] =
        "the .NET runtime cannot be used in a forked child process; start child processes with the \"spawn\" or "
        "\"forkserver\" start method, and with \"forkserver\" import " SV_MODULE_NAME
        " in the child, not in the server's preload";
    PyErr_SetString(PyExc_RuntimeError, text);
    return true;
}

void fn_clr_end_forked_child() {
    // What the child printed so far still reaches its readers.
    PyErr_Clear();
    for (const char* name : {"stdout", "stderr"}) {
        PyObject* stream = PySys_GetObject(name);  // borrowed
        if (stream != nullptr && stream != Py_None) {
            PyObject* done = PyObject_CallMethod(stream, "flush", nullptr);
            Py_XDECREF(done);
            PyErr_Clear();
        }
    }
    static const char message[] = SV_MODULE_NAME
        ": a process forked during a call from .NET cannot return into .NET; "
        "ending it (fork only to exec or exit there, or use the \"spawn\" start method)\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(kClrForkedChildStatus);
}

void fn_clr_fork_guard_save_signals() {
    if (g_signals.saved) {
        return;
    }
    for (int sig = 1; sig < kSignals; ++sig) {
        if (sigaction(sig, nullptr, &g_signals.before[sig]) != 0) {
            std::memset(&g_signals.before[sig], 0, sizeof(g_signals.before[sig]));
            g_signals.before[sig].sa_handler = SIG_DFL;
        }
        g_signals.restore[sig] = false;
    }
    g_signals.saved = true;
}

void fn_clr_fork_guard_install() {
    if (g_installed) {
        return;
    }
    g_installed = pthread_atfork(&before_fork, nullptr, &in_child) == 0;
}
