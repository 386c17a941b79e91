// _svbench: the floors of scripts/bench. It compiles none of the runtime: like _svprobe it
// binds the loaded module's exported functions with dlsym and the managed entry points
// through the resident wrapper's coreclr_wrap_create_delegate, then offers
//
//  - `Floor`, a trivial static type whose constructor, property, no-argument method,
//    one-string method and no-parameter method have the call shapes of the module's
//    generated members (the Python-call floor; the string is parsed with the module's own
//    "O&" converter), a method that reads nothing (what the call shape itself costs) and
//    one that reads nothing and then makes one held managed call;
//  - C++ loops that call the very entry points the module calls, n times (the
//    managed-transition floor), and the raw I/O rows driven by managed code;
//  - memcpy over persistent buffers (the bulk floor).
//
// Each loop runs `n` times and returns None; the caller times the whole call.
#include "runtime/py_clr_object.h"
#include "runtime/py_essential.h"
#include "runtime/py_stream.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char* const kAssembly = "WrpInterop.Orlask.SheetVellum";
const char* const kProbeAssembly = "Orlask.StandIn.Probes";

int (*g_create_delegate)(const char*, const char*, const char*, void**) = nullptr;

// The module's functions, bound by name; typed from the module's own headers.
// clang-format off
#define SV_FUNCTIONS(X)                   \
    X(fn_conv_py_string_to_clr_string)    \
    X(wrpPye_conv_py_to_clr_stream)       \
    X(fn_py_clr_type_generic_new)         \
    X(PyShClrObject_Handle)
// clang-format on

struct ModuleFunctions {
#define SV_DECLARE(name) decltype(&::name) name = nullptr;
    SV_FUNCTIONS(SV_DECLARE)
#undef SV_DECLARE
} sv;

// The managed entry points the loops call, with the native signatures the module uses.
struct EntryPoints {
    void* (*workbook_ctor)() = nullptr;
    PyObject* (*error_json)(void*, const PyStringArg*) = nullptr;
    PyObject* (*export_to_json)(void*) = nullptr;
    int32_t (*max_iteration)(void*) = nullptr;
    int64_t (*position)(void*) = nullptr;
    void (*free_instance)(void*) = nullptr;
    int32_t (*raw_row)(const VariantArg*, int32_t, int64_t, int64_t, void*, int64_t*) = nullptr;
} ep;

// Binds a managed entry point of `type` in `assembly` (the stand-in's probes live in an
// assembly of their own); false with ImportError when it cannot be bound.
template <typename F>
bool bind_entry(F& slot, const char* type, const char* method, const char* assembly = kAssembly) {
    void* fn = nullptr;
    int rc = g_create_delegate(assembly, type, method, &fn);
    if (rc != 0 || fn == nullptr) {
        PyErr_Format(PyExc_ImportError, "cannot bind %s.%s (rc %d)", type, method, rc);
        return false;
    }
    slot = reinterpret_cast<F>(fn);
    return true;
}

bool bind_all() {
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
    void* handle = dlopen(PyBytes_AS_STRING(encoded), RTLD_NOW | RTLD_NOLOAD);
    Py_DECREF(encoded);
    if (handle == nullptr) {
        PyErr_Format(PyExc_ImportError, "orlask.sheetvellum is not loaded: %s", dlerror());
        return false;
    }
// clang-format off
#define SV_BIND(name)                                                                           \
    sv.name = reinterpret_cast<decltype(sv.name)>(dlsym(handle, #name));                        \
    if (sv.name == nullptr) {                                                                   \
        PyErr_Format(PyExc_ImportError, "orlask.sheetvellum does not export %s", #name);        \
        return false;                                                                           \
    }
    // clang-format on
    SV_FUNCTIONS(SV_BIND)
#undef SV_BIND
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
    const char* const workbook = "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumWo_AB11F15D";
    const char* const settings = "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftWork_8F0D21E6";
    return bind_entry(ep.workbook_ctor, workbook, "ctor_000_VellumWorkbook") &&
           bind_entry(ep.error_json, workbook, "call_000_ErrorJson") &&
           bind_entry(ep.export_to_json, workbook, "call_001_ExportToJson") &&
           bind_entry(ep.max_iteration, settings, "get_MaxIteration") &&
           bind_entry(ep.position, "Orlask.Bindery.Interop.SiApiStream", "Position") &&
           bind_entry(ep.free_instance, "Orlask.Bindery.Interop.ExchangeHost", "FreeInstance") &&
           bind_entry(ep.raw_row, "Orlask.Bindery.Interop.StreamProbes", "RawRow", kProbeAssembly);
}

// A managed failure leaves its Python error pending; a loop stops at the first one.
PyObject* done() {
    if (PyErr_Occurred()) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// The handle of a workbook wrapper and the record of a str, as a generated ErrorJson call
// reads them; false with the error set.
bool error_json_args(PyObject* workbook, PyObject* msg, void** handle, PyStringArg* arg) {
    *handle = sv.PyShClrObject_Handle(workbook);
    *arg = PyStringArg{-1, 0, nullptr};
    return *handle != nullptr && sv.fn_conv_py_string_to_clr_string(msg, arg);
}

// Releases the result of the managed call `what`; false with the error set when it is null.
bool release_result(PyObject* r, const char* what) {
    if (r == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_RuntimeError, "%s returned null", what);
        }
        return false;
    }
    Py_DECREF(r);
    return true;
}

// One ErrorJson call whose result str is released; false with the error set.
bool error_json_once(void* handle, const PyStringArg* arg) {
    return release_result(ep.error_json(handle, arg), "ErrorJson");
}

// ---------------------------------------------------------------------------------------
// Floor: the Python-call floor
// ---------------------------------------------------------------------------------------

// clang-format off
struct FloorObject {
    PyObject_HEAD
};

PyTypeObject FloorType = {PyVarObject_HEAD_INIT(nullptr, 0)};

// Floor(): parses an empty argument list, as a wrapped constructor without parameters does.
int floor_init(PyObject*, PyObject* args, PyObject* kwds) {
    static const char* const kwlist[] = {nullptr};
    return PyArg_ParseTupleAndKeywords(args, kwds, "", const_cast<char**>(kwlist)) ? 0 : -1;
}

void floor_dealloc(PyObject* self) { Py_TYPE(self)->tp_free(self); }

// Floor.value: a small int, like an int32 property getter.
PyObject* floor_value(PyObject*, void*) { return PyLong_FromLong(100); }

// Floor.noargs(): METH_NOARGS, a small int, like _StreamWrapper.tell().
PyObject* floor_noargs(PyObject*, PyObject*) { return PyLong_FromLongLong(0); }

// Floor.one_str(msg): METH_VARARGS | METH_KEYWORDS parsing one "O&" with the module's str
// converter into the record a generated method hands to managed code; returns None.
PyObject* floor_one_str(PyObject*, PyObject* args, PyObject* kwds) {
    static const char* const kwlist[] = {"msg", nullptr};
    PyStringArg arg{-1, 0, nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "O&", const_cast<char**>(kwlist),
                                     sv.fn_conv_py_string_to_clr_string, &arg)) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Floor.no_params(): METH_VARARGS | METH_KEYWORDS parsing an empty argument list, as a
// method whose chosen overload has no parameter does; returns None.
PyObject* floor_no_params(PyObject*, PyObject* args, PyObject* kwds) {
    static const char* const kwlist[] = {nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "", const_cast<char**>(kwlist))) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Floor.ignore(...): METH_VARARGS | METH_KEYWORDS that reads nothing and returns None: what
// the interpreter spends on the call shape itself (the argument tuple and keyword dict).
PyObject* floor_ignore(PyObject*, PyObject*, PyObject*) { Py_RETURN_NONE; }

// The workbook and converted string of Floor.then_error_json, set by hold_error_json.
struct HeldErrorJson {
    PyObject* workbook = nullptr;  // held references
    PyObject* msg = nullptr;
    void* handle = nullptr;
    PyStringArg arg{-1, 0, nullptr};
} g_held;

// Floor.then_error_json(...): METH_VARARGS | METH_KEYWORDS that reads nothing and makes the
// held ErrorJson call once: the call shape's own cost as it is between managed calls,
// where the memory the interpreter builds the argument tuple or keyword dict in is cold.
PyObject* floor_then_error_json(PyObject*, PyObject*, PyObject*) {
    if (g_held.handle == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "call hold_error_json first");
        return nullptr;
    }
    if (!error_json_once(g_held.handle, &g_held.arg)) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyGetSetDef floor_getset[] = {
    {const_cast<char*>("value"), floor_value, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// clang-format on

PyMethodDef floor_methods[] = {
    {"noargs", floor_noargs, METH_NOARGS, nullptr},
    {"one_str", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(floor_one_str)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"ignore", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(floor_ignore)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"no_params", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(floor_no_params)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"then_error_json", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(floor_then_error_json)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------------------
// The managed-transition floor: the module's entry points called in a C++ loop
// ---------------------------------------------------------------------------------------

// Reads the (wrapper, n) arguments of a loop and the wrapper's handle; null on failure.
void* loop_handle(PyObject* args, Py_ssize_t* n) {
    PyObject* obj;
    if (!PyArg_ParseTuple(args, "On", &obj, n)) {
        return nullptr;
    }
    return sv.PyShClrObject_Handle(obj);
}

// clr_max_iteration(settings, n): WeftWorkbookSettings.get_MaxIteration on its handle.
PyObject* clr_max_iteration(PyObject*, PyObject* args) {
    Py_ssize_t n;
    void* h = loop_handle(args, &n);
    if (h == nullptr) {
        return nullptr;
    }
    int64_t sum = 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        sum += ep.max_iteration(h);
    }
    asm volatile("" : : "r"(sum) : "memory");
    return done();
}

// clr_position(stream, n): SiApiStream.Position on a _StreamWrapper's handle.
PyObject* clr_position(PyObject*, PyObject* args) {
    Py_ssize_t n;
    void* h = loop_handle(args, &n);
    if (h == nullptr) {
        return nullptr;
    }
    int64_t sum = 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        sum += ep.position(h);
    }
    asm volatile("" : : "r"(sum) : "memory");
    return done();
}

// clr_error_json(workbook, msg, n): call_000_ErrorJson with the converted record; each
// result str is released.
PyObject* clr_error_json(PyObject*, PyObject* args) {
    PyObject* obj;
    PyObject* msg;
    Py_ssize_t n;
    void* h;
    PyStringArg arg;
    if (!PyArg_ParseTuple(args, "OOn", &obj, &msg, &n) || !error_json_args(obj, msg, &h, &arg)) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (!error_json_once(h, &arg)) {
            return nullptr;
        }
    }
    return done();
}

// hold_error_json(workbook, msg): keeps both, with the workbook's handle and the converted
// string, for Floor.then_error_json.
PyObject* hold_error_json(PyObject*, PyObject* args) {
    PyObject* obj;
    PyObject* msg;
    void* h;
    PyStringArg arg;
    if (!PyArg_ParseTuple(args, "OU", &obj, &msg) || !error_json_args(obj, msg, &h, &arg)) {
        return nullptr;
    }
    Py_INCREF(obj);
    Py_INCREF(msg);
    Py_XDECREF(g_held.workbook);
    Py_XDECREF(g_held.msg);
    g_held.workbook = obj;
    g_held.msg = msg;
    g_held.handle = h;
    g_held.arg = arg;
    Py_RETURN_NONE;
}

// clr_export_to_json(workbook, n): call_001_ExportToJson; each result str is released.
PyObject* clr_export_to_json(PyObject*, PyObject* args) {
    Py_ssize_t n;
    void* h = loop_handle(args, &n);
    if (h == nullptr) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (!release_result(ep.export_to_json(h), "ExportToJson")) {
            return nullptr;
        }
    }
    return done();
}

// clr_ctor_free(n): a VellumWorkbook made by its constructor entry point and freed through
// ExchangeHost.FreeInstance.
PyObject* clr_ctor_free(PyObject*, PyObject* arg) {
    Py_ssize_t n = PyLong_AsSsize_t(arg);
    if (n == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        void* h = ep.workbook_ctor();
        if (h == nullptr) {
            if (!PyErr_Occurred()) {
                PyErr_SetString(PyExc_RuntimeError, "the constructor returned null");
            }
            return nullptr;
        }
        ep.free_instance(h);
    }
    return done();
}

// wrap_free(type, n): as clr_ctor_free, but each handle is wrapped by the module's own
// fn_py_clr_type_generic_new and freed by the wrapper's deallocator.
PyObject* wrap_free(PyObject*, PyObject* args) {
    PyTypeObject* type;
    Py_ssize_t n;
    if (!PyArg_ParseTuple(args, "O!n", &PyType_Type, &type, &n)) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        void* h = ep.workbook_ctor();
        if (h == nullptr) {
            if (!PyErr_Occurred()) {
                PyErr_SetString(PyExc_RuntimeError, "the constructor returned null");
            }
            return nullptr;
        }
        PyObject* obj = sv.fn_py_clr_type_generic_new(h, type);
        if (obj == nullptr) {
            return nullptr;
        }
        Py_DECREF(obj);
    }
    return done();
}

// ---------------------------------------------------------------------------------------
// Bulk: the raw I/O rows driven by managed code, and memcpy
// ---------------------------------------------------------------------------------------

// Persistent buffers, touched once when grown, so that no loop pays for page faults.
std::vector<char> g_buffer;
std::vector<char> g_source;

char* buffer_of(std::vector<char>& v, Py_ssize_t size) {
    if (static_cast<Py_ssize_t>(v.size()) < size) {
        v.assign(static_cast<size_t>(size), 1);
    }
    return v.data();
}

// rawio(file, row, nbytes, chunk, n): n times, file.seek(0) and then nbytes moved in chunks
// by the stand-in's RawRow probe, which calls raw I/O row 3 (read: file.readinto into
// native memory) or row 1 (write: file.write from native memory) of the module's table.
// The chunks go to (or come from) successive parts of one nbytes buffer, as when a whole
// stream is copied, so the memcpy of nbytes is the fair floor.
PyObject* rawio(PyObject*, PyObject* args) {
    PyObject* file;
    int row;
    Py_ssize_t nbytes, chunk, n;
    if (!PyArg_ParseTuple(args, "Oinnn", &file, &row, &nbytes, &chunk, &n)) {
        return nullptr;
    }
    if ((row != 1 && row != 3) || nbytes < 0 || chunk <= 0 || chunk > 2147483647) {
        PyErr_SetString(PyExc_ValueError, "row 1 or 3, nbytes >= 0, 0 < chunk <= INT32_MAX");
        return nullptr;
    }
    VariantArg record{0, nullptr};
    if (!sv.wrpPye_conv_py_to_clr_stream(file, &record)) {
        return nullptr;
    }
    if (record.kind != 2) {
        PyErr_SetString(PyExc_TypeError, "rawio needs a Python file object");
        return nullptr;
    }
    char* buffer = buffer_of(g_buffer, nbytes);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* r = PyObject_CallMethod(file, "seek", "i", 0);
        if (r == nullptr) {
            return nullptr;
        }
        Py_DECREF(r);
        for (Py_ssize_t done_bytes = 0; done_bytes < nbytes;) {
            Py_ssize_t count = std::min(chunk, nbytes - done_bytes);
            int64_t code = -99;
            if (!ep.raw_row(&record, row, count, 0, buffer + done_bytes, &code) || PyErr_Occurred()) {
                if (!PyErr_Occurred()) {
                    PyErr_SetString(PyExc_RuntimeError, "RawRow failed without an error");
                }
                return nullptr;
            }
            if (code != count) {
                PyErr_Format(PyExc_RuntimeError, "raw I/O row %d moved %lld of %zd bytes", row,
                             static_cast<long long>(code), count);
                return nullptr;
            }
            done_bytes += count;
        }
    }
    return done();
}

// Reads the (nbytes, n) arguments of a copy loop; false with the error set.
bool copy_args(PyObject* args, Py_ssize_t* nbytes, Py_ssize_t* n) {
    if (!PyArg_ParseTuple(args, "nn", nbytes, n)) {
        return false;
    }
    if (*nbytes < 0) {
        PyErr_SetString(PyExc_ValueError, "nbytes < 0");
        return false;
    }
    return true;
}

// memcpy_loop(nbytes, n): n copies of nbytes between two persistent buffers.
PyObject* memcpy_loop(PyObject*, PyObject* args) {
    Py_ssize_t nbytes, n;
    if (!copy_args(args, &nbytes, &n)) {
        return nullptr;
    }
    char* src = buffer_of(g_source, nbytes);
    char* dst = buffer_of(g_buffer, nbytes);
    for (Py_ssize_t i = 0; i < n; ++i) {
        std::memcpy(dst, src, static_cast<size_t>(nbytes));
        asm volatile("" : : "r"(dst) : "memory");
    }
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"clr_max_iteration", clr_max_iteration, METH_VARARGS, nullptr},
    {"clr_position", clr_position, METH_VARARGS, nullptr},
    {"clr_error_json", clr_error_json, METH_VARARGS, nullptr},
    {"clr_export_to_json", clr_export_to_json, METH_VARARGS, nullptr},
    {"hold_error_json", hold_error_json, METH_VARARGS, nullptr},
    {"clr_ctor_free", clr_ctor_free, METH_O, nullptr},
    {"wrap_free", wrap_free, METH_VARARGS, nullptr},
    {"rawio", rawio, METH_VARARGS, nullptr},
    {"memcpy_loop", memcpy_loop, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_svbench", nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__svbench(void) {
    if (!bind_all()) {
        return nullptr;
    }
    FloorType.tp_name = "_svbench.Floor";
    FloorType.tp_basicsize = sizeof(FloorObject);
    FloorType.tp_dealloc = floor_dealloc;
    FloorType.tp_flags = Py_TPFLAGS_DEFAULT;
    FloorType.tp_methods = floor_methods;
    FloorType.tp_getset = floor_getset;
    FloorType.tp_init = floor_init;
    FloorType.tp_alloc = PyType_GenericAlloc;
    FloorType.tp_new = PyType_GenericNew;
    if (PyType_Ready(&FloorType) < 0) {
        return nullptr;
    }
    PyObject* m = PyModule_Create(&module_def);
    if (m == nullptr) {
        return nullptr;
    }
    Py_INCREF(&FloorType);
    if (PyModule_AddObject(m, "Floor", reinterpret_cast<PyObject*>(&FloorType)) < 0) {
        Py_DECREF(&FloorType);
        Py_DECREF(m);
        return nullptr;
    }
    return m;
}
