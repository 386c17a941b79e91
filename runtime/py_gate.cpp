// Validity states, the gate, the shared creation slot and the non-template pieces of the
// type built-ins.
#include "runtime/py_gate.h"

#include "runtime/clr_fork_guard.h"
#include "runtime/exchange_host.h"
#include "runtime/py_cpp_guard.h"
#include "runtime/py_own.h"

// The own report runs first. If both the own table and a relied-on table are not valid, the
// message is the own table's and ref_invalid stays false. Example: own valid, relied {ICol,
// Iterable}, ICol not valid gives is_invalid and ref_invalid, the message comes from ICol, and
// Iterable is never asked.
PyHostState fn_make_host_state(PyShValidityReport own, std::initializer_list<PyShValidityReport> relied) {
    PyHostState state;
    if (own(state.message)) {
        state.is_invalid = true;
        return state;
    }
    for (PyShValidityReport report : relied) {
        if (report(state.message)) {
            state.is_invalid = true;
            state.ref_invalid = true;
            return state;
        }
    }
    // A valid state always leaves with an empty message, whatever a report wrote into it.
    state.message.clear();
    return state;
}

bool fn_raise_host_state(const PyHostState& state) {
    if (!state.is_invalid) {
        return false;
    }
    // Clearing first makes the state's TypeError the only pending error before the reference
    // message is chained onto it.
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, state.message.c_str());
    if (state.ref_invalid) {
        PyShlErr_ChainFormat(PyExc_TypeError, "one or more refereced type is not initialized");
    }
    return true;
}

// Returns true when a Python error is pending and the caller must fail. With the getters of
// SV_DEFINE_HOST_STATE, a throw leaves their static unbuilt, so the next gated call builds the
// state again.
bool fn_run_gate(const PyHostState& (*get_state)()) {
    // Before the state: building it binds tables through the runtime.
    if (fn_clr_refuse_in_forked_child()) {
        return true;
    }
    try {
        return fn_raise_host_state(get_state());
    } catch (...) {
        // Turns the C++ failure into a pending Python error; the true below then makes the caller
        // fail.
        fn_raise_cpp_exception();
    }
    return true;
}

bool fn_report_host_state(const PyHostState& state, std::string& out) {
    if (!state.is_invalid) {
        return false;
    }
    out = state.message;
    return true;
}

PyObject* fn_wrapper_tp_new(bool (*gate)(), PyTypeObject* type, PyObject* args, PyObject* kwds) {
    // The gate runs before any allocation, so a type that is not valid allocates nothing.
    if (gate()) {
        return nullptr;
    }
    PyObject* obj = PyType_GenericNew(type, args, kwds);
    if (obj == nullptr) {
        return nullptr;
    }
    // An instance made only through this slot holds no managed object; the handle converter
    // refuses such an instance with ValueError.
    reinterpret_cast<PyClrObject*>(obj)->handle = nullptr;
    return obj;
}

int fn_read_builtin_arg(PyShArgForm form, PyObject* x, VariantArg* record, void** handle) {
    switch (form) {
        case PyShArgForm::RecordOrNone:
            return fn_conv_py_obj_to_clr_gen_handle(x, record);
        case PyShArgForm::RecordOfWrapper:
            return fn_conv_py_obj_to_clr_gen_not_null_handle(x, record);
        case PyShArgForm::HandleOfWrapper:
            // HandleOfWrapper reads the whole record, then keeps only its payload and drops the
            // kind.
            if (!fn_conv_py_obj_to_clr_gen_not_null_handle(x, record)) {
                return 0;
            }
            *handle = record->payload;
            return 1;
        case PyShArgForm::HandleOfClass:
            return fn_conv_py_obj_to_clr_refobj_not_null_handle(x, handle);
    }
    return 0;
}

PyObject* fn_cast_result(int32_t status, PyObject* value) {
    // PyShCastOpResult_New is a function pointer; while it is null, every cast ends here in
    // RuntimeError.
    if (PyShCastOpResult_New == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "the cast result service of orlask.fallow is not loaded");
        return nullptr;
    }
    return PyShCastOpResult_New(status, value);
}

PyObject* fn_cast_result_not_castable() { return fn_cast_result(0, nullptr); }

PyObject* fn_reinterpret_refused(PyObject* x, PyTypeObject* type) {
    PyErr_Format(PyExc_TypeError, "cannot convert from  '%.100s' to '%.100s'", Py_TYPE(x)->tp_name, type->tp_name);
    return nullptr;
}

int fn_translate_reinterpret_arg(PyObject* x, void** handle) {
    *handle = nullptr;
    // The translator is itself a pointer. A null translator, a failed call or a null handle all
    // end in the same TypeError, replacing any error the translator left.
    if (wrpPyl_trancaps_py_to_clr_359C4ED8_Object != nullptr &&
        wrpPyl_trancaps_py_to_clr_359C4ED8_Object(x, handle) != 0 && *handle != nullptr) {
        PyErr_Clear();
        return 1;
    }
    *handle = nullptr;
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "_reinterpret_obj() expects a .Net Object argument, got a %.100s object",
                 Py_TYPE(x)->tp_name);
    return 0;
}
