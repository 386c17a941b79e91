// Interface and collection-base argument converters. The collection bases take a class
// handle: fn_conv_py_to_clr_handle_arg with the list fallback.
#include "runtime/py_ifc_conv.h"

#include "runtime/py_base.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_colbase.h"
#include "runtime/py_collections.h"
#include "runtime/py_cpp_guard.h"
#include "runtime/py_enumerables.h"
#include "runtime/py_handle_arg.h"

namespace {

// The record kinds used here: 0 carries a class handle or null, 2 the Python object itself;
// list_fallback can also give 3.
constexpr int32_t kClassHandle = 0;
constexpr int32_t kPyObject = 2;

// Always 1, so a converter can return its fill as the O& success value.
int fill(VariantArg* out, int32_t kind, void* payload) {
    out->kind = kind;
    out->payload = payload;
    return 1;
}

int refuse(const char* message, PyObject* value) {
    PyErr_Format(PyExc_TypeError, message, Py_TYPE(value)->tp_name);
    return 0;
}

// No type check: each caller reaches this only after finding value to be the exact interface type
// or a wrapper instance.
void* handle_of(PyObject* value) { return reinterpret_cast<PyClrObject*>(value)->handle; }

// How a plain Python object may stand for the parameter: its kind, or 0 when it may not.
typedef int32_t (*PyFallback)(PyObject* value);

// With this fallback only None and wrappers can pass.
int32_t no_fallback(PyObject*) { return 0; }

// A next slot other than the interpreter's not-implemented placeholder: PyIter_Check.
int32_t iterator_fallback(PyObject* value) { return PyIter_Check(value) ? kPyObject : 0; }

int32_t iterable_fallback(PyObject* value) { return PyShlObject_HasIter(value) ? kPyObject : 0; }

int32_t collection_fallback(PyObject* value) {
    return PyShlObject_HasLength(value) && PyShlObject_HasIter(value) ? kPyObject : 0;
}

// Reuses the collection bases' rule with a scratch record: a list gives 2, another sized sequence
// 3, anything else 0.
int32_t list_fallback(PyObject* value) {
    VariantArg record{0, nullptr};
    return PyShListPyFallback{}(value, &record) == 1 ? record.kind : 0;
}

// The interface converters' common order of tests.
template <class Table>
int convert_interface(PyObject* value, VariantArg* out, PyTypeObject* ifc, bool (*gate)(), PyFallback fallback,
                      const char* message) {
    // Tests run cheapest first: None, the exact interface type, a wrapper of this module marked
    // with the interface, any other wrapper asked on the managed side, then the Python fallback.
    try {
        if (value == Py_None) {
            return fill(out, kClassHandle, nullptr);
        }
        // An exact type match, so a subclass of the interface wrapper goes on to the later tests.
        if (Py_TYPE(value) == ifc) {
            return fill(out, kClassHandle, handle_of(value));
        }
        int kind = 0;
        // A wrapper of this module that declares the interface passes without a managed call.
        if (fn_is_this_module_clr_instance(value, &kind) && fn_contains_additional_ifc_markattr(value, ifc)) {
            return fill(out, kind, handle_of(value));
        }
        if (fn_is_clr_wrapper_instance(value, &kind)) {
            // The gate is reached only when the managed side must be asked; a table that is not
            // valid fails the conversion with its error.
            if (gate()) {
                return 0;
            }
            // The record keeps the kind found for the wrapper, and the same record is passed on
            // when it is assignable.
            VariantArg record{kind, handle_of(value)};
            int32_t assignable = Table::get_instance()->btp_IsAssignable(&record);
            // Any pending error fails the conversion before the status is looked at.
            if (PyErr_Occurred()) {
                return 0;
            }
            if (assignable == 0) {
                return refuse(message, value);
            }
            return fill(out, record.kind, record.payload);
        }
        // Example with the IList converter: a Python list gives kind 2, with the list itself as
        // payload.
        int32_t py_kind = fallback(value);
        if (py_kind != 0) {
            return fill(out, py_kind, value);
        }
        return refuse(message, value);
    } catch (...) {
        // The C++ failure becomes a pending Python error, and 0 is the O& failure value.
        fn_raise_cpp_exception();
        return 0;
    }
}

// Shared by the ICollection and IList converters, so both name List in their TypeError.
const char kListMessage[] = "can't build List value from '%s'";

}  // namespace

extern "C" {

// No fallback: a plain Python object never stands for IDisposable.
int wrpPye_conv_py_to_clr_idisposable(PyObject* value, VariantArg* out) {
    return convert_interface<PyHost_ph_Disposable>(value, out, &wrpPye_tyds_IDisposableWrapper,
                                                   &wrpPye_uafn_idisposable_invalidate, &no_fallback,
                                                   "can't build IDisposable value from '%s'");
}

// A Python iterator passes as kind 2; a mere iterable does not.
int wrpPye_conv_py_to_clr_iter(PyObject* value, VariantArg* out) {
    return convert_interface<PyHost_ph_Iter>(value, out, &wrpPye_tyds_IterWrapper, &wrpPye_uafn_iter_invalidate,
                                             &iterator_fallback, "can't build IEnumerator value from '%s'");
}

int wrpPye_conv_py_to_clr_iterable(PyObject* value, VariantArg* out) {
    return convert_interface<PyHost_ph_Iterable>(value, out, &wrpPye_tyds_IterableWrapper,
                                                 &wrpPye_uafn_iterable_invalidate, &iterable_fallback,
                                                 "can't build IEnumerable value from '%s'");
}

// A plain object must have both a length and an iteration slot.
int wrpPye_conv_py_to_clr_icollection(PyObject* value, VariantArg* out) {
    return convert_interface<PyHost_ph_ICol>(value, out, &wrpPye_tyds_IColWrapper, &wrpPye_uafn_icol_invalidate,
                                             &collection_fallback, kListMessage);
}

int wrpPye_conv_py_to_clr_ilist(PyObject* value, VariantArg* out) {
    return convert_interface<PyHost_ph_IList>(value, out, &wrpPye_tyds_IListWrapper, &wrpPye_uafn_ilist_invalidate,
                                              &list_fallback, kListMessage);
}

// Unlike convert_interface, a subtype of the wrapper type passes here, and another wrapper is
// asked by bare handle rather than by record.
int wrpPye_conv_py_to_clr_colbase(PyObject* value, VariantArg* out) {
    return fn_conv_py_to_clr_handle_arg<PyHost_ph_ColBase>(
        value, out, &wrpPye_tyds_ColBaseWrapper, &wrpPye_uafn_colbase_invalidate,
        "can't build CollectionBase value from '%s'", PyShListPyFallback{});
}

// Same steps as the CollectionBase converter, with its own table, gate and message.
int wrpPye_conv_py_to_clr_rocolbase(PyObject* value, VariantArg* out) {
    return fn_conv_py_to_clr_handle_arg<PyHost_ph_RoColBase>(
        value, out, &wrpPye_tyds_RoColBaseWrapper, &wrpPye_uafn_rocolbase_invalidate,
        "can't build ReadOnlyCollectionBase value from '%s'", PyShListPyFallback{});
}

}  // extern "C"
