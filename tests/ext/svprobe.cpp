// _svprobe: a test-only extension that drives the converters and callbacks of the already
// imported orlask.sheetvellum across the real boundary. It compiles none of the runtime:
// it binds the module's exported functions with dlsym on the loaded module and binds the
// stand-in's probe entry points through the resident wrapper's coreclr_wrap_create_delegate.
#include "bindings/PyHT.h"
#include "runtime/py_compat.h"
#include "runtime/py_essential.h"
#include "runtime/py_own.h"
#include "runtime/py_rawio.h"
#include "runtime/py_stream.h"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

const char* const kAssembly = "WrpInterop.Orlask.SheetVellum";
const char* const kProbeAssembly = "Orlask.StandIn.Probes";
const char* const kStubProbes = "Orlask.Bindery.Interop.StubProbes";
const char* const kConverterProbes = "Orlask.Bindery.Interop.ConverterProbes";

void* g_module = nullptr;  // handle of the loaded orlask.sheetvellum
int (*g_create_delegate)(const char*, const char*, const char*, void**) = nullptr;

// The module's functions, bound by name; typed from the module's own header.
// clang-format off
#define SV_FUNCTIONS(X)                          \
    X(fn_conv_py_string_to_clr_string)           \
    X(fn_conv_py_strorpath_to_clr_string)        \
    X(fn_read_py_buffer)                         \
    X(fn_conv_py_bytes_to_clr_bytes)             \
    X(fn_conv_clr_bytes_to_py_bytes)             \
    X(fn_conv_py_bool_to_clr_bool)               \
    X(PyShLong_Check)                            \
    X(fn_conv_py_long_to_clr_int8)               \
    X(fn_conv_py_ulong_to_clr_uint8)             \
    X(fn_conv_py_long_to_clr_int16)              \
    X(fn_conv_py_ulong_to_clr_uint16)            \
    X(fn_conv_py_long_to_clr_int32)              \
    X(fn_conv_py_ulong_to_clr_uint32)            \
    X(fn_conv_py_long_to_clr_int64)              \
    X(fn_conv_py_ulong_to_clr_uint64)            \
    X(fn_conv_py_float_to_clr_double)            \
    X(fn_conv_py_float_to_clr_float)             \
    X(fn_conv_py_string_to_clr_char)             \
    X(fn_conv_py_uuid_to_clr_guid)               \
    X(fn_conv_py_uuid_to_clr_guid_value)         \
    X(fn_conv_clr_char_to_py_string)             \
    X(fn_conv_clr_guid_to_py_uuid)               \
    X(fn_conv_clr_string_to_py_string_value)     \
    X(fn_conv_clr_string_to_py_string)           \
    X(fn_conv_clr_string_to_py_unraisable)       \
    X(on_clr_exception)                          \
    X(fn_catch_and_clear_py_error)               \
    X(fn_create_u16_buffer)                       \
    X(fn_free_instance_keeping_error)            \
    X(fn_classify_py_string_arg)                 \
    X(fn_classify_py_long_arg)                   \
    X(fn_classify_py_bool_arg)                   \
    X(fn_rawio_scratch_bytes)                    \
    X(wrpPye_classify_stream_arg)
// clang-format on

struct ModuleFunctions {
#define SV_DECLARE(name) decltype(&::name) name = nullptr;
    SV_FUNCTIONS(SV_DECLARE)
#undef SV_DECLARE
    void** obj_api_table = nullptr;
} sv;

// Managed probes, bound on first use.
struct ManagedProbes {
    int (*int8_text)(int8_t, PyObject**) = nullptr;
    int (*uint8_text)(uint8_t, PyObject**) = nullptr;
    int (*int16_text)(int16_t, PyObject**) = nullptr;
    int (*uint16_text)(uint16_t, PyObject**) = nullptr;
    int (*int32_text)(int32_t, PyObject**) = nullptr;
    int (*uint32_text)(uint32_t, PyObject**) = nullptr;
    int (*int64_text)(int64_t, PyObject**) = nullptr;
    int (*uint64_text)(uint64_t, PyObject**) = nullptr;
    int (*double_text)(double, PyObject**) = nullptr;
    int (*single_text)(float, PyObject**) = nullptr;
    int (*bool_text)(bool, PyObject**) = nullptr;
    int (*char_text)(uint16_t, PyObject**) = nullptr;
    int (*guid_text)(const uint8_t*, PyObject**) = nullptr;
    int (*guid_bytes)(PyStringArg*, uint8_t*) = nullptr;
    int (*bytes_hex)(PyBytesArg*, PyObject**) = nullptr;
    int (*bytes_from_hex)(PyStringArg*, PyObject**) = nullptr;
    int (*echo_string)(PyStringArg*, PyObject**) = nullptr;
    int (*string_units)(PyStringArg*, PyObject**) = nullptr;
    void (*raise_probe)(PyStringArg*) = nullptr;
    int (*take_py_error)(PyObject**) = nullptr;
    void* (*registered_callback)(int) = nullptr;
    int (*live_handles)() = nullptr;
    int (*bad_frees)() = nullptr;
} probes;

bool bind_module() {
    PyObject* module = PyImport_ImportModule("orlask.sheetvellum");
    if (module == nullptr) {
        return false;
    }
    PyObject* file = PyObject_GetAttrString(module, "__file__");
    Py_DECREF(module);
    if (file == nullptr) {
        return false;
    }
    PyObject* encoded = PyUnicode_EncodeFSDefault(file);
    Py_DECREF(file);
    if (encoded == nullptr) {
        return false;
    }
    g_module = dlopen(PyBytes_AS_STRING(encoded), RTLD_NOW | RTLD_NOLOAD);
    Py_DECREF(encoded);
    if (g_module == nullptr) {
        PyErr_Format(PyExc_ImportError, "orlask.sheetvellum is not loaded: %s", dlerror());
        return false;
    }
// clang-format off
#define SV_BIND(name)                                                                           \
    sv.name = reinterpret_cast<decltype(sv.name)>(dlsym(g_module, #name));                      \
    if (sv.name == nullptr) {                                                                   \
        PyErr_Format(PyExc_ImportError, "orlask.sheetvellum does not export %s", #name);        \
        return false;                                                                           \
    }
    // clang-format on
    SV_FUNCTIONS(SV_BIND)
#undef SV_BIND
    sv.obj_api_table = static_cast<void**>(dlsym(g_module, "m_py_obj_api_callbacks"));
    if (sv.obj_api_table == nullptr) {
        PyErr_SetString(PyExc_ImportError, "orlask.sheetvellum does not export m_py_obj_api_callbacks");
        return false;
    }
    void* wrapper = dlopen("liborlask.embed.coreclrwrap.so", RTLD_NOW | RTLD_NOLOAD);
    if (wrapper == nullptr) {
        PyErr_Format(PyExc_ImportError, "the CoreCLR wrapper library is not loaded: %s", dlerror());
        return false;
    }
    g_create_delegate = reinterpret_cast<decltype(g_create_delegate)>(dlsym(wrapper, "coreclr_wrap_create_delegate"));
    if (g_create_delegate == nullptr) {
        PyErr_SetString(PyExc_ImportError, "coreclr_wrap_create_delegate not found");
        return false;
    }
    return true;
}

// Binds a managed probe on first use (the stand-in's probes live in an assembly of their
// own; the bridge's types in the interop assembly); false with RuntimeError when it cannot
// be bound.
template <typename F>
bool bind_probe(F& slot, const char* type, const char* method, const char* assembly = kProbeAssembly) {
    if (slot != nullptr) {
        return true;
    }
    void* fn = nullptr;
    int rc = g_create_delegate(assembly, type, method, &fn);
    if (rc != 0 || fn == nullptr) {
        PyErr_Format(PyExc_RuntimeError, "cannot bind %s.%s (rc %d)", type, method, rc);
        return false;
    }
    slot = reinterpret_cast<F>(fn);
    return true;
}

// The str a text probe produced, or null with the pending (or a generic) error.
PyObject* probe_result(int rc, PyObject* result) {
    if (rc == 1 && result != nullptr && !PyErr_Occurred()) {
        return result;
    }
    Py_XDECREF(result);
    if (!PyErr_Occurred()) {
        PyErr_Format(PyExc_AssertionError, "probe returned %d without a result or an exception", rc);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------------------

// string_arg(obj) -> (length, width): the record as the converter filled it (preset -1, 0).
PyObject* string_arg(PyObject*, PyObject* obj) {
    PyStringArg arg{-1, 0, nullptr};
    if (!sv.fn_conv_py_string_to_clr_string(obj, &arg)) {
        return nullptr;
    }
    if (arg.length > 0 && arg.data == nullptr) {
        PyErr_SetString(PyExc_AssertionError, "string record without data");
        return nullptr;
    }
    return Py_BuildValue("(ii)", arg.length, arg.width);
}

// string_units(obj) -> the UTF-16LE bytes .NET decoded from the record; None when .NET saw
// the null string.
PyObject* string_units(PyObject*, PyObject* obj) {
    PyStringArg arg{-1, 0, nullptr};
    if (!sv.fn_conv_py_string_to_clr_string(obj, &arg)) {
        return nullptr;
    }
    PyObject* result = nullptr;
    if (arg.length == -1) {
        if (!bind_probe(probes.echo_string, kStubProbes, "EchoString")) {
            return nullptr;
        }
        int rc = probes.echo_string(&arg, &result);
        if (rc == 2 && result != nullptr && !PyErr_Occurred()) {
            return result;
        }
        Py_XDECREF(result);
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_AssertionError, "EchoString of the null string returned %d", rc);
        }
        return nullptr;
    }
    if (!bind_probe(probes.string_units, kStubProbes, "StringUnits")) {
        return nullptr;
    }
    int rc = probes.string_units(&arg, &result);
    return probe_result(rc, result);
}

// string_echo(obj) -> the str .NET decoded and built back through the str builder; None
// when .NET saw the null string.
PyObject* string_echo(PyObject*, PyObject* obj) {
    PyStringArg arg{-1, 0, nullptr};
    if (!sv.fn_conv_py_string_to_clr_string(obj, &arg)) {
        return nullptr;
    }
    if (!bind_probe(probes.echo_string, kStubProbes, "EchoString")) {
        return nullptr;
    }
    PyObject* result = nullptr;
    int rc = probes.echo_string(&arg, &result);
    if ((rc == 1 || rc == 2) && result != nullptr && !PyErr_Occurred()) {
        return result;
    }
    return probe_result(0, result);
}

// strorpath_units(obj) -> (temp is set, .NET's UTF-16LE bytes or None).
PyObject* strorpath_units(PyObject*, PyObject* obj) {
    PyEphStrArg arg{{-1, 0, nullptr}, nullptr};
    if (!sv.fn_conv_py_strorpath_to_clr_string(obj, &arg)) {
        if (arg.temp != nullptr) {
            PyErr_SetString(PyExc_AssertionError, "failed conversion kept a temporary");
        }
        return nullptr;
    }
    PyObject* units = nullptr;
    if (arg.arg.length == -1) {
        Py_INCREF(Py_None);
        units = Py_None;
    } else if (bind_probe(probes.string_units, kStubProbes, "StringUnits")) {
        PyObject* result = nullptr;
        int rc = probes.string_units(&arg.arg, &result);
        units = probe_result(rc, result);
    }
    bool had_temp = arg.temp != nullptr;
    Py_XDECREF(arg.temp);
    if (units == nullptr) {
        return nullptr;
    }
    return Py_BuildValue("(ON)", had_temp ? Py_True : Py_False, units);
}

// raise_managed(message): the stand-in throws InvalidOperationException(message).
PyObject* raise_managed(PyObject*, PyObject* obj) {
    PyStringArg arg{-1, 0, nullptr};
    if (!sv.fn_conv_py_string_to_clr_string(obj, &arg)) {
        return nullptr;
    }
    if (!bind_probe(probes.raise_probe, kStubProbes, "RaiseProbe")) {
        return nullptr;
    }
    probes.raise_probe(&arg);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------------------
// Scalars: convert(kind, obj) -> .NET's text of the value it received
// ---------------------------------------------------------------------------------------

template <typename T, typename P>
PyObject* convert_and_probe(PyObject* obj, int (*conv)(PyObject*, T*), P& probe, const char* method) {
    T value{};
    if (!conv(obj, &value)) {
        return nullptr;
    }
    if (!bind_probe(probe, kConverterProbes, method)) {
        return nullptr;
    }
    PyObject* result = nullptr;
    int rc = probe(value, &result);
    return probe_result(rc, result);
}

PyObject* convert(PyObject*, PyObject* args) {
    const char* kind = nullptr;
    PyObject* obj = nullptr;
    if (!PyArg_ParseTuple(args, "sO", &kind, &obj)) {
        return nullptr;
    }
    std::string k(kind);
    if (k == "int8")
        return convert_and_probe(obj, sv.fn_conv_py_long_to_clr_int8, probes.int8_text, "Int8Text");
    if (k == "uint8")
        return convert_and_probe(obj, sv.fn_conv_py_ulong_to_clr_uint8, probes.uint8_text, "UInt8Text");
    if (k == "int16")
        return convert_and_probe(obj, sv.fn_conv_py_long_to_clr_int16, probes.int16_text, "Int16Text");
    if (k == "uint16")
        return convert_and_probe(obj, sv.fn_conv_py_ulong_to_clr_uint16, probes.uint16_text, "UInt16Text");
    if (k == "int32")
        return convert_and_probe(obj, sv.fn_conv_py_long_to_clr_int32, probes.int32_text, "Int32Text");
    if (k == "uint32")
        return convert_and_probe(obj, sv.fn_conv_py_ulong_to_clr_uint32, probes.uint32_text, "UInt32Text");
    if (k == "int64")
        return convert_and_probe(obj, sv.fn_conv_py_long_to_clr_int64, probes.int64_text, "Int64Text");
    if (k == "uint64")
        return convert_and_probe(obj, sv.fn_conv_py_ulong_to_clr_uint64, probes.uint64_text, "UInt64Text");
    if (k == "double")
        return convert_and_probe(obj, sv.fn_conv_py_float_to_clr_double, probes.double_text, "DoubleText");
    if (k == "float")
        return convert_and_probe(obj, sv.fn_conv_py_float_to_clr_float, probes.single_text, "SingleText");
    if (k == "bool")
        return convert_and_probe(obj, sv.fn_conv_py_bool_to_clr_bool, probes.bool_text, "BoolText");
    if (k == "char")
        return convert_and_probe(obj, sv.fn_conv_py_string_to_clr_char, probes.char_text, "CharText");
    PyErr_Format(PyExc_ValueError, "unknown kind '%s'", kind);
    return nullptr;
}

// long_check(obj) -> PyShLong_Check's answer.
PyObject* long_check(PyObject*, PyObject* obj) {
    int r = sv.PyShLong_Check(obj);
    if (r == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    return PyLong_FromLong(r);
}

// ---------------------------------------------------------------------------------------
// GUID
// ---------------------------------------------------------------------------------------

PyObject* guid_probe(const uint8_t* bytes) {
    if (!bind_probe(probes.guid_text, kConverterProbes, "GuidText")) {
        return nullptr;
    }
    PyObject* result = nullptr;
    int rc = probes.guid_text(bytes, &result);
    return probe_result(rc, result);
}

// guid_text(obj) -> .NET Guid.ToString("D") of what the converter produced.
PyObject* guid_text(PyObject*, PyObject* obj) {
    uint8_t bytes[16] = {};
    if (!sv.fn_conv_py_uuid_to_clr_guid(obj, bytes)) {
        return nullptr;
    }
    return guid_probe(bytes);
}

// guid_value(obj) -> (16 bytes the GUID read row wrote, or the row's pending error raised).
PyObject* guid_value(PyObject*, PyObject* obj) {
    uint8_t bytes[16];
    std::memset(bytes, 0xAB, sizeof(bytes));
    sv.fn_conv_py_uuid_to_clr_guid_value(obj, bytes);
    PyObject* written = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes), 16);
    if (PyErr_Occurred()) {
        // Hand back what was written with the row's exception.
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        PyErr_NormalizeException(&type, &value, &tb);
        PyObject* r = Py_BuildValue("(NO)", written, value ? value : Py_None);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
        return r;
    }
    return Py_BuildValue("(NO)", written, Py_None);
}

// guid_from_text(text) -> uuid.UUID built by the module from the bytes of .NET Guid.Parse.
PyObject* guid_from_text(PyObject*, PyObject* obj) {
    PyStringArg arg{-1, 0, nullptr};
    if (!sv.fn_conv_py_string_to_clr_string(obj, &arg)) {
        return nullptr;
    }
    if (!bind_probe(probes.guid_bytes, kConverterProbes, "GuidBytes")) {
        return nullptr;
    }
    uint8_t bytes[16] = {};
    if (probes.guid_bytes(&arg, bytes) != 1 || PyErr_Occurred()) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_AssertionError, "GuidBytes failed without an exception");
        }
        return nullptr;
    }
    return sv.fn_conv_clr_guid_to_py_uuid(bytes);
}

// ---------------------------------------------------------------------------------------
// Bytes
// ---------------------------------------------------------------------------------------

// bytes_hex(obj) -> .NET's hex of the bytes record ("null" for None); the buffer is
// released by the builder on return, on success and on failure.
PyObject* bytes_hex(PyObject*, PyObject* obj) {
    PyBytesArgBuilder builder;
    if (!sv.fn_conv_py_bytes_to_clr_bytes(obj, &builder)) {
        return nullptr;
    }
    if (!bind_probe(probes.bytes_hex, kConverterProbes, "BytesHex")) {
        return nullptr;
    }
    PyObject* result = nullptr;
    int rc = probes.bytes_hex(builder.get_info(), &result);
    return probe_result(rc, result);
}

// read_buffer(obj) -> (rc, acquired, length, exception or None); releases what was acquired.
PyObject* read_buffer(PyObject*, PyObject* obj) {
    Py_buffer view;
    std::memset(&view, 0, sizeof(view));
    PyBytesArg info{0, -1, nullptr};
    int rc = sv.fn_read_py_buffer(obj, &view, &info);
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    if (PyErr_Occurred()) {
        PyErr_Fetch(&type, &value, &tb);
        PyErr_NormalizeException(&type, &value, &tb);
    }
    if (info.acquired) {
        PyBuffer_Release(&view);
    }
    PyObject* r =
        Py_BuildValue("(iinO)", rc, info.acquired, static_cast<Py_ssize_t>(info.length), value ? value : Py_None);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return r;
}

// bytes_from_hex(hex) -> the bytearray .NET built through the registered bytes builder.
PyObject* bytes_from_hex(PyObject*, PyObject* obj) {
    PyStringArg arg{-1, 0, nullptr};
    if (!sv.fn_conv_py_string_to_clr_string(obj, &arg)) {
        return nullptr;
    }
    if (!bind_probe(probes.bytes_from_hex, kConverterProbes, "BytesFromHex")) {
        return nullptr;
    }
    PyObject* result = nullptr;
    int rc = probes.bytes_from_hex(&arg, &result);
    return probe_result(rc, result);
}

// bytes_builder(data or None, length) -> the bytes builder called directly.
PyObject* bytes_builder(PyObject*, PyObject* args) {
    PyObject* data = nullptr;
    int length = 0;
    if (!PyArg_ParseTuple(args, "Oi", &data, &length)) {
        return nullptr;
    }
    const void* p = data == Py_None ? nullptr : PyBytes_AsString(data);
    if (data != Py_None && p == nullptr) {
        return nullptr;
    }
    return sv.fn_conv_clr_bytes_to_py_bytes(p, length);
}

// ---------------------------------------------------------------------------------------
// Str builders and the UTF-16 buffer builder (called directly, as the managed side does)
// ---------------------------------------------------------------------------------------

// Code units of a bytes object, or null for None.
bool units_of(PyObject* data, const char16_t** units, Py_ssize_t* count) {
    if (data == Py_None) {
        *units = nullptr;
        *count = 0;
        return true;
    }
    char* p = PyBytes_AsString(data);
    if (p == nullptr) {
        return false;
    }
    *units = reinterpret_cast<const char16_t*>(p);
    *count = PyBytes_GET_SIZE(data) / 2;
    return true;
}

// str_from_units(data, count=len/2, which=0): which 0 str builder, 1 unraisable builder,
// 2 the shared decoder with a 64-bit count. Returns the str, or None for a null result
// with nothing pending.
PyObject* str_from_units(PyObject*, PyObject* args) {
    PyObject* data = nullptr;
    long long count = -1;
    int which = 0;
    if (!PyArg_ParseTuple(args, "O|Li", &data, &count, &which)) {
        return nullptr;
    }
    const char16_t* units = nullptr;
    Py_ssize_t n = 0;
    if (!units_of(data, &units, &n)) {
        return nullptr;
    }
    if (count == -1 && PyTuple_GET_SIZE(args) < 2) {
        count = n;
    }
    PyObject* r = nullptr;
    if (which == 0) {
        r = sv.fn_conv_clr_string_to_py_string(units, static_cast<int32_t>(count));
    } else if (which == 1) {
        r = sv.fn_conv_clr_string_to_py_unraisable(units, static_cast<int32_t>(count));
    } else {
        r = sv.fn_conv_clr_string_to_py_string_value(units, static_cast<int64_t>(count));
    }
    if (r == nullptr && !PyErr_Occurred()) {
        Py_RETURN_NONE;
    }
    return r;
}

// char_from_unit(unit) -> the one-unit str.
PyObject* char_from_unit(PyObject*, PyObject* obj) {
    unsigned long unit = PyLong_AsUnsignedLong(obj);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    return sv.fn_conv_clr_char_to_py_string(static_cast<uint16_t>(unit));
}

// u16_buffer(data or None, count=len/2) -> UTF-16LE bytes of the built object, or None for
// a null result. The object is deleted here, as its receiver would.
PyObject* u16_buffer(PyObject*, PyObject* args) {
    PyObject* data = nullptr;
    int count = -1;
    if (!PyArg_ParseTuple(args, "O|i", &data, &count)) {
        return nullptr;
    }
    const char16_t* units = nullptr;
    Py_ssize_t n = 0;
    if (!units_of(data, &units, &n)) {
        return nullptr;
    }
    if (PyTuple_GET_SIZE(args) < 2) {
        count = static_cast<int>(n);
    }
    void* built = sv.fn_create_u16_buffer(units, count);
    if (built == nullptr) {
        Py_RETURN_NONE;
    }
    auto* s = static_cast<std::u16string*>(built);
    PyObject* r =
        PyBytes_FromStringAndSize(reinterpret_cast<const char*>(s->data()), static_cast<Py_ssize_t>(s->size() * 2));
    delete s;
    return r;
}

// ---------------------------------------------------------------------------------------
// Exception callbacks and the object API
// ---------------------------------------------------------------------------------------

// clr_exception(kind, message, pending=None): None stands for a null argument; both are
// handed over with a new reference each (the callback consumes them). When `pending` is an
// exception instance it is made pending first.
PyObject* clr_exception(PyObject*, PyObject* args) {
    PyObject* kind = nullptr;
    PyObject* message = nullptr;
    PyObject* pending = Py_None;
    if (!PyArg_ParseTuple(args, "OO|O", &kind, &message, &pending)) {
        return nullptr;
    }
    PyObject* k = kind == Py_None ? nullptr : kind;
    PyObject* m = message == Py_None ? nullptr : message;
    Py_XINCREF(k);
    Py_XINCREF(m);
    if (pending != Py_None) {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(pending)), pending);
    }
    sv.on_clr_exception(k, m);
    if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_AssertionError, "the exception callback raised nothing");
    }
    return nullptr;
}

// take_error(callable) -> (rc, text): calls callable(); then the stand-in takes over whatever
// is pending through the registered catch-and-clear callback (rc 1 with its text, 0 when
// nothing was pending).
PyObject* take_error(PyObject*, PyObject* callable) {
    PyObject* r = PyObject_CallObject(callable, nullptr);
    Py_XDECREF(r);
    if (!bind_probe(probes.take_py_error, kStubProbes, "TakePyError")) {
        return nullptr;
    }
    PyObject* text = nullptr;
    int rc = probes.take_py_error(&text);
    if (PyErr_Occurred()) {
        Py_XDECREF(text);
        return nullptr;
    }
    if (rc == 1) {
        return Py_BuildValue("(iN)", rc, text);
    }
    Py_XDECREF(text);
    return Py_BuildValue("(iO)", rc, Py_None);
}

// catch_and_clear(callable=None) -> (rc, text or None, out untouched, view (length, width)):
// the callback called directly, after callable() when one is given.
PyObject* catch_and_clear(PyObject*, PyObject* args) {
    PyObject* callable = Py_None;
    if (!PyArg_ParseTuple(args, "|O", &callable)) {
        return nullptr;
    }
    if (callable != Py_None) {
        PyObject* r = PyObject_CallObject(callable, nullptr);
        Py_XDECREF(r);
    }
    PyObject* const sentinel = reinterpret_cast<PyObject*>(&sv);
    PyObject* out = sentinel;
    PyStringArg view{-7, -7, nullptr};
    int rc = sv.fn_catch_and_clear_py_error(&out, &view);
    if (PyErr_Occurred()) {
        PyErr_SetString(PyExc_AssertionError, "catch-and-clear returned with an exception pending");
        if (rc == 0) {
            Py_XDECREF(out);
        }
        return nullptr;
    }
    if (rc == 0) {
        return Py_BuildValue("(iNO(ii))", rc, out, Py_False, view.length, view.width);
    }
    return Py_BuildValue("(iOO(ii))", rc, Py_None, out == sentinel ? Py_True : Py_False, view.length, view.width);
}

// obj_api(obj) -> (table is the module's, the addresses of its three rows, get_none gives
// None, refcount change after xinc_ref, after xdec_ref, null accepted).
PyObject* obj_api(PyObject*, PyObject* obj) {
    if (!bind_probe(probes.registered_callback, kStubProbes, "RegisteredCallback")) {
        return nullptr;
    }
    bool registered = probes.registered_callback(6) == static_cast<void*>(sv.obj_api_table);
    auto get_none = reinterpret_cast<PyObject* (*)(void)>(sv.obj_api_table[0]);
    auto inc = reinterpret_cast<void (*)(PyObject*)>(sv.obj_api_table[1]);
    auto dec = reinterpret_cast<void (*)(PyObject*)>(sv.obj_api_table[2]);
    PyObject* none = get_none();
    bool is_none = none == Py_None;
    Py_DECREF(none);
    Py_ssize_t before = Py_REFCNT(obj);
    inc(obj);
    Py_ssize_t after_inc = Py_REFCNT(obj);
    dec(obj);
    Py_ssize_t after_dec = Py_REFCNT(obj);
    inc(nullptr);
    dec(nullptr);
    return Py_BuildValue("(O(nnn)Onn)", registered ? Py_True : Py_False, reinterpret_cast<Py_ssize_t>(get_none),
                         reinterpret_cast<Py_ssize_t>(inc), reinterpret_cast<Py_ssize_t>(dec),
                         is_none ? Py_True : Py_False, after_inc - before, after_dec - before);
}

// handle_counts() -> (live handles, bad frees) of the managed stand-in.
PyObject* handle_counts(PyObject*, PyObject*) {
    if (!bind_probe(probes.live_handles, kStubProbes, "LiveHandles") ||
        !bind_probe(probes.bad_frees, kStubProbes, "BadFrees")) {
        return nullptr;
    }
    return Py_BuildValue("(ii)", probes.live_handles(), probes.bad_frees());
}

// scratch_bytes() -> (idle, lent): the bytes of the raw I/O rows' scratch blocks free for a
// later call and lent out.
PyObject* scratch_bytes(PyObject*, PyObject*) {
    int64_t idle = 0;
    int64_t lent = 0;
    sv.fn_rawio_scratch_bytes(&idle, &lent);
    return Py_BuildValue("(LL)", static_cast<long long>(idle), static_cast<long long>(lent));
}

// make_handle(class, method, kind) -> int: calls Orlask.Bindery.Interop.<class>.<method>,
// a `void*(int)` probe factory, and returns the new managed handle as an int (0 for null).
PyObject* make_handle(PyObject*, PyObject* args) {
    const char* cls = nullptr;
    const char* method = nullptr;
    int kind = 0;
    if (!PyArg_ParseTuple(args, "ssi", &cls, &method, &kind)) {
        return nullptr;
    }
    std::string type = std::string("Orlask.Bindery.Interop.") + cls;
    void* (*factory)(int) = nullptr;
    if (!bind_probe(factory, type.c_str(), method)) {
        return nullptr;
    }
    void* handle = factory(kind);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    return PyLong_FromVoidPtr(handle);
}

// wrap_handle(handle, type) -> a wrapper of `type` that owns the handle, made by the
// module's own fn_py_clr_type_generic_new.
PyObject* wrap_handle(PyObject*, PyObject* args) {
    PyObject* handle_obj = nullptr;
    PyTypeObject* type = nullptr;
    if (!PyArg_ParseTuple(args, "OO!", &handle_obj, &PyType_Type, &type)) {
        return nullptr;
    }
    void* handle = PyLong_AsVoidPtr(handle_obj);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    using generic_new_fn = PyObject* (*)(void*, PyTypeObject*);
    auto generic_new = reinterpret_cast<generic_new_fn>(dlsym(g_module, "fn_py_clr_type_generic_new"));
    if (generic_new == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "orlask.sheetvellum does not export fn_py_clr_type_generic_new");
        return nullptr;
    }
    return generic_new(handle, type);
}

// free_handle(handle): releases a managed handle through the bridge.
PyObject* free_handle(PyObject*, PyObject* handle_obj) {
    void* handle = PyLong_AsVoidPtr(handle_obj);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    void (*free_instance)(void*) = nullptr;
    if (!bind_probe(free_instance, "Orlask.Bindery.Interop.ExchangeHost", "FreeInstance", kAssembly)) {
        return nullptr;
    }
    free_instance(handle);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// The module's handle owner, freeing through the module's own release (bound by name).
void free_through_module(void* handle) { sv.fn_free_instance_keeping_error(handle); }
using ModuleHandle = PyShHandleOwner<free_through_module>;

// handle_owner(h1, h2, h3) -> (h3, pending): walks the owner through its moves: h1 is
// moved twice and freed when replaced by h2, h2 is freed with ValueError("kept") pending
// (which stays pending and is returned), h3 is released and handed back unfreed.
PyObject* handle_owner(PyObject*, PyObject* args) {
    PyObject *o1, *o2, *o3;
    if (!PyArg_ParseTuple(args, "OOO", &o1, &o2, &o3)) {
        return nullptr;
    }
    void* h1 = PyLong_AsVoidPtr(o1);
    void* h2 = PyLong_AsVoidPtr(o2);
    void* h3 = PyLong_AsVoidPtr(o3);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    void* handed_back;
    {
        ModuleHandle first(h1);
        ModuleHandle second(std::move(first));
        ModuleHandle third;
        third = std::move(second);
        third = ModuleHandle(h2);  // frees h1
        ModuleHandle kept(h3);
        handed_back = kept.release();
        PyErr_SetString(PyExc_ValueError, "kept");
    }  // frees h2 with the error pending
    PyObject* pending = PyShErr_FetchRaised();
    if (PyErr_Occurred()) {
        Py_XDECREF(pending);
        return nullptr;
    }
    PyObject* result = Py_BuildValue("(NO)", PyLong_FromVoidPtr(handed_back), pending ? pending : Py_None);
    Py_XDECREF(pending);
    return result;
}

// error_scope(fn, clear) -> (held, pending): with ValueError("kept") pending, calls fn()
// inside an error scope and, when `clear`, clears what it raised; returns whether the
// scope held an error and the exception pending after the scope (taken out), or None.
PyObject* error_scope(PyObject*, PyObject* args) {
    PyObject* fn;
    int clear;
    int pend;
    if (!PyArg_ParseTuple(args, "Opp", &fn, &clear, &pend)) {
        return nullptr;
    }
    if (pend) {
        PyErr_SetString(PyExc_ValueError, "kept");
    }
    bool held;
    {
        PyShErrorScope scope;
        held = scope.holds();
        PyObject* result = PyObject_CallObject(fn, nullptr);
        if (result == nullptr && clear) {
            PyErr_Clear();
        }
        Py_XDECREF(result);
    }
    PyObject* pending = PyShErr_FetchRaised();
    PyObject* result = Py_BuildValue("(OO)", held ? Py_True : Py_False, pending ? pending : Py_None);
    Py_XDECREF(pending);
    return result;
}

// ---------------------------------------------------------------------------------------
// Overload prechecks
// ---------------------------------------------------------------------------------------

// precheck(kind, obj) -> 0 run, 1 accept, 2 refuse: the answer of the overload chain's
// precheck of an argument kind ("str", "int", "bool", "stream"), compiled here from
// bindings/PyHT.h over the module's own classifiers (bound below).
PyObject* precheck(PyObject*, PyObject* args) {
    const char* kind;
    PyObject* obj;
    if (!PyArg_ParseTuple(args, "sO:precheck", &kind, &obj)) {
        return nullptr;
    }
    pyht::Pre pre;
    if (std::strcmp(kind, "str") == 0) {
        pre = pyht::fn_precheck<pyht::arg::Str>(obj);
    } else if (std::strcmp(kind, "int") == 0) {
        pre = pyht::fn_precheck<pyht::arg::Int>(obj);
    } else if (std::strcmp(kind, "bool") == 0) {
        pre = pyht::fn_precheck<pyht::arg::Bool>(obj);
    } else if (std::strcmp(kind, "stream") == 0) {
        pre = pyht::fn_precheck<pyht::arg::Stream>(obj);
    } else {
        PyErr_Format(PyExc_ValueError, "no argument kind '%s'", kind);
        return nullptr;
    }
    return PyLong_FromLong(static_cast<long>(pre));
}

PyMethodDef methods[] = {
    {"string_arg", string_arg, METH_O, nullptr},
    {"string_units", string_units, METH_O, nullptr},
    {"string_echo", string_echo, METH_O, nullptr},
    {"strorpath_units", strorpath_units, METH_O, nullptr},
    {"raise_managed", raise_managed, METH_O, nullptr},
    {"convert", convert, METH_VARARGS, nullptr},
    {"long_check", long_check, METH_O, nullptr},
    {"guid_text", guid_text, METH_O, nullptr},
    {"guid_value", guid_value, METH_O, nullptr},
    {"guid_from_text", guid_from_text, METH_O, nullptr},
    {"bytes_hex", bytes_hex, METH_O, nullptr},
    {"read_buffer", read_buffer, METH_O, nullptr},
    {"bytes_from_hex", bytes_from_hex, METH_O, nullptr},
    {"bytes_builder", bytes_builder, METH_VARARGS, nullptr},
    {"str_from_units", str_from_units, METH_VARARGS, nullptr},
    {"char_from_unit", char_from_unit, METH_O, nullptr},
    {"u16_buffer", u16_buffer, METH_VARARGS, nullptr},
    {"clr_exception", clr_exception, METH_VARARGS, nullptr},
    {"take_error", take_error, METH_O, nullptr},
    {"catch_and_clear", catch_and_clear, METH_VARARGS, nullptr},
    {"obj_api", obj_api, METH_O, nullptr},
    {"handle_counts", handle_counts, METH_NOARGS, nullptr},
    {"scratch_bytes", scratch_bytes, METH_NOARGS, nullptr},
    {"make_handle", make_handle, METH_VARARGS, nullptr},
    {"wrap_handle", wrap_handle, METH_VARARGS, nullptr},
    {"free_handle", free_handle, METH_O, nullptr},
    {"handle_owner", handle_owner, METH_VARARGS, nullptr},
    {"error_scope", error_scope, METH_VARARGS, nullptr},
    {"precheck", precheck, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_svprobe", nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

// The classifiers the prechecks of bindings/PyHT.h call, forwarded to the module's own.
PyShArgClass fn_classify_py_string_arg(PyObject* obj) { return sv.fn_classify_py_string_arg(obj); }
PyShArgClass fn_classify_py_long_arg(PyObject* obj) { return sv.fn_classify_py_long_arg(obj); }
PyShArgClass fn_classify_py_bool_arg(PyObject* obj) { return sv.fn_classify_py_bool_arg(obj); }
PyShArgClass wrpPye_classify_stream_arg(PyObject* obj) { return sv.wrpPye_classify_stream_arg(obj); }

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__svprobe(void) {
    if (!bind_module()) {
        return nullptr;
    }
    return PyModule_Create(&module_def);
}
