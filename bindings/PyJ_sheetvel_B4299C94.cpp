// WeftExceptionType and WeftLoadFormat: enum.IntFlag subclasses built at import from fixed
// (name, value) pairs, each with a 7-entry table, a validity gate, eight built-ins stored
// as descriptors in the type's own dictionary, and the member <-> int32 conversions.
//
// Both enumerations share one builder, one table layout and one set of built-ins; the
// SV_DEFINE_ENUMERATION block at the end of the file only names what differs (type name,
// tag, pairs, table class).
#include "bindings/PyJ_sheetvel_B4299C94.h"

#include <cstddef>

#include "runtime/py_base.h"
#include "runtime/py_clr_object.h"
#include "runtime/py_descr.h"
#include "runtime/py_essential.h"
#include "runtime/py_own.h"

// ---------------------------------------------------------------------------------------
// Entry-point tables
// ---------------------------------------------------------------------------------------

namespace {

// ---------------------------------------------------------------------------------------
// Building a type
// ---------------------------------------------------------------------------------------

struct EnumPair {
    const char* name;
    int value;
};

// Number of built-ins; their records are in dictionary order.
constexpr size_t kBuiltinCount = 8;

// A new tuple of (name, value) pairs, or null with the error set.
PyObject* make_pairs(const EnumPair* pairs, size_t count) {
    PyShRef tuple = PyShRef::steal(PyTuple_New(static_cast<Py_ssize_t>(count)));
    if (!tuple) {
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        PyObject* pair = Py_BuildValue("(si)", pairs[i].name, pairs[i].value);
        if (pair == nullptr) {
            return nullptr;
        }
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), pair);
    }
    return tuple.release();
}

// IntFlag(name, pairs): a new reference to the created type, or null with the error set.
PyObject* call_intflag(const char* name, const EnumPair* pairs, size_t count) {
    PyShRef type;
    {
        PyShRef intflag = PyShRef::steal(PyShImport_ImportType("enum", PyWrpIdTypeName_IntFlag));
        if (!intflag) {
            return nullptr;
        }
        PyShRef members = PyShRef::steal(make_pairs(pairs, count));
        if (!members) {
            return nullptr;
        }
        PyShRef type_name = PyShRef::steal(PyUnicode_FromString(name));
        if (!type_name) {
            return nullptr;
        }
        type = PyShRef::steal(PyObject_CallFunctionObjArgs(intflag.get(), type_name.get(), members.get(), nullptr));
    }
    if (type && !PyType_Check(type.get())) {
        // A replaced enum.IntFlag may hand back anything; only a type can take the
        // marker and the built-ins.
        PyErr_Format(PyExc_TypeError, "enum.IntFlag gave a '%.200s' object, not a type, for '%s'",
                     Py_TYPE(type.get())->tp_name, name);
        return nullptr;
    }
    return type.release();
}

// Builds one enumeration type. The slot holds its own reference to the type: it is
// cleared first, so a failed build leaves it null rather than pointing at a released
// or half-built type, and it is set only once the type is complete.
PyObject* build_enumeration(const char* name, const EnumPair* pairs, size_t count, PyMethodDef* builtins,
                            PyTypeObject** slot) {
    Py_CLEAR(*slot);
    PyShRef type = PyShRef::steal(call_intflag(name, pairs, count));
    if (!type) {
        return nullptr;
    }
    auto* tp = reinterpret_cast<PyTypeObject*>(type.get());
    if (!fn_set_castable_type_markattr(tp, Py_Ellipsis)) {
        PyShlErr_TypeInitializationInternalError(PyShImportCode::CastableMarkerFailure, name);
        return nullptr;
    }
    for (size_t i = 0; i < kBuiltinCount; ++i) {
        PyMethodDef* def = &builtins[i];
        PyShRef descr = PyShRef::steal((def->ml_flags & METH_STATIC) ? PyShDescr_NewStaticMethod(tp, def)
                                                                     : PyShDescr_NewInstanceMethod(tp, def));
        if (!descr) {
            return nullptr;
        }
        // Straight into the dictionary: the enum metaclass's attribute assignment is
        // not involved, and the names never become members.
        if (PyDict_SetItemString(tp->tp_dict, def->ml_name, descr.get()) < 0) {
            PyShlErr_TypeInitializationInternalError(PyShImportCode::TypeMemberAddFailure, name, def->ml_name);
            return nullptr;
        }
    }
    PyType_Modified(tp);
    Py_INCREF(type.get());
    *slot = tp;
    return type.release();
}

// ---------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------

// Raised when a conversion runs before its type was built (or after its build failed).
PyObject* raise_not_built(const char* name) {
    PyShlErr_EnumTypeInitialization("the enumeration type has not been created by the module import", name);
    return nullptr;
}

// int32 -> type(int32): the member, or whatever IntFlag makes of the value.
PyObject* value_to_member(PyTypeObject* type, const char* name, int value) {
    if (type == nullptr) {
        return raise_not_built(name);
    }
    PyShRef number = PyShRef::steal(PyLong_FromLong(value));
    if (!number) {
        return nullptr;
    }
    return PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(type), number.get(), nullptr);
}

// A member's value as int32 (the low 32 bits, unchecked): 1, or 0 with the error set.
int member_to_value(PyObject* obj, int* out) {
    long v = PyLong_AsLong(obj);
    if (v == -1 && PyErr_Occurred()) {
        return 0;
    }
    *out = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
    return 1;
}

// ---------------------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------------------

// The built-ins of an enumeration. E is its traits: the enumeration variant plus Table,
// invalidate(), type() and value_to_py(int32_t).
template <class E>
struct EnumBuiltins : PyShTypeBuiltins<E> {
    // Shared by _as_uni_enum and get_type: the entry point gives a handle for the member's
    // value, which the converter takes over.
    template <PyShEntry<int32_t(int32_t, void**)> E::Table::*entry>
    static PyObject* from_value(PyObject* self, const char* entry_name, PyObject* (*convert)(void*)) {
        if (E::invalidate()) {
            return nullptr;
        }
        int value = 0;
        if (!member_to_value(self, &value)) {
            return nullptr;
        }
        void* written = nullptr;
        int32_t r = (E::Table::get_instance()->*entry)(value, &written);
        PyShHandle handle(written);
        if (PyErr_Occurred() || r == 0) {
            return PyShClrCall_Failed(entry_name);
        }
        return convert(handle.release());
    }

    static PyObject* as_uni_enum(PyObject* self, PyObject*) {
        return from_value<&E::Table::btp_AsUniEnum>(self, "btp_AsUniEnum", &convert_enum);
    }

    static PyObject* get_type(PyObject* self, PyObject*) {
        return from_value<&E::Table::btp_GetType>(self, "btp_GetType", &fn_conv_clr_type_to_py_type);
    }

    static PyObject* convert_enum(void* handle) {
        return fn_conv_clr_through_specularium(wrpPyl_convcaps_clr_to_py_738AFABA_Enum, handle, "enum");
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// One enumeration: type pointer, table instance, state and gate, traits, the eight named
// built-ins with their records, the building function and the managed-to-member converter.
// ---------------------------------------------------------------------------------------
// clang-format off
#define SV_DEFINE_ENUMERATION(tag, Name, TableClass, wrapper_class, pairs)                         \
    PyTypeObject* wrpPy_tyds_##tag##_##Name##_##tag = nullptr;                                     \
                                                                                                   \
    SV_DEFINE_ENTRY_TABLE(TableClass, EntryPointTable, wrapper_class, SV_ENTRIES_PyShEnumeration)  \
                                                                                                   \
    SV_DEFINE_HOST_STATE(wrpPy_uafn_##tag##_##Name##_get_aggregate_host_state_##tag,               \
                         wrpPy_uafn_##tag##_##Name##_invalidate_##tag, TableClass)                 \
                                                                                                   \
    namespace {                                                                                    \
    struct Name##_traits : PyShEnumerationVariant {                                                \
        using Table = ::TableClass;                                                                \
        static bool invalidate() { return wrpPy_uafn_##tag##_##Name##_invalidate_##tag(); }        \
        static PyTypeObject* type() { return wrpPy_tyds_##tag##_##Name##_##tag; }                  \
        static PyObject* value_to_py(int32_t v) { return wrpPy_conv_clr_to_py_##tag##_##Name(v); } \
    };                                                                                             \
    using Name##_builtins = EnumBuiltins<Name##_traits>;                                           \
    }                                                                                              \
                                                                                                   \
    PyObject* wrpPy_blts_##tag##_##Name##_000_type_of_##tag(PyObject* s, PyObject* a) {            \
        return Name##_builtins::type_of(s, a);                                                     \
    }                                                                                              \
    PyObject* wrpPy_blts_##tag##_##Name##_000_cast_to_##tag(PyObject* s, PyObject* a) {            \
        return Name##_builtins::cast_to(s, a);                                                     \
    }                                                                                              \
    PyObject* wrpPy_blts_##tag##_##Name##_000_cast_from_##tag(PyObject* s, PyObject* a) {          \
        return Name##_builtins::cast_from(s, a);                                                   \
    }                                                                                              \
    PyObject* wrpPy_blts_##tag##_##Name##_000_reinterpret_obj_##tag(PyObject* s, PyObject* a) {    \
        return Name##_builtins::reinterpret_obj(s, a);                                             \
    }                                                                                              \
    PyObject* wrpPy_blts_##tag##_##Name##_000_as_uni_enum_##tag(PyObject* s, PyObject* a) {        \
        return Name##_builtins::as_uni_enum(s, a);                                                 \
    }                                                                                              \
    PyObject* wrpPy_blts_##tag##_##Name##_000_cast_as_##tag(PyObject* s, PyObject* a) {            \
        return Name##_builtins::cast_as(s, a);                                                     \
    }                                                                                              \
    PyObject* wrpPy_blts_##tag##_##Name##_000_is_assignable_##tag(PyObject* s, PyObject* a) {      \
        return Name##_builtins::is_assignable(s, a);                                               \
    }                                                                                              \
    PyObject* wrpPy_blts_##tag##_##Name##_000_get_type_##tag(PyObject* s, PyObject* a) {           \
        return Name##_builtins::get_type(s, a);                                                    \
    }                                                                                              \
                                                                                                   \
    /* The built-in records, in dictionary order. */                                               \
    static PyMethodDef wrpPy_amml_##tag##_##Name##_##tag[kBuiltinCount] = {                        \
        {"_type_of", wrpPy_blts_##tag##_##Name##_000_type_of_##tag, METH_NOARGS | METH_STATIC, nullptr}, \
        {"_cast_to", wrpPy_blts_##tag##_##Name##_000_cast_to_##tag, METH_O | METH_STATIC, nullptr}, \
        {"_cast_from", wrpPy_blts_##tag##_##Name##_000_cast_from_##tag, METH_O, nullptr},          \
        {"_reinterpret_obj", wrpPy_blts_##tag##_##Name##_000_reinterpret_obj_##tag,                \
         METH_O | METH_STATIC, nullptr},                                                           \
        {"_as_uni_enum", wrpPy_blts_##tag##_##Name##_000_as_uni_enum_##tag, METH_NOARGS, nullptr}, \
        {"_cast_as", wrpPy_blts_##tag##_##Name##_000_cast_as_##tag, METH_O | METH_STATIC, nullptr}, \
        {"_is_assignable", wrpPy_blts_##tag##_##Name##_000_is_assignable_##tag,                    \
         METH_O | METH_STATIC, nullptr},                                                           \
        {"get_type", wrpPy_blts_##tag##_##Name##_000_get_type_##tag, METH_NOARGS, nullptr},        \
    };                                                                                             \
                                                                                                   \
    extern "C" PyObject* wrpPy_eypi_##tag##_##Name(void) {                                         \
        return build_enumeration(#Name, pairs, sizeof(pairs) / sizeof(pairs[0]),                   \
                                 wrpPy_amml_##tag##_##Name##_##tag,                                \
                                 &wrpPy_tyds_##tag##_##Name##_##tag);                              \
    }                                                                                              \
    extern "C" PyObject* wrpPy_conv_clr_to_py_##tag##_##Name(int value) {                          \
        return value_to_member(wrpPy_tyds_##tag##_##Name##_##tag, #Name, value);                   \
    }
// clang-format on

// ---------------------------------------------------------------------------------------
// WeftExceptionType
// ---------------------------------------------------------------------------------------
namespace {
const EnumPair kWeftExceptionTypePairs[] = {
    {"CHART", 0},
    {"DATA_TYPE", 1},
    {"DATA_VALIDATION", 2},
    {"CONDITIONAL_FORMATTING", 3},
    {"FILE_FORMAT", 4},
    {"FORMULA", 5},
    {"INVALID_DATA", 6},
    {"INVALID_OPERATOR", 7},
    {"INCORRECT_PASSWORD", 8},
    {"LIMITATION", 10},
    {"PAGE_SETUP", 11},
    {"PIVOT_TABLE", 12},
    {"SHAPE", 13},
    {"SPARKLINE", 14},
    {"SHEET_NAME", 15},
    {"SHEET_TYPE", 16},
    {"INTERRUPTED", 17},
    {"IO", 18},
    {"PERMISSION", 19},
    {"UNSUPPORTED_FEATURE", 20},
    {"UNSUPPORTED_STREAM", 21},
    {"UNDISCLOSED_INFORMATION", 22},
};
static_assert(sizeof(kWeftExceptionTypePairs) / sizeof(EnumPair) == 22, "22 members");
}  // namespace

SV_DEFINE_ENUMERATION(E5FBC96E, WeftExceptionType, PyHost_cs_E5FBC96E_WeftExceptionType,
                      "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftExce_A575FC36", kWeftExceptionTypePairs)

// ---------------------------------------------------------------------------------------
// WeftLoadFormat (definition order, not value order: TAB_DELIMITED is an alias of TSV and
// EXCEL_97_TO_2003 follows ODS)
// ---------------------------------------------------------------------------------------
namespace {
const EnumPair kWeftLoadFormatPairs[] = {
    {"AUTO", 0},
    {"CSV", 1},
    {"XLSX", 6},
    {"TSV", 11},
    {"TAB_DELIMITED", 11},
    {"HTML", 12},
    {"M_HTML", 13},
    {"ODS", 14},
    {"EXCEL_97_TO_2003", 5},
    {"SPREADSHEET_ML", 15},
    {"XLSB", 16},
    {"NUMBERS", 56},
    {"FODS", 59},
    {"SXC", 60},
    {"UNKNOWN", 255},
};
static_assert(sizeof(kWeftLoadFormatPairs) / sizeof(EnumPair) == 15, "15 members");
}  // namespace

SV_DEFINE_ENUMERATION(3F28EABD, WeftLoadFormat, PyHost_cs_3F28EABD_WeftLoadFormat,
                      "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_WeftLoad_7FA9A67C", kWeftLoadFormatPairs)

// WeftLoadFormat arguments: members (of the type or a subtype) only.
extern "C" int wrpPy_conv_py_to_clr_3F28EABD_WeftLoadFormat(PyObject* obj, int* out) {
    PyTypeObject* type = wrpPy_tyds_3F28EABD_WeftLoadFormat_3F28EABD;
    if (type == nullptr || !PyObject_TypeCheck(obj, type)) {
        PyErr_Format(PyExc_TypeError, "can't build WeftLoadFormat value from '%s'", Py_TYPE(obj)->tp_name);
        return 0;
    }
    return member_to_value(obj, out);
}
