// The runtime does not survive fork(): a child shares the parent's runtime memory (its
// executable memory is double-mapped through a shared file) and the runtime's threads do
// not exist in the child. A forked child therefore never enters managed code again: every
// operation that would raises RuntimeError, wrapper deallocation leaves the handles alone,
// and the signal handlers that the runtime installed (which forward signals to the
// parent's signal-handling thread through a pipe they share) are put back to what they
// were before the runtime started.
#pragma once

#include <Python.h>

// Set in a forked child by the fork handler; never cleared.
extern bool g_clr_in_forked_child;

// Raises RuntimeError "the .NET runtime cannot be used in a forked child process ..." and
// returns true.
bool fn_clr_raise_forked_child();

// The check at each entry into managed code: false in the process that started the
// runtime; in a forked child, true with the RuntimeError set.
inline bool fn_clr_refuse_in_forked_child() {
    return __builtin_expect(g_clr_in_forked_child, 0) && fn_clr_raise_forked_child();
}

// Ends a forked child at once (a line on standard error, exit status
// kClrForkedChildStatus): its callback was about to return into managed code, which a
// child must never run. Python's standard streams are flushed first; nothing else runs.
[[noreturn]] void fn_clr_end_forked_child();
constexpr int kClrForkedChildStatus = 70;

// Held around every call that the managed side makes into the module (the thunk of
// SV_CALLBACK_ROW): a process forked while the callback ran (Python code it called forked)
// ends before the callback returns into managed code. The child may run Python code, exec
// or exit as it likes until then; the parent is untouched. A flag test on the way out.
class PyShCallbackScope {
public:
    PyShCallbackScope() = default;
    ~PyShCallbackScope() {
        if (__builtin_expect(g_clr_in_forked_child, 0)) {
            fn_clr_end_forked_child();
        }
    }
    PyShCallbackScope(const PyShCallbackScope&) = delete;
    PyShCallbackScope& operator=(const PyShCallbackScope&) = delete;
};

// Records the signal dispositions of the process before the runtime starts (first call
// only).
void fn_clr_fork_guard_save_signals();

// Registers the fork handlers (first call only); called once the runtime has started.
void fn_clr_fork_guard_install();
