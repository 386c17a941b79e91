// The single native callbacks that the managed side uses: the object API table, the
// exception callback, catch-and-clear, the UTF-16 buffer builder and the str builders.
#include "runtime/py_essential.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "runtime/py_compat.h"
#include "runtime/py_cpp_guard.h"
#include "runtime/py_own.h"

namespace {

// A fetched exception, normalised, as its type, value and traceback; released on
// destruction unless handed back.
struct FetchedError {
    PyObject* type = nullptr;  // borrowed from value
    PyShRef value;
    PyShRef traceback;  // empty when the exception has none

    // Takes the pending exception; no-op when nothing is pending.
    void fetch() {
        clear();
        value = PyShRef::steal(PyShErr_FetchRaised());
        if (value) {
            type = reinterpret_cast<PyObject*>(Py_TYPE(value.get()));
            traceback = PyShRef::steal(PyException_GetTraceback(value.get()));
        }
    }
    bool empty() const { return !value; }
    // Makes it the pending exception again.
    void restore() {
        traceback.reset();
        type = nullptr;
        PyShErr_RestoreRaised(value.release());
    }
    void clear() {
        type = nullptr;
        value.reset();
        traceback.reset();
    }
};

// The formatted traceback of (type, value, tb) as one str, or null. When a step raises, its
// exception is moved into `failure`; a non-callable formatter gives null with nothing kept.
PyObject* format_with_traceback(PyObject* type, PyObject* value, PyObject* tb, FetchedError& failure) {
    PyShRef formatter;
    {
        PyShRef module = PyShRef::steal(PyImport_ImportModule("traceback"));
        if (!module) {
            if (!PyErr_Occurred()) {
                PyShlErr_UnableToImportModule("traceback");
            }
            failure.fetch();
            return nullptr;
        }
        formatter = PyShRef::steal(PyObject_GetAttr(
            module.get(), tb != nullptr ? PyWrpIdTraceBack_FormatException : PyWrpIdTraceBack_FormatExceptionOnly));
    }
    if (!formatter) {
        failure.fetch();
        return nullptr;
    }
    if (!PyCallable_Check(formatter.get())) {
        return nullptr;
    }
    PyShRef lines =
        PyShRef::steal(tb != nullptr ? PyObject_CallFunctionObjArgs(formatter.get(), type, value, tb, nullptr)
                                     : PyObject_CallFunctionObjArgs(formatter.get(), type, value, nullptr));
    formatter.reset();
    if (!lines) {
        failure.fetch();
        return nullptr;
    }
    PyObject* text = PyUnicode_Join(PyWrpIdStr_Empty, lines.get());
    lines.reset();
    if (text == nullptr) {
        failure.fetch();
    }
    return text;
}

// "<type name>: <str(value)>", or "<type name>:" without a value; null (with the error
// pending) when a str() fails.
PyObject* format_fallback(PyObject* type, PyObject* value) {
    PyShRef name = PyShRef::steal(PyObject_GetAttr(type, PyWrpIdType_Qualname));
    if (!name) {
        PyErr_Clear();
    } else if (!PyUnicode_Check(name.get())) {
        name.reset();
    }
    if (!name) {
        name = PyShRef::steal(PyObject_Str(type));
        if (!name) {
            return nullptr;
        }
    }
    if (value == nullptr) {
        return PyUnicode_FromFormat("%U:", name.get());
    }
    PyShRef value_text = PyShRef::steal(PyObject_Str(value));
    return value_text ? PyUnicode_FromFormat("%U: %U", name.get(), value_text.get()) : nullptr;
}

// A text the str builder refused (it holds a lone surrogate), escaped, and the exception
// the builder left for it. A managed exception reported with a message that could not be
// built comes with that very exception pending: the report then shows the escaped text
// (a lone surrogate as \udcxx, as repr() shows it) instead of losing the message, which
// often names the user's file. Held until the next refusal or report; plain pointers, so
// that nothing is released after the interpreter has finalised.
struct RefusedText {
    PyObject* error;
    PyObject* text;

    // Takes over both references, dropping what was held.
    void hold(PyObject* new_error, PyObject* new_text) {
        PyObject* old_error = error;
        PyObject* old_text = text;
        error = new_error;
        text = new_text;
        Py_XDECREF(old_error);
        Py_XDECREF(old_text);
    }
};
RefusedText g_refused = {nullptr, nullptr};

// `data` with each lone surrogate written as its \uXXXX escape, by the interpreter's own
// codecs: decoded keeping the surrogates, then UTF-8 with backslashreplace. New reference,
// or null.
PyObject* escape_lone_surrogates(const char16_t* data, Py_ssize_t count) {
    int byte_order = -1;
    PyShRef kept = PyShRef::steal(
        PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(data), count * 2, "surrogatepass", &byte_order));
    PyShRef utf8 = PyShRef::steal(kept ? PyUnicode_AsEncodedString(kept.get(), "utf-8", "backslashreplace") : nullptr);
    return utf8 ? PyUnicode_FromStringAndSize(PyBytes_AS_STRING(utf8.get()), PyBytes_GET_SIZE(utf8.get())) : nullptr;
}

// Keeps the escaped text of a refused (data, count) with the exception now pending, which
// stays pending; the decoder's UnicodeDecodeError says that it met a lone surrogate (its
// own reason depends on what follows the surrogate, e.g. "unexpected end of data").
void remember_refused_text(const char16_t* data, Py_ssize_t count) {
    PyShRef error = PyShRef::steal(PyShErr_FetchRaised());
    if (!error) {
        return;
    }
    if (PyObject_TypeCheck(error.get(), reinterpret_cast<PyTypeObject*>(PyExc_UnicodeDecodeError)) &&
        PyUnicodeDecodeError_SetReason(error.get(), "lone surrogate in a text from .NET") < 0) {
        PyErr_Clear();  // the decoder's own reason stays
    }
    PyObject* text = escape_lone_surrogates(data, count);
    PyErr_Clear();  // without the escaped text the message is reported as unknown
    Py_INCREF(error.get());
    g_refused.hold(error.get(), text);
    PyShErr_RestoreRaised(error.release());
}

// The escaped text of the refused message whose exception is pending, or null.
PyObject* take_refused_text() {
    if (g_refused.error == nullptr || !PyErr_Occurred()) {
        return nullptr;
    }
    PyShRef pending = PyShRef::steal(PyShErr_FetchRaised());
    PyObject* text = nullptr;
    if (pending.get() == g_refused.error) {
        std::swap(text, g_refused.text);
    }
    g_refused.hold(nullptr, nullptr);
    PyShErr_RestoreRaised(pending.release());
    return text;
}

// A str to print for one argument of the exception callback: the str itself, its str()
// when it is some other object, "<unknown>" when it is null or str() fails.
PyObject* exception_part_text(PyObject* part) {
    if (part != nullptr && PyUnicode_Check(part)) {
        Py_INCREF(part);
        return part;
    }
    PyObject* text = part != nullptr ? PyObject_Str(part) : nullptr;
    if (text == nullptr) {
        PyErr_Clear();
        text = PyWrpIdTraceBack_Unknown;
        Py_INCREF(text);
    }
    return text;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------------------
// Object API table
// ---------------------------------------------------------------------------------------

PyObject* fn_get_py_none(void) noexcept {
    Py_INCREF(Py_None);
    return Py_None;
}

void fn_xinc_ref(PyObject* obj) noexcept { Py_XINCREF(obj); }

void fn_xdec_ref(PyObject* obj) noexcept { Py_XDECREF(obj); }

void* m_py_obj_api_callbacks[3] = {
    SV_CALLBACK_ROW(fn_get_py_none),
    SV_CALLBACK_ROW(fn_xinc_ref),
    SV_CALLBACK_ROW(fn_xdec_ref),
};

// ---------------------------------------------------------------------------------------
// Managed exceptions
// ---------------------------------------------------------------------------------------

void on_clr_exception(PyObject* kind, PyObject* message) noexcept {
    // A message the str builder refused is shown escaped (see RefusedText).
    if (message == nullptr) {
        message = take_refused_text();
    }
    // The new error replaces whatever is pending; dropping it first also keeps str() of a
    // non-str argument from running with an exception set.
    PyErr_Clear();
    PyShRef owned_kind = PyShRef::steal(kind);
    PyShRef owned_message = PyShRef::steal(message);
    PyShRef kind_text = PyShRef::steal(exception_part_text(kind));
    PyShRef message_text = PyShRef::steal(exception_part_text(message));
    PyErr_Format(PyExc_RuntimeError, "Proxy error(%U): %U", kind_text.get(), message_text.get());
}

int32_t fn_catch_and_clear_py_error(PyObject** out, PyStringArg* view) noexcept {
    if (!PyErr_Occurred()) {
        return -1;
    }
    PyShRef text;
    FetchedError kept;
    {
        FetchedError error;
        error.fetch();
        if (error.value) {
            text = PyShRef::steal(format_with_traceback(error.type, error.value.get(), error.traceback.get(), kept));
        }
        if (!text) {
            text = PyShRef::steal(format_fallback(error.type, error.value.get()));
        }
    }
    int32_t result = -1;
    if (text && fn_conv_py_string_to_clr_string_value(text.get(), view)) {
        *out = text.release();
        result = 0;
    }
    text.reset();
    if (!kept.empty()) {
        if (!PyErr_Occurred()) {
            kept.restore();
        } else {
            kept.clear();
        }
    }
    if (PyErr_Occurred()) {
        PyErr_WriteUnraisable(PyWrpIdTraceBack_FormatExceptionWarning);
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// UTF-16 builders
// ---------------------------------------------------------------------------------------

void* fn_create_u16_buffer(const char16_t* src, int32_t count) noexcept {
    if (count < 0 || (count > 0 && src == nullptr)) {
        return nullptr;
    }
    try {
        if (count == 0) {
            return new std::u16string();
        }
        return new std::u16string(src, static_cast<size_t>(count));
    } catch (...) {
        return nullptr;
    }
}

namespace {

// The str of `count` (> 0) UTF-16 code units in native order, in the compact form the
// decoder gives (the narrowest kind that holds its largest code point); null with nothing
// set when the units hold a lone surrogate, null with the error set when allocation fails.
// The units are read four at a time: their OR decides the kind (a unit of 0x100 or more
// makes it two bytes, as its largest would), and surrogates, rare, send the text to a
// unit-by-unit pass that pairs them.
PyObject* build_from_code_units(const char16_t* data, Py_ssize_t count) {
    constexpr uint64_t kLanes = 0x0001000100010001ull;
    uint64_t any = 0;
    uint64_t surrogate = 0;
    Py_ssize_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint64_t w;
        std::memcpy(&w, data + i, sizeof w);
        any |= w;
        const uint64_t x = (w & (0xF800 * kLanes)) ^ (0xD800 * kLanes);  // 0 in a surrogate lane
        surrogate |= (x - kLanes) & ~x & (0x8000 * kLanes);
    }
    uint32_t bits = static_cast<uint32_t>((any | any >> 16 | any >> 32 | any >> 48) & 0xFFFF);
    for (; i < count; ++i) {
        bits |= data[i];
        surrogate |= (data[i] & 0xF800) == 0xD800;
    }
    if (surrogate == 0) {
        PyObject* str = PyUnicode_New(count, bits);
        if (str == nullptr) {
            return nullptr;
        }
        if (bits < 0x100) {
            Py_UCS1* out = PyUnicode_1BYTE_DATA(str);
            Py_ssize_t k = 0;
            for (; k + 4 <= count; k += 4) {
                uint64_t w;
                std::memcpy(&w, data + k, sizeof w);
                const uint32_t packed = static_cast<uint32_t>((w & 0xFF) | (w >> 8 & 0xFF00) | (w >> 16 & 0xFF0000) |
                                                              (w >> 24 & 0xFF000000));
                std::memcpy(out + k, &packed, sizeof packed);
            }
            for (; k < count; ++k) {
                out[k] = static_cast<Py_UCS1>(data[k]);
            }
        } else {
            std::memcpy(PyUnicode_2BYTE_DATA(str), data, static_cast<size_t>(count) * 2);
        }
        return str;
    }
    // Surrogates: every one must be a high one followed by a low one.
    Py_ssize_t pairs = 0;
    for (Py_ssize_t k = 0; k < count; ++k) {
        const char16_t unit = data[k];
        if ((unit & 0xF800) == 0xD800) {
            if (unit >= 0xDC00 || k + 1 == count || (data[k + 1] & 0xFC00) != 0xDC00) {
                return nullptr;  // a lone surrogate: the decoder's path
            }
            ++pairs;
            ++k;
        }
    }
    PyObject* str = PyUnicode_New(count - pairs, 0x10FFFF);
    if (str == nullptr) {
        return nullptr;
    }
    Py_UCS4* out = PyUnicode_4BYTE_DATA(str);
    for (Py_ssize_t k = 0; k < count; ++k) {
        const char16_t unit = data[k];
        if ((unit & 0xF800) == 0xD800) {
            *out++ =
                0x10000 + ((static_cast<Py_UCS4>(unit) - 0xD800) << 10) + (static_cast<Py_UCS4>(data[++k]) - 0xDC00);
        } else {
            *out++ = unit;
        }
    }
    return str;
}

}  // namespace

PyObject* fn_conv_clr_string_to_py_string_value(const char16_t* data, int64_t count) {
    if (count < 0) {
        PyErr_SetString(PyExc_SystemError, "negative count passed to the str builder");
        return nullptr;
    }
    if (count == 0) {
        return PyUnicode_New(0, 0);
    }
    if (data == nullptr) {
        PyErr_SetString(PyExc_SystemError, "null data passed to the str builder");
        return nullptr;
    }
    if (count > PY_SSIZE_T_MAX / 2) {
        return PyErr_NoMemory();
    }
#if PY_LITTLE_ENDIAN
    // Well-formed text (no lone surrogate) is built from its code units directly, as the
    // decoder would build it.
    if (PyObject* built = build_from_code_units(data, static_cast<Py_ssize_t>(count))) {
        return built;
    }
    if (PyErr_Occurred()) {
        return nullptr;
    }
#endif
    // Little-endian and strict: a lone surrogate raises UnicodeDecodeError naming its
    // position (the error holds the text's UTF-16 bytes, so nothing is lost).
    int byte_order = -1;
    PyObject* str = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(data), static_cast<Py_ssize_t>(count * 2),
                                          "strict", &byte_order);
    if (str == nullptr) {
        remember_refused_text(data, static_cast<Py_ssize_t>(count));
    }
    return str;
}

PyObject* fn_conv_clr_string_to_py_string(const char16_t* data, int32_t count) noexcept {
    return fn_conv_clr_string_to_py_string_value(data, static_cast<int64_t>(count));
}

PyObject* fn_conv_clr_string_to_py_unraisable(const char16_t* data, int32_t count) noexcept {
    PyObject* result = fn_conv_clr_string_to_py_string_value(data, static_cast<int64_t>(count));
    if (result == nullptr && PyErr_Occurred()) {
        PyErr_WriteUnraisable(PyWrpIdTraceBack_FormatExceptionWarning);
    }
    return result;
}

}  // extern "C"
