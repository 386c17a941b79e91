// Validity gate and type built-ins shared by every wrapper type.
//
// A wrapper type calls managed code only through its entry-point table and the tables it
// relies on. Its validity is computed once, at its first gated use, into a PyHostState;
// the gate then raises TypeError with the binding message of the first table found not
// valid (chained with "one or more refereced type is not initialized" when that table is
// one the type relies on, not its own).
//
// Gated: the creation slot, _type_of, _cast_to, _cast_as, _is_assignable and the managed
// _reinterpret_obj. Not gated: _cast_from, get_type, the interface _reinterpret_obj and
// every instance operation (an instance exists only after its creation passed the gate).
//
// How a wrapper type uses this header (built-in wrapper `_IListWrapper`, short name ilist):
//
//     // in the header: extern PyTypeObject wrpPye_tyds_IListWrapper;
//     //                SV_DECLARE_WRAPPER_GATE(ilist)
//     SV_DEFINE_BUILTIN_WRAPPER(ilist, wrpPye_tyds_IListWrapper, PyShBuiltinInterfaceVariant,
//                               PyHost_ph_IList,
//                               &fn_table_is_not_valid<PyHost_ph_ICol>,
//                               &fn_table_is_not_valid<PyHost_ph_Iterable>)
//     SV_DEFINE_TABLE_REPORT(wrpPye_bltp_ilist_is_not_valid, PyHost_ph_IList)
//     static PyMethodDef methods[] = {..., SV_WRAPPER_GET_TYPE_METHOD,
//                                     SV_WRAPPER_BUILTIN_METHODS(ilist), {nullptr}};
//     // type object: tp_new = wrpPye_tpsb_ilist_tp_new, tp_init = wrapClrObject_tp_init_fault
//
// The table must offer `static const Table* get_instance()`, `is_not_valid()`,
// `error_msg()` and the members btp_TypeOf(void**), btp_CastTo(const VariantArg*, Value*),
// btp_CastAs(arg, Value*), btp_IsAssignable(arg) and, for the variants with a managed
// reinterpretation, btp_ReInterpretObj(void*, Value*), each returning int32_t; `arg` is a
// `const VariantArg*` or a bare `void*` handle as the variant's forms say, and Value is
// `void*` (a managed handle) or, for enumerations, `int32_t`.
// Status conventions: btp_TypeOf and btp_ReInterpretObj give non-zero on success and 0 on
// failure with a Python error pending; btp_CastTo/btp_CastAs give the cast status (0 not
// castable); btp_IsAssignable non-zero when assignable. A managed failure is always a
// pending Python error (raised through the exception callback); whatever the status, a
// pending error makes the built-in fail and frees any handle written to the out slot.
#pragma once

#include <Python.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "runtime/exchange_host.h"
#include "runtime/py_base.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_essential.h"
#include "runtime/py_own.h"

// ---------------------------------------------------------------------------------------
// Validity state
// ---------------------------------------------------------------------------------------

// The cached validity of one wrapper type.
struct PyHostState {
    bool is_invalid = false;   // every gated operation raises
    bool ref_invalid = false;  // the failure lies in a relied-on table (only with is_invalid)
    std::string message;       // binding message of the first table found not valid
};

// A validity report: true, with the binding message assigned to `out`, when not valid.
// Never raises.
typedef bool (*PyShValidityReport)(std::string& out);

// The report of one table: builds the table on first use and looks at its flag only.
// A table that cannot even be built counts as not valid, with an empty message.
template <class Table>
bool fn_table_is_not_valid(std::string& out) {
    try {
        const auto* table = Table::get_instance();
        if (!table->is_not_valid()) {
            return false;
        }
        out = table->error_msg();
    } catch (...) {
        out.clear();
    }
    return true;
}

// Builds a state: the own report first (is_invalid), then the relied-on reports in order,
// stopping at the first that is not valid (is_invalid and ref_invalid).
PyHostState fn_make_host_state(PyShValidityReport own, std::initializer_list<PyShValidityReport> relied);

// The gate for a state: false when valid; else TypeError with the message (replacing any
// pending error), chained with "one or more refereced type is not initialized" when
// ref_invalid, and true.
bool fn_raise_host_state(const PyHostState& state);

// Runs a state getter (building the state on first use) and its gate; a C++ failure while
// building counts as not valid with MemoryError.
bool fn_run_gate(const PyHostState& (*get_state)());

// The report of a whole state: true with the message copied when not valid.
bool fn_report_host_state(const PyHostState& state, std::string& out);

// Creation slot: gate, then PyType_GenericNew, with a null handle.
PyObject* fn_wrapper_tp_new(bool (*gate)(), PyTypeObject* type, PyObject* args, PyObject* kwds);

// ---------------------------------------------------------------------------------------
// Type built-ins
// ---------------------------------------------------------------------------------------

// How a built-in takes its argument to the managed side.
enum class PyShArgForm {
    RecordOrNone,     // VariantArg of a class or struct wrapper, or None (kind 0, null)
    RecordOfWrapper,  // VariantArg of a class or struct wrapper; None is refused
    HandleOfWrapper,  // bare handle of a class or struct wrapper
    HandleOfClass,    // bare handle of a class wrapper (host marker None)
};

// Variants: derive the traits of a type from one of these.
struct PyShBuiltinInterfaceVariant {  // _IDisposableWrapper ... _IListWrapper
    static constexpr PyShArgForm cast_as_form = PyShArgForm::RecordOrNone;
    static constexpr PyShArgForm is_assignable_form = PyShArgForm::RecordOfWrapper;
    static constexpr bool managed_reinterpret = false;
    using Value = void*;
};
struct PyShBuiltinClassVariant {  // _RoColBaseWrapper, _ColBaseWrapper, _ArrayWrapper, ...
    static constexpr PyShArgForm cast_as_form = PyShArgForm::RecordOrNone;
    static constexpr PyShArgForm is_assignable_form = PyShArgForm::HandleOfWrapper;
    static constexpr bool managed_reinterpret = true;
    using Value = void*;
};
struct PyShGeneratedClassVariant {  // generated classes and the generic string array
    static constexpr PyShArgForm cast_as_form = PyShArgForm::HandleOfClass;
    static constexpr PyShArgForm is_assignable_form = PyShArgForm::HandleOfClass;
    static constexpr bool managed_reinterpret = true;
    using Value = void*;
};
struct PyShGeneratedInterfaceVariant {  // generated interfaces and the generic enumerator
    static constexpr PyShArgForm cast_as_form = PyShArgForm::RecordOfWrapper;
    static constexpr PyShArgForm is_assignable_form = PyShArgForm::RecordOfWrapper;
    static constexpr bool managed_reinterpret = false;
    using Value = void*;
};
struct PyShEnumerationVariant {  // enumerations: 32-bit values out; traits add value_to_py
    static constexpr PyShArgForm cast_as_form = PyShArgForm::HandleOfClass;
    static constexpr PyShArgForm is_assignable_form = PyShArgForm::HandleOfClass;
    static constexpr bool managed_reinterpret = true;
    using Value = int32_t;
};

// The five built-in rows that end a class wrapper's table, "btp_IsAssignable" first.
// clang-format off
#define SV_EP_CLASS_BUILTINS(X)                                                     \
    X(btp_IsAssignable, int32_t, (void*))                                           \
    X(btp_TypeOf, int32_t, (void**))                                                \
    X(btp_CastTo, int32_t, (const VariantArg*, void**))                             \
    X(btp_ReInterpretObj, int32_t, (void*, void**))                                 \
    X(btp_CastAs, int32_t, (const VariantArg*, void**))
// clang-format on

// The four built-in rows that end every interface table: X(btp_IsAssignable, ...) to
// X(btp_CastAs, ...), bound after the table's own rows.
// clang-format off
#define SV_EP_INTERFACE_BUILTINS(X)                                                 \
    X(btp_IsAssignable, int32_t, (VariantArg*))                                     \
    X(btp_TypeOf, int32_t, (void**))                                                \
    X(btp_CastTo, int32_t, (const VariantArg*, void**))                             \
    X(btp_CastAs, int32_t, (const VariantArg*, void**))
// clang-format on

// Non-template pieces of the built-ins (py_gate.cpp).
// Reads x in the given form: 1 accepted (record or handle written), 0 not accepted.
int fn_read_builtin_arg(PyShArgForm form, PyObject* x, VariantArg* record, void** handle);
// The not-castable cast result (status 0, no value).
PyObject* fn_cast_result_not_castable();
// The cast result (status, value); value may be null.
PyObject* fn_cast_result(int32_t status, PyObject* value);
// The interface _reinterpret_obj: TypeError "cannot convert from  '%.100s' to '%.100s'".
PyObject* fn_reinterpret_refused(PyObject* x, PyTypeObject* type);
// The translator of orlask.specularium for _reinterpret_obj: 1 with a non-null handle, or
// 0 with TypeError "_reinterpret_obj() expects a .Net Object argument, got a %.100s object".
int fn_translate_reinterpret_arg(PyObject* x, void** handle);

// The seven built-ins of a wrapper type, as PyCFunction bodies. W is the type's traits:
// a variant above plus `using Table`, `static bool invalidate()`, `static PyTypeObject*
// type()` and, for 32-bit values, `static PyObject* value_to_py(int32_t)`.
template <class W>
struct PyShTypeBuiltins {
    using Value = typename W::Value;
    static constexpr bool kHandleValue = std::is_same<Value, void*>::value;

    static void discard(Value v) {
        if constexpr (kHandleValue) {
            fn_free_instance_keeping_error(v);
        }
    }

    static PyObject* value_to_py(Value v) {
        if constexpr (kHandleValue) {
            return fn_conv_clr_clsobj_to_py_clsobj(v, W::type());
        } else {
            return W::value_to_py(v);
        }
    }

    // Shared tail of the casts: status c and out value v after the managed call.
    static PyObject* cast_result(int32_t c, Value v) {
        if (PyErr_Occurred()) {
            discard(v);
            return nullptr;
        }
        if (c == 0) {
            discard(v);
            return fn_cast_result_not_castable();
        }
        PyShRef value = PyShRef::steal(value_to_py(v));
        if (!value && PyErr_Occurred()) {
            return nullptr;
        }
        return fn_cast_result(c, value.get());
    }

    static PyObject* type_of(PyObject*, PyObject*) {
        if (W::invalidate()) {
            return nullptr;
        }
        void* written = nullptr;
        int32_t r = W::Table::get_instance()->btp_TypeOf(&written);
        PyShHandle type_handle(written);
        if (PyErr_Occurred() || r == 0) {
            return PyShClrCall_Failed("btp_TypeOf");
        }
        return fn_conv_clr_type_to_py_type(type_handle.release());
    }

    static PyObject* cast_to(PyObject*, PyObject* x) {
        if (W::invalidate()) {
            return nullptr;
        }
        VariantArg record{0, nullptr};
        if (!fn_conv_py_obj_to_clr_gen_handle(x, &record)) {
            return fn_cast_result_not_castable();
        }
        Value out{};
        int32_t c = W::Table::get_instance()->btp_CastTo(&record, &out);
        return cast_result(c, out);
    }

    static PyObject* cast_as(PyObject*, PyObject* x) {
        if (W::invalidate()) {
            return nullptr;
        }
        VariantArg record{0, nullptr};
        void* handle = nullptr;
        if (!fn_read_builtin_arg(W::cast_as_form, x, &record, &handle)) {
            return fn_cast_result_not_castable();
        }
        Value out{};
        int32_t c;
        if constexpr (W::cast_as_form == PyShArgForm::RecordOrNone || W::cast_as_form == PyShArgForm::RecordOfWrapper) {
            c = W::Table::get_instance()->btp_CastAs(&record, &out);
        } else {
            c = W::Table::get_instance()->btp_CastAs(handle, &out);
        }
        return cast_result(c, out);
    }

    static PyObject* cast_from(PyObject*, PyObject*) { return fn_cast_result_not_castable(); }

    static PyObject* is_assignable(PyObject*, PyObject* x) {
        if (W::invalidate()) {
            return nullptr;
        }
        VariantArg record{0, nullptr};
        void* handle = nullptr;
        if (!fn_read_builtin_arg(W::is_assignable_form, x, &record, &handle)) {
            Py_RETURN_FALSE;
        }
        int32_t r;
        if constexpr (W::is_assignable_form == PyShArgForm::RecordOrNone ||
                      W::is_assignable_form == PyShArgForm::RecordOfWrapper) {
            r = W::Table::get_instance()->btp_IsAssignable(&record);
        } else {
            r = W::Table::get_instance()->btp_IsAssignable(handle);
        }
        if (PyErr_Occurred()) {
            return nullptr;
        }
        return PyBool_FromLong(r != 0);
    }

    static PyObject* reinterpret_obj(PyObject*, PyObject* x) {
        if constexpr (!W::managed_reinterpret) {
            return fn_reinterpret_refused(x, W::type());
        } else {
            if (W::invalidate()) {
                return nullptr;
            }
            void* object = nullptr;
            if (!fn_translate_reinterpret_arg(x, &object)) {
                return nullptr;
            }
            Value out{};
            // Only a pending error is a failure: a status of 0 without one hands back the
            // (possibly null) result like any other, so a non-reinterpretable object is None.
            W::Table::get_instance()->btp_ReInterpretObj(object, &out);
            if (PyErr_Occurred()) {
                discard(out);
                return nullptr;
            }
            return value_to_py(out);
        }
    }
};

// ---------------------------------------------------------------------------------------
// Declaring and defining a built-in wrapper type's gate and built-ins by its short name
// ---------------------------------------------------------------------------------------

// Declarations for a header.
// clang-format off
#define SV_DECLARE_WRAPPER_GATE(short_name)                                                    \
    const PyHostState& wrpPye_uafn_##short_name##_get_aggregate_host_state();                 \
    bool wrpPye_uafn_##short_name##_invalidate();                                              \
    PyObject* wrpPye_tpsb_##short_name##_tp_new(PyTypeObject* type, PyObject* args,            \
                                                PyObject* kwds);
// clang-format on

// Any naming scheme: a state getter `state_fn` (own table, then the relied-on reports in
// order), its gate `gate_fn` and a creation slot `tp_new_fn`. The generated types use these
// under their own names, e.g. SV_DEFINE_HOST_STATE(
//     wrpPy_uafn_6BD5EAAE_VellumWorkbook_get_aggregate_host_state_6BD5EAAE,
//     wrpPy_uafn_6BD5EAAE_VellumWorkbook_invalidate_6BD5EAAE, PyHost_cs_6BD5EAAE_VellumWorkbook).
// clang-format off
#define SV_DEFINE_HOST_STATE(state_fn, gate_fn, OwnTable, ...)                                 \
    const PyHostState& state_fn() {                                                            \
        static const PyHostState host_state =                                                  \
            fn_make_host_state(&fn_table_is_not_valid<OwnTable>, {__VA_ARGS__});               \
        return host_state;                                                                     \
    }                                                                                          \
    bool gate_fn() { return fn_run_gate(&state_fn); }
#define SV_DEFINE_TP_NEW(tp_new_fn, gate_fn)                                                   \
    PyObject* tp_new_fn(PyTypeObject* type, PyObject* args, PyObject* kwds) {                  \
        return fn_wrapper_tp_new(&gate_fn, type, args, kwds);                                  \
    }
// clang-format on

// The built-in wrappers' names: wrpPye_uafn_<short>_get_aggregate_host_state,
// wrpPye_uafn_<short>_invalidate and wrpPye_tpsb_<short>_tp_new.
// clang-format off
#define SV_DEFINE_WRAPPER_GATE(short_name, OwnTable, ...)                                      \
    SV_DEFINE_HOST_STATE(wrpPye_uafn_##short_name##_get_aggregate_host_state,                  \
                         wrpPye_uafn_##short_name##_invalidate, OwnTable, __VA_ARGS__)         \
    SV_DEFINE_TP_NEW(wrpPye_tpsb_##short_name##_tp_new, wrpPye_uafn_##short_name##_invalidate)
// clang-format on

// A validity report looking at one table (the interface wrappers' reports).
// clang-format off
#define SV_DEFINE_TABLE_REPORT(fn_name, Table)                                                 \
    bool fn_name(std::string& out) { return fn_table_is_not_valid<Table>(out); }
// clang-format on

// A validity report of the whole state that `state_fn` gives (the class wrappers' reports).
// clang-format off
#define SV_DEFINE_HOST_STATE_REPORT(fn_name, state_fn)                                         \
    bool fn_name(std::string& out) {                                                           \
        try {                                                                                  \
            return fn_report_host_state(state_fn(), out);                                      \
        } catch (...) {                                                                        \
            return true;                                                                       \
        }                                                                                      \
    }
#define SV_DEFINE_STATE_REPORT(fn_name, short_name)                                            \
    SV_DEFINE_HOST_STATE_REPORT(fn_name, wrpPye_uafn_##short_name##_get_aggregate_host_state)
// clang-format on

// The six named built-ins: wrpPye_bltp_<short>_type_of, _cast_to, _cast_from,
// wrpPygn_bltp_<short>_is_assignable, wrpPye_bltp_<short>_reinterpret_obj, _cast_as.
// clang-format off
#define SV_DEFINE_WRAPPER_BUILTINS(short_name, Traits)                                         \
    PyObject* wrpPye_bltp_##short_name##_type_of(PyObject* s, PyObject* a) {                   \
        return PyShTypeBuiltins<Traits>::type_of(s, a);                                        \
    }                                                                                          \
    PyObject* wrpPye_bltp_##short_name##_cast_to(PyObject* s, PyObject* a) {                   \
        return PyShTypeBuiltins<Traits>::cast_to(s, a);                                        \
    }                                                                                          \
    PyObject* wrpPye_bltp_##short_name##_cast_from(PyObject* s, PyObject* a) {                 \
        return PyShTypeBuiltins<Traits>::cast_from(s, a);                                      \
    }                                                                                          \
    PyObject* wrpPygn_bltp_##short_name##_is_assignable(PyObject* s, PyObject* a) {            \
        return PyShTypeBuiltins<Traits>::is_assignable(s, a);                                  \
    }                                                                                          \
    PyObject* wrpPye_bltp_##short_name##_reinterpret_obj(PyObject* s, PyObject* a) {           \
        return PyShTypeBuiltins<Traits>::reinterpret_obj(s, a);                                \
    }                                                                                          \
    PyObject* wrpPye_bltp_##short_name##_cast_as(PyObject* s, PyObject* a) {                   \
        return PyShTypeBuiltins<Traits>::cast_as(s, a);                                        \
    }
// clang-format on

// Gate, creation slot, traits (wrpPye_traits_<short>) and built-ins of a built-in wrapper.
// clang-format off
#define SV_DEFINE_BUILTIN_WRAPPER(short_name, type_object, Variant, OwnTable, ...)             \
    SV_DEFINE_WRAPPER_GATE(short_name, OwnTable, __VA_ARGS__)                                  \
    struct wrpPye_traits_##short_name : Variant {                                              \
        using Table = OwnTable;                                                                \
        static bool invalidate() { return wrpPye_uafn_##short_name##_invalidate(); }           \
        static PyTypeObject* type() { return &type_object; }                                   \
    };                                                                                         \
    SV_DEFINE_WRAPPER_BUILTINS(short_name, wrpPye_traits_##short_name)
// clang-format on

// Method-table rows: get_type, and the six built-ins in their order.
// clang-format off
#define SV_WRAPPER_GET_TYPE_METHOD                                                             \
    { "get_type", wrapClrObject_get_type, METH_NOARGS, nullptr }
#define SV_WRAPPER_BUILTIN_METHODS(short_name)                                                 \
    {"_type_of", wrpPye_bltp_##short_name##_type_of, METH_NOARGS | METH_STATIC, nullptr},      \
    {"_cast_to", wrpPye_bltp_##short_name##_cast_to, METH_O | METH_STATIC, nullptr},           \
    {"_cast_from", wrpPye_bltp_##short_name##_cast_from, METH_O, nullptr},                     \
    {"_is_assignable", wrpPygn_bltp_##short_name##_is_assignable, METH_O | METH_STATIC,        \
     nullptr},                                                                                 \
    {"_reinterpret_obj", wrpPye_bltp_##short_name##_reinterpret_obj, METH_O | METH_STATIC,     \
     nullptr},                                                                                 \
    {"_cast_as", wrpPye_bltp_##short_name##_cast_as, METH_O | METH_STATIC, nullptr}
// clang-format on
