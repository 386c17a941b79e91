// The machinery shared by every generated class of orlask.sheetvellum, so that the file of
// one class only declares its entry points and members:
//
//  - entry-point tables (SV_DECLARE_GENERATED_TABLE / SV_DEFINE_GENERATED_TABLE over an
//    X-macro list of (name, result, parameters) in binding order);
//  - the gate, creation slot, validity query, traits and built-ins of a class
//    (SV_DEFINE_GENERATED_CLASS, or in parts SV_DEFINE_GENERATED_GATE and
//    SV_DEFINE_GENERATED_BUILTINS), its argument and result converters
//    (SV_DEFINE_CLASS_ARG_CONVERTER, SV_DEFINE_CLASS_RESULT_CONVERTER) and its type object
//    (SV_DEFINE_GENERATED_TYPE_OBJECT);
//  - argument kinds (pyht::arg) and result kinds (pyht::res);
//  - one driver for methods (a chain of one or more overloads, instance or static), the
//    by-reference call, the constructor, instance and static properties, and the
//    post-initialisation that stores the static-property descriptors.
//
// How a method reads in a class file (VellumWorkbook, table T, traits W):
//
//     PyObject* wrpPy_mgfn_..._export_to_json_...(PyObject* self, PyObject* args, PyObject* kw) {
//         return pyht::Methods<W>::instance(self, args, kw,
//             pyht::overload<res::Obj, arg::Str>(&T::call_000_ExportToJson, "filename"),
//             pyht::overload<res::Obj>(&T::call_001_ExportToJson));
//     }
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/clr_fork_guard.h"
#include "runtime/exchange_host.h"
#include "runtime/py_base.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_compat.h"
#include "runtime/py_essential.h"
#include "runtime/py_gate.h"
#include "runtime/py_handle_arg.h"
#include "runtime/py_module_name.h"
#include "runtime/py_own.h"
#include "runtime/py_stream.h"
#include "runtime/py_variant.h"

// ---------------------------------------------------------------------------------------
// Entry-point tables
// ---------------------------------------------------------------------------------------

// A generated table: the assembly name, the not-valid flag and the binding message (the
// base), then one entry per row, bound in row order on the first get_instance(). Rows are
// X-macro rows X(entry point name, native result, (native parameters)), as every table of
// the runtime (exchange_host.h).
#define SV_DECLARE_GENERATED_TABLE(Table, ENTRIES) SV_DECLARE_ENTRY_TABLE(Table, EntryPointTable, ENTRIES)
// clang-format off
#define SV_DEFINE_GENERATED_TABLE(Table, wrapper_class, ENTRIES)                               \
    SV_DEFINE_ENTRY_TABLE(Table, EntryPointTable, wrapper_class, ENTRIES)
// clang-format on

// The five class built-in rows that end every generated class table.
// clang-format off
#define SV_GT_CLASS_BUILTINS(X)                                                                \
    X(btp_TypeOf, int32_t, (void**))                                                           \
    X(btp_CastTo, int32_t, (const VariantArg*, void**))                                        \
    X(btp_ReInterpretObj, int32_t, (void*, void**))                                            \
    X(btp_CastAs, int32_t, (void*, void**))                                                    \
    X(btp_IsAssignable, int32_t, (void*))
// clang-format on

// ---------------------------------------------------------------------------------------
// Gate, creation slot, validity query, traits and built-ins of a generated class
// ---------------------------------------------------------------------------------------

// The validity query wrpPy_bltp_<tag>_<Name>_is_not_valid is declared by name beside each
// use of this (bindings/PyC_classes.h).
// clang-format off
#define SV_DECLARE_GENERATED_CLASS(tag, Name)                                                  \
    extern PyTypeObject wrpPy_tyds_##tag##_##Name;                                             \
    const PyHostState& wrpPy_uafn_##tag##_##Name##_get_aggregate_host_state_##tag();           \
    bool wrpPy_uafn_##tag##_##Name##_invalidate_##tag();
// clang-format on

// Defines, for type tag/Name with table class TableClass and built-in variant Variant:
// the state holder and gate, the creation slot, the validity query, the traits
// wrpPy_trts_<tag>_<Name> and the six built-ins wrpPy_blts_<tag>_<Name>_000_<name>_<tag>.
// clang-format off
#define SV_DEFINE_GENERATED_CLASS(tag, Name, TableClass, Variant)                              \
    SV_DEFINE_GENERATED_GATE(tag, Name, TableClass)                                            \
    SV_DEFINE_HOST_STATE_REPORT(wrpPy_bltp_##tag##_##Name##_is_not_valid,                      \
                                wrpPy_uafn_##tag##_##Name##_get_aggregate_host_state_##tag)    \
    SV_DEFINE_GENERATED_BUILTINS(tag, Name, TableClass, Variant)
// clang-format on

// The state holder wrpPy_uafn_<tag>_<Name>_get_aggregate_host_state_<tag> (the own table
// only), its gate wrpPy_uafn_<tag>_<Name>_invalidate_<tag> and the creation slot
// wrpPy_tpsb_<tag>_<Name>_tp_new_<tag>.
// clang-format off
#define SV_DEFINE_GENERATED_GATE(tag, Name, TableClass)                                        \
    SV_DEFINE_HOST_STATE(wrpPy_uafn_##tag##_##Name##_get_aggregate_host_state_##tag,           \
                         wrpPy_uafn_##tag##_##Name##_invalidate_##tag, TableClass)             \
    SV_DEFINE_TP_NEW(wrpPy_tpsb_##tag##_##Name##_tp_new_##tag,                                 \
                     wrpPy_uafn_##tag##_##Name##_invalidate_##tag)
// clang-format on

// The traits wrpPy_trts_<tag>_<Name> over the type's gate, and its six built-ins.
// clang-format off
#define SV_DEFINE_GENERATED_BUILTINS(tag, Name, TableClass, Variant)                           \
    struct wrpPy_trts_##tag##_##Name : Variant {                                               \
        using Table = ::TableClass;                                                            \
        static bool invalidate() { return wrpPy_uafn_##tag##_##Name##_invalidate_##tag(); }    \
        static PyTypeObject* type() { return &wrpPy_tyds_##tag##_##Name; }                     \
    };                                                                                         \
    SV_GC_BUILTIN(tag, Name, type_of)                                                          \
    SV_GC_BUILTIN(tag, Name, cast_to)                                                          \
    SV_GC_BUILTIN(tag, Name, cast_from)                                                        \
    SV_GC_BUILTIN(tag, Name, reinterpret_obj)                                                  \
    SV_GC_BUILTIN(tag, Name, cast_as)                                                          \
    SV_GC_BUILTIN(tag, Name, is_assignable)
#define SV_GC_BUILTIN(tag, Name, builtin)                                                      \
    PyObject* wrpPy_blts_##tag##_##Name##_000_##builtin##_##tag(PyObject* s, PyObject* a) {    \
        return PyShTypeBuiltins<wrpPy_trts_##tag##_##Name>::builtin(s, a);                     \
    }
// clang-format on

// Method-table rows: get_type, then (after the static setters) the six built-ins.
#define SV_GC_GET_TYPE_METHOD SV_WRAPPER_GET_TYPE_METHOD
// clang-format off
#define SV_GC_BUILTIN_METHODS(tag, Name)                                                       \
    {"_type_of", wrpPy_blts_##tag##_##Name##_000_type_of_##tag, METH_NOARGS | METH_STATIC,     \
     nullptr},                                                                                 \
    {"_cast_to", wrpPy_blts_##tag##_##Name##_000_cast_to_##tag, METH_O | METH_STATIC, nullptr},  \
    {"_cast_from", wrpPy_blts_##tag##_##Name##_000_cast_from_##tag, METH_O, nullptr},          \
    {"_reinterpret_obj", wrpPy_blts_##tag##_##Name##_000_reinterpret_obj_##tag,                \
     METH_O | METH_STATIC, nullptr},                                                           \
    {"_cast_as", wrpPy_blts_##tag##_##Name##_000_cast_as_##tag, METH_O | METH_STATIC, nullptr},  \
    {"_is_assignable", wrpPy_blts_##tag##_##Name##_000_is_assignable_##tag,                    \
     METH_O | METH_STATIC, nullptr}
// clang-format on

// A property name for a PyGetSetDef (char* up to CPython 3.6).
#define SV_GS_NAME(text) const_cast<char*>(text)

// A method-table row of a method function (PyCFunctionWithKeywords).
// clang-format off
#define SV_GC_METHOD(name, fn, flags)                                                          \
    { name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn)), flags, nullptr }
// clang-format on

// The type object "orlask.sheetvellum.<Name>": the wrapper layout and shared slots, the
// managed ToString() as repr, and the generic allocator.
// clang-format off
#define SV_DEFINE_GENERATED_TYPE_OBJECT(tag, Name, methods, getset, init)                      \
    PyTypeObject wrpPy_tyds_##tag##_##Name = SV_CLR_WRAPPER_TYPE_OBJECT(                       \
        SV_MODULE_NAME "." #Name, PyClrObject, wrapClrObject_str, nullptr, nullptr, nullptr, \
        nullptr, methods, getset, init, PyType_GenericAlloc, wrpPy_tpsb_##tag##_##Name##_tp_new_##tag);
// clang-format on

// ---------------------------------------------------------------------------------------
// Class converters
// ---------------------------------------------------------------------------------------

// The class argument converter of a type is fn_conv_py_to_clr_handle_arg over the class's
// table and gate: None null; an instance of the type (or a subtype) its handle (ValueError
// for one that holds none); another class wrapper its handle when, past the type's gate,
// the managed btp_IsAssignable accepts it; else TypeError "can't build <name> value from '%s'".

// clang-format off
#define SV_DECLARE_CLASS_ARG_CONVERTER(tag, Name)                                              \
    int wrpPy_conv_py_to_clr_##tag##_##Name(PyObject* obj, void** out);
#define SV_DECLARE_CLASS_RESULT_CONVERTER(tag, Name)                                           \
    PyObject* wrpPy_conv_clr_to_py_##tag##_##Name(void* handle);
#define SV_DEFINE_CLASS_ARG_CONVERTER(tag, Name)                                               \
    int wrpPy_conv_py_to_clr_##tag##_##Name(PyObject* obj, void** out) {                       \
        return fn_conv_py_to_clr_handle_arg<wrpPy_trts_##tag##_##Name::Table>(                 \
            obj, out, &wrpPy_tyds_##tag##_##Name, &wrpPy_uafn_##tag##_##Name##_invalidate_##tag, \
            "can't build " #Name " value from '%s'");                                          \
    }
#define SV_DEFINE_CLASS_RESULT_CONVERTER(tag, Name)                                            \
    PyObject* wrpPy_conv_clr_to_py_##tag##_##Name(void* handle) {                              \
        return fn_conv_clr_clsobj_to_py_clsobj(handle, &wrpPy_tyds_##tag##_##Name);             \
    }
// clang-format on

namespace pyht {

// ---------------------------------------------------------------------------------------
// Argument kinds: the record a parameter is converted into, how it is prepared before
// parsing, its "O&" converter and what the entry point receives.
// ---------------------------------------------------------------------------------------
using Converter = int (*)(PyObject*, void*);

// What a kind can tell of an argument before converting it (its optional member
// `static Pre precheck(PyObject*)`, its converter's own classifier; a kind without one
// always answers `run`). A kind whose record is plain bytes may also declare
// `static constexpr bool shared = true`: in a chain of overloads, an object it has
// converted once is not converted again in that call (a later overload gets the same
// record, or the same error).
using Pre = PyShArgClass;

// True for a str record without a surrogate code point; else false with ValueError naming
// the file (the records of kinds 2 and 4 only: a 1-byte str cannot hold one).
bool fn_admit_clr_file_name(const PyStringArg* name);

// True for a str record without a surrogate code point; else false with ValueError naming
// the text as `what` ("the uid", a setting's name), as fn_admit_clr_file_name does.
bool fn_admit_clr_kept_text(const PyStringArg* text, const char* what);

namespace arg {

// str or None (a null string).
struct Str {
    using Record = PyStringArg;
    static void prepare(Record& r) {
        r.length = -1;
        r.width = 0;
        r.data = nullptr;
    }
    static int convert(PyObject* o, void* r) {
        return fn_conv_py_string_to_clr_string(o, static_cast<PyStringArg*>(r));
    }
    static Pre precheck(PyObject* o) { return fn_classify_py_string_arg(o); }
    static constexpr bool shared = true;
    static const PyStringArg* pass(Record& r) { return &r; }
};

// A file path: a str or None, as Str, but refused before the managed call when the str
// holds a surrogate code point (os.fsdecode's escape for a byte that is not UTF-8). .NET
// encodes a path to UTF-8 with U+FFFD for such a code point, so it would open another file.
struct Path : Str {
    static bool admit(const Record& r) { return r.width == 1 || r.length <= 0 || fn_admit_clr_file_name(&r); }
};

// A text the library keeps and hands back (a uid, a text setting): a str or None, as Str,
// but refused before the managed call when the str holds a surrogate code point. .NET keeps
// it, but gives it back as another text: U+FFFD in JSON and UTF-8, a refusal from the str
// builder. `Name::text` names it in the refusal.
template <class Name>
struct Kept : Str {
    static bool admit(const Record& r) {
        return r.width == 1 || r.length <= 0 || fn_admit_clr_kept_text(&r, Name::text);
    }
};

struct UidName {
    static constexpr const char* text = "the uid";
};
using Uid = Kept<UidName>;

// A signed 32-bit int.
struct Int {
    using Record = int32_t;
    static void prepare(Record& r) { r = 0; }
    static int convert(PyObject* o, void* r) { return fn_conv_py_long_to_clr_int32(o, static_cast<int32_t*>(r)); }
    static Pre precheck(PyObject* o) { return fn_classify_py_long_arg(o); }
    static constexpr bool shared = true;
    static int32_t pass(Record& r) { return r; }
};

// True or False, passed as one byte (0 or 1).
struct Bool {
    using Record = bool;
    static void prepare(Record& r) { r = false; }
    static int convert(PyObject* o, void* r) { return fn_conv_py_bool_to_clr_bool(o, static_cast<bool*>(r)); }
    static Pre precheck(PyObject* o) { return fn_classify_py_bool_arg(o); }
    static constexpr bool shared = true;
    static uint8_t pass(Record& r) { return r ? 1 : 0; }
};

// A value that Conv writes as a variant record, zeroed before parsing; the entry point
// receives the record.
template <int (*Conv)(PyObject*, VariantArg*)>
struct VariantOf {
    using Record = VariantArg;
    static void prepare(Record& r) {
        r.kind = 0;
        r.payload = nullptr;
    }
    static int convert(PyObject* o, void* r) { return Conv(o, static_cast<VariantArg*>(r)); }
    static const VariantArg* pass(Record& r) { return &r; }
};

// A stream: None, a managed stream or a Python byte-stream file object.
struct Stream : VariantOf<wrpPye_conv_py_to_clr_stream> {
    static Pre precheck(PyObject* o) { return wrpPye_classify_stream_arg(o); }
    static constexpr bool shared = true;
};

// Any value the object converter classifies.
using Object = VariantOf<fn_conv_py_variant_to_clr_variant>;

// An enumeration member, passed as its 32-bit value.
template <int (*Conv)(PyObject*, int*)>
struct Enum {
    using Record = int;
    static void prepare(Record& r) { r = 0; }
    static int convert(PyObject* o, void* r) { return Conv(o, static_cast<int*>(r)); }
    static int32_t pass(Record& r) { return r; }
};

// A managed class, through that class's argument converter (None a null handle).
template <int (*Conv)(PyObject*, void**)>
struct Class {
    using Record = void*;
    static void prepare(Record& r) { r = nullptr; }
    static int convert(PyObject* o, void* r) { return Conv(o, static_cast<void**>(r)); }
    static void* pass(Record& r) { return r; }
};

// A str passed by reference: exactly a list whose item 0 (None or absent: a null string)
// is the current value. The result kind res::ObjByRef puts the output back into the list.
struct StrByRef {
    struct Record {
        PyParamByRef ref;
        PyStringArg value;
    };
    static void prepare(Record& r) {
        Str::prepare(r.value);
        r.ref.converter = &Str::convert;
        r.ref.out = &r.value;
    }
    static int convert(PyObject* o, void* r) {
        return fn_conv_py_parbyref_to_clr_parbyref(o, &static_cast<Record*>(r)->ref);
    }
    static const PyStringArg* pass(Record& r) { return &r.value; }
};

}  // namespace arg

// ---------------------------------------------------------------------------------------
// Result kinds: finish(call, records) makes the managed call through `call` (which takes
// the extra trailing arguments of the kind, if any) and forms the Python result. Whatever
// the native result, a pending Python error makes the call fail.
// ---------------------------------------------------------------------------------------

// An object result with nothing to release: hands it on, or fails. A null object with no
// error pending is a broken contract and fails with RuntimeError naming `what`.
PyObject* fn_generated_object_result(PyObject* result, const char* what);

namespace res {

struct Void {
    template <class Call, class Records>
    static PyObject* finish(Call&& call, Records&) {
        call();
        return PyErr_Occurred() ? nullptr : fn_py_return_none();
    }
};

struct Obj {
    template <class Call, class Records>
    static PyObject* finish(Call&& call, Records&) {
        return fn_generated_object_result(call(), "the managed call");
    }
};

// The managed side answers one byte; only its value 0 is false.
struct Bool {
    template <class Call, class Records>
    static PyObject* finish(Call&& call, Records&) {
        uint8_t r = call();
        if (PyErr_Occurred()) {
            return nullptr;
        }
        return PyBool_FromLong(r != 0);
    }
};

struct Int {
    template <class Call, class Records>
    static PyObject* finish(Call&& call, Records&) {
        int32_t r = call();
        if (PyErr_Occurred()) {
            return nullptr;
        }
        return PyLong_FromLong(r);
    }
};

// An enumeration value, made a member by the enumeration's converter.
template <PyObject* (*Conv)(int)>
struct Enum {
    template <class Call, class Records>
    static PyObject* finish(Call&& call, Records&) {
        int32_t r = call();
        if (PyErr_Occurred()) {
            return nullptr;
        }
        return Conv(r);
    }
};

// A managed class: a new wrapper of the declared type (None for a null handle).
template <PyObject* (*Conv)(void*)>
struct Class {
    template <class Call, class Records>
    static PyObject* finish(Call&& call, Records&) {
        PyShHandle h(call());
        if (PyErr_Occurred()) {
            return nullptr;
        }
        return Conv(h.release());
    }
};

// A stream, returned through an out-record zeroed before the call; the record is not read
// when the call failed.
struct Stream {
    template <class Call, class Records>
    static PyObject* finish(Call&& call, Records&) {
        PyCollectionArg out;
        out.kind = 0;
        out.payload = nullptr;
        out.type_id = 0;
        call(&out);
        if (PyErr_Occurred()) {
            return nullptr;
        }
        return wrpPye_conv_clr_stream_to_py_stream(&out);
    }
};

// An object result with a by-reference str as the last parameter (arg::StrByRef): the
// entry point also stores a new reference to the output value in the slot passed last.
// On success the output (None when the managed side stored nothing) replaces item 0 of the
// caller's list, or is appended to an empty one; on failure the list is left untouched and
// both references are released.
struct ObjByRef {
    template <class Call, class Records>
    static PyObject* finish(Call&& call, Records& records) {
        auto& last = std::get<std::tuple_size<Records>::value - 1>(records);
        PyTrPyObjStack<2> stack;
        stack[1] = call(stack.get_buffer());
        return push(stack, last.ref.list);
    }
    static PyObject* push(PyTrPyObjStack<2>& stack, PyObject* list);
};

}  // namespace res

// ---------------------------------------------------------------------------------------
// The arguments of one call
// ---------------------------------------------------------------------------------------
//
// Every parameter of a generated method is required and has an "O&" converter, so the
// interpreter's keyword parser (PyArg_ParseTupleAndKeywords) does this with a call: it
// refuses more arguments than parameters; then, parameter by parameter, it takes the
// positional argument or the keyword of the parameter's name and converts it, stopping at
// the first converter that fails or at the first parameter without an argument (3.6 also at
// one given both by position and by name, before converting it). CallArgs binds the
// arguments to an overload the same way, matching keywords by their interned objects, and
// the converters run in the same order; the parser itself is called only to word the errors
// that are shown. Keyword keys that are not exact strs (comparing them could run code) go
// to the parser as before, against a copy of the keywords.
//
// The call holds a reference to every keyword argument for its whole duration (the argument
// tuple holds the positional ones), so code that a converter or the managed side runs
// cannot free an object that a record borrows, whatever it does to the caller's dict.

// The interned keyword names, found by the address of their literal: an open-addressing
// table that only grows (the names of the keyword lists of the module, a few hundred).
struct InternedName {
    const char* name;
    PyObject* str;
};
extern InternedName* g_interned_names;
extern size_t g_interned_mask;  // capacity - 1

inline size_t fn_interned_slot(const char* name, size_t mask) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(name) >> 3) * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

// The slow path of fn_interned_keyword: probes past the first slot, interns a new name.
PyObject* fn_intern_keyword(const char* name);

// The interned str of a keyword name (a string literal of a keyword list), found by the
// literal's address; null, with nothing set, when it could not be made.
inline PyObject* fn_interned_keyword(const char* name) {
    if (g_interned_names != nullptr) {
        const InternedName& e = g_interned_names[fn_interned_slot(name, g_interned_mask)];
        if (e.name == name) {
            return e.str;
        }
    }
    return fn_intern_keyword(name);
}

// Why an overload was not called, kept until its text is needed (only when it is shown).
struct Failure {
    enum Kind : int8_t {
        error,          // the error a converter or the parser raised, in type/value
        too_many,       // more arguments than parameters
        missing_first,  // no positional argument and the first keyword not given
        stopped,        // the parser stops at a parameter (missing, or given twice)
        refused,        // the converter `conv` refuses `obj` by its type alone
        silent,         // the converter of parameter `index` failed without an error
    };
    Kind kind = error;
    Py_ssize_t index = 0;
    Converter conv = nullptr;
    PyObject* obj = nullptr;   // borrowed: the call holds it
    PyObject* type = nullptr;  // the lazily fetched error (PyShErr_FetchLazy)
    PyObject* value = nullptr;
    // The error is no Exception (KeyboardInterrupt, SystemExit, ...): a request to stop,
    // which ends an overload chain as it stands instead of becoming one of its texts.
    bool stops = false;

    Failure() = default;
    Failure(const Failure&) = delete;
    Failure& operator=(const Failure&) = delete;
    ~Failure() {
        Py_XDECREF(type);
        Py_XDECREF(value);
    }
    // Takes over the pending error, or records a silent failure of parameter i.
    void take_pending(Py_ssize_t i);
};

class CallArgs {
public:
    static constexpr int kMaxKeywords = 8;      // no overload takes more
    static constexpr Py_ssize_t kTooMany = -2;  // bind(): more arguments than parameters
    static constexpr Py_ssize_t kBound = -1;    // bind(): every parameter has its argument

    CallArgs() = default;
    CallArgs(const CallArgs&) = delete;
    CallArgs& operator=(const CallArgs&) = delete;
    ~CallArgs() {
        for (int k = 0; k < m_held; ++k) {
            Py_DECREF(m_keys[k]);
            Py_DECREF(m_values[k]);
        }
        if (m_nshared != 0 || m_copy != nullptr || m_built != nullptr) {
            release();
        }
    }

    // Takes the call's arguments (kwds may be null); false with the error set. The usual
    // keywords, a few with exact str keys, are read here, within the method's own code.
    bool take(PyObject* args, PyObject* kwds) {
        m_args = args;
        m_nargs = PyTuple_GET_SIZE(args);
        if (kwds == nullptr) {
            return true;
        }
        const Py_ssize_t nkw = PyShDict_Size(kwds);
        m_nkw = nkw;
        if (nkw == 0) {
            return true;
        }
        if (nkw > kMaxKeywords) {
            return copy_keywords(kwds);
        }
        // No code runs while the entries are read, so the dict holds exactly nkw of them.
        Py_ssize_t pos = 0;
        PyObject* key;
        PyObject* value;
        bool exact = true;
        int held = 0;
        while (held < nkw && PyDict_Next(kwds, &pos, &key, &value)) {
            Py_INCREF(key);
            Py_INCREF(value);
            m_keys[held] = key;
            m_values[held] = value;
            ++held;
            exact = exact && PyUnicode_CheckExact(key);
        }
        m_held = held;
        return exact || copy_keywords(kwds);
    }

    PyObject* args() const { return m_args; }
    // Whether the keywords are matched here; otherwise the overloads are parsed by the
    // interpreter against `parse_keywords()`.
    bool matched() const { return m_copy == nullptr; }
    PyObject* parse_keywords() const { return m_copy; }

    // The keywords of the call as a dict, for the parser to word an error with; `out` is
    // borrowed (null when there were none). false with the error set.
    bool keyword_dict(PyObject*& out);

    // Binds the n parameters named by `kwlist` as the parser would: kTooMany, kBound with
    // slots[0..n) set, or the parameter at which the parser stops (slots before it set).
    Py_ssize_t bind(const char* const* kwlist, Py_ssize_t n, PyObject** slots) const {
        if (m_nargs + m_nkw > n) {
            return kTooMany;
        }
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (i < m_nargs) {
                if (kPyShArgs_DuplicateStopsParse && m_nkw > 0 && find(kwlist[i]) >= 0) {
                    return i;
                }
                slots[i] = PyTuple_GET_ITEM(m_args, i);
            } else {
                const int k = m_nkw > 0 ? find(kwlist[i]) : -1;
                if (k < 0) {
                    return i;
                }
                slots[i] = m_values[k];
            }
        }
        return kBound;
    }

    // Converts with a converter whose record is plain bytes (at most 16), once per call for
    // one object when the call tries several overloads: a later request gets the same
    // record, or the same error again.
    int convert_shared(Converter conv, PyObject* obj, void* record, size_t size);
    void share_conversions() { m_share = true; }
    bool sharing() const { return m_share; }

private:
    // Keys whose comparison could run code, or more keywords than any overload takes: the
    // parser reads a copy (which copies the stored hashes and runs no code).
    bool copy_keywords(PyObject* kwds);
    void release();  // what the destructor does beyond the keywords held
    // The index of the keyword named `name`, or -1: the interned name's pointer first, then
    // the text.
    int find(const char* name) const {
        const PyObject* interned = fn_interned_keyword(name);
        for (int k = 0; k < m_held; ++k) {
            if (m_keys[k] == interned) {
                return k;
            }
        }
        return find_text(name);
    }
    int find_text(const char* name) const;

    struct Shared {
        Converter conv;
        PyObject* obj;
        bool ok;
        alignas(8) unsigned char record[16];
        PyObject* type;  // the error of a failed conversion
        PyObject* value;
    };
    static constexpr int kMaxShared = 8;

    PyObject* m_args = nullptr;
    Py_ssize_t m_nargs = 0;
    Py_ssize_t m_nkw = 0;  // keywords given
    int m_held = 0;        // keys and values held
    PyObject* m_keys[kMaxKeywords];
    PyObject* m_values[kMaxKeywords];
    PyObject* m_copy = nullptr;   // the copy the parser reads, when not matched here
    PyObject* m_built = nullptr;  // the dict made for error texts
    bool m_share = false;
    int m_nshared = 0;
    Shared m_shared[kMaxShared];
};

// Makes the error of `failed` pending: a kept error as it was, else the parser's or the
// converter's own error for that overload (`kwlist`, `arity`) and the call's arguments.
void fn_raise_failure(Failure& failed, CallArgs& call, const char* const* kwlist, Py_ssize_t arity);

// The answer of a kind's precheck (Pre::run when it has none).
template <class K, class = void>
struct HasPrecheck : std::false_type {};
template <class K>
struct HasPrecheck<K, std::void_t<decltype(K::precheck(std::declval<PyObject*>()))>> : std::true_type {};
template <class K>
inline Pre fn_precheck(PyObject* o) {
    if constexpr (HasPrecheck<K>::value) {
        return K::precheck(o);
    } else {
        (void)o;
        return Pre::run;
    }
}

// Whether a kind's conversions are shared within a call (its `static constexpr bool shared`).
template <class K, class = void>
struct IsShared : std::false_type {};
template <class K>
struct IsShared<K, std::enable_if_t<K::shared>> : std::true_type {};

// Whether a kind checks its converted record before the managed call (its
// `static bool admit(const Record&)`, false with the error set); a kind without one admits all.
template <class K, class = void>
struct HasAdmit : std::false_type {};
template <class K>
struct HasAdmit<K, std::void_t<decltype(K::admit(std::declval<const typename K::Record&>()))>> : std::true_type {};
template <class K>
inline bool fn_admit(const typename K::Record& r) {
    if constexpr (HasAdmit<K>::value) {
        return K::admit(r);
    } else {
        (void)r;
        return true;
    }
}

// Whether `name` may be among the keys of `kwds` (a dict with at least one key): false only
// when every key is an exact str and none equals it, so that no key's code can run.
bool fn_keyword_may_be_given(PyObject* kwds, const char* name);

// ---------------------------------------------------------------------------------------
// Argument records of one overload and their conversion
// ---------------------------------------------------------------------------------------

// "O&" repeated n times (n <= 8): the tail of the longest.
constexpr const char* fn_overload_format(size_t n) { return "O&O&O&O&O&O&O&O&" + 2 * (8 - n); }

template <class... K>
class Args {
public:
    using Records = std::tuple<typename K::Record...>;
    static constexpr Py_ssize_t arity = sizeof...(K);

    Args() { prepare(std::index_sequence_for<K...>{}); }
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;

    // Parses positional and keyword arguments against the keyword list; 1, or 0 with the
    // parser's or a converter's error.
    int parse(PyObject* args, PyObject* kwds, const char* const* kwlist) {
        return parse(args, kwds, kwlist, std::make_index_sequence<2 * sizeof...(K)>{});
    }

    // Binds the call's arguments to the parameters named by `kwlist` and converts them: true
    // when the overload can be called, else false with `failed` telling why (no error
    // pending). An argument whose converter refuses it by its type alone is not converted,
    // nor, when the overload fails anyway, one that it certainly accepts; every other
    // argument up to the point where the parser would stop is converted, in order.
    bool bind(CallArgs& call, const char* const* kwlist, Failure& failed) {
        if (!call.matched()) {
            return parse_bound(call, kwlist, failed);
        }
        PyObject* slots[arity > 0 ? arity : 1];
        const Py_ssize_t stop = call.bind(kwlist, arity, slots);
        if (stop == CallArgs::kTooMany) {
            failed.kind = Failure::too_many;
            return false;
        }
        if (!convert_bound(call, slots, stop, failed, std::index_sequence_for<K...>{})) {
            return false;
        }
        if (stop != CallArgs::kBound) {
            failed.kind = Failure::stopped;
            return false;
        }
        return true;
    }

    // Whether every converted record may go to the managed side; false with the error set.
    bool admit() { return admit(std::index_sequence_for<K...>{}); }

    // Calls f with what the entry point receives for each record, in order.
    template <class F>
    decltype(auto) apply(F&& f) {
        return apply(std::forward<F>(f), std::index_sequence_for<K...>{});
    }

    Records records;

private:
    template <size_t I>
    using Kind = std::tuple_element_t<I, std::tuple<K...>>;

    template <size_t... I>
    void prepare(std::index_sequence<I...>) {
        (Kind<I>::prepare(std::get<I>(records)), ...);
    }

    template <size_t... I>
    bool admit(std::index_sequence<I...>) {
        return (fn_admit<Kind<I>>(std::get<I>(records)) && ...);
    }

    // The interpreter's parser against the copy of the keywords, passing over an overload
    // it would refuse before converting anything: every parameter is required ("O&" each),
    // and the parser of every supported interpreter refuses more arguments than parameters,
    // and no positional argument with the first keyword not given, before its first
    // conversion.
    bool parse_bound(CallArgs& call, const char* const* kwlist, Failure& failed) {
        PyObject* kwds = call.parse_keywords();
        const Py_ssize_t nargs = PyTuple_GET_SIZE(call.args());
        const Py_ssize_t nkw = kwds != nullptr ? PyShDict_Size(kwds) : 0;
        if (nargs + nkw > arity) {
            failed.kind = Failure::too_many;
            return false;
        }
        if (nargs == 0 && arity > 0 && (nkw == 0 || !fn_keyword_may_be_given(kwds, kwlist[0]))) {
            failed.kind = Failure::missing_first;
            return false;
        }
        if (parse(call.args(), kwds, kwlist)) {
            return true;
        }
        failed.take_pending(0);
        return false;
    }

    template <size_t... I>
    bool convert_bound(CallArgs& call, PyObject** slots, Py_ssize_t stop, Failure& failed, std::index_sequence<I...>) {
        const bool needed = stop == CallArgs::kBound;
        const Py_ssize_t limit = needed ? arity : stop;
        bool ok = true;
        ((ok = ok && (static_cast<Py_ssize_t>(I) >= limit || convert_one<I>(call, slots[I], needed, failed))), ...);
        (void)call;
        (void)slots;
        (void)failed;
        (void)limit;
        return ok;
    }

    template <size_t I>
    bool convert_one(CallArgs& call, PyObject* obj, bool needed, Failure& failed) {
        using Kd = Kind<I>;
        const Pre pre = fn_precheck<Kd>(obj);
        if (pre == Pre::refuse) {
            failed.kind = Failure::refused;
            failed.conv = &Kd::convert;
            failed.obj = obj;
            return false;
        }
        if (pre == Pre::accept && !needed) {
            return true;
        }
        auto* record = &std::get<I>(records);
        int converted;
        if constexpr (IsShared<Kd>::value) {
            using R = std::remove_pointer_t<decltype(record)>;
            static_assert(std::is_trivially_copyable<R>::value && sizeof(R) <= 16,
                          "a shared conversion's record is plain bytes");
            converted =
                call.sharing() ? call.convert_shared(&Kd::convert, obj, record, sizeof(R)) : Kd::convert(obj, record);
        } else {
            converted = Kd::convert(obj, record);
        }
        if (converted) {
            return true;
        }
        failed.take_pending(static_cast<Py_ssize_t>(I));
        return false;
    }

    // The parser's variable arguments: converter 0, record 0, converter 1, record 1, ...
    template <size_t J>
    auto parser_arg() {
        if constexpr (J % 2 == 0) {
            return static_cast<Converter>(&Kind<J / 2>::convert);
        } else {
            return static_cast<void*>(&std::get<J / 2>(records));
        }
    }

    template <size_t... J>
    int parse(PyObject* args, PyObject* kwds, const char* const* kwlist, std::index_sequence<J...>) {
        static_assert(sizeof...(K) <= 8, "at most 8 parameters");
        return PyArg_ParseTupleAndKeywords(args, kwds, fn_overload_format(sizeof...(K)), const_cast<char**>(kwlist),
                                           parser_arg<J>()...);
    }

    template <class F, size_t... I>
    decltype(auto) apply(F&& f, std::index_sequence<I...>) {
        return f(Kind<I>::pass(std::get<I>(records))...);
    }
};

// ---------------------------------------------------------------------------------------
// Overloads and the method driver
// ---------------------------------------------------------------------------------------

// One overload: its result kind, parameter kinds, entry point (a member of the table) and
// keyword list.
template <class Res, class Entry, class... K>
struct Overload {
    static constexpr Py_ssize_t arity = sizeof...(K);
    Entry entry;
    const char* kwlist[sizeof...(K) + 1];
};

// overload<Res, Kinds...>(&Table::entry, "keyword", ...): one keyword per parameter.
template <class Res, class... K, class Entry, class... Names>
constexpr Overload<Res, Entry, K...> overload(Entry entry, Names... names) {
    static_assert(sizeof...(Names) == sizeof...(K), "one keyword per parameter");
    return Overload<Res, Entry, K...>{entry, {names..., nullptr}};
}

// Why each overload of a chain was not called, in overload order. The texts are made only
// when every overload failed: what was decided without the parser is then worded by the
// parser itself (or by the converter that refused), and every error is normalised, so that
// its text does not depend on how lazily it was built.
class OverloadErrors {
public:
    static constexpr int kMax = 8;
    OverloadErrors() = default;
    OverloadErrors(const OverloadErrors&) = delete;
    OverloadErrors& operator=(const OverloadErrors&) = delete;
    ~OverloadErrors() {
        for (int i = 0; i < m_count; ++i) {
            at(i).~Failure();
        }
    }

    // The record of the next overload (made only when an overload is tried).
    Failure& next() { return *new (&m_storage[m_count++]) Failure(); }
    // TypeError whose single argument is the list of the texts, in order; null. `kwlists`
    // and `arities` are those of the overloads, in order.
    PyObject* raise(CallArgs& call, const char* const* const* kwlists, const Py_ssize_t* arities);

private:
    Failure& at(int i) { return *std::launder(reinterpret_cast<Failure*>(&m_storage[i])); }

    std::aligned_storage_t<sizeof(Failure), alignof(Failure)> m_storage[kMax];  // m_count made
    int m_count = 0;
};

// The method driver of a generated class with traits W (W::Table, W::invalidate()). The
// drivers here, the constructor's and the properties' are what Python calls: noexcept, as
// nothing they run throws.
template <class W>
struct Methods {
    using Table = typename W::Table;

    // Instance method: not gated; the overloads are tried in order. The instance's handle
    // is read once an overload's arguments are converted; an instance made by T.__new__(T)
    // holds none and fails with ValueError before any managed call (as every instance
    // operation does).
    template <class... O>
    static PyObject* instance(PyObject* self, PyObject* args, PyObject* kwds, const O&... o) noexcept {
        return chain<false>(self, args, kwds, o...);
    }

    // Static method: the gate first.
    template <class... O>
    static PyObject* static_(PyObject*, PyObject* args, PyObject* kwds, const O&... o) noexcept {
        if (W::invalidate()) {
            return nullptr;
        }
        return chain<true>(nullptr, args, kwds, o...);
    }

    // Instance method with one overload and no parameter (METH_NOARGS).
    template <class Res, class Entry>
    static PyObject* noargs(PyObject* self, Entry entry) noexcept {
        Args<> a;
        return invoke<false, Res>(a, entry, self);
    }

    // Makes the managed call of one parsed overload and forms its result.
    template <bool Static, class Res, class A, class Entry>
    static PyObject* invoke(A& a, Entry entry, PyObject* self) {
        if (!a.admit()) {
            return nullptr;
        }
        const Table* table = Table::get_instance();
        if constexpr (Static) {
            return Res::finish(
                [&](auto... extra) { return a.apply([&](auto... p) { return (table->*entry)(p..., extra...); }); },
                a.records);
        } else {
            void* handle = PyShClrObject_Handle(self);
            if (handle == nullptr) {
                return nullptr;
            }
            return Res::finish(
                [&](auto... extra) {
                    return a.apply([&](auto... p) { return (table->*entry)(handle, p..., extra...); });
                },
                a.records);
        }
    }

    // Fresh records, binding and conversion, and on success the call: true when the
    // overload was chosen (result set, null on failure), false with `failed` set.
    template <bool Static, class Res, class Entry, class... K>
    static bool attempt(const Overload<Res, Entry, K...>& o, PyObject* self, CallArgs& call, PyObject*& result,
                        Failure& failed) {
        Args<K...> a;
        if (!a.bind(call, o.kwlist, failed)) {
            if (!failed.stops) {
                return false;
            }
            // Raised as it is, before any later overload runs more code.
            PyShErr_RestoreLazy(failed.type, failed.value);
            failed.type = nullptr;
            failed.value = nullptr;
            result = nullptr;
            return true;
        }
        result = invoke<Static, Res>(a, o.entry, self);
        return true;
    }

    // The first overload whose arguments convert is called and ends the chain, whether or
    // not its managed call succeeds; so does a conversion that raises a request to stop. A
    // single overload's error stands as the parser would raise it; when several all fail,
    // TypeError carries the list of their texts.
    template <bool Static, class... O>
    static PyObject* chain(PyObject* self, PyObject* args, PyObject* kwds, const O&... o) {
        static_assert(sizeof...(O) >= 1 && sizeof...(O) <= OverloadErrors::kMax, "1 to 8 overloads");
        CallArgs call;
        if (!call.take(args, kwds)) {
            return nullptr;
        }
        PyObject* result = nullptr;
        if constexpr (sizeof...(O) == 1) {
            Failure failed;
            if ((attempt<Static>(o, self, call, result, failed), ...)) {
                return result;
            }
            (fn_raise_failure(failed, call, o.kwlist, O::arity), ...);
            return nullptr;
        } else {
            call.share_conversions();
            OverloadErrors errors;
            bool chosen = false;
            auto step = [&](const auto& ov) {
                if (!chosen) {
                    chosen = attempt<Static>(ov, self, call, result, errors.next());
                }
            };
            (step(o), ...);
            if (chosen) {
                return result;
            }
            const char* const* kwlists[] = {o.kwlist...};
            static constexpr Py_ssize_t arities[] = {O::arity...};
            return errors.raise(call, kwlists, arities);
        }
    }
};

// ---------------------------------------------------------------------------------------
// Constructor (the initialisation slot)
// ---------------------------------------------------------------------------------------

// Stores a constructor's handle in the object; a handle held before (a second __init__)
// is freed, so every handle is still freed exactly once. When the constructor failed (an
// error pending) on an object that already holds a handle, the object keeps it and the new
// handle, if any, is freed.
void fn_store_constructed_handle(PyObject* self, void* handle);

// The initialisation slot of a class with a wrapped constructor, declared as
// overload<void*, Kinds...>(&Table::ctor_000_<Name>, "keyword", ...): binds and converts the
// arguments as a method does (the parser's error when they do not fit), calls it, stores
// the returned handle, and then reports -1 when an error is pending, else 0.
template <class W, class Entry, class... K>
int construct(PyObject* self, PyObject* args, PyObject* kwds, const Overload<void*, Entry, K...>& ctor) noexcept {
    // Not gated (the creation slot was), but __init__ may be called again in a forked child.
    if (fn_clr_refuse_in_forked_child()) {
        return -1;
    }
    CallArgs call;
    if (!call.take(args, kwds)) {
        return -1;
    }
    Args<K...> a;
    Failure failed;
    if (!a.bind(call, ctor.kwlist, failed)) {
        fn_raise_failure(failed, call, ctor.kwlist, sizeof...(K));
        return -1;
    }
    const auto* table = W::Table::get_instance();
    void* handle = a.apply([&](auto... p) { return (table->*(ctor.entry))(p...); });
    fn_store_constructed_handle(self, handle);
    return PyErr_Occurred() ? -1 : 0;
}

// ---------------------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------------------

// The refusal of `del obj.prop`: AttributeError, no converter and no managed call.
int fn_refuse_property_delete(PyObject* self);

// Instance property getter (not gated).
template <class W, class Res, auto Entry>
PyObject* get_property(PyObject* self, void*) noexcept {
    Args<> a;
    return Methods<W>::template invoke<false, Res>(a, Entry, self);
}

// Instance property setter (not gated): convert and admit, then call with the handle.
template <class W, class K, auto Entry>
int set_property(PyObject* self, PyObject* value, void*) noexcept {
    if (value == nullptr) {
        return fn_refuse_property_delete(self);
    }
    Args<K> a;
    if (!K::convert(value, &std::get<0>(a.records)) || !fn_admit<K>(std::get<0>(a.records))) {
        return -1;
    }
    void* handle = PyShClrObject_Handle(self);
    if (handle == nullptr) {
        return -1;
    }
    const auto* table = W::Table::get_instance();
    a.apply([&](auto p) { (table->*Entry)(handle, p); });
    return PyErr_Occurred() ? -1 : 0;
}

// Static property getter, reached through the _FieldDescrType descriptor: gated.
template <class W, class Res, auto Entry>
PyObject* get_static_property(PyObject*, void*) noexcept {
    if (W::invalidate()) {
        return nullptr;
    }
    Args<> a;
    return Methods<W>::template invoke<true, Res>(a, Entry, nullptr);
}

// Static setter set_<name>(value) (METH_O | METH_STATIC): gated; converts and admits the
// value as the instance setter does; returns None.
template <class W, class K, auto Entry>
PyObject* set_static_property(PyObject*, PyObject* value) noexcept {
    if (W::invalidate()) {
        return nullptr;
    }
    Args<K> a;
    if (!K::convert(value, &std::get<0>(a.records)) || !fn_admit<K>(std::get<0>(a.records))) {
        return nullptr;
    }
    const auto* table = W::Table::get_instance();
    a.apply([&](auto p) { (table->*Entry)(p); });
    return PyErr_Occurred() ? nullptr : fn_py_return_none();
}

// Post-initialisation: stores one _FieldDescrType descriptor per static-property record
// (a getter-only table ending with an empty record) in the type's dictionary, in order.
// 0, or -1 with the error set (PyShImportCode::TypeMemberAddFailure naming the type and the
// property when a store fails).
int post_initialize(PyTypeObject* type, PyGetSetDef* static_properties);

}  // namespace pyht
