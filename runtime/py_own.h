// Ownership carried by types: a strong Python reference, an acquired buffer view and a
// managed handle each have one owner that gives them back exactly once, when it dies,
// unless it handed them on first. Error paths then need no release code of their own.
#pragma once

#include <Python.h>

// ---------------------------------------------------------------------------------------
// Python references
// ---------------------------------------------------------------------------------------

// One strong reference (or none). steal() takes over a new reference, borrow() takes a
// reference of its own to a borrowed object; release() hands the reference on.
class PyShRef {
public:
    PyShRef() noexcept = default;
    static PyShRef steal(PyObject* obj) noexcept { return PyShRef(obj); }
    static PyShRef borrow(PyObject* obj) noexcept {
        Py_XINCREF(obj);
        return PyShRef(obj);
    }
    PyShRef(PyShRef&& other) noexcept : m_obj(other.m_obj) { other.m_obj = nullptr; }
    PyShRef& operator=(PyShRef&& other) noexcept {
        reset(other.m_obj);
        other.m_obj = nullptr;
        return *this;
    }
    PyShRef(const PyShRef&) = delete;
    PyShRef& operator=(const PyShRef&) = delete;
    ~PyShRef() { Py_XDECREF(m_obj); }

    PyObject* get() const noexcept { return m_obj; }
    explicit operator bool() const noexcept { return m_obj != nullptr; }
    // Hands the reference on: the caller owns it now.
    PyObject* release() noexcept {
        PyObject* obj = m_obj;
        m_obj = nullptr;
        return obj;
    }
    // Drops the reference held (after taking the new one, so that self-assignment is safe)
    // and takes over `stolen`.
    void reset(PyObject* stolen = nullptr) noexcept {
        PyObject* old = m_obj;
        m_obj = stolen;
        Py_XDECREF(old);
    }

private:
    explicit PyShRef(PyObject* obj) noexcept : m_obj(obj) {}
    PyObject* m_obj = nullptr;
};

// ---------------------------------------------------------------------------------------
// Buffer views
// ---------------------------------------------------------------------------------------

// A buffer view acquired from an exporter, released once when the guard dies.
class PyShBufferView {
public:
    PyShBufferView() noexcept : m_view(), m_held(false) {}
    PyShBufferView(const PyShBufferView&) = delete;
    PyShBufferView& operator=(const PyShBufferView&) = delete;
    ~PyShBufferView() { release(); }

    // Acquires a view of `obj`: true, or false with the exporter's error pending.
    bool acquire(PyObject* obj, int flags) {
        release();
        if (PyObject_GetBuffer(obj, &m_view, flags) < 0)
            return false;
        m_held = true;
        return true;
    }
    void release() noexcept {
        if (m_held) {
            m_held = false;
            PyBuffer_Release(&m_view);
        }
    }
    bool held() const noexcept { return m_held; }
    Py_buffer& view() noexcept { return m_view; }

private:
    Py_buffer m_view;
    bool m_held;
};

// ---------------------------------------------------------------------------------------
// Managed handles
// ---------------------------------------------------------------------------------------
extern "C" {
// Frees a managed class handle through the bridge's FreeInstance (a struct handle: its
// struct release) while keeping whatever exception is pending; an error raised by the
// release itself is reported as unraisable in the context of `where`. Null: nothing.
void fn_free_handle_keeping_error(void* handle, bool is_struct, PyObject* where);
// The same for a class handle, reported in the context of None; also how a handle that a
// failed or refused call wrote to its out slot is discarded.
void fn_free_instance_keeping_error(void* handle);
}

// One managed handle (or none), freed through `Free` exactly once when the owner dies,
// unless release() handed it on.
template <void (*Free)(void*)>
class PyShHandleOwner {
public:
    PyShHandleOwner() noexcept = default;
    explicit PyShHandleOwner(void* handle) noexcept : m_handle(handle) {}
    PyShHandleOwner(PyShHandleOwner&& other) noexcept : m_handle(other.release()) {}
    PyShHandleOwner& operator=(PyShHandleOwner&& other) noexcept {
        reset(other.release());
        return *this;
    }
    PyShHandleOwner(const PyShHandleOwner&) = delete;
    PyShHandleOwner& operator=(const PyShHandleOwner&) = delete;
    ~PyShHandleOwner() { reset(); }

    void* get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }
    // Hands the handle on: the caller (or the object it is stored in) owns it now.
    void* release() noexcept {
        void* handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    // Frees the handle held, if any, and takes over `handle`.
    void reset(void* handle = nullptr) noexcept {
        void* old = m_handle;
        m_handle = handle;
        if (old != nullptr)
            Free(old);
    }

private:
    void* m_handle = nullptr;
};

// A managed class handle owned by native code.
using PyShHandle = PyShHandleOwner<fn_free_instance_keeping_error>;
