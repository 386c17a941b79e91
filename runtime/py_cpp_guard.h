// The boundary between C++ and its callers: no C++ exception may leave a function that
// Python or the managed side calls. Such a function catches everything and reports it
// through fn_raise_cpp_exception(), and is declared noexcept, so that the compiler holds
// every later edit to that.
#pragma once

#include <Python.h>

#include "runtime/clr_fork_guard.h"

// Turns the C++ exception in flight into a pending Python exception: MemoryError for a
// failed allocation, RuntimeError with the exception's text otherwise. Call it only from
// inside a catch block.
void fn_raise_cpp_exception() noexcept;

// Runs `body` and returns its result; a C++ exception becomes a pending Python exception
// and `failed` is returned instead.
template <typename R, typename Body>
R fn_guard_cpp(R failed, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        fn_raise_cpp_exception();
        return failed;
    }
}

// Debug-check builds (the CMake option SV_DEBUG_CHECKS) also test at run time what the code
// assumes but cannot enforce; release builds compile those tests out.
#ifdef SV_DEBUG_CHECKS
// The managed side calls back only from within an entry point, on the thread that called
// it, which holds the GIL: a callback run without it stops the process.
inline void fn_debug_check_callback_gil() noexcept {
    if (!PyGILState_Check()) {
        Py_FatalError("a callback from the managed side runs without the GIL");
    }
}
#else
inline void fn_debug_check_callback_gil() noexcept {}
#endif

// The entry of a native function in a table (or a single callback) handed to the managed
// side: SV_CALLBACK_ROW(fn). Only a noexcept function compiles here, as no C++ exception may
// unwind into managed frames. The managed side enters it through a thunk that checks the GIL
// in debug-check builds and, in every build, ends a process forked while the function ran
// before it returns into managed code (PyShCallbackScope).
template <auto Fn>
struct PyShCallbackRow {
    static_assert(sizeof(Fn) == 0, "a callback handed to the managed side must be noexcept");
};
template <class R, class... A, R (*Fn)(A...) noexcept>
struct PyShCallbackRow<Fn> {
    static R checked(A... a) noexcept {
        fn_debug_check_callback_gil();
        PyShCallbackScope scope;
        return Fn(a...);
    }
    static void* get() noexcept { return reinterpret_cast<void*>(&checked); }
};
#define SV_CALLBACK_ROW(fn) PyShCallbackRow<&fn>::get()
