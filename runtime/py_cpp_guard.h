// The boundary between C++ and its callers: no C++ exception may leave a function that
// Python or the managed side calls. Such a function catches everything and reports it
// through fn_raise_cpp_exception().
#pragma once

#include <Python.h>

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
